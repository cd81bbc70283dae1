// The timeline view in the real program: a clip dragged with the mouse lands in the saved
// project, and Space plays the timeline on a JACK dummy server, the read-out advancing and the
// scene boundary changing the visual mode the project saves.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "ProgramLayout.h"
#include "engine/processor/KestruneProcessor.h"

namespace
{
constexpr int startTimeoutMs = 30000;
constexpr const char* mainTitle = "^Quorvane Studio$";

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

        program = session.startProgram();
        window = session.findWindow (mainTitle, startTimeoutMs);

        if (window.isEmpty() || ! session.activate (window))
            return false;

        session.key ("Escape");     // the hub goes, the editor with the timeline shows
        juce::Thread::sleep (400);
        return true;
    }

    /** Saves with Ctrl+S and a typed name, as a person does; the file's root, or null. */
    std::unique_ptr<juce::XmlElement> save (const juce::String& fileName)
    {
        const auto target = session.home.getChildFile (fileName);

        if (! session.key ("ctrl+s"))
            return {};

        if (! session.chooseFileInDialog ("^Save Quorvane Project \\(\\.qvproj\\)$", target))
            return {};

        if (! session.waitFor ([&] { return target.existsAsFile() && target.getSize() > 0; }, 15000))
            return {};

        juce::Thread::sleep (200);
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

    // The demo's second scene starts at 4 s: play into it, then stop.
    juce::Thread::sleep (5500);
    const auto playing = s.screenshot ("playing");
    ASSERT_TRUE (s.isProgramRunning (p.program)) << "the program ended while playing: " << s.waitForProgramExit (p.program, 1000)
                                                 << "\n" << s.programLog (p.program);
    ASSERT_TRUE (s.key ("space"));
    juce::Thread::sleep (300);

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
