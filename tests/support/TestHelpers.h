#pragma once

#include <juce_core/juce_core.h>

namespace qvtest
{

/** The build folder of the tests (for galleries and other outputs that are looked at, not committed). */
inline juce::File getTestOutputDirectory()
{
    // CTest sets the variable; a test program started by hand writes into the build tree too,
    // never into the folder it was started from.
    auto dir = juce::SystemStats::getEnvironmentVariable ("QV_TEST_OUTPUT_DIR", {});
   #ifdef QV_DEFAULT_TEST_OUTPUT_DIR
    if (dir.isEmpty())
        dir = QV_DEFAULT_TEST_OUTPUT_DIR;
   #endif
    return dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** A fresh, empty folder under the temporary folder, deleted when the object goes. Its name is
    unique, so tests running at once in several processes never share (or delete) one folder. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("qvtest_" + juce::Uuid().toString(), {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

} // namespace qvtest
