/*
 * Builds a juce::FileChooser from the request's fields and runs it asynchronously, with the
 * caller's holder owning the chooser in the meantime.
 */
#include "ui/project/FileChooserRequest.h"

namespace kst
{

std::unique_ptr<juce::FileChooser> FileChooserRequest::makeChooser() const
{
    return std::make_unique<juce::FileChooser> (title, startLocation, patterns);
}

int FileChooserRequest::getFlags() const
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    return save ? (Flags::saveMode | Flags::canSelectFiles)
                : (Flags::openMode | Flags::canSelectFiles);
}

void FileChooserRequest::launchInto (std::unique_ptr<juce::FileChooser>& holder,
                                     std::function<void (const juce::File&)> answer) const
{
    holder = makeChooser();
    // The dialog outlives this call, so the callback takes `answer` by move and captures nothing
    // of the request itself.
    holder->launchAsync (getFlags(), [answer = std::move (answer)] (const juce::FileChooser& chooser)
    {
        answer (chooser.getResult());
    });
}

} // namespace kst
