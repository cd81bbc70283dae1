// The "Timeline" element: what the writer puts in it, what the reader makes of it (defaults,
// fallbacks, the audio-first remap, shared decodes, placeholders) and how a load treats the
// transport and the lock.
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"
#include "TestHelpers.h"
#include "MediaFixtures.h"
#include "TimelineFixtures.h"

#include <thread>

namespace
{
// Turns a model into text so that two models can be compared whole, including attribute order,
// with one string comparison.
juce::String toText (const kst::TimelineModel& model)
{
    return model.createXml()->toString();
}

// Returns void because a fatal gtest assertion needs that. A failed `ASSERT_NE` leaves only this
// helper, and the calling test carries on.
void loadText (kst::TimelineModel& model, const juce::String& xml)
{
    const auto element = juce::parseXML (xml);
    ASSERT_NE (element, nullptr) << xml;
    EXPECT_TRUE (model.loadFromXml (*element));
}
} // namespace

TEST (TimelineXml, WriterOrderAndEmptyGroups)
{
    kst::TimelineModel model;
    model.resetToDefault();
    const auto xml = model.createXml();

    ASSERT_TRUE (xml->hasTagName ("Timeline"));
    // Reading by position checks the order of attributes, which a lookup by name would not notice.
    EXPECT_EQ (xml->getAttributeName (0), "visualLayeringMode");

    const char* groups[] = { "Tracks", "AudioClips", "SceneClips", "LyricClips", "LogoClips", "MediaClips", "FXClips", "AutomationLanes" };
    // All eight groups are expected even though the reset model has no clips, and the loop
    // compares them by position so that a changed order fails too.
    ASSERT_EQ (xml->getNumChildElements(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), groups[i]);

    auto* track = xml->getChildByName ("Tracks")->getChildElement (1);
    const char* trackAttributes[] = { "index", "type", "name", "muted", "height", "automationParamID", "activeAutomationParamID", "targetRouteTrack" };
    ASSERT_EQ (track->getNumAttributes(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (track->getAttributeName (i), trackAttributes[i]);
    EXPECT_EQ (track->getStringAttribute ("index"), "1");
    EXPECT_EQ (track->getStringAttribute ("muted"), "0");

    // Lanes first, then the mirror of the active lane.
    qvtest::ScratchFolder dir;
    qvtest::fillEveryKind (model, dir.get());
    const auto full = model.createXml();
    auto* first = full->getChildByName ("Tracks")->getChildElement (0);
    // Two lanes plus the five points of the active lane, written a second time as direct children
    // of the track.
    ASSERT_EQ (first->getNumChildElements(), 2 + 5);
    EXPECT_TRUE (first->getChildElement (1)->hasTagName ("TrackLane"));
    EXPECT_TRUE (first->getChildElement (2)->hasTagName ("TrackPoint"));
    EXPECT_EQ (first->getChildElement (2)->getAttributeName (1), "val");

    auto* media = full->getChildByName ("MediaClips")->getChildElement (1);
    EXPECT_EQ (media->getAttributeName (10), "looping");
    EXPECT_EQ (media->getStringAttribute ("looping"), "0");
    EXPECT_EQ (media->getAttributeName (19), "scaleY");
}

TEST (TimelineXml, RoundTripsGiveTheSameElementAndKeepTheUsersTransportSettings)
{
    qvtest::ScratchFolder dir;

    // A newly constructed model already holds the demo content, so the first pass needs no setup.
    for (const bool everyKind : { false, true })
    {
        SCOPED_TRACE (everyKind ? "every kind" : "demo");
        kst::TimelineModel source;
        if (everyKind)
            qvtest::fillEveryKind (source, dir.get());
        const auto written = toText (source);

        kst::TimelineModel target;
        // The target starts with values unlike those a load could leave by chance: looping and the
        // selected track must survive, while the playhead must return to zero.
        target.looping = false;
        target.selectedTrack = 3;
        target.playheadSeconds = 7.0;
        // Gives the target a step to undo, so the failing undo after the load proves that the
        // history was cleared.
        target.renameTrack (0, "an edit to undo");
        ASSERT_TRUE (target.undoManager.canUndo());

        loadText (target, written);
        EXPECT_EQ (toText (target), written);
        EXPECT_FALSE (target.undo());
        EXPECT_FALSE (target.playing.load());
        EXPECT_EQ (target.playheadSeconds.load(), 0.0);
        EXPECT_FALSE (target.looping.load());
        EXPECT_EQ (target.selectedTrack, 3);
        EXPECT_EQ (target.visualLayeringMode, source.visualLayeringMode);

        // What the file does not hold is rebuilt: audio, peaks and pictures.
        ASSERT_EQ (target.audioClips.size(), source.audioClips.size());
        for (size_t i = 0; i < target.audioClips.size(); ++i)
        {
            const auto& clip = target.audioClips[i];
            ASSERT_NE (clip.buffer, nullptr) << i;
            // The buffer must reach the end of the part the clip plays, counted at the clip's own
            // sample rate. One sample of slack absorbs rounding.
            EXPECT_GE (clip.buffer->getNumSamples(), (int) ((clip.sourceOffset + clip.duration) * clip.sampleRate) - 1) << i;
            EXPECT_EQ (clip.waveformPeaks.size(), 256u);
        }

        if (everyKind)
        {
            // Compares the buffer pointers, so equal but separately decoded samples would fail.
            EXPECT_EQ (target.audioClips[0].buffer, target.audioClips[1].buffer);
            EXPECT_EQ (target.audioClips[0].sampleRate, 44100.0);
            EXPECT_EQ (target.audioClips[0].waveformPeaks, source.audioClips[0].waveformPeaks);
            EXPECT_EQ (target.audioClips[2].sourceFile, source.audioClips[2].sourceFile);  // the missing file is still named
            EXPECT_TRUE (target.mediaClips[0].stillImage.isValid());
            EXPECT_EQ (target.mediaClips[0].thumbnail.getWidth(), 160);
            EXPECT_EQ (target.mediaClips[0].thumbnail.getHeight(), 90);
            EXPECT_FALSE (target.mediaClips[1].thumbnail.isValid());
            EXPECT_EQ (target.tracks[0].trackPoints.size(), 5u);
            EXPECT_EQ (target.automationLanes.size(), 2u);
        }
        else
        {
            EXPECT_EQ (target.audioClips[0].name, "Synthwave Loop (128 BPM)");
            EXPECT_EQ (target.audioClips[0].duration, 16.0);
            EXPECT_EQ (target.sceneClips.size(), 4u);
            EXPECT_EQ (target.lyricClips.size(), 2u);
        }
    }
}

TEST (TimelineXml, ReaderDefaultsAndLegacyForms)
{
    kst::TimelineModel model;

    // A bare element: the four default tracks, no clips.
    loadText (model, "<Timeline/>");
    ASSERT_EQ (model.tracks.size(), 4u);
    const char* names[] = { "A1", "M1", "V1", "T1" };
    const char* ids[] = { "master_gain", "track_opacity", "mesh_deform_amount", "overlay_text_bounce" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (model.tracks[i].name, names[i]);
        EXPECT_EQ (model.tracks[i].activeAutomationParamID, ids[i]);
        EXPECT_EQ (model.tracks[i].automationParamID, ids[i]);
        // A missing height gives 42, while given heights are held between 18 and 320, as the next
        // document shows with 5 and 999.
        EXPECT_EQ (model.tracks[i].height, 42);
    }
    EXPECT_TRUE (model.audioClips.empty() && model.sceneClips.empty() && model.lyricClips.empty());
    EXPECT_EQ (model.visualLayeringMode, 1);

    // The last track has no attributes, so its type defaults to 0 and it becomes the only audio
    // track. It moves to the front and pushes the other three up by one, which is why they are
    // checked at indices 1, 2 and 3.
    loadText (model, R"(<Timeline visualLayeringMode="7"><Tracks>
          <Track type="1" height="5"/>
          <Track type="1" name="Tall" height="999" muted="3" automationParamID="fx_bloom">
            <TrackPoint time="1" val="0.25"/><TrackPoint time="2"/>
          </Track>
          <Track type="1" automationParamID="fx_glitch" activeAutomationParamID="cam_shake">
            <TrackLane paramID="cam_shake"><Point time="3" val="0.9" tension="-0.5"/><Point time="1"/></TrackLane>
            <TrackLane paramID=""><Point/></TrackLane>
            <TrackPoint time="9" val="0.1"/>
          </Track>
          <Track/>
        </Tracks></Timeline>)");

    // The layering mode is taken as it stands in the file, with no limit applied to 7.
    EXPECT_EQ (model.visualLayeringMode, 7);
    ASSERT_EQ (model.tracks.size(), 4u);

    const auto& plain = model.tracks[1];       // the remap puts the type-0 track first
    EXPECT_EQ (model.tracks[0].name, "Track");
    EXPECT_EQ (model.tracks[0].type, kst::TrackType::Audio);
    EXPECT_EQ (plain.height, 18);
    EXPECT_FALSE (plain.muted);
    EXPECT_EQ (plain.targetRouteTrack, -1);
    EXPECT_TRUE (plain.lanes.empty());

    const auto& legacy = model.tracks[2];
    EXPECT_EQ (legacy.height, 320);
    // The file says "3", so values other than 1 can also mean muted.
    EXPECT_TRUE (legacy.muted);
    EXPECT_EQ (legacy.activeAutomationParamID, "fx_bloom");
    // This track has points but no lanes. The reader builds one lane from the points under
    // `automationParamID` and makes that parameter the active one.
    ASSERT_EQ (legacy.lanes.size(), 1u);
    EXPECT_EQ (legacy.lanes[0].paramID, "fx_bloom");
    ASSERT_EQ (legacy.lanes[0].points.size(), 2u);
    EXPECT_EQ (legacy.lanes[0].points[0].value, 0.25f);
    EXPECT_EQ (legacy.lanes[0].points[1].value, 0.5f);     // "val" defaults to the middle
    EXPECT_EQ (legacy.trackPoints.size(), 2u);

    const auto& modern = model.tracks[3];
    ASSERT_EQ (modern.lanes.size(), 1u);                     // the empty ID is dropped, the mirror ignored
    ASSERT_EQ (modern.lanes[0].points.size(), 2u);
    EXPECT_EQ (modern.lanes[0].points[0].time, 3.0);         // file order, not sorted
    EXPECT_EQ (modern.lanes[0].points[0].tension, -0.5f);
    EXPECT_EQ (modern.activeAutomationParamID, "cam_shake");
    // The file gave "fx_glitch" here, but the active ID wins and both fields end up the same.
    EXPECT_EQ (modern.automationParamID, "cam_shake");
    // These come from the active lane's two points. Had the file's own `TrackPoint` been used,
    // there would be a single point at time 9.
    EXPECT_EQ (modern.trackPoints.size(), 2u);
}

TEST (TimelineXml, ClipDefaultsPerKind)
{
    kst::TimelineModel model;
    // Every clip element is bare, so the values checked below are the reader's defaults. No tracks
    // are given either, so the four default tracks exist and the default track indices are valid.
    loadText (model, R"(<Timeline>
        <SceneClips><SceneClip/><Other/></SceneClips><SceneClips><SceneClip/></SceneClips>
        <LyricClips><LyricClip/></LyricClips>
        <LogoClips><LogoClip/></LogoClips>
        <MediaClips><MediaClip/></MediaClips>
        <FXClips><FXClip/></FXClips>
        <AutomationLanes><Lane paramID="fx_bloom"><Point/></Lane><Lane/></AutomationLanes>
        </Timeline>)");

    ASSERT_EQ (model.sceneClips.size(), 1u);                 // only the first group counts
    const auto& scene = model.sceneClips[0];
    EXPECT_EQ (scene.name, "Scene");
    EXPECT_EQ (scene.track, 1);
    EXPECT_EQ (scene.duration, 4.0);
    EXPECT_EQ (scene.factoryPreset, 0);
    EXPECT_EQ (scene.visualMode, -1);
    EXPECT_EQ (scene.gridRows, 1);
    EXPECT_EQ (scene.scaleY, 1.0f);

    ASSERT_EQ (model.lyricClips.size(), 1u);
    EXPECT_EQ (model.lyricClips[0].track, 2);
    // Lyric clips store an end time instead of a duration, so the default covers 0 to 4 seconds.
    EXPECT_EQ (model.lyricClips[0].end, 4.0);

    ASSERT_EQ (model.logoClips.size(), 1u);
    EXPECT_EQ (model.logoClips[0].name, "Logo");
    EXPECT_EQ (model.logoClips[0].track, 0);
    EXPECT_EQ (model.logoClips[0].duration, 10.0);

    ASSERT_EQ (model.mediaClips.size(), 1u);
    const auto& media = model.mediaClips[0];
    EXPECT_EQ (media.name, "Media Clip");
    EXPECT_EQ (media.duration, 8.0);
    EXPECT_TRUE (media.looping);
    EXPECT_FALSE (media.isStaticImage);
    EXPECT_EQ (media.videoWidth, 1920);
    EXPECT_EQ (media.videoFps, 30.0);
    EXPECT_FALSE (media.thumbnail.isValid());

    ASSERT_EQ (model.fxClips.size(), 1u);
    EXPECT_EQ (model.fxClips[0].name, "Snap Filter");
    EXPECT_EQ (model.fxClips[0].duration, 4.0);
    EXPECT_EQ (model.fxClips[0].intensity, 1.0f);

    // The second lane has no parameter ID and is dropped, just like a track lane with an empty
    // one.
    ASSERT_EQ (model.automationLanes.size(), 1u);
    EXPECT_EQ (model.automationLanes[0].points[0].value, 0.5f);
}

TEST (TimelineXml, AudioTracksMoveToTheFrontAndClipsFollowTheirTracks)
{
    kst::TimelineModel model;
    // Only "A" is an audio track, so it moves from index 1 to 0 and "S" from 0 to 1, while the
    // others keep their places. Indices stored in the file refer to the old order and have to be
    // translated.
    loadText (model, R"(<Timeline><Tracks>
          <Track type="1" name="S"/><Track type="0" name="A"/><Track type="5" name="F" targetRouteTrack="0"/>
          <Track type="5" name="F2" targetRouteTrack="-1"/><Track type="5" name="F3" targetRouteTrack="9"/>
        </Tracks>
        <AudioClips><AudioClip track="1" duration="1"/><AudioClip track="9" duration="1"/></AudioClips>
        <SceneClips><SceneClip track="0"/><SceneClip track="9"/></SceneClips>
        <LyricClips><LyricClip track="9"/><LyricClip track="2"/></LyricClips>
        <FXClips><FXClip track="2"/><FXClip track="-4"/></FXClips>
        </Timeline>)");

    ASSERT_EQ (model.tracks.size(), 5u);
    EXPECT_EQ (model.tracks[0].name, "A");
    EXPECT_EQ (model.tracks[1].name, "S");
    EXPECT_EQ (model.tracks[2].name, "F");
    // The route pointed at old index 0, which is "S", and follows it to 1. The values -1 and 9
    // name no track and are kept unchanged.
    EXPECT_EQ (model.tracks[2].targetRouteTrack, 1);
    EXPECT_EQ (model.tracks[3].targetRouteTrack, -1);
    EXPECT_EQ (model.tracks[4].targetRouteTrack, 9);

    EXPECT_EQ (model.audioClips[0].track, 0);
    // Track 9 does not exist, so the audio clip falls back to track 0.
    EXPECT_EQ (model.audioClips[1].track, 0);
    EXPECT_EQ (model.sceneClips[0].track, 1);
    // The fallback for scene clips is 1 in the new order. If it were chosen before the move, it
    // would be translated to 0 and the clip would land on the audio track.
    EXPECT_EQ (model.sceneClips[1].track, 1);
    EXPECT_EQ (model.lyricClips[0].track, 2);
    EXPECT_EQ (model.lyricClips[1].track, 2);
    EXPECT_EQ (model.fxClips[0].track, 2);
    // A negative index is out of range as well, and FX clips fall back to track 0.
    EXPECT_EQ (model.fxClips[1].track, 0);

    // Fewer tracks than the usual fallbacks: everything falls back to track 0.
    struct Case { const char* tracks; int scene; int lyric; };
    // Scene clips prefer track 1 and lyric clips track 2, but only if that track exists. With two
    // tracks the scene clip still gets 1 while the lyric clip drops to 0, and with three both get
    // their usual track.
    const Case cases[] = {
        { "<Track type=\"1\"/>", 0, 0 },
        { "<Track type=\"1\"/><Track type=\"2\"/>", 1, 0 },
        { "<Track type=\"1\"/><Track type=\"2\"/><Track type=\"2\"/>", 1, 2 },
    };
    for (const auto& c : cases)
    {
        loadText (model, juce::String ("<Timeline><Tracks>") + c.tracks + "</Tracks><SceneClips><SceneClip track=\"9\"/></SceneClips>"
                             "<LyricClips><LyricClip track=\"9\"/></LyricClips></Timeline>");
        EXPECT_EQ (model.sceneClips[0].track, c.scene) << c.tracks;
        EXPECT_EQ (model.lyricClips[0].track, c.lyric) << c.tracks;
    }
}

TEST (TimelineXml, MissingAudioBecomesAPlaceholderThatKeepsItsFile)
{
    qvtest::ScratchFolder dir;
    // The rate of 22050 differs from the placeholder's 48000, so `sampleRate` alone reveals below
    // whether a clip was decoded from the file.
    const auto wav = qvtest::writeTestWav (dir / "real.wav", 0.5, 22050.0, 1);
    const auto lost = (dir / "lost.wav").getFullPathName();

    // A relative path that does name a file in the working folder is still no file.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    dir.get().setAsCurrentWorkingDirectory();

    kst::TimelineModel model;
    loadText (model, "<Timeline><AudioClips>"
                     "<AudioClip sourceFile=\"" + lost + "\" name=\"Lost\" duration=\"0.1\" sourceOffset=\"-3\" timelineStart=\"-2\" gainLinear=\"0.5\"/>"
                     "<AudioClip sourceFile=\"real.wav\" duration=\"2\"/>"
                     "<AudioClip sourceFile=\"C:\\Music\\real.wav\" sourceOffset=\"1\"/>"
                     "<AudioClip/>"
                     "</AudioClips></Timeline>");
    // The working folder belongs to the whole process, so it is put back before any assertion here
    // can end the test early.
    previousFolder.setAsCurrentWorkingDirectory();

    ASSERT_EQ (model.audioClips.size(), 4u);
    const auto& first = model.audioClips[0];
    EXPECT_EQ (first.name, "Lost");
    EXPECT_EQ (first.sourceFile, lost);
    // The requested 0.1 seconds is raised to the minimum of 0.2, and the negative offset and start
    // are raised to zero.
    EXPECT_NEAR (first.duration, 0.2, 1e-12);
    EXPECT_EQ (first.sourceOffset, 0.0);
    EXPECT_EQ (first.timelineStart, 0.0);
    EXPECT_EQ (first.gainLinear, 0.5f);
    EXPECT_EQ (first.fadeIn, 0.0);
    EXPECT_EQ (first.sampleRate, 48000.0);
    ASSERT_NE (first.buffer, nullptr);
    // The placeholder is audible material and not silence, which the peaks confirm as well.
    EXPECT_NEAR (first.buffer->getSample (1, 0), 0.15f, 1e-6);   // the synth loop's first sample
    EXPECT_GT (*std::max_element (first.waveformPeaks.begin(), first.waveformPeaks.end()), 0.1f);

    EXPECT_EQ (model.audioClips[1].sourceFile, "real.wav");
    // The file in the working folder runs at 22050, so finding 48000 shows that the relative path
    // was not resolved.
    EXPECT_EQ (model.audioClips[1].sampleRate, 48000.0);        // not decoded
    EXPECT_EQ (model.audioClips[1].name, "Audio");
    EXPECT_EQ (model.audioClips[2].sourceFile, "C:\\Music\\real.wav");
    EXPECT_EQ (model.audioClips[2].duration, 16.0);
    EXPECT_EQ (model.audioClips[2].sourceOffset, 1.0);
    EXPECT_EQ (model.audioClips[3].sourceFile, "");
    for (const auto& clip : model.audioClips)
    {
        ASSERT_NE (clip.buffer, nullptr);
        // The clip with offset 1 and the default duration 16 needs 17 seconds, or 816000 samples,
        // so the placeholder has to cover the offset as well as the duration.
        EXPECT_GE (clip.buffer->getNumSamples(), (int) ((clip.sourceOffset + clip.duration) * 48000.0) - 1);
    }

    // The next save names the files again, so the audio is found once the file is back.
    const auto saved = model.createXml();
    EXPECT_EQ (saved->getChildByName ("AudioClips")->getChildElement (0)->getStringAttribute ("sourceFile"), lost);
    EXPECT_EQ (saved->getChildByName ("AudioClips")->getChildElement (2)->getStringAttribute ("sourceFile"), "C:\\Music\\real.wav");

    // Puts a real file at the path that was missing and loads the saved element again, so the name
    // kept by the placeholder now leads to audio.
    ASSERT_TRUE (wav.copyFileTo (juce::File (lost)));
    model.loadFromXml (*saved);
    EXPECT_EQ (model.audioClips[0].sampleRate, 22050.0);
    // Half a second at 22050 gives 11025 samples. The saved clip lasts only 0.2 seconds, or 4410
    // samples, so the buffer holds the whole file and not just the clip's part.
    EXPECT_EQ (model.audioClips[0].buffer->getNumSamples(), 11025);
}

TEST (TimelineXml, ClipsNamingOneFileShareOneDecode)
{
    qvtest::ScratchFolder dir;
    const auto wav = qvtest::writeTestWav (dir / "loop.wav", 0.75, 32000.0, 1);
    const auto path = wav.getFullPathName();

    kst::TimelineModel model;
    loadText (model, "<Timeline><AudioClips><AudioClip sourceFile=\"" + path + "\"/>"
                     "<AudioClip sourceFile=\"" + path + "\" sourceOffset=\"0.25\" duration=\"0.5\" timelineStart=\"3\"/>"
                     "</AudioClips></Timeline>");

    ASSERT_EQ (model.audioClips.size(), 2u);
    const auto& a = model.audioClips[0];
    const auto& b = model.audioClips[1];
    EXPECT_EQ (a.buffer, b.buffer);
    // With no name in the element, the clip takes the file's name without its extension. A clip
    // whose file cannot be read is called "Audio" instead.
    EXPECT_EQ (a.name, "loop");
    EXPECT_EQ (a.sourceFile, path);
    EXPECT_EQ (a.duration, 0.75);                   // the file's length
    EXPECT_EQ (a.sampleRate, 32000.0);
    EXPECT_EQ (b.sampleRate, 32000.0);
    EXPECT_EQ (a.fadeIn, 0.0);                      // a saved clip without fades has none
    // The file has one channel, and decoding spreads it over two identical ones. Every 97th sample
    // is compared, which keeps the loop short.
    ASSERT_EQ (a.buffer->getNumChannels(), 2);
    for (int i = 0; i < a.buffer->getNumSamples(); i += 97)
        ASSERT_EQ (a.buffer->getSample (0, i), a.buffer->getSample (1, i));
    EXPECT_NE (a.waveformPeaks, b.waveformPeaks);   // each over its own part
}

TEST (TimelineXml, DamagedNumbersAreBounded)
{
    kst::TimelineModel model;
    // Mixes infinities, NaN and huge or negative numbers, so each field must end up finite and
    // within its own limits, whatever the text parses to.
    loadText (model, R"(<Timeline><Tracks><Track type="0"/><Track type="1"/><Track type="4"/></Tracks>
        <AudioClips><AudioClip duration="1e999" sourceOffset="-1e300" timelineStart="nan"/>
                    <AudioClip duration="-5" sourceOffset="1e300"/></AudioClips>
        <SceneClips><SceneClip start="-1e300" duration="1e300" posX="1e300"/></SceneClips>
        <LyricClips><LyricClip start="nan" end="1e300"/></LyricClips>
        <MediaClips><MediaClip duration="-3" sourceOffset="-2" videoFps="-1" videoDuration="inf"/></MediaClips>
        <AutomationLanes><Lane paramID="fx_bloom"><Point time="1e300" val="nan"/></Lane></AutomationLanes>
        </Timeline>)");

    // One day, or 86400 seconds, is the bound that the times below are held to.
    constexpr double day = 24.0 * 3600.0;
    ASSERT_EQ (model.audioClips.size(), 2u);
    for (const auto& clip : model.audioClips)
    {
        // A NaN makes both comparisons false, so this range check also rejects values that are not
        // numbers.
        EXPECT_TRUE (clip.duration >= 0.2 && clip.duration <= day) << clip.duration;
        EXPECT_TRUE (clip.sourceOffset >= 0.0 && clip.sourceOffset <= day) << clip.sourceOffset;
        EXPECT_EQ (clip.timelineStart, 0.0);
        // The loop is bounded (ten minutes at most) and shared; past it the clip is silent.
        ASSERT_NE (clip.buffer, nullptr);
        EXPECT_LE (clip.buffer->getNumSamples(), 10 * 60 * 48000);
    }
    // The two clips ask for very different stretches of audio, yet both point to the same loop.
    EXPECT_EQ (model.audioClips[0].buffer, model.audioClips[1].buffer);

    // Scene clips may start before zero, down to minus one day, whereas audio clips are held at
    // zero.
    EXPECT_EQ (model.sceneClips[0].start, -day);
    EXPECT_EQ (model.sceneClips[0].duration, day);
    EXPECT_TRUE (std::isfinite (model.sceneClips[0].posX));
    EXPECT_EQ (model.lyricClips[0].start, 0.0);
    EXPECT_EQ (model.lyricClips[0].end, day);
    // A negative media duration becomes zero, without the 0.2 second minimum that audio clips
    // have.
    EXPECT_EQ (model.mediaClips[0].duration, 0.0);
    EXPECT_EQ (model.mediaClips[0].sourceOffset, 0.0);
    EXPECT_EQ (model.mediaClips[0].videoFps, 0.0);
    EXPECT_TRUE (std::isfinite (model.mediaClips[0].videoDuration));
    EXPECT_EQ (model.automationLanes[0].points[0].time, day);
    // A NaN value is replaced by the same middle default that a missing "val" gets.
    EXPECT_EQ (model.automationLanes[0].points[0].value, 0.5f);
}

namespace
{
/** A WAV reader under another extension that notes, while the load decodes, whether playback
    was already stopped and whether another thread could take the model's lock. */
class ProbingWavFormat : public juce::AudioFormat
{
public:
    // The unusual extension makes the format manager choose this format for the test file. The
    // model is kept by reference and must outlive the format.
    explicit ProbingWavFormat (kst::TimelineModel& m) : juce::AudioFormat ("Probing WAV", ".probe"), model (m) {}

    juce::Array<int> getPossibleSampleRates() override  { return wav.getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override    { return wav.getPossibleBitDepths(); }
    bool canDoStereo() override                         { return true; }
    bool canDoMono() override                           { return true; }

    // Runs in the middle of a load, at the moment a file is about to be decoded, then passes the
    // stream and its ownership flag on to the real WAV format.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStream) override
    {
        playingWhileDecoding = model.playing.load();
        // The attempt needs a second thread. A re-entrant lock such as `juce::CriticalSection`
        // would let the loading thread in again even while it holds the lock, and the probe would
        // report it as free.
        std::thread other ([this] {
            lockFreeWhileDecoding = model.lock.tryEnter();
            if (lockFreeWhileDecoding)
                model.lock.exit();
        });
        // Joining before going on makes sure the result is written before anyone reads it and that
        // the lock has been released again.
        other.join();
        ++readersMade;
        return wav.createReaderFor (stream, deleteStream);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }

    kst::TimelineModel& model;
    juce::WavAudioFormat wav;
    // Both flags start at the failing value, so the test cannot pass if no reader was ever
    // requested.
    bool playingWhileDecoding = true;
    bool lockFreeWhileDecoding = false;
    int readersMade = 0;
};
} // namespace

TEST (TimelineXml, LoadStopsPlaybackAndReadsFilesWithoutHoldingTheLock)
{
    qvtest::ScratchFolder dir;
    const auto file = qvtest::writeTestWav (dir / "song.probe", 0.5, 48000.0, 2);

    kst::TimelineModel model;
    // The format manager takes ownership on registration, so the raw pointer stays usable for the
    // checks after the load as long as the model lives.
    auto* probe = new ProbingWavFormat (model);
    model.formatManager.registerFormat (probe, false);
    // Playback is running when the load begins, so the probe can tell whether it stopped before
    // decoding or only at the end.
    model.playing = true;
    model.playheadSeconds = 3.0;

    const auto path = file.getFullPathName();
    loadText (model, "<Timeline><AudioClips><AudioClip sourceFile=\"" + path + "\"/><AudioClip sourceFile=\"" + path + "\"/>"
                     "</AudioClips></Timeline>");

    // Two clips name the same file, so one reader shows that it was opened only once.
    EXPECT_EQ (probe->readersMade, 1);
    EXPECT_FALSE (probe->playingWhileDecoding);
    EXPECT_TRUE (probe->lockFreeWhileDecoding);
    EXPECT_EQ (model.audioClips[0].buffer->getNumSamples(), 24000);
    EXPECT_FALSE (model.playing.load());
    EXPECT_EQ (model.playheadSeconds.load(), 0.0);
}

TEST (TimelineXml, MediaPicturesAreRebuiltOncePerFile)
{
    qvtest::ScratchFolder dir;
    // The generated test pattern changes over time, so frames taken at different moments give
    // different pictures.
    const auto video = qvtest::makeMedia (dir / "clip.mp4", { "-f", "lavfi", "-i", "testsrc=size=320x180:rate=15", "-t", "1",
                                                             "-pix_fmt", "yuv420p" });
    const auto still = qvtest::writeTestPng (dir / "still.png", 32, 32, juce::Colours::blue);

    kst::TimelineModel model;
    const auto v = video.getFullPathName();
    loadText (model, "<Timeline><MediaClips>"
                     "<MediaClip sourceFile=\"" + v + "\" duration=\"8\"/>"
                     "<MediaClip sourceFile=\"" + v + "\" duration=\"10\"/>"
                     "<MediaClip sourceFile=\"" + v + "\" duration=\"2\"/>"
                     "<MediaClip sourceFile=\"" + still.getFullPathName() + "\" isStaticImage=\"0\"/>"
                     "<MediaClip sourceFile=\"" + still.getFullPathName() + "\"/>"
                     "</MediaClips></Timeline>");

    ASSERT_EQ (model.mediaClips.size(), 5u);
    for (const auto& clip : model.mediaClips)
    {
        ASSERT_TRUE (clip.thumbnail.isValid()) << clip.sourceFile;
        // Thumbnails have this fixed size for the wide video and the square still alike.
        EXPECT_EQ (clip.thumbnail.getWidth(), 160);
        EXPECT_EQ (clip.thumbnail.getHeight(), 90);
    }
    EXPECT_FALSE (model.mediaClips[0].isStaticImage);
    EXPECT_FALSE (model.mediaClips[0].stillImage.isValid());
    // Comparing two `juce::Image` objects checks whether they share the same pixel data, so a
    // second extraction of an identical frame would fail here.
    EXPECT_TRUE (model.mediaClips[0].thumbnail == model.mediaClips[1].thumbnail);   // same frame time, one ffmpeg run
    EXPECT_FALSE (model.mediaClips[0].thumbnail == model.mediaClips[2].thumbnail);  // 0.2 s instead of 0.5 s

    // The element says "0", but the ".png" extension overrides it.
    EXPECT_TRUE (model.mediaClips[3].isStaticImage);                                // by its extension
    ASSERT_TRUE (model.mediaClips[3].stillImage.isValid());
    EXPECT_EQ (model.mediaClips[3].stillImage.getWidth(), 32);
    EXPECT_TRUE (model.mediaClips[3].stillImage == model.mediaClips[4].stillImage);
    // Reads the centre, which the square still covers even if it leaves the sides of the wide
    // thumbnail empty. The threshold leaves room for small changes from scaling.
    EXPECT_TRUE (model.mediaClips[3].thumbnail.getPixelAt (80, 45).getBlue() > 200);
}
