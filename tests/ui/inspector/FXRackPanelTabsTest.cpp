// The inspector's tabs, what each shows and where, the tab a selected track turns it to, and the
// track badge as it is painted.
#include "InspectorFixture.h"

#include "DrawnText.h"
#include "ui/lookandfeel/DefaultLookAndFeelScope.h"

#include "engine/timeline/TimelineRecords.h"

using qvtest::InspectorFixture;
using kst::TrackType;

namespace
{
    // The widgets that only the text tab shows, found by their text or parameter ID.
    std::vector<juce::Component*> textTabWidgets (InspectorFixture& f)
    {
        std::vector<juce::Component*> widgets;

        for (const auto* text : { "LIVE TITLE / LYRIC OVERLAY", "Text Style", "LOGO REACTIVE EFFECTS",
                                  "Built-in Emblem", "Center", "Load PNG...", "+ Media Track", "Clear" })
            widgets.push_back (qvtest::findChildByText<juce::Component> (f.panel, text));

        widgets.push_back (&f.panel.overlayTextEditor);
        widgets.push_back (f.control ("overlay_text_style"));
        widgets.push_back (f.control ("overlay_logo_fx_mode"));
        return widgets;
    }

    // Checks that exactly the widgets of one tab are visible, and that its rows are laid out one
    // under the other in table order with each caption left of its slider on the same line.
    void expectTabShown (InspectorFixture& f, int tab)
    {
        SCOPED_TRACE (qvtest::inspectorTabNames[tab]);
        EXPECT_EQ (f.toggledTab(), tab);

        for (int t = 0; t < 4; ++t)
            EXPECT_TRUE (f.tabButton (t)->isVisible());

        int previousBottom = -1;

        for (const auto& row : qvtest::inspectorRowCases())
        {
            SCOPED_TRACE (row.label);
            auto* slider = f.slider (row.paramID);
            auto* label = qvtest::findChildByText<juce::Label> (f.panel, row.label);
            ASSERT_TRUE (slider != nullptr && label != nullptr);
            EXPECT_EQ (slider->isVisible(), row.tab == tab);
            EXPECT_EQ (label->isVisible(), row.tab == tab);

            if (row.tab != tab)
                continue;

            EXPECT_EQ (label->getY(), slider->getY());
            EXPECT_EQ (label->getHeight(), slider->getHeight());
            EXPECT_EQ (label->getWidth(), 86);
            EXPECT_EQ (label->getRight(), slider->getX());
            EXPECT_GT (slider->getWidth(), 100);
            EXPECT_LE (slider->getRight(), f.panel.getWidth() - 8);
            EXPECT_GT (label->getY(), previousBottom);
            previousBottom = slider->getBottom();
        }

        EXPECT_EQ (f.control ("mesh_wireframe")->isVisible(), tab == 0);
        EXPECT_EQ (f.control ("palette_index")->isVisible(), tab == 1);
        EXPECT_EQ (qvtest::findChildByText<juce::Label> (f.panel, "Theme Palette")->isVisible(), tab == 1);

        for (auto* widget : textTabWidgets (f))
        {
            ASSERT_NE (widget, nullptr);
            EXPECT_EQ (widget->isVisible(), tab == 2) << widget->getName() << widget->getComponentID();

            if (tab == 2)
                EXPECT_FALSE (widget->getBounds().isEmpty()) << widget->getComponentID();
        }
    }

    juce::Image paintPanel (kst::FXRackPanel& panel)
    {
        // The image starts out cleared and the panel is drawn straight into it with its children,
        // without a window.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
        return image;
    }

    // The largest channel difference between two images over an area.
    int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // Alpha is not compared. Colours (30, 107, 84) and (32, 107, 83) differ by 2, the largest
        // single channel difference, not the sum.
        int worst = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()) });
            }

        return worst;
    }
}

TEST (FXRackPanelTabs, AFreshPanelShowsTheSceneTab)
{
    InspectorFixture f;
    expectTabShown (f, 0);

    // Its tab row sits below the title strip: three equal buttons with gaps of 3, the fourth takes the rest.
    const int areaWidth = f.panel.getWidth() - 16;
    // The 9 is the three gaps of 3. Integer division can leave a remainder, which goes to the
    // fourth button: an area of 300 gives tabs of 72, and the last starts 225 in and is 75 wide.
    const int tabWidth = (areaWidth - 9) / 4;

    for (int tab = 0; tab < 4; ++tab)
    {
        const auto bounds = f.tabButton (tab)->getBounds();
        EXPECT_EQ (bounds.getY(), 28 + 6);
        EXPECT_EQ (bounds.getHeight(), 24);
        EXPECT_EQ (bounds.getX(), 8 + tab * (tabWidth + 3));
        EXPECT_EQ (bounds.getWidth(), tab < 3 ? tabWidth : areaWidth - 3 * (tabWidth + 3));
    }

    // The first row starts 8 below the tab row.
    EXPECT_EQ (f.slider ("cam_distance")->getBounds(), juce::Rectangle<int> (8 + 86, 28 + 6 + 24 + 8, areaWidth - 86, 26));
}

TEST (FXRackPanelTabs, TabButtonsShowTheirTab)
{
    InspectorFixture f;

    // The panel opens on tab 0, so the order leaves it first and comes back later, which shows
    // that its button works too. The last step jumps over a tab.
    for (const int tab : { 1, 2, 3, 0, 2 })
    {
        f.clickTab (tab);
        expectTabShown (f, tab);
    }
}

TEST (FXRackPanelTabs, ASelectedTrackTurnsToTheTabOfItsKind)
{
    // Audio turns to tab 3, and Lyric and Logo to tab 2. Scene turns to tab 0 unless tab 1 is
    // showing, which it keeps. Media, FX and the unknown types 9 and -1 leave the tab as it was.
    struct Case { int fromTab; int type; int expectedTab; };
    const Case cases[] {
        { 0, (int) TrackType::Audio, 3 }, { 1, (int) TrackType::Audio, 3 }, { 2, (int) TrackType::Audio, 3 },
        { 2, (int) TrackType::Scene, 0 }, { 3, (int) TrackType::Scene, 0 }, { 1, (int) TrackType::Scene, 1 },
        { 0, (int) TrackType::Scene, 0 },
        { 0, (int) TrackType::Lyric, 2 }, { 3, (int) TrackType::Lyric, 2 }, { 1, (int) TrackType::Logo, 2 },
        { 2, (int) TrackType::Logo, 2 },
        { 2, (int) TrackType::Media, 2 }, { 3, (int) TrackType::Media, 3 }, { 1, (int) TrackType::FX, 1 },
        { 0, 9, 0 }, { 3, -1, 3 },
    };

    InspectorFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from tab " + juce::String (c.fromTab) + ", track type " + juce::String (c.type));
        // One panel serves all cases, so each sets its own starting tab; otherwise the result of
        // the previous case would carry over.
        f.clickTab (c.fromTab);
        f.panel.setSelectedTrack (4, "T1", "Track", c.type);
        expectTabShown (f, c.expectedTab);
    }
}

TEST (FXRackPanelTabs, TheBadgeNamesTheTrackInTheColourOfItsKind)
{
    // The shown texts have their own fields because an empty label and name are painted as "V1"
    // and "Track", as the last case expects.
    struct Case { int type; const char* label; const char* name; juce::uint32 colour; const char* shownLabel; const char* shownName; };
    const Case cases[] {
        { (int) TrackType::Audio, "A1", "Drums", 0xff1e6b54, "A1", "Drums" },
        { (int) TrackType::Scene, "V2", "Visuals", 0xff36588f, "V2", "Visuals" },
        { (int) TrackType::Lyric, "L1", "Words", 0xff854d0e, "L1", "Words" },
        { (int) TrackType::Logo, "G1", "Brand", 0xff7c3aed, "G1", "Brand" },
        { (int) TrackType::Media, "M1", "Footage", 0xff7c3aed, "M1", "Footage" },
        { (int) TrackType::FX, "F1", "Filters", 0xff7c3aed, "F1", "Filters" },
        { (int) TrackType::Media, "", "", 0xff7c3aed, "V1", "Track" },
    };

    // The opaque colour behind the badge, needed below to work out its tinted body.
    const auto strip = juce::Colour (0xff232329);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shownLabel) + " " + c.shownName);
        InspectorFixture f;
        f.panel.setSelectedTrack (0, c.label, c.name, c.type);
        const auto image = paintPanel (f.panel);
        const auto colour = juce::Colour (c.colour);
        const int bx = f.panel.getWidth() - 110;

        // What the badge should show: the label in white on the chip, the name on the tinted body.
        auto expected = image.createCopy();
        {
            // Drawing goes onto a copy of the painted panel, and both compared areas are refilled
            // completely, so none of the panel's own text remains in them. The block ends the
            // Graphics before the pixels are read.
            juce::Graphics g (expected);
            g.setFont (juce::Font (10.0f, juce::Font::bold));
            g.setColour (colour);
            g.fillRect (bx + 3, 6, 20, 16);
            g.setColour (juce::Colours::white);
            // This box is larger than the filled area but has the same centre, so the label sits
            // in the middle of the chip.
            g.drawText (c.shownLabel, juce::Rectangle<float> ((float) bx, 4.0f, 26.0f, 20.0f), juce::Justification::centred, false);

            // The tint is blended into an opaque colour first, because a translucent fill would
            // let the name already in the copy show through. For Audio, a quarter of (30, 107, 84)
            // over (35, 35, 41) gives about (34, 53, 52).
            g.setColour (strip.overlaidWith (colour.withAlpha (0.25f)));
            g.fillRect (bx + 30, 6, 68, 16);
            g.setColour (juce::Colour (0xfff4f4f5));
            g.drawText (c.shownName, juce::Rectangle<float> ((float) bx + 30.0f, 4.0f, 68.0f, 20.0f), juce::Justification::centredLeft, true);
        }

        // A tolerance of 2 per channel allows for rounding when colours and text edges are
        // blended.
        EXPECT_LE (maxDifference (image, expected, { bx + 3, 6, 20, 16 }), 2) << "the chip";
        EXPECT_LE (maxDifference (image, expected, { bx + 30, 6, 68, 16 }), 2) << "the name";

        // The chip's edge is the plain track colour.
        EXPECT_EQ (image.getPixelAt (bx + 3, 7), colour);
    }
}

TEST (FXRackPanel, EveryTabsTextsAreReadableWholeAndNoneIsCutAtTheEditorsSmallestSize)
{
    juce::SharedResourcePointer<kst::DefaultLookAndFeelScope> look;   // the editor's, as in the program

    // The inspector's height in the editor's first size (1340 x 840) and in its smallest (1024 x
    // 620), where the longer tabs' last rows do not fit.
    for (int height : { 488, 306 })
    {
        InspectorFixture f;
        f.panel.setSize (265, height);

        for (int tab = 0; tab < 4; ++tab)
        {
            SCOPED_TRACE (juce::String (height) + " px high, tab " + qvtest::inspectorTabNames[tab]);
            f.clickTab (tab);

            // Nothing below 8.5 px, squeezed, crossing or cut (the tab labels were squeezed onto
            // two lines of 8 px, and a row that did not fit was cut by the panel's lower edge).
            const auto runs = qvtest::paintAndMeasureText (f.panel);
            EXPECT_TRUE (qvtest::isReadable (runs));

            // Every tab's label whole in its button.
            for (int t = 0; t < 4; ++t)
            {
                juce::String drawn;
                for (const auto& run : qvtest::runsInside (runs, f.tabButton (t)->getBounds().toFloat()))
                    drawn << run.text;
                EXPECT_EQ (drawn.removeCharacters (" "), juce::String (qvtest::inspectorTabNames[t]).removeCharacters (" "));
            }
        }
    }
}
