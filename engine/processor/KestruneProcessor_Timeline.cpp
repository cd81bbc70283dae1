// The processor's glue to its timeline: project-file parts.
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

void KestruneProcessor::addTimelineToProject (juce::XmlElement& projectRoot)
{
    if (auto element = timeline.createXml())
        projectRoot.addChildElement (element.release());
}

void KestruneProcessor::loadTimelineFromProject (const juce::XmlElement& projectRoot)
{
    if (auto* element = projectRoot.getChildByName ("Timeline"))
        timeline.loadFromXml (*element);
}

void KestruneProcessor::rebuildTimelineForBareState (int mode, int rows, int cols)
{
    // A bare parameter state has no timeline of its own: keep the user's audio if there is any,
    // otherwise start from the demo, and let one scene of the state's mode fill it.
    if (timeline.audioClips.empty())
        timeline.loadDemoTimeline();

    timeline.replaceScenesWithVisualMode (mode, rows, cols);
}

} // namespace kst
