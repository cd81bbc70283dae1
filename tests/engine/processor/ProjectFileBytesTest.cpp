// Saved project files keep their exact bytes: projects built here are saved and compared with the
// files committed in fixtures/ beside this test, so a change to how a save is built (such as
// building each group's children in linear time) cannot change what users' files hold. After an
// intended change of the format, QV_WRITE_PROJECT_FIXTURES=1 writes the fixtures anew.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"

#include <functional>

namespace
{
    // Three projects are built in code, saved to a scratch folder and compared byte for byte with
    // committed files, which are then loaded again. Each fixture pairs a file name with the
    // function that fills a fresh processor, so a new case needs only one more row and its file.
    // The builders must give the same values on each run, since a random or time-dependent one
    // would break the comparison. In rewrite mode the saves replace the committed files and
    // nothing is compared.
    juce::File fixtureFolder()
    {
        return qvtest::getSourceDirectory().getChildFile ("tests/engine/processor/fixtures");
    }

    /** A timeline with clips of every kind, lanes on tracks and global ones, the legacy point
        mirror, muted tracks, a routed FX track, and texts and numbers that need escaping or
        many digits. */
    void buildEveryKind (kst::KestruneProcessor& p)
    {
        // The reset comes first because the fixed track indices used below count from the default
        // tracks.
        auto& t = p.timeline;
        t.resetToDefault();
        t.addTrack (kst::TrackType::FX, "FX <1>", "fx_bloom");
        t.addTrack (kst::TrackType::Logo, "Logo & \"Co\"", "overlay_logo_opacity");
        t.tracks[1].muted = true;
        t.tracks.back().height = 77;
        t.tracks[4].targetRouteTrack = 2;
        t.visualLayeringMode = 0;

        // The text already contains an escaped ampersand, which must be escaped again to come back
        // unchanged. It also has both kinds of quote, a line break, and characters of two, three
        // and four UTF-8 bytes.
        const juce::String odd = juce::String::fromUTF8 ("Lyric \xe2\x80\x94 <b>&amp;</b> \"quoted\" 'single'\nnext line \xc3\xa9\xf0\x9f\x8e\xb5");
        for (int i = 0; i < 7; ++i)
        {
            // The first start is -0.5, so a negative time is saved too; the next is 0.837 and the
            // last 7.522.
            const double start = i * 1.337 - 0.5;

            kst::AudioClip audio;
            audio.track = 0;
            audio.name = "Loop " + juce::String (i);
            audio.sourceFile = "/media/none/loop " + juce::String (i) + ".wav";
            audio.timelineStart = start;
            audio.sourceOffset = 0.1 * i;
            // Two thirds has no finite binary or decimal form, so the saved text depends on how
            // many digits are written.
            audio.duration = 2.0 / 3.0;
            audio.fadeIn = 0.08;
            audio.gainLinear = 0.7071f;
            audio.sampleRate = 44100.0;
            t.audioClips.push_back (audio);

            kst::SceneClip scene;
            scene.name = "Scene " + juce::String (i);
            scene.start = start;
            // The durations run from 0.0000001 through 1.0000001 upwards, which tests very small
            // numbers and long fractions.
            scene.duration = 1e-7 + i;
            // Presets run from -1 to 5 and modes from -2 to 76, so negative values are written as
            // well.
            scene.factoryPreset = i - 1;
            scene.visualMode = i * 13 - 2;
            // Rows go up from 1 to 6 while columns go down from 6 to 1; the seventh clip wraps
            // round to 1 by 6.
            scene.gridRows = 1 + i % 6;
            scene.gridCols = 6 - i % 6;
            scene.posX = 0.1f * (float) i;
            scene.scaleY = 1.0f / 3.0f;
            t.sceneClips.push_back (scene);

            kst::LyricClip lyric;
            lyric.start = start;
            lyric.end = start + 1.25;
            lyric.text = odd + juce::String (i);
            t.lyricClips.push_back (lyric);

            kst::LogoClip logo;
            logo.track = 5;
            logo.name = "Logo " + juce::String (i);
            logo.start = start;
            logo.duration = 12345.678901234;
            logo.sourceFile = "/media/none/logo.png";
            t.logoClips.push_back (logo);

            kst::MediaClip media;
            media.track = 1;
            media.name = "Media " + juce::String (i);
            media.sourceFile = "/media/none/clip" + juce::String (i) + ".mp4";
            media.timelineStart = start;
            media.opacity = 0.25f;
            media.playbackSpeed = 1.5f;
            // Testing against 2 and against 3 gives the four pairings of the two flags within the
            // first four clips: both, neither, looping only, static only.
            media.looping = i % 2 == 0;
            media.isStaticImage = i % 3 == 0;
            media.videoFps = 29.97;
            media.videoDuration = 61.5;
            t.mediaClips.push_back (media);

            kst::FXClip fx;
            fx.track = 4;
            fx.name = "Filter " + juce::String (i);
            fx.start = start;
            fx.filterType = i % 12;
            fx.intensity = 0.123456789f;
            t.fxClips.push_back (fx);
        }

        for (size_t k = 0; k < t.tracks.size(); ++k)
        {
            auto& track = t.tracks[k];
            // Tracks get 1, 2 or 3 lanes in turn, so track 4 gets 2. There is at least one for
            // each track, which front() below relies on.
            for (int lane = 0; lane < (int) k % 3 + 1; ++lane)
            {
                kst::AutomationLane l { lane == 0 ? track.automationParamID : "fx_glitch", {} };
                for (int point = 0; point < 5; ++point)
                    l.points.push_back ({ point * 0.75, (float) point / 7.0f, (float) (point - 2) * 0.5f });
                track.lanes.push_back (l);
            }
            track.activeAutomationParamID = track.lanes.front().paramID;
            // The call takes no arguments, so the lanes and the active ID must be in place before
            // it.
            track.syncActiveLane();
        }
        t.automationLanes.push_back ({ "cam_yaw", { { 0.0, 0.5f, 0.0f }, { 9.5, 1.0f, -1.5f } } });
        // A lane without points shows how an empty list is written.
        t.automationLanes.push_back ({ "fx_vignette", {} });

        kst::setParameterPlainValueAsSystem (p.parameters, "fx_feedback_trail", 0.6f);
        kst::setParameterPlainValueAsSystem (p.parameters, "visual_mode", 50.0f);
        p.setTileOverride (4, true, 37, 2);
        p.overlayTitleText = odd;
        p.logoFile = juce::File ("/media/none/logo.png");
        p.objFile = juce::File ("/media/none/model.obj");
    }

    struct Fixture
    {
        const char* file;
        std::function<void (kst::KestruneProcessor&)> build;
    };
}

TEST (ProjectFileBytes, SavedProjectsMatchTheCommittedFixturesByteForByte)
{
    const Fixture fixtures[] = {
        { "default-tracks.qvproj", [] (kst::KestruneProcessor& p) { p.timeline.resetToDefault(); } },
        { "demo.qvproj", [] (kst::KestruneProcessor& p) { p.timeline.loadDemoTimeline(); } },
        { "every-kind.qvproj", buildEveryKind },
    };

    // Only the exact value 1 turns rewriting on; an unset variable reads as empty and leaves it
    // off.
    const bool rewrite = juce::SystemStats::getEnvironmentVariable ("QV_WRITE_PROJECT_FIXTURES", {}) == "1";
    qvtest::ScratchFolder scratch;

    for (const auto& fixture : fixtures)
    {
        SCOPED_TRACE (fixture.file);
        kst::KestruneProcessor processor;
        fixture.build (processor);

        const auto saved = scratch / fixture.file;
        ASSERT_TRUE (processor.saveProject (saved, "Fixture", 1920, 1080, 30));
        const auto expected = fixtureFolder().getChildFile (fixture.file);

        if (rewrite)
        {
            ASSERT_TRUE (fixtureFolder().createDirectory());
            ASSERT_TRUE (saved.copyFileTo (expected));
            // A rewriting run skips the comparison, so its success says nothing about whether the
            // format changed.
            continue;
        }

        juce::MemoryBlock want, got;
        // A fixture that cannot be read ends the test here, with its path in the message.
        ASSERT_TRUE (expected.loadFileAsData (want)) << expected.getFullPathName();
        ASSERT_TRUE (saved.loadFileAsData (got));
        EXPECT_TRUE (want == got) << "the save of " << fixture.file << " no longer matches its fixture";

        // And the fixture still loads as the project it was saved from.
        kst::KestruneProcessor reloaded;
        // This loads the committed file and not the scratch copy, so projects already on disk are
        // shown to stay readable.
        ASSERT_TRUE (reloaded.loadProject (expected, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ (reloaded.timeline.sceneClips.size(), processor.timeline.sceneClips.size());
        EXPECT_EQ (reloaded.timeline.lyricClips.size(), processor.timeline.lyricClips.size());
    }
}
