// The editor's layout and painting.
#include "ui/editor/KestruneEditor.h"

namespace kst
{

namespace
{
    constexpr int headerHeight = 36;
    constexpr int tabBarHeight = 30;
    constexpr int tabHeight = 22;
    constexpr int tabStripWidth = 560;
    constexpr int poolWidth = 255;
    constexpr int inspectorWidth = 265;
    constexpr int panelGap = 4;

    /** A strip of at most `size` from one side: never more than what is left. */
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int size)   { return r.removeFromLeft (juce::jmin (size, r.getWidth())); }
    // These helpers cut the strip off the rectangle passed by reference, so the order of calls is
    // the layout. With 60 pixels left, a request for 152 returns 60 and leaves an empty rectangle.
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int size)  { return r.removeFromRight (juce::jmin (size, r.getWidth())); }
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int size)    { return r.removeFromTop (juce::jmin (size, r.getHeight())); }
    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& r, int size) { return r.removeFromBottom (juce::jmin (size, r.getHeight())); }

    /** Shrinks by dx, dy on each side, never below an empty rectangle. */
    juce::Rectangle<int> shrunk (juce::Rectangle<int> r, int dx, int dy)
    {
        // Capping at half the size keeps the result inside r: a width of 10 with dx 8 loses 5 on
        // each side and ends empty at its centre.
        return r.reduced (juce::jmin (dx, r.getWidth() / 2), juce::jmin (dy, r.getHeight() / 2));
    }
}

// Hands out space from the outside in: header, tab bar, timeline, side panels, and the canvas
// takes what remains. A panel whose show flag is off keeps its old bounds and takes no space, so
// changing a flag needs a new layout pass.
void KestruneEditor::resized()
{
    // Without its processor the editor's panels stay hidden where they were.
    if (processorGone)
        return;

    auto area = getLocalBounds();

    // Header: the title and menus from the left, the buttons from the right.
    {
        auto header = shrunk (takeTop (area, headerHeight), 8, 5);
        titleLabel.setBounds (takeLeft (header, 152));
        // A call whose result is dropped is a gap. Strips and gaps add up to 864 pixels; at the
        // minimum width of 1024 the header offers 1008, leaving 144 between the two groups.
        takeLeft (header, 8);
        projectMenu.setBounds (takeLeft (header, 96));
        takeLeft (header, 6);
        newTrackMenu.setBounds (takeLeft (header, 110));
        takeLeft (header, 8);
        effectsPoolButton.setBounds (takeLeft (header, 94));

        settingsButton.setBounds (takeRight (header, 72));
        takeRight (header, 6);
        popoutButton.setBounds (takeRight (header, 102));
        takeRight (header, 6);
        gpuButton.setBounds (takeRight (header, 114));
        takeRight (header, 6);
        inspectorButton.setBounds (takeRight (header, 84));
    }

    // Tab bar: five tabs centred as a 560-pixel strip.
    {
        const auto strip = takeBottom (area, tabBarHeight);
        const int y = strip.getY() + (strip.getHeight() - tabHeight) / 2;
        // Centred on the whole editor, not on what is left of area. Tabs start every 113 pixels
        // (105 plus a gap of 8), and the last ends at 452 + 108 = 560, which must match
        // tabStripWidth.
        const int x0 = (getWidth() - tabStripWidth) / 2;
        projectTab.setBounds (x0, y, 105, tabHeight);
        editTab.setBounds (x0 + 113, y, 105, tabHeight);
        fxTab.setBounds (x0 + 226, y, 105, tabHeight);
        stageTab.setBounds (x0 + 339, y, 105, tabHeight);
        deliverTab.setBounds (x0 + 452, y, 108, tabHeight);
    }

    if (showTimeline)
    {
        // The timeline takes 36 percent of the height left, held between 240 and 310. An editor
        // 840 high leaves 774, which gives 278; one 620 high leaves 554, whose 199 is raised to
        // 240. The outer jmin keeps a very low editor from asking for more than it has.
        const int height = juce::jmin (juce::jlimit (240, 310, area.getHeight() * 36 / 100), area.getHeight());
        timelineView.setBounds (shrunk (takeBottom (area, height), 4, 2));
    }

    auto rest = shrunk (area, 4, 4);

    if (showPool)
    {
        gridPanel.setBounds (takeLeft (rest, poolWidth));
        takeLeft (rest, panelGap);
    }

    if (showInspector)
    {
        fxRack.setBounds (takeRight (rest, inspectorWidth));
        takeRight (rest, panelGap);
    }

    canvas.setBounds (rest);
    launcher.setBounds (getLocalBounds());

    if (deliverDialog != nullptr)
    {
        // Keeps 16 pixels free on each side until the full 680 by 440 fits. In a 1024 by 620
        // editor it sits at x 172, y 90.
        deliverDialog->setBounds (getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth() - 32, 680),
                                                                          juce::jmin (getHeight() - 32, 440)));
        deliverDialog->toFront (true);
    }
}

void KestruneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111114));

    g.setColour (juce::Colour (0xff1e1e24));
    g.fillRect (0, 0, getWidth(), headerHeight);

    g.setColour (juce::Colour (0xff1b1b20));
    g.fillRect (0, getHeight() - tabBarHeight, getWidth(), tabBarHeight);

    g.setColour (juce::Colour (0xff0d0d10));
    // Both dividers use the same constants as resized(). The upper one lies just under the header,
    // in the 4-pixel margin around the panels, so they do not cover it.
    g.fillRect (0, headerHeight, getWidth(), 1);
    g.fillRect (0, getHeight() - tabBarHeight, getWidth(), 1);
}

void KestruneEditor::paintOverChildren (juce::Graphics& g)
{
    if (deliverDialog == nullptr)
        return;

    // Everything around the dialog is dimmed.
    g.saveState();
    // This runs after the children are drawn, so without the exclusion the shade would cover the
    // dialog too. The saved state is restored so that the clip does not outlast this call.
    g.excludeClipRegion (deliverDialog->getBounds());
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (getLocalBounds());
    g.restoreState();
}

} // namespace kst
