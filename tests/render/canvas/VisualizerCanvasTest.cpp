// The canvas as a component: asset synchronisation, mode and file drops, the right-click menu
// and the timer steps, driven directly (the canvas is never put on screen).
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "ModelFixtures.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"

using kst::KestruneProcessor;
using kst::TrackType;
using kst::VisualizerCanvas;

namespace
{
    // GoogleTest builds a new fixture for each TEST_F, so the parameters, timeline edits and
    // dropped files of one test are not carried in these members to the next.
    struct CanvasFixture : public ::testing::Test
    {
        // Declared before the canvas because members are built in this order and destroyed in
        // reverse: the canvas takes the processor by reference and must not outlive it.
        KestruneProcessor processor;
        VisualizerCanvas canvas { processor };
        qvtest::ScratchFolder scratch;

        // The pixel positions in the tests rest on this size. On a 3 x 3 wall a tile is 213.3 x
        // 120, so (320, 180) is column 1, row 1, which is tile 1 * 3 + 1 = 4.
        CanvasFixture() { canvas.setSize (640, 360); }

        // Takes the value in the parameter's own units (3 rows, mode 10), not scaled to 0..1.
        void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }
        float get (const char* id) { return kst::getParameterPlainValue (processor.parameters, id); }
        int trackOf (TrackType type) { return processor.timeline.findFirstTrackOfType (type); }

        // The stream is closed when the method returns, so callers get a file that is completely
        // written. A FileOutputStream appends to a file that already exists, so use each name once
        // per test.
        juce::File writePng (const juce::String& name, juce::Colour colour)
        {
            // The pixels start uninitialised (the false), which is fine only because the clear on
            // the next line covers the whole image.
            juce::Image image (juce::Image::ARGB, 32, 16, false);
            image.clear (image.getBounds(), colour);
            const auto file = scratch / name;
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
            return file;
        }

        // The extension and the content need not agree: tests use this to make a .png that cannot
        // be decoded. Existing text is replaced, so a name may be written again.
        juce::File writeText (const juce::String& name, const juce::String& text)
        {
            const auto file = scratch / name;
            file.replaceWithText (text);
            return file;
        }

        // Calls the drop handler directly, with no source component and no drag-enter first, so a
        // drop has to work out its tile from the position alone. The position is in canvas
        // coordinates.
        void dropMode (const juce::String& payload, juce::Point<int> at)
        {
            canvas.itemDropped (juce::DragAndDropTarget::SourceDetails (payload, nullptr, at));
        }
    };

    // The defaults describe an item that is not in the menu. A false enabled or ticked therefore
    // does not tell a disabled item from an absent one; present does.
    struct MenuItemState { bool present = false, enabled = false, ticked = false; juce::String text; };

    MenuItemState findItem (const juce::PopupMenu& menu, int id)
    {
        // The true makes the iterator enter sub-menus, so an item is found however deeply it is
        // nested. The first item with the id wins.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return { true, it.getItem().isEnabled, it.getItem().isTicked, it.getItem().text };
        return {};
    }

    juce::StringArray sectionHeaders (const juce::PopupMenu& menu)
    {
        juce::StringArray headers;
        // Only the top level is walked here, so headers inside sub-menus do not add to the counts
        // the tests compare with.
        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            if (it.getItem().isSectionHeader)
                headers.add (it.getItem().text);
        return headers;
    }
}

//==============================================================================
TEST_F (CanvasFixture, AssetsFollowTheProcessorPathsAndBadFilesKeepThePreviousOne)
{
    processor.overlayTitleText = "LIVE AT THE DOME";
    processor.logoFile = writePng ("logo.png", juce::Colours::orange);
    processor.objFile = writeText ("square.obj", qvtest::squareObj());
    canvas.syncAssets();

    EXPECT_EQ (canvas.overlays.titleText, "LIVE AT THE DOME");
    ASSERT_TRUE (canvas.overlays.userLogo.isValid());
    EXPECT_EQ (canvas.overlays.userLogo.getWidth(), 32);
    EXPECT_TRUE (canvas.scene.hasModel());

    // A second canvas (a stage canvas) takes the same assets by itself.
    VisualizerCanvas stage (processor);
    // Nothing calls syncAssets on this canvas, so its construction alone must have brought the
    // assets in.
    EXPECT_EQ (stage.overlays.titleText, "LIVE AT THE DOME");
    EXPECT_TRUE (stage.overlays.userLogo.isValid());
    EXPECT_TRUE (stage.scene.hasModel());

    // A logo that does not decode keeps the one shown; a cleared path clears it.
    processor.logoFile = writeText ("broken.png", "not a picture");
    canvas.syncAssets();
    // The width identifies the picture: 32 is what writePng makes, while an image lost to the
    // failed decode would be null and report 0.
    EXPECT_EQ (canvas.overlays.userLogo.getWidth(), 32);
    processor.logoFile = juce::File();
    canvas.syncAssets();
    EXPECT_FALSE (canvas.overlays.userLogo.isValid());

    // A cleared model path keeps the model loaded before.
    processor.objFile = juce::File();
    canvas.syncAssets();
    EXPECT_TRUE (canvas.scene.hasModel());
}

TEST_F (CanvasFixture, ModeDragPayloadsParseAndClamp)
{
    // No mode means the text is not a mode payload at all. Once the prefix matches, there is
    // always a mode: text that is not a number reads as 0 and numbers are clamped to 0..79. The
    // prefix must stand at the very start, so a leading space is enough to refuse the payload.
    struct Row { const char* text; std::optional<int> mode; };
    const Row rows[] = {
        { "KST_MODE:37", 37 }, { "KST_MODE:250", 79 }, { "KST_MODE:-5", 0 }, { "KST_MODE:abc", 0 },
        { "KST_MODE:99999999999", 79 }, { "KST_MODE:", 0 }, { "MODE:3", std::nullopt }, { "", std::nullopt },
        { " KST_MODE:3", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ (VisualizerCanvas::parseModeDragPayload (row.text), row.mode) << row.text;

    using SD = juce::DragAndDropTarget::SourceDetails;
    EXPECT_TRUE (canvas.isInterestedInDragSource (SD ("KST_MODE:4", nullptr, {})));
    EXPECT_FALSE (canvas.isInterestedInDragSource (SD ("something else", nullptr, {})));

    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    canvas.itemDragEnter (SD ("KST_MODE:4", nullptr, { 320, 180 }));
    EXPECT_EQ (canvas.hoverTile, 4);
    // 630 / 213.3 gives column 2 and 350 / 120 gives row 2, so tile 2 * 3 + 2 = 8. The payload
    // still says mode 4, which shows that the hover follows the position and not the mode.
    canvas.itemDragMove (SD ("KST_MODE:4", nullptr, { 630, 350 }));
    EXPECT_EQ (canvas.hoverTile, 8);
    // Leaving must clear the hover whatever position comes with it; (0, 0) would otherwise be tile
    // 0.
    canvas.itemDragExit (SD ("KST_MODE:4", nullptr, {}));
    EXPECT_EQ (canvas.hoverTile, -1);
}

TEST_F (CanvasFixture, AModeDroppedOnASingleWallChangesTheActiveSceneOrAddsOne)
{
    auto& timeline = processor.timeline;
    const auto names = KestruneProcessor::getVisualModeNames();
    // With a single tile an override left on tile 0 would stand in front of the dropped mode, so
    // the drop is expected to switch it off and return its palette to -1.
    processor.setTileOverride (0, true, 5, 2);

    // A scene plays at 1 s: its mode changes.
    timeline.playheadSeconds = 1.0;
    // Relies on the timeline a new processor starts with: a scene plays at 1 s and none at 20 s.
    // The index stays usable after the drop because that drop changes the clip in place and adds
    // none.
    const auto clip = timeline.findActiveSceneClip (1.0, -1);
    const auto sceneCount = timeline.sceneClips.size();
    dropMode ("KST_MODE:37", { 100, 100 });
    EXPECT_EQ ((int) get ("visual_mode"), 37);
    EXPECT_FALSE (processor.getTileOverride (0).enabled);
    EXPECT_EQ (processor.getTileOverride (0).palette, -1);
    EXPECT_EQ (timeline.sceneClips[(size_t) clip].visualMode, 37);
    EXPECT_EQ (timeline.sceneClips[(size_t) clip].name, names[37]);
    EXPECT_EQ (timeline.sceneClips.size(), sceneCount);

    // No scene at 20 s: a 4 s clip of the mode on the first Scene track.
    timeline.playheadSeconds = 20.0;
    // 250 is clamped to 79 on this path too, so the parameter, the clip's mode and its name must
    // all agree on 79.
    dropMode ("KST_MODE:250", { 100, 100 });
    ASSERT_EQ (timeline.sceneClips.size(), sceneCount + 1);
    // A reference into the clip list, taken after the drop because adding a clip may move the
    // list's storage.
    const auto& added = timeline.sceneClips.back();
    EXPECT_EQ (added.visualMode, 79);
    EXPECT_EQ (added.name, names[79]);
    EXPECT_DOUBLE_EQ (added.start, 20.0);
    EXPECT_DOUBLE_EQ (added.duration, 4.0);
    EXPECT_EQ (added.track, trackOf (TrackType::Scene));

    // A description without the prefix changes nothing.
    dropMode ("KSTMODE:3", { 100, 100 });
    EXPECT_EQ ((int) get ("visual_mode"), 79);
}

TEST_F (CanvasFixture, AModeDroppedOnAWallOverridesTheTileUnderIt)
{
    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    set ("visual_mode", 10.0f);
    // The override is off but already holds palette 6. The drop has to read the stored record and
    // change only the enabled flag and the mode, or the palette would be lost.
    processor.setTileOverride (4, false, 0, 6);

    dropMode ("KST_MODE:37", { 320, 180 });
    const auto ov = processor.getTileOverride (4);
    EXPECT_TRUE (ov.enabled);
    EXPECT_EQ (ov.mode, 37);
    EXPECT_EQ (ov.palette, 6) << "the tile keeps its palette choice";
    // On a wall the drop stays local: the global mode keeps its 10, unlike the drop on a single
    // tile.
    EXPECT_EQ ((int) get ("visual_mode"), 10);
    EXPECT_FALSE (processor.getTileOverride (0).enabled);
}

TEST_F (CanvasFixture, TilesUnderPointsAreClampedToTheWall)
{
    set ("grid_rows", 2.0f);
    set ("grid_cols", 3.0f);
    struct Row { int x, y, tile; };
    // Tiles are 213.3 wide and 180 high, numbered row by row. So x = 213 is still column 0 and 214
    // is column 1, and y = 180 starts row 1, whose first tile is 1 * 3 + 0 = 3. Points outside the
    // canvas go to the nearest edge tile instead of giving an invalid index.
    for (const auto row : { Row { 0, 0, 0 }, Row { 213, 0, 0 }, Row { 214, 0, 1 }, Row { 639, 359, 5 },
                            Row { 5000, 5000, 5 }, Row { -50, -50, 0 }, Row { 0, 180, 3 } })
        EXPECT_EQ (canvas.getTileIndexAt (row.x, row.y), row.tile) << row.x << "," << row.y;
}

TEST_F (CanvasFixture, DroppedFilesAreHandledByKindInListOrder)
{
    auto& timeline = processor.timeline;
    const auto png = writePng ("logo.png", juce::Colours::orange);
    const auto webp = writeText ("clip.webp", "RIFF....WEBP");
    const auto obj = writeText ("square.obj", qvtest::squareObj());
    const auto frag = writeText ("look.frag", "void main() {}");
    const auto txt = writeText ("notes.txt", "hello");

    juce::StringArray interesting { png.getFullPathName(), txt.getFullPathName() };
    EXPECT_TRUE (canvas.isInterestedInFileDrag (interesting));
    // The path does not exist and its extension is in capitals: the answer comes from the name
    // alone, without regard to case. One usable file in the list is enough.
    EXPECT_TRUE (canvas.isInterestedInFileDrag ({ "/x/A.MKV" }));
    EXPECT_FALSE (canvas.isInterestedInFileDrag ({ txt.getFullPathName(), "/x/song.wav" }));

    // With a Logo track selected a .png becomes the logo; a .webp still becomes a media clip.
    const auto logoTrack = timeline.addTrack (TrackType::Logo, "L1", "overlay_logo_opacity");
    timeline.selectedTrack = logoTrack;
    const auto mediaBefore = timeline.mediaClips.size();
    // Three files, one new clip: the .png goes to the logo, the .txt is skipped, and only the
    // .webp adds to the media clips.
    canvas.filesDropped ({ png.getFullPathName(), webp.getFullPathName(), txt.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.logoFile, png);
    EXPECT_TRUE (canvas.overlays.userLogo.isValid());
    EXPECT_EQ (timeline.mediaClips.size(), mediaBefore + 1);

    // With a Media track selected the same .png becomes a media clip at the playhead.
    timeline.selectedTrack = trackOf (TrackType::Media);
    timeline.playheadSeconds = 3.0;
    canvas.filesDropped ({ png.getFullPathName() }, 10, 10);
    ASSERT_EQ (timeline.mediaClips.size(), mediaBefore + 2);
    EXPECT_DOUBLE_EQ (timeline.mediaClips.back().timelineStart, 3.0);

    // A model loads into the scene and selects the model deformer mode.
    canvas.filesDropped ({ frag.getFullPathName(), obj.getFullPathName() }, 10, 10);
    EXPECT_TRUE (canvas.scene.hasModel());
    EXPECT_EQ (processor.objFile, obj);
    EXPECT_EQ ((int) get ("visual_mode"), 74);

    // A model file the loader refuses changes nothing.
    processor.objFile = juce::File();
    canvas.filesDropped ({ writeText ("empty.obj", "# nothing").getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.objFile, juce::File());
}

TEST_F (CanvasFixture, TileMenuItemsReflectTheTileAndTheFrameShare)
{
    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    processor.timeline.playheadSeconds = 1.0; // a scene layer is active

    auto context = canvas.makeCanvasMenuContext ({ 320, 180 });
    EXPECT_EQ (context.tile, 4);
    EXPECT_EQ (context.layer.kind, kst::LayerKind::SceneClip);

    auto menu = canvas.buildCanvasMenu (context);
    const auto headers = sectionHeaders (menu);
    ASSERT_EQ (headers.size(), 2);
    EXPECT_TRUE (headers[0].contains ("(" + context.layer.label + ")"));
    // The title counts from 1: tile 4 is row 1, column 1 from zero, shown as [2,2].
    EXPECT_EQ (headers[1], "Tile [2,2] Custom Override");

    EXPECT_TRUE (findItem (menu, 13).present);
    EXPECT_EQ (findItem (menu, 10).text, "Reset Position & Size (100% Full Screen)");
    EXPECT_FALSE (findItem (menu, 1).enabled) << "no override to reset";
    EXPECT_TRUE (findItem (menu, 2).enabled);
    // Item ids carry their value: 100 + mode for modes, 201 + palette for palettes, and 200 for
    // palette -1. Without an override 200 is ticked, but no mode is, not even mode 0.
    EXPECT_TRUE (findItem (menu, 200).ticked);
    EXPECT_FALSE (findItem (menu, 100).ticked);
    EXPECT_EQ (findItem (menu, 100 + 37).text, KestruneProcessor::getVisualModeNames()[37]);
    EXPECT_EQ (findItem (menu, 210).text, "Rainbow Spectrum (Full HSV Audio Cycle)");
    EXPECT_FALSE (findItem (menu, 3).ticked);

    processor.setTileOverride (4, true, 37, 2);
    canvas.vjBridge.enabled = true;
    // Context and menu are both rebuilt because a built menu keeps the ticks and enabled states it
    // was made with.
    menu = canvas.buildCanvasMenu (canvas.makeCanvasMenuContext ({ 320, 180 }));
    EXPECT_TRUE (findItem (menu, 1).enabled);
    EXPECT_TRUE (findItem (menu, 137).ticked);
    EXPECT_TRUE (findItem (menu, 203).ticked);
    EXPECT_FALSE (findItem (menu, 200).ticked);
    EXPECT_TRUE (findItem (menu, 3).ticked);

    // Without an active layer there is no transform section.
    processor.timeline.playheadSeconds = 100.0;
    processor.timeline.selectedTrack = trackOf (TrackType::Audio);
    menu = canvas.buildCanvasMenu (canvas.makeCanvasMenuContext ({ 10, 10 }));
    EXPECT_EQ (sectionHeaders (menu).size(), 1);
    EXPECT_FALSE (findItem (menu, 10).present);
}

TEST_F (CanvasFixture, TileMenuResults)
{
    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    auto& timeline = processor.timeline;

    // A palette on a tile without an override turns it on with mode 0.
    auto context = canvas.makeCanvasMenuContext ({ 320, 180 });
    // 204 - 201 is palette 3. The handler takes the tile from the context, so no mouse position is
    // needed here.
    canvas.handleCanvasMenuResult (201 + 3, context);
    auto ov = processor.getTileOverride (4);
    EXPECT_TRUE (ov.enabled);
    EXPECT_EQ (ov.mode, 0);
    EXPECT_EQ (ov.palette, 3);

    context = canvas.makeCanvasMenuContext ({ 320, 180 });
    canvas.handleCanvasMenuResult (100 + 12, context);
    ov = processor.getTileOverride (4);
    EXPECT_EQ (ov.mode, 12);
    EXPECT_EQ (ov.palette, 3);

    context = canvas.makeCanvasMenuContext ({ 320, 180 });
    // 200 sets only the palette back to -1; the override keeps its mode 12. Turning the override
    // off is the work of id 1.
    canvas.handleCanvasMenuResult (200, context);
    EXPECT_EQ (processor.getTileOverride (4).palette, -1);
    EXPECT_EQ (processor.getTileOverride (4).mode, 12);

    canvas.handleCanvasMenuResult (1, context);
    EXPECT_FALSE (processor.getTileOverride (4).enabled);

    processor.setTileOverride (7, true, 9, 1);
    // The context still names tile 4 while the override is on tile 7, so id 2 has to reach beyond
    // the clicked tile.
    canvas.handleCanvasMenuResult (2, context);
    EXPECT_FALSE (processor.getTileOverride (7).enabled);

    canvas.handleCanvasMenuResult (3, context);
    EXPECT_TRUE (canvas.vjBridge.enabled);
    canvas.handleCanvasMenuResult (3, context);
    EXPECT_FALSE (canvas.vjBridge.enabled);

    // Layer presets act on the layer captured when the menu opened, each as one undo step.
    timeline.playheadSeconds = 1.0;
    context = canvas.makeCanvasMenuContext ({ 10, 10 });
    ASSERT_EQ (context.layer.kind, kst::LayerKind::SceneClip);
    // Stays bound to the clip in the list, so each check below reads the result of the latest
    // preset. This holds as long as no preset adds or removes scene clips.
    const auto& clip = timeline.sceneClips[(size_t) context.layer.clipIndex];

    canvas.handleCanvasMenuResult (13, context);
    EXPECT_FLOAT_EQ (clip.posX, 0.8f);
    EXPECT_FLOAT_EQ (clip.posY, 0.2f);
    EXPECT_FLOAT_EQ (clip.scaleX, 0.35f);
    EXPECT_EQ (timeline.undoManager.getUndoDescription(), "Transform Scene Layer");

    // Fit to the 16:9 source on a square view: full width, 9/16 high, centre kept.
    canvas.setSize (400, 400);
    // Made again after the resize so that the context belongs to the square view. There the
    // picture is 400 wide and 400 * 1080 / 1920 = 225 high, a vertical scale of 0.5625.
    context = canvas.makeCanvasMenuContext ({ 10, 10 });
    canvas.handleCanvasMenuResult (11, context);
    EXPECT_FLOAT_EQ (clip.scaleX, 1.0f);
    EXPECT_NEAR (clip.scaleY, 1080.0f / 1920.0f, 1e-5f);
    EXPECT_FLOAT_EQ (clip.posX, 0.8f);

    context = canvas.makeCanvasMenuContext ({ 10, 10 });
    canvas.handleCanvasMenuResult (12, context);
    EXPECT_FLOAT_EQ (clip.posX, 0.5f);
    EXPECT_FLOAT_EQ (clip.scaleX, 1.0f);

    // A dismissed menu changes nothing.
    const auto stepsBefore = timeline.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    const auto overridesBefore = processor.getTileOverride (context.tile);
    // 0 is what a JUCE popup menu returns when it closes without a choice.
    canvas.handleCanvasMenuResult (0, context);
    EXPECT_EQ (timeline.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), stepsBefore);
    EXPECT_EQ (processor.getTileOverride (context.tile).enabled, overridesBefore.enabled);
    EXPECT_FLOAT_EQ (clip.posX, 0.5f);
}

TEST_F (CanvasFixture, TimerStepsClampTheClockAndRespectFreeze)
{
    set ("anim_speed", 2.0f);
    // Setting the previous tick by hand makes the first step exactly 0.5 s long, whatever the real
    // clock says.
    canvas.lastTickSeconds = 100.0;
    canvas.animationTime = 0.0;
    canvas.fpsAverage = 60.0f;

    canvas.runTimerStep (100.5); // a stall of 0.5 s counts as 0.1 s
    EXPECT_NEAR (canvas.animationTime, 0.2, 1e-9);
    // The clamped step of 0.1 s counts as 10 fps and enters the average with a weight of one
    // tenth: 54 + 1 = 55.
    EXPECT_NEAR (canvas.fpsAverage, 60.0f * 0.9f + 10.0f * 0.1f, 1e-4f);
    // The real time is stored, not the clamped 100.1; otherwise the rest of the stall would leak
    // into the following ticks.
    EXPECT_DOUBLE_EQ (canvas.lastTickSeconds, 100.5);

    canvas.runTimerStep (100.5); // no time at all counts as 1 ms
    // 0.001 s at speed 2 adds 0.002. The lower bound also keeps the frame rate, one over the step,
    // finite.
    EXPECT_NEAR (canvas.animationTime, 0.202, 1e-9);

    canvas.runTimerStep (100.516);
    EXPECT_NEAR (canvas.animationTime, 0.202 + 2.0 * 0.016, 1e-6);

    // Frozen: the clock stands still, the asset synchronisation still runs.
    set ("freeze_visuals", 1.0f);
    processor.overlayTitleText = "FROZEN";
    const auto before = canvas.animationTime;
    canvas.runTimerStep (100.6);
    EXPECT_DOUBLE_EQ (canvas.animationTime, before);
    EXPECT_EQ (canvas.overlays.titleText, "FROZEN");
}

TEST_F (CanvasFixture, OnlyTheMainCanvasRunsTheAnalysis)
{
    processor.analyzer.prepare (48000.0);
    juce::AudioBuffer<float> loud (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (ch, i, 0.8f * std::sin (0.05f * (float) i));

    VisualizerCanvas stage (processor);
    stage.isStageOutput = true;
    processor.analyzer.pushAudio (loud, 1.0f);

    stage.lastTickSeconds = 1.0;
    // The stage canvas steps first, while the audio is still waiting. The main canvas can only
    // measure a level afterwards if this step left that audio alone.
    stage.runTimerStep (1.016);
    EXPECT_EQ (processor.analyzer.getFrame().rms, 0.0f) << "a stage canvas drains nothing";

    canvas.lastTickSeconds = 1.0;
    canvas.runTimerStep (1.016);
    EXPECT_GT (processor.analyzer.getFrame().rms, 0.0f);
}

TEST_F (CanvasFixture, ShadersArriveByDropAndAssetSyncAndReloadWhenTheFileChanges)
{
    // The shaders differ in their constant (1.0, 0.5 and later 0.25), so the loaded source shows
    // which file and which version it came from.
    const auto first = writeText ("first.frag", "void mainImage (out vec4 c, in vec2 p) { c = vec4 (1.0); }");
    const auto second = writeText ("second.glsl", "void mainImage (out vec4 c, in vec2 p) { c = vec4 (0.5); }");

    // A dropped shader becomes the processor's shader, selects the first custom mode and asks the
    // GL render thread for a recompile.
    canvas.filesDropped ({ first.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.fragFile, first);
    EXPECT_EQ ((int) get ("visual_mode"), 72);
    // exchange reads the request and clears it in one step, so a later true can only come from a
    // new request.
    EXPECT_TRUE (canvas.shaderDirty.exchange (false));
    EXPECT_TRUE (canvas.shaderSource.fragmentSource.contains ("mainImage"));

    // An empty shader file is refused and changes nothing.
    canvas.filesDropped ({ writeText ("empty.frag", "").getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.fragFile, first);
    EXPECT_FALSE (canvas.shaderDirty.load());

    // A path set elsewhere (a loaded project, the editor's chooser) arrives with the asset sync.
    processor.fragFile = second;
    canvas.runTimerStep (1.0);
    EXPECT_TRUE (canvas.shaderDirty.exchange (false));
    EXPECT_TRUE (canvas.shaderSource.fragmentSource.contains ("vec4 (0.5)"));

    // The file is watched even while the picture is frozen; an unchanged file asks for nothing.
    set ("freeze_visuals", 1.0f);
    canvas.runTimerStep (1.016);
    EXPECT_FALSE (canvas.shaderDirty.load());
    ASSERT_TRUE (second.replaceWithText ("void mainImage (out vec4 c, in vec2 p) { c = vec4 (0.25); }"));
    // Two quick writes can get the same modification time on a coarse file system clock. Moving it
    // 5 s ahead makes the change certain to be seen.
    ASSERT_TRUE (second.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    canvas.runTimerStep (1.032);
    EXPECT_TRUE (canvas.shaderDirty.load());
    EXPECT_TRUE (canvas.shaderSource.fragmentSource.contains ("vec4 (0.25)"));
}

TEST_F (CanvasFixture, TheTimerFillsTheAudioTextureUnlessFrozen)
{
    // A reference to the canvas's own image, so the count below sees what each tick leaves there.
    auto& texture = canvas.shaderSource.audioTexture;
    ASSERT_EQ (texture.getWidth(), 512);
    ASSERT_EQ (texture.getHeight(), 2);

    // Loud audio pushed through the processor reaches the texture's scope row on the next tick.
    juce::AudioBuffer<float> block (2, 2048);
    for (int i = 0; i < 2048; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, 0.8f * std::sin (0.05f * (float) i));
    processor.analyzer.pushAudio (block, 1.0f);

    set ("freeze_visuals", 1.0f);
    canvas.runTimerStep (2.0);
    auto nonBlack = [&texture] {
        int count = 0;
        for (int x = 0; x < texture.getWidth(); ++x)
            for (int y = 0; y < 2; ++y)
                count += (texture.getPixelAt (x, y).getARGB() & 0x00ffffffu) != 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ (nonBlack(), 0);

    set ("freeze_visuals", 0.0f);
    canvas.runTimerStep (2.016);
    // The texture has 512 * 2 = 1024 pixels; more than 100 lit ones rules out a few stray points.
    EXPECT_GT (nonBlack(), 100);
}
