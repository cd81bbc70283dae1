// The project hub on a processor and a canvas, never put on screen: its modes and tabs, the
// settings it hands to the editor, starting, opening and saving productions with a scripted
// chooser and scripted answers, the video toggles and the output label without a device.
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "TestHelpers.h"
#include "ScriptedProjectIo.h"
#include "ScopedWrapperType.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/hub/ProjectLauncher.h"
#include "ui/lookandfeel/DefaultLookAndFeelScope.h"

using kst::ProjectLauncher;
using kst::ProjectSettings;
using SaveChoice = kst::UserPrompts::SaveChoice;

namespace
{
// Members are built from the top down and destroyed in reverse: the canvas takes the processor,
// and the hub takes both, so these three must stay in this order. The constructor hands out
// addresses of members and a lambda holding "this", so a fixture has to stay where it was built.
struct HubFixture
{
    kst::KestruneProcessor processor;
    kst::VisualizerCanvas canvas { processor };
    ProjectLauncher hub { processor, canvas };
    qvtest::ScriptedPrompts prompts;
    qvtest::ScriptedChooser chooser;
    juce::StringArray log;   // questions, reports and choosers, in order
    std::vector<ProjectSettings> launches;

    HubFixture()
    {
        // Both scripts write into one list, so a test can check order across them, for example
        // that the question about saving came before the file chooser. Two separate lists could
        // not show that.
        prompts.log = chooser.log = &log;
        hub.fileActions.prompts = &prompts;
        hub.fileActions.launcher = chooser.launcher();
        // A launch is only recorded here, since no editor exists in these tests. The settings are
        // copied at the moment of the call, so later changes in the hub do not alter an earlier
        // entry.
        hub.onLaunch = [this] (const ProjectSettings& s) { launches.push_back (s); };
        hub.setSize (1340, 840);
    }

    // These three helpers notify synchronously, so the hub's handlers have run by the time the
    // helper returns. An asynchronous notification would wait for the message loop, and the checks
    // that follow would read the old settings.
    void typeTitle (const juce::String& text) { hub.titleEditor.setText (text, juce::sendNotificationSync); }
    void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }
    void toggle (juce::ToggleButton& button, bool on) { button.setToggleState (on, juce::sendNotificationSync); }

    /** Something the "save changes?" question guards. */
    void makeUnsavedWork() { processor.timeline.addTrack (kst::TrackType::Lyric, "Unsaved", {}); }

    // The whole timeline as one line of XML, so two states can be compared as strings without
    // naming single tracks or clips. It serves both as a "nothing changed" check and as a
    // comparison with a fresh default timeline.
    juce::String timelineText() const
    {
        return processor.timeline.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    }
};

/** A project file written by another processor. */
juce::File writeProject (const juce::File& file, const juce::String& name, int w, int h, int fps)
{
    // A separate processor does the writing, so the processor under test gets neither this track
    // nor a current project file from it. The save is checked with EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    kst::KestruneProcessor source;
    source.timeline.addTrack (kst::TrackType::Lyric, "From File", {});
    EXPECT_TRUE (source.saveProject (file, name, w, h, fps));
    return file;
}

// Asks for each child's own visible flag, which works although the hub is never on screen;
// isShowing() would be false for all of them. Only direct children are listed, so their bounds
// share the hub's coordinates and can be compared with each other.
std::vector<juce::Component*> visibleChildren (ProjectLauncher& hub)
{
    std::vector<juce::Component*> result;
    for (auto* child : hub.getChildren())
        if (child->isVisible())
            result.push_back (child);
    return result;
}
} // namespace

//==============================================================================
TEST (ProjectLauncher, TheProgramStartsOnTheHubAndThePluginDoesNot)
{
    struct Case { juce::AudioProcessor::WrapperType type; bool opensOnHub; };
    for (auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, true },
                    Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        // Declared outside the inner block so that the processor outlives the scoped wrapper type.
        // The type has to be in force only while the processor is constructed, which is when it
        // takes its own wrapperType; the checks then run after the scope has ended.
        std::unique_ptr<kst::KestruneProcessor> processor;
        {
            qvtest::ScopedWrapperType wrapper (c.type);
            processor = std::make_unique<kst::KestruneProcessor>();
        }
        EXPECT_EQ (processor->wrapperType, c.type);
        EXPECT_EQ (ProjectLauncher::opensOnHub (*processor), c.opensOnHub) << "wrapper " << (int) c.type;
    }

    // A new hub is on its start page, without Close buttons.
    HubFixture f;
    EXPECT_TRUE (f.hub.hubMode);
    EXPECT_EQ (f.hub.currentTab, 0);
    EXPECT_TRUE (f.hub.newBlankButton.isVisible());
    EXPECT_FALSE (f.hub.closeButton.isVisible());
    EXPECT_FALSE (f.hub.footerCloseButton.isVisible());
    EXPECT_EQ (f.hub.tabButtons[0].getButtonText(), "Project Hub");
    EXPECT_EQ (f.hub.applyButton.getButtonText(), "Launch Timeline Editor");
    EXPECT_EQ (f.hub.titleEditor.getText(), "Untitled Quorvane Project");

    // Escape belongs to the editor, which hides the hub: neither the hub nor its title box
    // (even while typing) keeps it.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // False from keyPressed means the key was not used, and JUCE then offers it to the parent
    // component. If either of the two returned true, the press would stop there.
    EXPECT_FALSE (f.hub.keyPressed (escape));
    EXPECT_FALSE (f.hub.titleEditor.keyPressed (escape));
}

TEST (ProjectLauncher, EachTabShowsItsOwnControlsInBothModesWithoutOverlaps)
{
    HubFixture f;
    auto& h = f.hub;

    // Each row holds controls that appear and disappear together. The row number is the index into
    // the "shown" array below, so a new row needs a matching entry there. The first row is kept
    // apart from the second because the start buttons belong to the hub mode alone, while both sit
    // on tab 0.
    const std::vector<juce::Component*> groups[] = {
        { &h.startHeader, &h.newBlankButton, &h.openDemoButton, &h.openSavedButton, &h.newBlankInfo, &h.demoInfo, &h.openSavedInfo },
        { &h.titleCaption, &h.titleEditor, &h.resolutionCaption, &h.resolutionBox, &h.fpsCaption, &h.fpsBox },
        { &h.deviceCaption, &h.deviceBox, &h.sampleRateCaption, &h.sampleRateBox, &h.testToneButton, &h.activeOutputLabel },
        { &h.openGLToggle, &h.hudToggle, &h.vjToggle, &h.maximizeButton },
        { &h.saveStateButton, &h.loadStateButton, &h.resetGridButton, &h.factoryPresetButton },
    };

    for (bool hubMode : { true, false })
    {
        h.setHubMode (hubMode);
        EXPECT_EQ (h.tabButtons[0].getButtonText(), hubMode ? "Project Hub" : "Master Settings");
        EXPECT_EQ (h.applyButton.getButtonText(), hubMode ? "Launch Timeline Editor" : "Apply & Return");
        EXPECT_EQ (h.closeButton.isVisible(), ! hubMode);
        EXPECT_EQ (h.footerCloseButton.isVisible(), ! hubMode);

        for (int tab = 0; tab < ProjectLauncher::numTabs; ++tab)
        {
            // Calling the handler directly skips the button's own click handling, so the toggle
            // states checked below can only come from the hub's code.
            h.tabButtons[tab].onClick();   // what a click on the tab runs
            const auto where = juce::String (hubMode ? "hub" : "settings") + " mode, tab " + juce::String (tab);

            // One flag for each row of groups. In hub mode on tab 0 this gives true, true, false,
            // false, false; in settings mode on the same tab the first turns false. On tab 2 only
            // the fourth is true, in both modes.
            const bool shown[] = { tab == 0 && hubMode, tab == 0, tab == 1, tab == 2, tab == 3 };
            for (size_t g = 0; g < std::size (groups); ++g)
                for (auto* c : groups[g])
                    EXPECT_EQ (c->isVisible(), shown[g]) << where << ", group " << g;

            for (int i = 0; i < ProjectLauncher::numTabs; ++i)
                EXPECT_EQ (h.tabButtons[i].getToggleState(), i == tab) << where;
            EXPECT_TRUE (h.applyButton.isVisible() && h.openFxLabButton.isVisible()) << where;

            // Everything shown lies inside the panel and nothing covers anything else.
            const juce::Rectangle<int> panel ((h.getWidth() - 740) / 2, (h.getHeight() - 510) / 2, 740, 510);
            // At 1340 x 840 the expected panel starts at x = (1340 - 740) / 2 = 300 and y = (840 -
            // 510) / 2 = 165. The list is taken again for every tab and mode, since each click
            // changes which children are visible.
            const auto visible = visibleChildren (h);
            for (size_t i = 0; i < visible.size(); ++i)
            {
                EXPECT_TRUE (panel.contains (visible[i]->getBounds())) << where << ": " << visible[i]->getName();
                // Starting at i + 1 compares each pair once and never a component with itself.
                // Rectangles that merely share an edge do not intersect, so controls may touch but
                // not overlap.
                for (size_t j = i + 1; j < visible.size(); ++j)
                    EXPECT_FALSE (visible[i]->getBounds().intersects (visible[j]->getBounds()))
                        << where << ": " << visible[i]->getBounds().toString() << " and " << visible[j]->getBounds().toString();
            }
        }
    }
}

TEST (ProjectLauncher, EveryTextIsReadableAndEveryCaptionAtItsOwnSizeInEveryModeAndTab)
{
    // Declared before the fixture, so it is released after the hub is gone. Holding it for the
    // whole test keeps the fonts and drawing the same for every size, mode and tab measured.
    juce::SharedResourcePointer<kst::DefaultLookAndFeelScope> look;   // the editor's, as in the program
    HubFixture f;
    auto& h = f.hub;
    juce::Label* captions[] = { &h.titleCaption, &h.resolutionCaption, &h.fpsCaption, &h.deviceCaption, &h.sampleRateCaption };

    // The editor's first size and its smallest: the panel is the same, centred in either.
    for (auto size : { juce::Point<int> (1340, 840), juce::Point<int> (1024, 620) })
    {
        // At 1024 x 620 the 740 x 510 panel would start at (142, 55), so it still fits whole. One
        // hub is resized rather than built anew, which also covers the layout being redone after a
        // change of size.
        h.setSize (size.x, size.y);

        for (bool hubMode : { true, false })
        {
            h.setHubMode (hubMode);

            for (int tab = 0; tab < ProjectLauncher::numTabs; ++tab)
            {
                h.tabButtons[tab].onClick();
                SCOPED_TRACE (size.toString() + (hubMode ? ", hub mode, tab " : ", settings mode, tab ") + juce::String (tab));

                // Nothing below 8.5 px, squeezed, cut or crossing another text (the hub page's
                // captions were 7.5 px to fit their narrow column on one line).
                const auto runs = qvtest::paintAndMeasureText (h);
                EXPECT_TRUE (qvtest::isReadable (runs));

                // Each caption shown whole, at the bold 11.5 of its caption font: where its
                // column is narrow, on two lines of its row.
                for (auto* caption : captions)
                {
                    if (! caption->isVisible())
                        continue;

                    SCOPED_TRACE (caption->getText());
                    // Picks out the measured text that falls within this caption. Both the
                    // measured runs and the caption's bounds are in the hub's coordinates, since
                    // the hub is what was painted and the caption is its direct child.
                    const auto inside = qvtest::runsInside (runs, caption->getBounds().toFloat());
                    // Fatal, because a caption that is visible but draws nothing would pass
                    // through the loop over its runs without a single check.
                    ASSERT_FALSE (inside.empty());
                    juce::String drawn;
                    for (const auto& run : inside)
                    {
                        EXPECT_FLOAT_EQ (run.fontHeight, ProjectLauncher::captionFontHeight) << run.describe();
                        drawn << run.text;
                    }
                    // Spaces are dropped on both sides because a caption broken over two lines
                    // loses the space at the break. The comparison still catches a missing letter
                    // or a text shortened with an ellipsis.
                    EXPECT_EQ (drawn.removeCharacters (" "), caption->getText().removeCharacters (" "));
                    EXPECT_TRUE (caption->getFont().isBold());
                    EXPECT_EQ (caption->getMinimumHorizontalScale(), 1.0f) << "never squeezed";

                    // On tab 0 in hub mode this leaves the resolution and frame rate captions,
                    // which must come out as two runs, one for each line. The title caption is
                    // excluded, and the device captions are not visible on that tab. Everywhere
                    // else a caption is one run.
                    const bool narrowColumn = hubMode && tab == 0 && caption != &h.titleCaption;
                    EXPECT_EQ (inside.size(), narrowColumn ? 2u : 1u);
                }
            }
        }
    }
}

TEST (ProjectLauncher, ThePanelIsPaintedCentredOverAVeil)
{
    HubFixture f;
    f.hub.setSize (1000, 700);
    // The image starts fully transparent, so where only the veil is painted the pixel keeps the
    // veil's own alpha. Over an opaque background the alpha would be 255 and the comparison below
    // would fail.
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    {
        juce::Graphics g (image);
        // Calls paint() directly, which draws the hub's own background but none of its children.
        // The sampled points therefore show the panel's bands even where a button or label would
        // normally lie on top.
        f.hub.paint (g);
    }

    // This gives px = 130 and py = 95 for a 1000 x 700 hub. The samples below are offsets from
    // that corner, so they fail if the panel is moved off centre; the last one lies 5 pixels past
    // its right edge.
    const int px = (1000 - 740) / 2, py = (700 - 510) / 2;
    // The veil is translucent: its stored pixel is premultiplied, so allow one step of rounding.
    auto isVeil = [] (juce::Colour c)
    {
        // Alpha 0xd8 is 216. A red of 12 is stored as about 12 x 216 / 255 = 10, and reading it
        // back gives 10 x 255 / 216 = 11.8, which may come out as 11 or 12. Alpha itself is stored
        // unchanged, so it is compared exactly.
        const juce::Colour veil (0xd80c0c0f);
        return c.getAlpha() == veil.getAlpha() && std::abs (c.getRed() - veil.getRed()) <= 1
            && std::abs (c.getGreen() - veil.getGreen()) <= 1 && std::abs (c.getBlue() - veil.getBlue()) <= 1;
    };
    EXPECT_TRUE (isVeil (image.getPixelAt (3, 3)));
    EXPECT_EQ (image.getPixelAt (px + 80, py + 300).getARGB(), 0xff16161au);                        // tab column
    EXPECT_EQ (image.getPixelAt (px + 175, py + 300).getARGB(), 0xff111114u);                       // its edge
    EXPECT_EQ (image.getPixelAt (px + 400, py + 300).getARGB(), 0xff1d1d22u);                       // content
    EXPECT_EQ (image.getPixelAt (px + 700, py + 20).getARGB(), 0xff25252cu);                        // header band
    EXPECT_EQ (image.getPixelAt (px + 400, py + 490).getARGB(), 0xff16161au);                       // footer
    EXPECT_TRUE (isVeil (image.getPixelAt (px + 740 + 5, py + 300)));
}

//==============================================================================
TEST (ProjectLauncher, NewBlankProjectTakesTheTypedTitleTrimmedOrItsOwnName)
{
    // The untouched default title counts as no title, just like an empty or blank one. The last
    // row shows that the text is trimmed before that comparison: with its two trailing spaces it
    // would otherwise be taken for a typed name.
    const struct { const char* typed; const char* expected; } cases[] = {
        { "Untitled Quorvane Project", "New Blank Project" },
        { "", "New Blank Project" },
        { "   ", "New Blank Project" },
        { "  Night Drive  ", "Night Drive" },
        { "Untitled Quorvane Project  ", "New Blank Project" },
    };

    for (auto c : cases)
    {
        // Folder and fixture are new for each row, so one case cannot pass on state that the
        // previous one had already cleared.
        qvtest::ScratchFolder dir;
        HubFixture f;
        f.makeUnsavedWork();
        f.processor.setTileOverride (3, true, 12, 2);
        f.processor.overlayTitleText = "OLD TITLE";
        f.processor.logoFile = dir / "logo.png";
        f.processor.currentProjectFile = dir / "previous.qvproj";
        // The added track counts as unsaved work, so the button asks before it goes on. Discard
        // lets it proceed without writing previous.qvproj, and everything set above must then be
        // gone.
        f.prompts.saveAnswers = { SaveChoice::discard };

        f.typeTitle (c.typed);
        f.hub.newBlankButton.onClick();

        ASSERT_EQ (f.launches.size(), 1u) << c.typed;
        EXPECT_EQ (f.launches[0].projectName, c.expected);
        EXPECT_TRUE (f.launches[0].openTimeline);

        // The expected timeline comes from the model's own default instead of a fixed text, so the
        // test follows a change of that default. Equality also shows that the "Unsaved" track did
        // not survive.
        kst::TimelineModel fresh;
        fresh.resetToDefault();
        EXPECT_EQ (f.timelineText(), fresh.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));
        EXPECT_FALSE (f.processor.getTileOverride (3).enabled);
        EXPECT_TRUE (f.processor.overlayTitleText.isEmpty());
        EXPECT_EQ (f.processor.logoFile, juce::File());

        // No file yet, but its folder is kept for the first save; nothing to save.
        EXPECT_EQ (f.processor.currentProjectFile, juce::File());
        EXPECT_EQ (f.processor.lastProjectFolder, dir.get());
        EXPECT_FALSE (f.processor.hasUnsavedChanges());
    }
}

TEST (ProjectLauncher, TheDemoKeepsTheParametersAndNamesItself)
{
    HubFixture f;
    kst::setParameterPlainValueAsSystem (f.processor.parameters, "fx_bloom", 0.7f);
    kst::setParameterPlainValueAsSystem (f.processor.parameters, "overlay_show_emblem", 1.0f);
    // Clears the unsaved state left by setting up the test, so the demo starts without a question.
    // No scripted answer is supplied for one.
    f.processor.markProjectSaved();

    f.hub.openDemoButton.onClick();

    ASSERT_EQ (f.launches.size(), 1u);
    EXPECT_EQ (f.launches[0].projectName, "Quorvane Demo Project");
    EXPECT_EQ (f.hub.titleEditor.getText(), "Quorvane Demo Project");
    EXPECT_TRUE (f.launches[0].openTimeline);
    EXPECT_GT (f.processor.timeline.sceneClips.size(), 1u);
    EXPECT_NEAR (kst::getParameterPlainValue (f.processor.parameters, "fx_bloom"), 0.7f, 1.0e-3f);
    // The demo leaves fx_bloom alone but switches this overlay parameter off. Keeping the
    // parameters therefore does not extend to the emblem, and a blanket restore of the old values
    // would break this check.
    EXPECT_EQ (kst::getParameterPlainValue (f.processor.parameters, "overlay_show_emblem"), 0.0f);
    EXPECT_FALSE (f.processor.hasUnsavedChanges());
    EXPECT_TRUE (f.prompts.asked.isEmpty());   // nothing was unsaved
}

TEST (ProjectLauncher, ResolutionAndFrameRateChoicesReachASavedProject)
{
    qvtest::ScratchFolder dir;
    HubFixture f;

    f.choose (f.hub.resolutionBox, 4);
    f.choose (f.hub.fpsBox, 1);
    f.typeTitle ("Square Cut");
    f.hub.newBlankButton.onClick();

    ASSERT_EQ (f.launches.size(), 1u);
    EXPECT_EQ (f.launches[0].width, 1080);
    EXPECT_EQ (f.launches[0].height, 1080);
    EXPECT_EQ (f.launches[0].fps, 24);
    EXPECT_EQ (f.launches[0].resolutionLabel, "1:1 Square (1080x1080)");

    // The hub's own save writes them, under the chosen name with the project extension.
    f.chooser.answer = dir / "square.xml";
    f.hub.saveStateButton.onClick();

    const auto saved = dir / "square.qvproj";
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE ((dir / "square.xml").exists());
    // A second processor reads the file, so the name, size and rate can only come from what was
    // written and not from values still held in memory. The zeros below make a value that is not
    // filled in show up as a failure.
    kst::KestruneProcessor reader;
    juce::String name;
    int w = 0, h = 0, fps = 0;
    ASSERT_TRUE (reader.loadProject (saved, &name, &w, &h, &fps));
    EXPECT_EQ (name, "Square Cut");
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (1080, 1080));
    EXPECT_EQ (fps, 24);

    // Every other choice in the two boxes.
    const struct { int id; int w, h; const char* label; } resolutions[] = {
        { 1, 1920, 1080, "16:9 Landscape (1080p)" }, { 2, 3840, 2160, "16:9 Landscape (4K UHD)" },
        { 3, 1080, 1920, "9:16 Vertical (Shorts/Reels)" }, { 5, 2560, 1080, "21:9 Ultrawide (2560x1080)" },
    };
    for (auto r : resolutions)
    {
        f.choose (f.hub.resolutionBox, r.id);
        EXPECT_EQ (f.hub.settings.width, r.w) << r.id;
        EXPECT_EQ (f.hub.settings.height, r.h) << r.id;
        EXPECT_EQ (f.hub.settings.resolutionLabel, r.label) << r.id;
    }
    for (auto [id, fps2] : { std::pair { 2, 30 }, std::pair { 3, 60 }, std::pair { 4, 120 } })
    {
        f.choose (f.hub.fpsBox, id);
        EXPECT_EQ (f.hub.settings.fps, fps2) << id;
    }
}

TEST (ProjectLauncher, ApplySettingsShowsSizesAndRatesAsTheirItems)
{
    // The ids are the items' positions in the two boxes. A rate without an item shows as 60 fps:
    // the row with 25 expects rate item 3, while the settings must still hold 25.
    const struct { int w, h, fps, resolutionId, fpsId; } cases[] = {
        { 2560, 1080, 24, 5, 1 },
        { 1280, 720, 60, 1, 3 },   // no item of its own: the first, the settings keep 1280 x 720
        { 3840, 2160, 30, 2, 2 },
        { 1080, 1920, 120, 3, 4 },
        { 1080, 1080, 25, 4, 3 },
        { 1920, 1080, 60, 1, 3 },
    };

    HubFixture f;
    for (auto c : cases)
    {
        ProjectSettings s;
        s.projectName = "Loaded " + juce::String (c.w);
        s.width = c.w;
        s.height = c.h;
        s.fps = c.fps;
        s.resolutionLabel = "kept as given";
        s.openTimeline = false;
        f.hub.applySettings (s);

        const auto where = juce::String (c.w) + "x" + juce::String (c.h) + "@" + juce::String (c.fps);
        EXPECT_EQ (f.hub.resolutionBox.getSelectedId(), c.resolutionId) << where;
        EXPECT_EQ (f.hub.fpsBox.getSelectedId(), c.fpsId) << where;
        EXPECT_EQ (f.hub.titleEditor.getText(), s.projectName) << where;
        // Showing a fallback item must not write back into the settings. For 1280 x 720 the box
        // shows item 1, and if the handler for a user's choice ran at that point, the width would
        // become 1920 and the given label would be replaced.
        EXPECT_EQ (f.hub.settings.width, c.w) << where;
        EXPECT_EQ (f.hub.settings.height, c.h) << where;
        EXPECT_EQ (f.hub.settings.fps, c.fps) << where;
        EXPECT_EQ (f.hub.settings.resolutionLabel, "kept as given") << where;
        EXPECT_FALSE (f.hub.settings.openTimeline) << where;
    }
    EXPECT_TRUE (f.launches.empty());
}

TEST (ProjectLauncher, ApplyOpensTheTimelineAndTheLabButtonTheLab)
{
    HubFixture f;
    f.hub.setHubMode (false);
    f.typeTitle (" Spaced ");

    f.hub.openFxLabButton.onClick();
    f.hub.applyButton.onClick();
    ASSERT_EQ (f.launches.size(), 2u);
    EXPECT_FALSE (f.launches[0].openTimeline);
    EXPECT_TRUE (f.launches[1].openTimeline);
    // New Blank Project trims the title, but Apply passes it on unchanged, spaces included.
    EXPECT_EQ (f.launches[1].projectName, " Spaced ");   // taken as typed

    // Maximize and both Close buttons only call the editor back; unset callbacks are skipped.
    int maximized = 0, closed = 0;
    // These first two clicks come before any callback is set and must simply do nothing. The
    // counts below therefore include only the later clicks: one on Maximize and one on each Close
    // button.
    f.hub.maximizeButton.onClick();
    f.hub.closeButton.onClick();
    f.hub.onMaximize = [&] { ++maximized; };
    f.hub.onClose = [&] { ++closed; };
    f.hub.maximizeButton.onClick();
    f.hub.closeButton.onClick();
    f.hub.footerCloseButton.onClick();
    EXPECT_EQ (maximized, 1);
    EXPECT_EQ (closed, 2);
}

//==============================================================================
TEST (ProjectLauncher, OpeningAProjectLoadsItAndAStateLoadKeepsTheWorkspace)
{
    qvtest::ScratchFolder dir;
    HubFixture f;
    const auto project = writeProject (dir / "wide.qvproj", "Wide Set", 2560, 1080, 24);

    // "Load Project State" after the lab returns to the lab.
    f.hub.openFxLabButton.onClick();
    f.chooser.answer = project;
    f.hub.loadStateButton.onClick();
    // The first launch is the lab button's and the second comes from the load. The loaded size of
    // 2560 x 1080 at 24 fps selects items 5 and 1, which shows that the file's values reached the
    // boxes too.
    ASSERT_EQ (f.launches.size(), 2u);
    EXPECT_FALSE (f.launches[1].openTimeline);
    EXPECT_EQ (f.launches[1].projectName, "Wide Set");
    EXPECT_EQ (f.hub.resolutionBox.getSelectedId(), 5);
    EXPECT_EQ (f.hub.fpsBox.getSelectedId(), 1);
    EXPECT_EQ (f.processor.currentProjectFile, project);
    EXPECT_EQ (f.chooser.requests.back().title, "Load Quorvane Project State");

    // "Open Saved Project" always opens the timeline, and starts in the project's folder.
    f.hub.openSavedButton.onClick();
    ASSERT_EQ (f.launches.size(), 3u);
    EXPECT_TRUE (f.launches[2].openTimeline);
    EXPECT_EQ (f.launches[2].width, 2560);
    const auto& request = f.chooser.requests.back();
    EXPECT_EQ (request.title, "Open Quorvane Project (.qvproj)");
    EXPECT_EQ (request.patterns, "*.qvproj;*.xml");
    EXPECT_FALSE (request.save);
    // The folder comes from the project loaded just before, which became the processor's current
    // project file.
    EXPECT_EQ (request.startLocation, dir.get());
}

TEST (ProjectLauncher, AFileThatDoesNotLoadIsReportedAndChangesNothing)
{
    qvtest::ScratchFolder dir;
    const auto junk = dir / "junk.qvproj";
    // Well-formed XML with the wrong root element, so the load has to be refused because of its
    // content and not because parsing failed.
    ASSERT_TRUE (junk.replaceWithText ("<NotAProject/>"));

    for (auto* which : { "open saved", "load state" })
    {
        // Three ways to get no project: a file with wrong content, a file that does not exist, and
        // an empty File, which is how the scripted chooser reports a cancel. With two buttons this
        // makes six runs, each on a fresh hub.
        for (auto chosen : { junk, dir / "gone.qvproj", juce::File() })
        {
            HubFixture f;
            f.typeTitle ("Mine");
            // The text box and the stored settings are given the same known name, and both are
            // checked afterwards, so a failed load that changed only one of them is noticed.
            f.hub.settings.projectName = "Mine";
            const auto before = f.timelineText();

            f.chooser.answer = chosen;
            (juce::String (which) == "open saved" ? f.hub.openSavedButton : f.hub.loadStateButton).onClick();

            const auto where = juce::String (which) + ": " + chosen.getFileName();
            EXPECT_TRUE (f.launches.empty()) << where;
            EXPECT_EQ (f.timelineText(), before) << where;
            EXPECT_EQ (f.hub.settings.projectName, "Mine") << where;
            EXPECT_EQ (f.hub.titleEditor.getText(), "Mine") << where;
            // A cancelled chooser says nothing; a chosen file that fails says which and why.
            EXPECT_EQ (f.prompts.problems.size(), chosen == juce::File() ? 0 : 1) << where;
            if (chosen != juce::File())
                EXPECT_TRUE (f.prompts.problems[0].contains (chosen.getFullPathName())) << where;
        }
    }
}

//==============================================================================
TEST (ProjectLauncher, SavingTheStateProposesAVisibleNameAndAsksBeforeReplacing)
{
    qvtest::ScratchFolder dir;
    HubFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Blank title and blank name: never the hidden ".qvproj".
    f.typeTitle ("  ");
    f.hub.settings.projectName = "";
    f.chooser.answer = juce::File();
    f.hub.saveStateButton.onClick();
    ASSERT_EQ (f.chooser.requests.size(), 1u);
    const auto& request = f.chooser.requests[0];
    EXPECT_EQ (request.title, "Save Quorvane Project State");
    EXPECT_TRUE (request.save);
    EXPECT_EQ (request.patterns, "*.qvproj;*.xml");
    // The chooser must not warn about overwriting by itself, because it would look at the name as
    // chosen. The hub changes "a.xml" to "a.qvproj" afterwards, and only its own question can name
    // the file that is really replaced.
    EXPECT_EQ (request.getFlags() & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_EQ (request.startLocation, home.getChildFile ("Untitled_Quorvane_Project.qvproj"));

    // A typed title is the saved name and the proposal.
    f.typeTitle (" Live: Set/2 ");
    f.hub.saveStateButton.onClick();
    // The title is trimmed first, then the colon, the space and the slash each become an
    // underscore: "Live: Set/2" gives "Live__Set_2". Left in, the slash would be read as a folder
    // separator.
    EXPECT_EQ (f.chooser.requests.back().startLocation, home.getChildFile ("Live__Set_2.qvproj"));

    // "a.xml" would replace the existing "a.qvproj": asked first, refused, nothing written.
    const auto existing = dir / "a.qvproj";
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    f.chooser.answer = dir / "a.xml";
    f.prompts.replaceAnswers = { false };
    f.hub.saveStateButton.onClick();
    // Compares the whole list, so it also shows that the two earlier saves and this one raised no
    // other question.
    EXPECT_EQ (f.prompts.asked, juce::StringArray ("replace: a.qvproj"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    // The same choice again, now allowed. The root tag checked below shows that a real project
    // took the place of the plain text.
    f.prompts.replaceAnswers = { true };
    f.hub.saveStateButton.onClick();
    EXPECT_TRUE (juce::parseXML (existing)->hasTagName ("QuorvaneProject"));
    EXPECT_TRUE (f.prompts.problems.isEmpty());
    EXPECT_TRUE (f.launches.empty());   // the hub stays open
}

TEST (ProjectLauncher, AFailedStateSaveIsReported)
{
    qvtest::ScratchFolder dir;
    HubFixture f;
    f.makeUnsavedWork();
    // The parent folder does not exist, so the file cannot be written there and the save fails
    // without depending on permissions or a full disk.
    f.chooser.answer = (dir / "no-such-folder").getChildFile ("x.qvproj");

    f.hub.saveStateButton.onClick();

    ASSERT_EQ (f.prompts.problems.size(), 1);
    EXPECT_TRUE (f.prompts.problems[0].startsWith ("Project not saved"));
    EXPECT_TRUE (f.prompts.problems[0].contains ("x.qvproj"));
    // A failed save must not count as one: the work stays marked as unsaved, and the processor
    // does not adopt the path that could not be written. Otherwise the next guarded action would
    // drop the work without asking.
    EXPECT_TRUE (f.processor.hasUnsavedChanges());
    EXPECT_EQ (f.processor.currentProjectFile, juce::File());
}

TEST (ProjectLauncher, NothingUnsavedIsDiscardedWithoutTheQuestion)
{
    qvtest::ScratchFolder dir;
    const auto project = writeProject (dir / "other.qvproj", "Other", 1920, 1080, 60);

    struct Action
    {
        const char* name;
        // A pointer to member names the button without needing a hub, so one table row can be
        // applied to the new hub built for each answer. Six actions with three answers make 18
        // runs.
        juce::TextButton ProjectLauncher::* button;
        bool launches;
        bool opensChooser;
    };
    const Action actions[] = {
        { "New Blank Project", &ProjectLauncher::newBlankButton, true, false },
        { "Open Demo Project", &ProjectLauncher::openDemoButton, true, false },
        { "Open Saved Project", &ProjectLauncher::openSavedButton, true, true },
        { "Load Project State", &ProjectLauncher::loadStateButton, true, true },
        { "Reset Grid", &ProjectLauncher::resetGridButton, false, false },
        { "Factory Preset", &ProjectLauncher::factoryPresetButton, false, false },
    };

    for (const auto& action : actions)
    {
        for (auto answer : { SaveChoice::cancel, SaveChoice::discard, SaveChoice::save })
        {
            HubFixture f;
            f.makeUnsavedWork();
            // The actions touch different parts of the project, so the timeline, a tile override
            // and a parameter are all set to values that can be recognised later. Reset Grid, for
            // example, shows up through the override.
            f.processor.setTileOverride (5, true, 40, 1);
            kst::setParameterPlainValueAsSystem (f.processor.parameters, "visual_mode", 33.0f);
            f.typeTitle ("Work In Progress");
            f.prompts.saveAnswers = { answer };
            f.chooser.answer = project;   // the open chooser's file; the save chooser is not used
            // With a current file set, the Save answer writes there and needs no save chooser. The
            // folder is shared by all 18 runs, so the file is deleted first: one written by a Save
            // run would otherwise be found by the next action's Cancel run.
            f.processor.currentProjectFile = dir / "current.qvproj";
            (dir / "current.qvproj").deleteFile();
            const auto before = f.timelineText();

            (f.hub.*action.button).onClick();

            const auto where = juce::String (action.name) + ", answer " + juce::String ((int) answer);
            ASSERT_FALSE (f.prompts.asked.isEmpty()) << where;
            // The first entry in the shared log has to be the question, so no chooser was opened
            // ahead of it. It names the project by the title typed in the hub.
            EXPECT_EQ (f.log[0], "save changes: Work In Progress") << where;

            const bool proceeds = answer != SaveChoice::cancel;
            EXPECT_EQ (f.launches.size(), proceeds && action.launches ? 1u : 0u) << where;
            const bool changed = f.timelineText() != before
                              || ! f.processor.getTileOverride (5).enabled
                              || kst::getParameterPlainValue (f.processor.parameters, "visual_mode") != 33.0f;
            // Works in both directions: Cancel must leave all three values as they were, and both
            // Discard and Save must let the action go ahead. Saving alone does not change them, so
            // a Save that stopped afterwards would fail here.
            EXPECT_EQ (changed, proceeds) << where;

            // Save writes the current project file first; the open chooser comes after the answer.
            EXPECT_EQ ((dir / "current.qvproj").existsAsFile(), answer == SaveChoice::save) << where;
            // The last log entry begins with "chooser" and the first is the question, which
            // together fix the order. The request count below shows that the chooser opened once,
            // and not at all after a cancel.
            if (action.opensChooser && proceeds)
                EXPECT_EQ (f.log[f.log.size() - 1].upToFirstOccurrenceOf (":", false, false), "chooser") << where;
            EXPECT_EQ (f.chooser.requests.size(), action.opensChooser && proceeds ? 1u : 0u) << where;
        }
    }

    // Without unsaved work nothing is asked.
    HubFixture f;
    // Resetting a grid without overrides leaves the project unmodified, so New Blank Project right
    // after it is not asked about either. The single launch is the blank project's.
    f.hub.resetGridButton.onClick();
    f.hub.newBlankButton.onClick();
    EXPECT_TRUE (f.prompts.asked.isEmpty());
    EXPECT_EQ (f.launches.size(), 1u);
}

TEST (ProjectLauncher, TheResetsClearTheGridAndApplyTheFirstPreset)
{
    HubFixture f;
    f.processor.setTileOverride (0, true, 7, 3);
    f.processor.setTileOverride (35, true, 9, -1);
    // Setting the overrides would itself leave unsaved changes. Clearing that state here means the
    // reset runs without a question and the flag checked afterwards can only come from the reset.
    f.processor.markProjectSaved();

    f.hub.resetGridButton.onClick();
    EXPECT_FALSE (f.processor.getTileOverride (0).enabled);
    EXPECT_FALSE (f.processor.getTileOverride (35).enabled);
    EXPECT_TRUE (f.processor.hasUnsavedChanges());   // the overrides are part of the saved project

    // A second processor with the first preset applied supplies the expected value, so the test
    // does not repeat the preset's contents. The mode is then set to 71 on the processor under
    // test, so the preset has something to change.
    kst::KestruneProcessor reference;
    reference.presetManager.applyPreset (0);
    kst::setParameterPlainValueAsSystem (f.processor.parameters, "visual_mode", 71.0f);
    f.processor.setTileOverride (2, true, 1, 1);
    // The grid reset above left unsaved changes, so this button asks before it applies the preset.
    f.prompts.saveAnswers = { SaveChoice::discard };
    f.hub.factoryPresetButton.onClick();
    EXPECT_FALSE (f.processor.getTileOverride (2).enabled);
    EXPECT_EQ (kst::getParameterPlainValue (f.processor.parameters, "visual_mode"),
               kst::getParameterPlainValue (reference.parameters, "visual_mode"));
    EXPECT_TRUE (f.launches.empty());
}

//==============================================================================
TEST (ProjectLauncher, TheVideoTogglesDriveTheCanvasAndTheSharedFrameFile)
{
    qvtest::ScratchFolder dir;
    // Built by hand instead of with the fixture, because the canvas must have its values before
    // the hub is constructed: the toggles read them at that moment.
    kst::KestruneProcessor processor;
    kst::VisualizerCanvas canvas { processor };
    // Redirected into the scratch folder before any frame is drawn, so the test neither writes to
    // the bridge's usual file nor finds one left by another program.
    canvas.vjBridge.file = dir / kst::VjOutputBridge::fileName;
    canvas.showHud = false;
    canvas.vjBridge.enabled = true;

    // The toggles start from the canvas.
    ProjectLauncher hub { processor, canvas };
    EXPECT_TRUE (hub.vjToggle.getToggleState());
    EXPECT_FALSE (hub.hudToggle.getToggleState());
    EXPECT_FALSE (hub.openGLToggle.getToggleState());

    juce::Image frame (juce::Image::ARGB, 48, 27, true);
    // Draws one frame into an image, which is enough to run the canvas's frame output without a
    // window. The 48 x 27 size is what the file's header must report.
    auto drawFrame = [&]
    {
        juce::Graphics g (frame);
        canvas.renderFrame (g, frame.getBounds().toFloat(), 0.0, false);
    };

    hub.vjToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (canvas.vjBridge.enabled);
    drawFrame();
    EXPECT_FALSE (canvas.vjBridge.file.exists());

    hub.vjToggle.setToggleState (true, juce::sendNotificationSync);
    drawFrame();
    drawFrame();
    ASSERT_TRUE (canvas.vjBridge.file.existsAsFile());
    EXPECT_EQ (canvas.vjBridge.frameCounter, 2);
    juce::MemoryBlock data;
    canvas.vjBridge.file.loadFileAsData (data);
    // Fatal, since the header is read straight from the block below and a shorter file would be
    // read past its end. Entries 1, 2 and 3 hold the width, height and frame counter.
    ASSERT_GE (data.getSize(), (size_t) kst::VjOutputBridge::headerSize);
    const auto* header = static_cast<const int32_t*> (data.getData());
    EXPECT_EQ (header[1], 48);
    EXPECT_EQ (header[2], 27);
    EXPECT_EQ (header[3], 2);

    hub.vjToggle.setToggleState (false, juce::sendNotificationSync);
    // The file and the counter exist by now, so this shows that switching off stops a running
    // output, not just that it never starts. The counter would be 3 had the frame been written.
    drawFrame();
    EXPECT_EQ (canvas.vjBridge.frameCounter, 2);   // stopped

    hub.hudToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (canvas.showHud);

    // The canvas is not on screen: the context is attached only once it shows.
    hub.openGLToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (canvas.openGLEnabled);
    hub.openGLToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (canvas.openGLEnabled);
}

TEST (ProjectLauncher, TheOutputLabelNeverClaimsADeviceThatIsNotOpen)
{
    HubFixture f;

    // No preview device yet (the plug-in before its first test tone).
    f.hub.refreshAudioDeviceList();
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: no output device");

    // The test tone with no output device open (whatever this machine opened first is closed)
    // says so, instead of doing nothing visible.
    f.hub.testToneButton.onClick();
    // The first test tone may open an output device if the machine has one. Closing it here brings
    // every machine to the same state, and the next tone must report the missing device rather
    // than open it again.
    f.processor.previewDeviceManager.closeAudioDevice();
    f.hub.testToneButton.onClick();
    EXPECT_EQ (f.hub.activeOutputLabel.getText(),
               "Could not play the test tone: no output device is open. Active Speaker Output: no output device");
    EXPECT_EQ (f.hub.activeOutputLabel.findColour (juce::Label::textColourId), juce::Colour (0xfffb923c));

    // A device the manager does not open is named as refused, beside what is really open.
    f.hub.deviceBox.addItem ("Ghost Speakers", 99);
    // The item exists only in the box, so choosing it sends the hub a name that no real device
    // answers to. The id just has to be one the list does not use already.
    f.choose (f.hub.deviceBox, 99);
    const auto text = f.hub.activeOutputLabel.getText();
    // Only the start and the end of the message are compared. The reason between them is left
    // open, so the test does not depend on its wording.
    EXPECT_TRUE (text.startsWith ("Could not use \"Ghost Speakers\": ")) << text;
    EXPECT_TRUE (text.endsWith ("Active Speaker Output: no output device")) << text;
    EXPECT_EQ (f.hub.activeOutputLabel.findColour (juce::Label::textColourId), juce::Colour (0xfffb923c));
    EXPECT_EQ (f.processor.previewDeviceManager.getCurrentAudioDevice(), nullptr);
}
