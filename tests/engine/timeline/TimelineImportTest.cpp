/*
 * Runs the timeline model's audio, lyric and media imports on files written to scratch folders,
 * then checks the clips, tracks and undo steps that result. Small WAV, LRC and SRT files are
 * written directly, while pictures and videos come from the media fixtures, and fake ffprobe and
 * ffmpeg scripts stand in where a test must control or count the tools. Most tests start from
 * resetToDefault(), whose four tracks are Audio, Media, Scene and Lyric at indexes 0 to 3, and the
 * expected track numbers depend on that order. A refused import must leave the clip lists and the
 * undo history as they were.
 */
#include "engine/timeline/TimelineModel.h"

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "MediaFixtures.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

using kst::TimelineModel;
using kst::TrackType;
using qvtest::FakeProgramFolder;
using qvtest::ScratchFolder;

namespace
{
// The colour at pixel (0, 0) of a placeholder thumbnail. Tests compare that corner with it to tell
// a placeholder from a picture grabbed out of the file.
const juce::Colour placeholderBorder (0xff9333ea);

/** A 16-bit WAV whose samples are sample (channel, index). */
template <typename SampleFunction>
juce::File writeWav (const juce::File& file, int channels, double rate, int numSamples, SampleFunction sample)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, sample (c, i));

    juce::WavAudioFormat wav;
    // A writer that is created takes ownership of the stream and deletes it, which is why the raw
    // new has no matching delete here.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

/** A WAV header whose data chunk claims dataBytes of PCM, followed by only a few real bytes. */
juce::File writeWavHeaderClaiming (const juce::File& file, int channels, int bits, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    // The sum is unsigned and wraps for the largest claims: 0xfffffff0 + 36 becomes 20. The data
    // chunk's own size field below still holds the full claim.
    out.writeInt ((int) (dataBytes + 36));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < 64; ++i)
        out.writeByte (0);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** Limits this process's address space to what it uses now plus headroom, for its lifetime. */
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (rlim_t headroomBytes)
    {
        // The old limits are kept for the destructor. Only the soft limit is lowered, so an
        // unprivileged process may raise it again afterwards.
        getrlimit (RLIMIT_AS, &old);
        long pages = 0;
        std::FILE* statm = std::fopen ("/proc/self/statm", "r");
        if (statm != nullptr)
        {
            // The first field of statm is the total virtual size in pages, the same quantity that
            // RLIMIT_AS bounds. Resident memory would be too small a base and could put the limit
            // below what is already mapped.
            if (std::fscanf (statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }
        rlimit limited = old;
        limited.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + headroomBytes;
        // If the size could not be read, setrlimit is not called at all, because a limit of the
        // headroom alone could break the process. Callers must check active before they rely on
        // the limit.
        active = pages > 0 && setrlimit (RLIMIT_AS, &limited) == 0;
    }
    ~ScopedAddressSpaceLimit() { setrlimit (RLIMIT_AS, &old); }
    bool active = false;

private:
    rlimit old {};
};

juce::String undoName (TimelineModel& model) { return model.undoManager.getUndoDescription(); }

// Counts whole undo transactions. An import that adds both a track and a clip is expected to add
// one, not two.
int countUndoSteps (TimelineModel& model)
{
    return model.undoManager.getUndoDescriptions().size();
}
} // namespace

// Covers placement as well as decoding. The mono clip fills 0 to 3 s on track 0, so a later import
// at 1.0 s overlaps it and shows the difference between a track that was asked for and one that is
// searched for.
TEST (TimelineImport, AudioFilesAreDecodedWholeIntoClips)
{
    ScratchFolder dir;
    // Mono: 0.25 in the first half, 0.75 in the second (alternating sign), so peaks tell the halves apart.
    auto mono = writeWav (dir / "mono take.wav", 1, 44100.0, 3 * 44100, [] (int, int i)
                          { return (i < 3 * 44100 / 2 ? 0.25f : 0.75f) * (i % 2 == 0 ? 1.0f : -1.0f); });
    auto stereo = writeWav (dir / "stereo.wav", 2, 48000.0, 48000, [] (int c, int) { return c == 0 ? 0.5f : -0.25f; });

    TimelineModel model;
    model.resetToDefault();

    // The negative start is deliberate: the clip must land at 0.0 with its source offset still
    // 0.0, so it is moved and not trimmed.
    ASSERT_TRUE (model.importAudioFile (mono, -2.0, -1));
    ASSERT_EQ (model.audioClips.size(), 1u);
    {
        const auto& clip = model.audioClips[0];
        EXPECT_EQ (clip.name, "mono take");
        EXPECT_EQ (clip.sourceFile, mono.getFullPathName());
        EXPECT_EQ (clip.track, 0);
        EXPECT_EQ (clip.timelineStart, 0.0);
        EXPECT_EQ (clip.sourceOffset, 0.0);
        EXPECT_NEAR (clip.duration, 3.0, 1e-9);
        EXPECT_EQ (clip.sampleRate, 44100.0);
        EXPECT_EQ (clip.fadeIn, 0.08);
        EXPECT_EQ (clip.fadeOut, 0.08);
        EXPECT_EQ (clip.gainLinear, 1.0f);
        ASSERT_NE (clip.buffer, nullptr);
        ASSERT_EQ (clip.buffer->getNumChannels(), 2);
        ASSERT_EQ (clip.buffer->getNumSamples(), 3 * 44100);
        // Mono input is expected in both channels of a stereo buffer. The indexes take in both
        // ends and 70000, which lies past the halfway sample 66150 and is even, so its value is
        // +0.75.
        for (int i : { 0, 1, 70000, 3 * 44100 - 1 })
            EXPECT_EQ (clip.buffer->getSample (0, i), clip.buffer->getSample (1, i)) << i;
        EXPECT_NEAR (clip.buffer->getSample (0, 70000), 0.75f, 1e-3);
        ASSERT_EQ (clip.waveformPeaks.size(), 256u);
        // The samples alternate in sign, so an average would come out near zero. Only a magnitude
        // gives 0.25 and 0.75, and the tolerance leaves room for 16-bit rounding.
        EXPECT_NEAR (clip.waveformPeaks.front(), 0.25f, 1e-3);
        EXPECT_NEAR (clip.waveformPeaks.back(), 0.75f, 1e-3);
    }
    EXPECT_EQ (undoName (model), "Import Audio Clip");

    // A valid Audio track given is used even where it is occupied; without one a free track is found.
    ASSERT_TRUE (model.importAudioFile (stereo, 1.0, 0));
    EXPECT_EQ (model.audioClips[1].track, 0);
    ASSERT_TRUE (model.importAudioFile (stereo, 1.0, 2)); // track 2 is a Scene track: choose
    // Index 1 held the Media track until now, so the new Audio track is inserted beside the first
    // one and not appended. Track indexes noted before such an import can therefore be out of
    // date.
    EXPECT_EQ (model.audioClips[2].track, 1);
    EXPECT_EQ (model.tracks[1].name, "Audio 2");
    EXPECT_EQ (model.tracks[1].type, TrackType::Audio);
    {
        const auto& clip = model.audioClips[2];
        EXPECT_EQ (clip.timelineStart, 1.0);
        EXPECT_NEAR (clip.duration, 1.0, 1e-9);
        EXPECT_EQ (clip.sampleRate, 48000.0);
        EXPECT_NEAR (clip.buffer->getSample (0, 100), 0.5f, 1e-3);
        EXPECT_NEAR (clip.buffer->getSample (1, 100), -0.25f, 1e-3);
    }
    EXPECT_NE (model.audioClips[1].buffer, model.audioClips[2].buffer); // each import decodes anew

    EXPECT_EQ (countUndoSteps (model), 3);
    ASSERT_TRUE (model.undo());
    EXPECT_EQ (model.audioClips.size(), 2u);
    EXPECT_EQ (model.tracks.size(), 4u); // the track the import added goes with it
}

// Each case fails at a different stage: no file, no WAV header, no samples, a frame count beyond
// int, and sizes too large to allocate. The outcome must be the same for all, without a half-made
// clip, an added track or an undo step.
TEST (TimelineImport, AudioThatCannotBeDecodedChangesNothing)
{
    ScratchFolder dir;
    (dir / "text.wav").replaceWithText ("not audio");
    writeWav (dir / "empty.wav", 1, 48000.0, 0, [] (int, int) { return 0.0f; });
    writeWavHeaderClaiming (dir / "beyond-int.wav", 1, 8, 0xfffffff0u);  // over 2^31 frames
    writeWavHeaderClaiming (dir / "huge.wav", 2, 16, 0xfffffff0u);       // 8.6 GB of floats
    writeWavHeaderClaiming (dir / "large.wav", 2, 16, 1600000000u);      // 3.2 GB of floats

    TimelineModel model;
    model.resetToDefault();

    struct Case { const char* name; bool limitMemory; };
    const Case cases[] = { { "missing.wav", false }, { "text.wav", false }, { "empty.wav", false },
                           { "beyond-int.wav", false }, { "huge.wav", true }, { "large.wav", true } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool imported = true;
        {
            // The limit makes the allocation of a decode that passes the size bound fail.
            std::optional<ScopedAddressSpaceLimit> limit;
            // The optional keeps the limit to the cases that need it, and the enclosing block
            // lifts it before the checks below, so that they run with normal memory.
            if (c.limitMemory)
            {
                // 1 GiB of headroom leaves room for ordinary work but not for the 3.2 GB or 8.6 GB
                // buffers. The allocation then fails in the same way whatever memory the machine
                // has.
                limit.emplace ((rlim_t) 1 << 30);
                ASSERT_TRUE (limit->active);
            }
            imported = model.importAudioFile (dir / c.name, 0.0, -1);
        }
        EXPECT_FALSE (imported);
        EXPECT_TRUE (model.audioClips.empty());
        EXPECT_EQ (model.tracks.size(), 4u);
        EXPECT_FALSE (model.undoManager.canUndo());
    }
}

// Opening a named pipe for reading blocks until a writer appears, and /dev/zero never ends, so an
// importer has to look at the kind of file before it opens or reads it. The four pipe names carry
// audio, lyric, image and video suffixes, and each path goes to all three importers.
TEST (TimelineImport, SpecialFilesAreRefusedWithoutBlocking)
{
    FakeProgramFolder fakes; // no real ffmpeg or ffprobe may see the files either
    fakes.addProgram ("ffprobe", fakes.recordArgumentsLine());
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine());

    ScratchFolder dir;
    for (const char* name : { "pipe.wav", "pipe.lrc", "pipe.png", "pipe.mp4" })
        ASSERT_EQ (::mkfifo ((dir / name).getFullPathName().toRawUTF8(), 0600), 0) << name;

    TimelineModel model;
    model.resetToDefault();

    const juce::File files[] = { dir / "pipe.wav", dir / "pipe.lrc", dir / "pipe.png", dir / "pipe.mp4",
                                 juce::File ("/dev/zero"), juce::File ("/dev/null"), dir.get() };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName());
        // Created anew for each path, so 10 s is the allowance for the three imports of one file
        // and a hang is reported with that file's name.
        qvtest::Watchdog watchdog ("import of " + file.getFullPathName().toStdString(), 10000);
        EXPECT_FALSE (model.importAudioFile (file, 0.0, -1));
        EXPECT_FALSE (model.importLyricsFile (file, -1));
        EXPECT_FALSE (model.importMediaFile (file, 0.0, -1));
    }

    EXPECT_TRUE (model.audioClips.empty());
    EXPECT_TRUE (model.lyricClips.empty());
    EXPECT_TRUE (model.mediaClips.empty());
    EXPECT_FALSE (model.undoManager.canUndo());
    // The refusal has to come before any tool is started: a probe that was launched and then
    // failed would show up here.
    EXPECT_TRUE (fakes.recordedCalls().empty());
}

// The song covers the awkward forms: tags, a line with two stamps, and a stamp without text. Clips
// are expected in time order, not file order, and each ends where the next begins.
TEST (TimelineImport, LyricFilesGiveOneClipPerStampedLine)
{
    ScratchFolder dir;
    auto lrc = dir / "song.lrc";
    lrc.replaceWithText ("[ar:Someone]\n[ti:A Title]\n[offset:+500]\n"
                         "[00:01.00]First\n[00:03.00][00:07.50] Chorus\n[00:05.00]\n[00:09.00]Last\n");

    TimelineModel model;
    model.resetToDefault();
    // This clip occupies the Lyric track from 0 to 2 s. Clearing the history afterwards leaves the
    // imports as the only steps to undo.
    model.addLyricClip (0.0, 2.0, "already there", 3);
    model.clearUndoHistory();

    ASSERT_TRUE (model.importLyricsFile (lrc, -1));
    ASSERT_EQ (model.tracks.size(), 5u);
    EXPECT_EQ (model.tracks[4].type, TrackType::Lyric);
    EXPECT_EQ (model.tracks[4].name, "song");
    EXPECT_EQ (undoName (model), "Import Lyrics");

    struct Expected { double start, end; const char* text; };
    // The [offset:+500] tag does not shift the times, so "First" stays at 1 s. The second stamp of
    // "Chorus" sorts after the empty line at 5 s, which becomes a clip without text. "Last" has no
    // successor and gets 4 s, from 9 to 13.
    const Expected expected[] = { { 1, 3, "First" }, { 3, 5, "Chorus" }, { 5, 7.5, "" }, { 7.5, 9, "Chorus" }, { 9, 13, "Last" } };
    ASSERT_EQ (model.lyricClips.size(), 6u);
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& clip = model.lyricClips[i + 1];
        SCOPED_TRACE (i);
        EXPECT_EQ (clip.track, 4);
        EXPECT_NEAR (clip.start, expected[i].start, 1e-9);
        EXPECT_NEAR (clip.end, expected[i].end, 1e-9);
        EXPECT_EQ (clip.text, expected[i].text);
    }

    // Onto a given Lyric track: the clip that was there before keeps its end.
    ASSERT_TRUE (model.importLyricsFile (lrc, 3));
    EXPECT_EQ (model.tracks.size(), 5u);
    EXPECT_EQ (model.lyricClips.size(), 11u);
    // The first imported line starts at 1 s, inside this clip. Ends are worked out among the
    // imported lines alone, so it is not cut back to 1.
    EXPECT_EQ (model.lyricClips[0].end, 2.0);
    EXPECT_EQ (model.lyricClips[6].track, 3);

    // Two undos remove ten clips and a track, which shows that each import is a single step.
    ASSERT_TRUE (model.undo());
    ASSERT_TRUE (model.undo());
    EXPECT_EQ (model.lyricClips.size(), 1u);
    EXPECT_EQ (model.tracks.size(), 4u);
}

// Neither file has a usable stamp: SRT writes its times without brackets, and [length:03:20] is a
// tag although its value looks like a time. The model keeps its demo clips here, so an import that
// cleared the list before parsing would be noticed.
TEST (TimelineImport, ALyricFileWithoutStampsImportsNothing)
{
    ScratchFolder dir;
    auto srt = dir / "film.srt";
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n");
    auto tagsOnly = dir / "tags.lrc";
    tagsOnly.replaceWithText ("[ar:Someone]\n[length:03:20]\n");

    TimelineModel model; // the demo timeline already holds lyric clips
    const auto lyricsBefore = model.lyricClips.size();
    ASSERT_GT (lyricsBefore, 0u);

    for (auto& file : { srt, tagsOnly, dir / "missing.lrc" })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (model.importLyricsFile (file, -1));
        EXPECT_EQ (model.lyricClips.size(), lyricsBefore);
        EXPECT_EQ (model.tracks.size(), 4u);
        EXPECT_FALSE (model.undoManager.canUndo());
    }
}

TEST (TimelineImport, VideosAndStillsBecomeMediaClipsFromTheirProbe)
{
    ScratchFolder dir;
    auto video = qvtest::makeMedia (dir / "clip.mp4", { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                                        "-pix_fmt", "yuv420p" });
    auto still = qvtest::makeStill (dir / "still.png", 64, 48, "blue");
    auto mov = qvtest::makeMedia (dir / "other.mov", { "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1" });

    TimelineModel model;
    model.resetToDefault();

    ASSERT_TRUE (model.importMediaFile (video, 1.5, -1));
    ASSERT_EQ (model.mediaClips.size(), 1u);
    {
        const auto& clip = model.mediaClips[0];
        EXPECT_EQ (clip.name, "clip");
        EXPECT_EQ (clip.sourceFile, video.getFullPathName());
        EXPECT_EQ (clip.track, 1); // M1
        EXPECT_EQ (clip.timelineStart, 1.5);
        EXPECT_EQ (clip.sourceOffset, 0.0);
        // The tolerance is a little more than one frame, which lasts 0.04 s at 25 fps, since a
        // container's length need not match the nominal one exactly.
        EXPECT_NEAR (clip.duration, 2.0, 0.05);
        EXPECT_NEAR (clip.videoDuration, 2.0, 0.05);
        EXPECT_EQ (clip.videoWidth, 320);
        EXPECT_EQ (clip.videoHeight, 240);
        EXPECT_NEAR (clip.videoFps, 25.0, 1e-9);
        EXPECT_FALSE (clip.isStaticImage);
        EXPECT_FALSE (clip.stillImage.isValid());
        ASSERT_TRUE (clip.thumbnail.isValid());
        // Thumbnails have a fixed size of 160 by 90, whatever the shape of the source, here 4:3.
        EXPECT_EQ (clip.thumbnail.getWidth(), 160);
        EXPECT_EQ (clip.thumbnail.getHeight(), 90);
        EXPECT_NE (clip.thumbnail.getPixelAt (0, 0), placeholderBorder);
    }
    EXPECT_EQ (undoName (model), "Import Video Clip");
    // The import asked the frame worker to decode from the start.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return model.frameCache.hasFrame (video.getFullPathName(), 0); }, 15000));

    ASSERT_TRUE (model.importMediaFile (still, 2.0, 1)); // M1 given: used although occupied
    {
        const auto& clip = model.mediaClips[1];
        EXPECT_EQ (clip.track, 1);
        EXPECT_TRUE (clip.isStaticImage);
        ASSERT_TRUE (clip.stillImage.isValid());
        EXPECT_EQ (clip.stillImage.getWidth(), 64);
        EXPECT_EQ (clip.stillImage.getHeight(), 48);
        EXPECT_EQ (clip.videoWidth, 64);
        EXPECT_EQ (clip.videoHeight, 48);
        // A still has no rate or length of its own, so fps is 0 and both durations take the
        // default of 8 s.
        EXPECT_EQ (clip.videoFps, 0.0);
        EXPECT_EQ (clip.duration, 8.0);
        EXPECT_EQ (clip.videoDuration, 8.0);
        EXPECT_EQ (clip.thumbnail.getWidth(), 160);
        EXPECT_TRUE (qvtest::isNear (clip.thumbnail.getPixelAt (80, 45), juce::Colours::blue, 8));
    }
    EXPECT_EQ (undoName (model), "Import Image Clip");

    // No track given and M1 busy at that time: a new Media track. importAudioFile hands a video
    // over without its track.
    ASSERT_TRUE (model.importAudioFile (mov, 2.0, 0));
    EXPECT_TRUE (model.audioClips.empty());
    ASSERT_EQ (model.mediaClips.size(), 3u);
    EXPECT_EQ (model.mediaClips[2].track, 4);
    EXPECT_EQ (model.tracks[4].type, TrackType::Media);
    EXPECT_EQ (model.tracks[4].name, "Media 2");
    EXPECT_EQ (model.mediaClips[2].videoWidth, 160);

    EXPECT_FALSE (model.importMediaFile (dir / "gone.mp4", 0.0, -1));
    EXPECT_EQ (countUndoSteps (model), 3);
}

// With no probe, the import still makes a clip of the defaults; the fallback thumbnail is made
// before the lock is taken, so the audio threads never wait on ffmpeg.
TEST (TimelineImport, AFailedProbeImportsDefaultsAndNeverHoldsTheLockOnFfmpeg)
{
    // The thumbnail grab's ffmpeg says it runs, then sends nothing until the grab's own time
    // limit kills it.
    FakeProgramFolder fakes;
    const auto started = fakes / "started";
    fakes.addProgram ("ffprobe", "exit 1");
    // The pid is recorded before the marker file is touched, so whoever sees the marker can
    // already read the pid. The sleep keeps the process alive long enough for the lock to be
    // tried.
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\n" + fakes.recordPidLine ("ffmpeg") + "\ntouch '"
                                    + started.getFullPathName() + "'\nsleep 30");
    auto video = fakes / "odd.mp4";
    video.replaceWithText ("no probe reads this");

    TimelineModel model;
    model.resetToDefault();

    // The lock is free while ffmpeg runs: taken once while the run had begun and not yet ended.
    std::atomic<bool> done { false }, freeWhileRunning { false };
    // The attempt has to come from a second thread, because this one is inside importMediaFile for
    // the whole of the ffmpeg run.
    std::thread audioLike ([&]
    {
        while (! done && ! freeWhileRunning)
        {
            if (started.existsAsFile() && model.lock.tryEnter())
            {
                model.lock.exit();
                // Checked after the lock was obtained: if ffmpeg is still alive now, it was also
                // running when the lock was free. If it has already ended, the attempt proves
                // nothing and the flag stays false.
                freeWhileRunning = qvtest::isProcessAlive (fakes.recordedPid ("ffmpeg"));
            }
            juce::Thread::sleep (1);
        }
    });

    const bool imported = model.importMediaFile (video, 0.0, -1);
    // Ends the loop when the lock was never obtained; without it join() would wait forever. The
    // ASSERT comes after the join because returning with a joinable std::thread terminates the
    // program.
    done = true;
    audioLike.join();

    ASSERT_TRUE (imported);
    EXPECT_TRUE (started.existsAsFile()) << "no thumbnail grab ran";
    EXPECT_TRUE (freeWhileRunning.load()) << "the lock was held while ffmpeg ran";
    const auto& clip = model.mediaClips.at (0);
    EXPECT_EQ (clip.videoWidth, 1920);
    EXPECT_EQ (clip.videoHeight, 1080);
    EXPECT_EQ (clip.videoFps, 30.0);
    EXPECT_EQ (clip.duration, 8.0);
    EXPECT_EQ (clip.videoDuration, 8.0);
    ASSERT_TRUE (clip.thumbnail.isValid());
    EXPECT_EQ (clip.thumbnail.getPixelAt (0, 0), placeholderBorder);
}
