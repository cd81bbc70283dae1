#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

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

/** The project's source tree (fixtures, reference pictures, scripts the tests run): QV_SOURCE_DIR,
    which CTest sets, or the tree the test program was built from. */
inline juce::File getSourceDirectory()
{
    auto dir = juce::SystemStats::getEnvironmentVariable ("QV_SOURCE_DIR", {});
   #ifdef QV_DEFAULT_SOURCE_DIR
    if (dir.isEmpty())
        dir = QV_DEFAULT_SOURCE_DIR;
   #endif
    return juce::File (dir);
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

/** Runs the message loop until `condition` holds or `deadlineMs` passed (by default a limit that
    only a hang reaches, on a busy machine and under the sanitizers); true when it held. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int deadlineMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs the message loop until what was posted to it so far (a button's click, a deletion put
    off until a call has returned, a text box's change) has been delivered: a marker posted now
    is delivered after it, as the queue keeps its order. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return delivered->load(); });
}

/** A click of the left (or the right) button on a component, at its origin, as the framework
    hands it to a handler that takes the event (a list box's item click). */
inline juce::MouseEvent clickOn (juce::Component& component, bool rightButton = false)
{
    const auto now = juce::Time::getCurrentTime();
    const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (mods),
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}

/** A direct child of `parent` of this type that shows `text` (a button's text or a label's),
    or nullptr when there is none. */
template <typename ComponentType = juce::Component>
ComponentType* findChildByText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return found;

        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            if (auto* found = dynamic_cast<ComponentType*> (child))
                return found;
    }

    return nullptr;
}

} // namespace qvtest
