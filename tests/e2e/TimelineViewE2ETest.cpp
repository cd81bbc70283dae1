// The timeline view in the real program: a clip dragged with the mouse lands in the saved
// project, Space plays the timeline on a JACK dummy server, the read-out advancing and the
// scene boundary changing the visual mode the project saves, and clip captions stay readable
// beside a video's thumbnail and the selected track's automation chip.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"
#include "ProgramLayout.h"
#include "engine/processor/KestruneProcessor.h"

namespace
{
using qve2e::hangMs;
using qve2e::layout::lanePoint;
constexpr int sceneTrack = qve2e::layout::demoSceneTrack;

/** A session with a display (and JACK when asked) and the program past its hub. */
struct ProgramInEditor
{
    explicit ProgramInEditor (const juce::String& name) : session (name) {}

    bool start (bool withJack)
    {
        if (! session.startDisplay())
            return false;

        if (withJack && ! session.startJack())
            return false;

        const auto started = session.startProgramWindow();
        program = started.program;
        window = started.window;

        if (window.isEmpty())
            return false;

        // The hub goes, the editor with the timeline shows: its header band where the hub's
        // veil was.
        const auto client = session.windowGeometry (window).getPosition();
        juce::Image shot;
        return session.key ("Escape")
            && session.waitForScreen ("editor", [&] (const juce::Image& i)
               {
                   return qve2e::near (qve2e::pixelAt (i, client.x + 600, client.y + 2), juce::Colour (0xff1e1e24))
                       && ! qve2e::near (qve2e::pixelAt (i, client.x + qve2e::layout::hubHeaderBand.x, client.y + qve2e::layout::hubHeaderBand.y),
                                         juce::Colour (0xff25252c));
               }, hangMs, shot);
    }

    /** Saves with Ctrl+S and a typed name, as a person does; the file's root, or null. */
    std::unique_ptr<juce::XmlElement> save (const juce::String& fileName)
    {
        const auto target = session.home.getChildFile (fileName);

        if (! session.key ("ctrl+s"))
            return {};

        if (! session.chooseFileInDialog ("^Save Quorvane Project \\(\\.qvproj\\)$", target))
            return {};

        // Whole once it has its name: the program writes a temporary and renames it.
        if (! session.waitFor ([&] { return target.existsAsFile() && target.getSize() > 0; }, hangMs))
            return {};

        return juce::parseXML (target);
    }

    qve2e::E2ESession session;
    int program = -1;
    juce::String window;
};

#define START_OR_SKIP(p, jack)                                                          \
    if (! (p).start (jack))                                                             \
    {                                                                                   \
        if ((p).session.problem.isNotEmpty())                                           \
            GTEST_SKIP() << "cannot run the program here: " << (p).session.problem;     \
        FAIL() << "the editor did not come up; log:\n" << (p).session.programLog (0);   \
    }

const juce::XmlElement* findSceneClip (const juce::XmlElement& project, const juce::String& name)
{
    if (auto* timeline = project.getChildByName ("Timeline"))
        if (auto* scenes = timeline->getChildByName ("SceneClips"))
            for (auto* clip : scenes->getChildWithTagNameIterator ("SceneClip"))
                if (clip->getStringAttribute ("name") == name)
                    return clip;

    return nullptr;
}

/** A parameter's saved value (the parameter tree keeps plain values). */
double savedParameter (const juce::XmlElement& project, const juce::String& id)
{
    for (auto* e = project.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (e->hasTagName ("Timeline"))
            continue;

        for (auto* param : e->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
    }

    return -1.0;
}

/** Whether two screenshots differ anywhere inside an area of the screen. */
bool areaChanged (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (qve2e::pixelAt (a, x, y) != qve2e::pixelAt (b, x, y))
                return true;

    return false;
}
} // namespace

TEST (TimelineViewE2E, ADraggedSceneClipMovesInTheSavedProject)
{
    ProgramInEditor p ("timeline_drag");
    START_OR_SKIP (p, false)

    auto& s = p.session;
    const auto g = s.windowGeometry (p.window);
    ASSERT_EQ (g.getWidth(), 1340);
    ASSERT_EQ (g.getHeight(), 840);

    // The demo's first scene clip (0..4 s) dragged by its middle 1.5 s to the right.
    ASSERT_TRUE (s.drag (p.window, lanePoint (2.0, sceneTrack), lanePoint (3.5, sceneTrack)));
    s.screenshot ("dragged");

    const auto project = p.save ("Dragged.qvproj");
    ASSERT_NE (project, nullptr) << s.programLog (p.program);

    const auto* intro = findSceneClip (*project, "Intro: 3D Geodesic Core");
    ASSERT_NE (intro, nullptr);
    EXPECT_NEAR (intro->getDoubleAttribute ("start"), 1.5, 0.05);
    EXPECT_NEAR (intro->getDoubleAttribute ("duration"), 4.0, 1e-6);

    // One undo step for the whole drag: Ctrl+Z puts the clip back at 0.
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.click (p.window, lanePoint (14.0, 3).x, lanePoint (14.0, 3).y));
    ASSERT_TRUE (s.key ("ctrl+z"));
    const auto undone = p.save ("Undone.qvproj");
    ASSERT_NE (undone, nullptr);
    const auto* back = findSceneClip (*undone, "Intro: 3D Geodesic Core");
    ASSERT_NE (back, nullptr);
    EXPECT_NEAR (back->getDoubleAttribute ("start"), 0.0, 1e-6);
}

TEST (TimelineViewE2E, SpacePlaysTheReadOutAdvancesAndTheNextSceneSetsTheMode)
{
    ProgramInEditor p ("timeline_space_plays");
    START_OR_SKIP (p, true)

    auto& s = p.session;
    const auto g = s.windowGeometry (p.window);
    const juce::Rectangle<int> readOut (g.getX() + qve2e::layout::timelineViewX + 280, g.getY() + qve2e::layout::timelineViewY + 6, 132, 22);

    kst::KestruneProcessor reference;       // the factory presets the demo's scenes use
    const auto& presets = reference.presetManager.presets;
    const int firstMode = juce::jlimit (0, 79, presets[0].visualMode);
    const int secondMode = juce::jlimit (0, 79, presets[1].visualMode);
    ASSERT_NE (firstMode, secondMode);

    const auto before = s.screenshot ("stopped");
    ASSERT_TRUE (s.key ("space"));

    // The demo's second scene starts at 4 s: play into it (as the playhead shows it), then stop,
    // and wait until the playhead stands still.
    const auto client = g.getPosition();
    juce::Image playing;
    double at = -1.0;
    EXPECT_TRUE (s.waitForScreen ("playing", [&] (const juce::Image& i) { return (at = qve2e::layout::playheadSeconds (i, client)) >= 4.8; },
                                  hangMs, playing)) << "the playhead did not pass 4.8 s: " << at;
    ASSERT_TRUE (s.isProgramRunning (p.program)) << "the program ended while playing: " << s.waitForProgramExit (p.program, 1000)
                                                 << "\n" << s.programLog (p.program);
    ASSERT_TRUE (s.key ("space"));
    juce::Image stopped;
    double last = -2.0;
    EXPECT_TRUE (s.waitForScreen ("stopped-again", [&] (const juce::Image& i)
    {
        const double now = qve2e::layout::playheadSeconds (i, client), previous = last;
        last = now;
        return now >= 0.0 && std::abs (now - previous) < 1.0e-6;
    }, hangMs, stopped)) << "the playhead did not stop";

    EXPECT_TRUE (areaChanged (before, playing, readOut)) << "the time read-out did not advance";

    // JACK's connection tools show the program's client under the program's name.
    const auto ports = s.getJack()->listPorts();
    EXPECT_TRUE (ports.contains ("Quorvane Studio:out_1")) << ports.joinIntoString (", ");

    const auto project = p.save ("Played.qvproj");
    ASSERT_NE (project, nullptr) << s.programLog (p.program);
    const int mode = juce::roundToInt (savedParameter (*project, "visual_mode"));
    EXPECT_NE (mode, firstMode);
    EXPECT_EQ (mode, secondMode) << "played past the 4 s boundary, the second scene's mode is set";
}

TEST (TimelineViewE2E, ClipCaptionsStayClearOfThumbnailsAndTheAutomationChip)
{
    ProgramInEditor p ("timeline_captions");
    START_OR_SKIP (p, false)

    auto& s = p.session;
    namespace L = qve2e::layout;
    const auto client = s.windowGeometry (p.window).getPosition();
    const auto isCaptionWhite = [] (juce::Colour c) { return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235; };

    // A six-second video of one green: any white on its thumbnail is a caption over it.
    const auto video = s.home.getChildFile ("clip6.mp4");
    ASSERT_TRUE (s.run ({ "ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=0x208020:size=320x180:rate=30:duration=6",
                          "-pix_fmt", "yuv420p", video.getFullPathName() }, 30000).status.exitedWith (0));

    // "+ New Track" -> "Add Media Track (Video / Image) (M)", the fourth item from the bottom:
    // the video lands on the demo's media track M1 at the playhead (0 s).
    ASSERT_TRUE (s.click (p.window, L::newTrackMenu.getCentreX(), L::newTrackMenu.getCentreY()));
    ASSERT_TRUE (s.chooseInMenu ({ "Up", "Up", "Up", "Up", "Return" })) << "the + New Track menu did not open";
    ASSERT_TRUE (s.chooseFile ("^Import Video or Image File into Media Track \\(M\\)$", video)) << "the media chooser did not take the video";

    constexpr int mediaTrack = 1;
    const std::vector<int> heights (4, 42);
    const int sceneTop = L::trackTop (sceneTrack, heights), mediaTop = L::trackTop (mediaTrack, heights);

    // The thumbnail: 3 px inside the clip, 5 px below the row's top, 34 x 1.777 wide, 32 high.
    const juce::Rectangle<int> thumbnail (L::timeX (0.0) + 3 + 1, mediaTop + 5 + 1, 58, 30);
    const juce::Rectangle<int> afterThumbnail (thumbnail.getRight() + 9, mediaTop + 5, 110, 32);
    // The hint chip: 210 wide, 6 px inside the lanes' right end, 4 px below the row's top.
    const juce::Rectangle<int> hint (L::timeline.getX() + L::laneX + L::laneWidth - 6 - 210, sceneTop + 4, 210, 15);
    const int outroCaptionLeft = L::timeX (12.0) + 10;
    const juce::Point<int> sceneHeader (L::timeline.getX() + 70, sceneTop + 10);   // 0xff2d2d3b once selected

    juce::Image shot;
    ASSERT_TRUE (s.waitForScreen ("video_imported", [&] (const juce::Image& i)
    {
        return qve2e::countPixels (i, afterThumbnail + client, isCaptionWhite) > 20;
    }, hangMs, shot)) << "no caption after the thumbnail; log:\n" << s.programLog (p.program);

    // Then the demo's scene track V1 is selected: its automation hint sits at the right end of
    // its lane, over the last clip "[3x3] Outro: 3x3 Modular Wall" (12 s to 16 s).
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.click (p.window, sceneHeader.x, sceneHeader.y));
    ASSERT_TRUE (s.run ({ "xdotool", "mousemove", juce::String (client.x + L::canvas.getCentreX()),
                          juce::String (client.y + L::canvas.getCentreY()) }).status.exitedWith (0));   // no hovered clip
    ASSERT_TRUE (s.waitForScreen ("scene_track_selected", [&] (const juce::Image& i)
    {
        return qve2e::near (qve2e::pixelAt (i, client.x + sceneHeader.x, client.y + sceneHeader.y), juce::Colour (0xff2d2d3b));
    }, hangMs, shot)) << "the scene track was not selected";

    EXPECT_EQ (qve2e::countPixels (shot, thumbnail + client, isCaptionWhite), 0) << "a caption is painted over the thumbnail";
    EXPECT_GT (qve2e::countPixels (shot, thumbnail + client, [] (juce::Colour c) { return c.getGreen() > c.getRed() + 40; }), 500)
        << "no thumbnail where it belongs";

    // The outro's caption, seen left of the hint where nothing covers it, lies wholly below it.
    const auto leftOfHint = juce::Rectangle<int>::leftTopRightBottom (outroCaptionLeft, sceneTop + 2, hint.getX() - 1, sceneTop + 40);
    const auto rows = qve2e::rowsWith (shot, leftOfHint + client, isCaptionWhite);
    ASSERT_GE (rows.first, 0) << "the outro clip shows no caption";
    const int firstRow = rows.first - client.y, lastRow = rows.last - client.y;
    EXPECT_GE (firstRow, hint.getBottom()) << "the caption's rows " << firstRow << ".." << lastRow << " meet the hint's "
                                          << hint.getY() << ".." << hint.getBottom();
    EXPECT_LE (lastRow, sceneTop + 40) << "the caption left its clip";
}
