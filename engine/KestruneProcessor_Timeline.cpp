// The processor's glue to its timeline: project-file parts.
#include "engine/KestruneProcessor.h"

namespace kst
{

void KestruneProcessor::addTimelineToProject (juce::XmlElement&) {}

void KestruneProcessor::loadTimelineFromProject (const juce::XmlElement&) {}

void KestruneProcessor::rebuildTimelineForBareState (int, int, int) {}

} // namespace kst
