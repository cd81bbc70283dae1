#include "app/standalone/QuorvaneStandaloneApplication.h"
#include "delivery/VideoExporter.h"
#include "ui/editor/KestruneEditor.h"

namespace kst
{

QuorvaneStandaloneApplication::~QuorvaneStandaloneApplication()
{
    mainWindow.reset();
}

const juce::String QuorvaneStandaloneApplication::getApplicationName()    { return "Quorvane Studio"; }
const juce::String QuorvaneStandaloneApplication::getApplicationVersion() { return "00.00.01"; }

juce::String QuorvaneStandaloneApplication::findMissingDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "no X display is set (DISPLAY is empty)";
   #endif

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return "no display could be reached";

    return {};
}

void QuorvaneStandaloneApplication::initialise (const juce::String&)
{
    if (const auto missing = findMissingDisplay(); missing.isNotEmpty())
    {
        std::fprintf (stderr, "Quorvane Studio needs a graphical display to run: %s.\n", missing.toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // An export of an earlier run that was killed leaves its partial video and mixdown beside
    // the output; those in the default export folder go now, others with the next export there.
    VideoExporter::removeLeftoverTemporaries (VideoExporter::getDefaultExportFile().getParentDirectory());

    mainWindow = std::make_unique<QuorvaneMainWindow>();
}

void QuorvaneStandaloneApplication::shutdown()
{
    mainWindow.reset();
}

void QuorvaneStandaloneApplication::systemRequestedQuit()
{
    // No window, no editor or an editor of another class gives null here, and the program then
    // quits without asking.
    auto* editor = mainWindow != nullptr
                       ? dynamic_cast<KestruneEditor*> (mainWindow->getProcessor().getActiveEditor())
                       : nullptr;

    if (editor == nullptr)
    {
        quit();
        return;
    }

    // Nothing unsaved is lost on the way out.
    editor->runWhenChangesAreSafe ([] { juce::JUCEApplication::quit(); });
}

} // namespace kst
