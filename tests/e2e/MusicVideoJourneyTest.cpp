// One music video from start to finish in the real program, as a person makes one: the hub, a
// new project, audio imported through the menus and the file chooser, scene clips dragged from
// the effects pool, lyrics and a logo, automation recorded live from the inspector, undo and
// redo, playback, save, quit, reopen, delivery to an MP4, and the stage window.
//
// Each step names itself in its failures, keeps its screenshot, and has a deadline; the
// session's folder (screenshots, the program's output, the scratch home with the media, the
// projects and the video) stays in the build tree when anything failed.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"
#include "delivery/ExportFrameRenderer.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace L = qve2e::layout;
using qve2e::hangMs;

constexpr const char* saveTitle = "^Save Quorvane Project \\(\\.qvproj\\)$";
constexpr const char* openTitle = "^Open Quorvane Project \\(\\.qvproj\\)$";
constexpr const char* stageTitle = "^Quorvane Studio // Live Stage Output \\(F11 for Fullscreen\\)$";

constexpr const char* projectTitle = "Night Drive Journey";
constexpr int deliverWidth = 1920, deliverHeight = 1080, deliverFps = 30;

// The two visual modes dragged onto the timeline, and where they land (seconds).
constexpr int firstMode = 0;        // "1.1 Neon FFT Bars", the first row of the pool
constexpr int secondMode = 70;      // "9.7 Thermal Heat Map", found by the pool's search
constexpr double firstDrop = 0.5, secondDrop = 5.0, sceneLength = 4.0;

// Tracks of the project once everything is in: the blank project's four, the two audio
// imports after A1, and the lyric file's own track at the end.
enum Track { a1, wavTrack, flacTrack, m1, v1, t1, lyricTrack, numTracks };
constexpr int shrunkRowHeight = 42 - 3 * 6;      // three notches of Ctrl + wheel over the headers

const juce::Colour editorHeader (0xff1e1e24);
const juce::Colour hubHeader (0xff25252c);
const juce::Colour accent (0xffe15a3e);

//==============================================================================
/** A few seconds of tones and kicks, written as a file the program imports. */
bool writeTonesAndKicks (const juce::File& file, juce::AudioFormat& format, double seconds, double kickEvery, double toneHz)
{
    constexpr double rate = 48000.0;
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, n);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double phase = std::fmod (t, kickEvery);
        const double kick = std::sin (juce::MathConstants<double>::twoPi * (50.0 + 120.0 * std::exp (-30.0 * phase)) * phase)
                          * std::exp (-9.0 * phase);
        const double tone = 0.25 * std::sin (juce::MathConstants<double>::twoPi * toneHz * t);
        buffer.setSample (0, i, (float) (0.6 * kick + tone));
        buffer.setSample (1, i, (float) (0.6 * kick + 0.8 * tone));
    }

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    out.release();      // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

/** A logo with transparency: a ring and a bar in two colours. */
bool writeLogo (const juce::File& file)
{
    juce::Image logo (juce::Image::ARGB, 256, 256, true);
    {
        juce::Graphics g (logo);
        g.setColour (juce::Colour (0xfff59e0b));
        g.drawEllipse (24.0f, 24.0f, 208.0f, 208.0f, 22.0f);
        g.setColour (juce::Colour (0xff22d3ee));
        g.fillRect (60, 112, 136, 32);
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (logo, out);
}

/** PSNR of two pictures of one size over their red, green and blue channels. */
double psnr (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            for (auto d : { ca.getRed() - cb.getRed(), ca.getGreen() - cb.getGreen(), ca.getBlue() - cb.getBlue() })
                sum += (double) (d * d);
        }

    const double mse = sum / (3.0 * a.getWidth() * a.getHeight());
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10 (255.0 * 255.0 / mse);
}

/** The mean colour of each cell of a grid laid over an area: a coarse picture of what the
    area shows, which moving detail changes little and another look changes much. */
std::vector<float> coarsePicture (const juce::Image& shot, juce::Rectangle<int> area, int columns = 16, int rows = 10)
{
    std::vector<float> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const auto cell = juce::Rectangle<int> (area.getX() + area.getWidth() * c / columns, area.getY() + area.getHeight() * r / rows,
                                                    area.getWidth() / columns, area.getHeight() / rows);
            double red = 0, green = 0, blue = 0;
            int n = 0;
            for (int y = cell.getY(); y < cell.getBottom(); y += 2)
                for (int x = cell.getX(); x < cell.getRight(); x += 2, ++n)
                {
                    const auto p = qve2e::pixelAt (shot, x, y);
                    red += p.getRed(); green += p.getGreen(); blue += p.getBlue();
                }
            for (auto v : { red, green, blue })
                cells.push_back ((float) (v / juce::jmax (1, n)));
        }
    return cells;
}

float pictureDistance (const std::vector<float>& a, const std::vector<float>& b)
{
    float sum = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (float) juce::jmax ((size_t) 1, a.size());
}

//==============================================================================
// Reading the saved project.

const juce::XmlElement* timelineOf (const juce::XmlElement& project)
{
    return project.getChildByName ("Timeline");
}

std::vector<const juce::XmlElement*> childrenOf (const juce::XmlElement* parent, const char* group, const char* tag)
{
    std::vector<const juce::XmlElement*> result;
    if (parent != nullptr)
        if (auto* g = parent->getChildByName (group))
            for (auto* e : g->getChildWithTagNameIterator (tag))
                result.push_back (e);
    return result;
}

/** The points of a track's lane for a parameter, as (time, value). */
std::vector<juce::Point<double>> lanePoints (const juce::XmlElement* track, const juce::String& paramID)
{
    std::vector<juce::Point<double>> points;
    if (track == nullptr)
        return points;

    for (auto* lane : track->getChildWithTagNameIterator ("TrackLane"))
        if (lane->getStringAttribute ("paramID") == paramID)
            for (auto* point : lane->getChildWithTagNameIterator ("Point"))
                points.push_back ({ point->getDoubleAttribute ("time"), point->getDoubleAttribute ("val") });
    return points;
}

/** The first line in which two texts differ, for a readable failure. */
juce::String firstDifference (const juce::String& a, const juce::String& b)
{
    juce::StringArray la, lb;
    la.addLines (a);
    lb.addLines (b);
    for (int i = 0; i < juce::jmax (la.size(), lb.size()); ++i)
        if (la[i] != lb[i])
            return "line " + juce::String (i + 1) + ":\n  first:  " + la[i].substring (0, 400) + "\n  second: " + lb[i].substring (0, 400);
    return {};
}

//==============================================================================
class MusicVideoJourney : public ::testing::Test
{
protected:
    qve2e::E2ESession s { "music_video_journey" };
    int program = -1;
    juce::String window;
    juce::Point<int> client;        // the main window's client area on the screen
    juce::File wav, flac, lyrics, logo, firstSave, secondSave, video;
    std::vector<int> heights = std::vector<int> (v1 + 2, 42);  // the rows before the lyric track comes

    /** A point of the main window on the screen. */
    juce::Point<int> onScreen (juce::Point<int> p) const { return client + p; }
    juce::Rectangle<int> onScreen (juce::Rectangle<int> r) const { return r + client; }

    juce::Colour colourAt (const juce::Image& shot, juce::Point<int> p) const
    {
        return qve2e::pixelAt (shot, client.x + p.x, client.y + p.y);
    }

    bool click (juce::Point<int> p) { return s.click (window, p.x, p.y); }

    /** Opens a combo box's or a button's menu with a click, then walks it with keys: Up from
        the item chosen now (a combo box) or from the bottom (a menu with none chosen). */
    bool chooseFromMenu (juce::Point<int> clickAt, const juce::StringArray& keySequence)
    {
        return click (clickAt) && s.chooseInMenu (keySequence);
    }

    /** Starts the program and waits until its hub shows. */
    bool startProgramOnHub (const juce::String& label)
    {
        const auto started = s.startProgramWindow (label);
        program = started.program;
        window = started.window;
        if (window.isEmpty())
            return false;

        client = s.windowGeometry (window).getPosition();
        juce::Image shot;
        return s.waitForScreen (label + "-hub", [&] (const juce::Image& i)
        {
            return qve2e::near (colourAt (i, L::hubHeaderBand), hubHeader)
                && ! qve2e::near (colourAt (i, { 600, 2 }), editorHeader);
        }, hangMs, shot);
    }

    bool waitForEditor (const juce::String& shotName)
    {
        juce::Image shot;
        return s.waitForScreen (shotName, [&] (const juce::Image& i)
        {
            return qve2e::near (colourAt (i, { 600, 2 }), editorHeader) && ! qve2e::near (colourAt (i, L::hubHeaderBand), hubHeader);
        }, hangMs, shot);
    }

    /** Where the playhead stands in a screenshot (seconds; negative when none shows). */
    double playheadIn (const juce::Image& shot) const { return L::playheadSeconds (shot, client); }

    /** Waits until the playhead has reached `seconds` on the screen; where it stands then. */
    double waitForPlayhead (const juce::String& shotName, double seconds)
    {
        juce::Image shot;
        double at = -1.0;
        s.waitForScreen (shotName, [&] (const juce::Image& i) { return (at = playheadIn (i)) >= seconds; }, hangMs, shot);
        return at;
    }

    /** Waits until the playhead stands still: two screenshots in a row show it at one place. */
    bool waitForPlayheadToStop (const juce::String& shotName)
    {
        juce::Image shot;
        double last = -2.0;
        return s.waitForScreen (shotName, [&] (const juce::Image& i)
        {
            const double at = playheadIn (i), before = last;
            last = at;
            return at >= 0.0 && std::abs (at - before) < 1.0e-6;
        }, hangMs, shot);
    }

    /** Saves with Ctrl+S under a typed name; the saved file's text. */
    juce::String saveAs (const juce::File& file)
    {
        file.deleteFile();
        s.activate (window);
        s.key ("ctrl+s");
        if (! s.chooseFile (saveTitle, file))
            return {};
        if (! s.waitFor ([&] { return file.existsAsFile() && file.getSize() > 0; }, hangMs))
            return {};
        s.activate (window);
        return file.loadFileAsString();
    }

    /** The lane area of track `track`'s row (the clip band), on the screen. */
    juce::Rectangle<int> clipBand (int track, double from, double to) const
    {
        const int top = L::trackTop (track, heights), h = heights[(size_t) track];
        return onScreen (juce::Rectangle<int>::leftTopRightBottom (L::timeX (from) + 3, top + 3, L::timeX (to) - 3, top + h - 3));
    }

public:
    // The steps, in the order a person takes them.
    void makeMedia();
    void startOnANewBlankProject();
    void importAudioThroughTheMenu();
    void buildTheVideo();
    void playTheTimeline();
    void saveQuitAndReopen();
    void deliverTheVideo();
    void useTheStageWindow();
};

//==============================================================================
void MusicVideoJourney::makeMedia()
{
    qve2e::Step step (s, "0 the test makes its media: a WAV, a FLAC, a lyric file and a logo", 60000);
    const auto media = s.home.getChildFile ("Media");
    media.createDirectory();
    wav = media.getChildFile ("Night Drive Kicks.wav");
    flac = media.getChildFile ("Night Drive Pad.flac");
    lyrics = media.getChildFile ("Night Drive.lrc");
    logo = media.getChildFile ("Journey Logo.png");

    juce::WavAudioFormat wavFormat;
    juce::FlacAudioFormat flacFormat;
    ASSERT_TRUE (writeTonesAndKicks (wav, wavFormat, 4.0, 0.5, 220.0));
    ASSERT_TRUE (writeTonesAndKicks (flac, flacFormat, 3.0, 0.75, 330.0));
    ASSERT_TRUE (lyrics.replaceWithText ("[ar:Quorvane Journey]\n[00:01.00]Night drive\n[00:09.00]Neon lights\n[00:12.00]Fade away\n"));
    ASSERT_TRUE (writeLogo (logo));
}

void MusicVideoJourney::startOnANewBlankProject()
{
    qve2e::Step step (s, "1 hub: a new blank project with a typed title at 30 fps", 300000);

    ASSERT_TRUE (startProgramOnHub ("program")) << "the hub did not show; log:\n" << s.programLog (program);

    // The title box holds "Untitled Quorvane Project": a person selects it and types over it.
    ASSERT_TRUE (click (L::hubTitleBox.getCentre()));
    ASSERT_TRUE (s.key ("ctrl+a"));
    ASSERT_TRUE (s.type (projectTitle));

    // 1920 x 1080 is chosen already (the first item); the rate goes from 60 up to 30 fps.
    ASSERT_TRUE (chooseFromMenu (L::hubResolutionBox.getCentre(), { "Return" }))
        << "the resolution box did not open";
    ASSERT_TRUE (chooseFromMenu (L::hubFrameRateBox.getCentre(), { "Up", "Return" }))
        << "the frame-rate box did not open";
    s.screenshot ("hub-filled");

    ASSERT_TRUE (click (L::hubNewBlankButton));
    ASSERT_TRUE (waitForEditor ("new-blank-project")) << "the editor did not come up after New Blank Project";
}

void MusicVideoJourney::importAudioThroughTheMenu()
{
    qve2e::Step step (s, "2 import a WAV and a FLAC through + New Track", 300000);

    struct Import { const juce::File* file; int track; double seconds; };
    for (const auto& import : { Import { &wav, wavTrack, 4.0 }, Import { &flac, flacTrack, 3.0 } })
    {
        SCOPED_TRACE (import.file->getFileName().toStdString());
        ASSERT_TRUE (s.activate (window));

        // "+ New Track" -> "Add Audio Track (Import Audio) (A)", the last item but one.
        ASSERT_TRUE (chooseFromMenu (L::newTrackMenu.getCentre(), { "Up", "Up", "Return" }))
            << "the + New Track menu did not open";
        ASSERT_TRUE (s.chooseFile ("^Import Audio File into New Timeline Track$", *import.file))
            << "the audio chooser did not take " << import.file->getFullPathName();

        // The clip shows on its new track from 0 s, with its waveform: the clip's body colour
        // and the waveform's green, whose height follows the kicks.
        const auto band = clipBand (import.track, 0.0, import.seconds);
        juce::Image shot;
        const bool shown = s.waitForScreen ("imported-" + import.file->getFileExtension().substring (1), [&] (const juce::Image& i)
        {
            const int body = qve2e::countPixels (i, band, [] (juce::Colour c) { return qve2e::near (c, juce::Colour (0xff1a4d3e), 8); });
            const int wave = qve2e::countPixels (i, band, [] (juce::Colour c) { return qve2e::near (c, juce::Colour (0xff59c099), 24); });
            return body > band.getWidth() * 4 && wave > band.getWidth();
        }, hangMs, shot);
        ASSERT_TRUE (shown) << "no audio clip with a waveform on track " << import.track << " in " << band.toString();

        int lowest = 1000, highest = 0;
        for (int x = band.getX(); x < band.getRight(); ++x)
        {
            const int column = qve2e::countPixels (shot, { x, band.getY(), 1, band.getHeight() },
                                                   [] (juce::Colour c) { return qve2e::near (c, juce::Colour (0xff59c099), 24); });
            lowest = juce::jmin (lowest, column);
            highest = juce::jmax (highest, column);
        }
        EXPECT_GT (highest - lowest, 4) << "the waveform is flat, though the file has kicks";
    }
}

void MusicVideoJourney::buildTheVideo()
{
    {
        qve2e::Step step (s, "3a lyrics through the timeline's add-track menu", 300000);
        ASSERT_TRUE (s.activate (window));

        // The toolbar's + opens the menu at the mouse; its last item but one imports audio or lyrics.
        ASSERT_TRUE (chooseFromMenu (L::addTrackButton, { "Up", "Up", "Return" }))
            << "the timeline's add-track menu did not open";
        ASSERT_TRUE (s.chooseFile ("^Import Audio or Lyric File into Separate Track$", lyrics))
            << "the lyric chooser did not take the file";

        // Seven rows do not fit the view: Ctrl and the wheel over the headers make them lower
        // (Alt and the wheel switch desktops under the window manager). Lowered, they all show:
        // the lyric track's type badge, the last, ends where the lowered rows end.
        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (s.scrollWheel (window, L::timeline.getX() + 90, L::timeline.getY() + 120, -3, "ctrl"));
        heights = std::vector<int> (numTracks, shrunkRowHeight);
        const int lyricTop = L::trackTop (lyricTrack, heights), badgeX = L::timeline.getX() + 12;
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("rows-lowered", [&] (const juce::Image& i)
        {
            const auto below = colourAt (i, { badgeX, lyricTop + shrunkRowHeight + 6 });
            return qve2e::near (colourAt (i, { badgeX, lyricTop + shrunkRowHeight / 2 }), juce::Colour (0xff854d0e), 8)
                && std::abs (below.getRed() - below.getBlue()) < 16;
        }, hangMs, shot)) << "the rows did not become " << shrunkRowHeight << " px high";
    }

    {
        qve2e::Step step (s, "3b two visual modes dragged from the effects pool onto V1", 180000);
        const int row = L::trackTop (v1, heights) + shrunkRowHeight / 2;

        // The first mode is the pool's first row; the second is found by searching for it (the
        // list filters as each typed key arrives, before the drag's press that follows them).
        ASSERT_TRUE (s.drag (window, L::poolRow (0), { L::timeX (firstDrop), row }, 16, 40));
        ASSERT_TRUE (click (L::poolSearchBox));
        ASSERT_TRUE (s.type ("thermal"));
        ASSERT_TRUE (s.drag (window, L::poolRow (0), { L::timeX (secondDrop), row }, 16, 40));

        juce::Image shot;
        const auto first = clipBand (v1, firstDrop, firstDrop + sceneLength), second = clipBand (v1, secondDrop, secondDrop + sceneLength);
        const bool shown = s.waitForScreen ("scene-clips", [&] (const juce::Image& i)
        {
            auto sceneBody = [] (juce::Colour c) { return qve2e::near (c, juce::Colour (0xff2c4875), 8) || qve2e::near (c, juce::Colour (0xff1e3354), 8); };
            return qve2e::countPixels (i, first, sceneBody) > first.getWidth() * 3
                && qve2e::countPixels (i, second, sceneBody) > second.getWidth() * 3;
        }, hangMs, shot);
        ASSERT_TRUE (shown) << "the two scene clips did not show on V1";
    }

    {
        qve2e::Step step (s, "3c a logo through the inspector's Load PNG...", 180000);

        // From the start, so that the logo stands over both scenes. The tab shows its page as
        // it takes the click, so the next click finds the button there.
        ASSERT_TRUE (click (L::goToStartButton));
        ASSERT_TRUE (click (L::inspectorTab (2)));
        ASSERT_TRUE (click (L::loadLogoButton));
        ASSERT_TRUE (s.chooseFile ("^Load Image / Overlay into Media Track \\(M\\)$", logo)) << "the logo chooser did not take the file";
        ASSERT_TRUE (s.activate (window));
    }

    {
        qve2e::Step step (s, "3d keyframes on V1 and T1 with the keyframe tool", 180000);
        ASSERT_TRUE (click (L::keyframeToolButton));

        struct Key { Track track; double time; float value; };
        const Key keys[] = { { v1, 1.0, 0.2f }, { v1, 8.0, 0.7f }, { v1, 14.0, 0.3f },
                             { t1, 1.5, 0.25f }, { t1, 9.0, 0.75f }, { t1, 14.5, 0.4f } };
        for (const auto& k : keys)
        {
            // (Double clicks at different places never count as one triple click.)
            const int top = L::trackTop (k.track, heights);
            ASSERT_TRUE (s.doubleClick (window, L::timeX (k.time), L::keyframeY (top, heights[(size_t) k.track], k.value)));
        }

        ASSERT_TRUE (click (L::selectToolButton));
        s.screenshot ("keyframes");
    }

    {
        qve2e::Step step (s, "3e two inspector sliders moved while playing", 180000);
        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (click (L::inspectorTab (0)));
        ASSERT_TRUE (click (L::goToStartButton));
        ASSERT_TRUE (s.key ("space"));

        // The sliders record between the lanes' first two keyframes (from 1 s and 1.5 s): the
        // playhead is past them, on the screen, before the first drag.
        const double from = waitForPlayhead ("playing-for-sliders", 1.8);
        ASSERT_GE (from, 1.8) << "the playhead did not pass 1.8 s";

        // "Vertex Deform" (V1's lane) and then "Text Bounce" (T1's lane), each dragged once.
        const auto deform = L::sceneTabSlider (4);
        ASSERT_TRUE (s.drag (window, { deform.getX() + 20, deform.getCentreY() }, { deform.getX() + 95, deform.getCentreY() }, 20, 40));
        ASSERT_TRUE (click (L::inspectorTab (2)));
        const auto bounce = L::textTabSlider (1);
        ASSERT_TRUE (s.drag (window, { bounce.getX() + 95, bounce.getCentreY() }, { bounce.getX() + 15, bounce.getCentreY() }, 20, 40));
        ASSERT_TRUE (s.key ("space"));
        ASSERT_TRUE (s.isProgramRunning (program)) << s.programLog (program);
        ASSERT_TRUE (waitForPlayheadToStop ("stopped-after-sliders")) << "the playhead did not stop";
    }

    {
        qve2e::Step step (s, "3f undo and redo once", 180000);

        // The rows as they are, without the last step, and with it again: the same picture (the
        // playhead's antialiasing may move by a fraction of a pixel as the transport settles).
        const auto rows = onScreen (juce::Rectangle<int> (L::timeline.getX(), L::timeline.getY() + L::rowsTop,
                                                          L::timeline.getWidth(), L::timeline.getHeight() - L::rowsTop - 14));
        const auto before = s.screenshot ("before-undo");
        ASSERT_TRUE (click (L::undoButton));
        juce::Image undone;
        EXPECT_TRUE (s.waitForScreen ("undone", [&] (const juce::Image& i) { return qve2e::areaDiffers (before, i, rows, 48); }, hangMs, undone))
            << "undo changed nothing in the timeline";
        ASSERT_TRUE (s.key ("ctrl+y"));
        juce::Image redone;
        EXPECT_TRUE (s.waitForScreen ("redone", [&] (const juce::Image& i) { return ! qve2e::areaDiffers (before, i, rows, 48); }, hangMs, redone))
            << "redo did not bring the timeline back as it was";
    }
}

void MusicVideoJourney::playTheTimeline()
{
    qve2e::Step step (s, "4 play with Space: the read-out, the canvas and the scene boundary", 300000);
    ASSERT_TRUE (s.activate (window));

    const auto readOut = onScreen (L::timeReadOut);
    const auto canvas = onScreen (L::canvas).reduced (8);

    // The first scene runs from 0.5 to 4.5 s, the second from 5 to 9 s: two pictures of each,
    // taken where the playhead stands in them (the program plays at the sound card's pace,
    // whatever the screenshots cost). A run that moved past a moment before its picture was
    // taken is played again from the start.
    struct Moment { const char* name; double from, to; };
    const Moment moments[] = { { "play-scene-a1", 0.9, 2.4 }, { "play-scene-a2", 2.8, 4.3 },
                               { "play-scene-b1", 5.3, 6.8 }, { "play-scene-b2", 7.2, 8.7 } };
    juce::Image stopped, shots[4];
    bool allTaken = false;
    for (int run = 0; run < 3 && ! allTaken; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        ASSERT_TRUE (click (L::goToStartButton));
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("play-stopped", [&] (const juce::Image& i) { return std::abs (playheadIn (i)) < 0.2; }, hangMs, shot))
            << "the playhead did not go to the start";
        stopped = shot;
        ASSERT_TRUE (s.key ("space"));

        for (auto& picture : shots)
            picture = {};
        double at = 0.0;
        s.waitForScreen ("play-scene", [&] (const juce::Image& i)
        {
            at = playheadIn (i);
            for (size_t m = 0; m < std::size (moments); ++m)
                if (! shots[m].isValid() && at >= moments[m].from && at <= moments[m].to)
                    shots[m] = i;
            return at > moments[std::size (moments) - 1].to;
        }, hangMs, shot);
        ASSERT_TRUE (s.isProgramRunning (program)) << "the program ended while playing\n" << s.programLog (program);
        ASSERT_TRUE (s.key ("space"));
        ASSERT_GT (at, moments[std::size (moments) - 1].to) << "the playhead stopped at " << at << " s";
        ASSERT_TRUE (waitForPlayheadToStop ("play-stopped-again"));

        allTaken = std::all_of (std::begin (shots), std::end (shots), [] (const juce::Image& i) { return i.isValid(); });
    }
    ASSERT_TRUE (allTaken) << "no picture of the playback at every moment in three runs";
    for (size_t m = 0; m < std::size (moments); ++m)
    {
        const auto file = s.folder.getChildFile (juce::String (moments[m].name) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shots[m], out);
    }
    const auto& a1 = shots[0];
    const auto& a2 = shots[1];
    const auto& b1 = shots[2];
    const auto& b2 = shots[3];

    EXPECT_TRUE (qve2e::areaDiffers (stopped, a1, readOut) && qve2e::areaDiffers (a1, a2, readOut)) << "the time read-out did not advance";
    EXPECT_TRUE (qve2e::areaDiffers (a1, a2, canvas)) << "the canvas did not change while playing";

    // Within a scene the picture moves; across the boundary it becomes another picture.
    const auto pa1 = coarsePicture (a1, canvas), pa2 = coarsePicture (a2, canvas);
    const auto pb1 = coarsePicture (b1, canvas), pb2 = coarsePicture (b2, canvas);
    const float within = juce::jmax (pictureDistance (pa1, pa2), pictureDistance (pb1, pb2));
    const float across = juce::jmin (juce::jmin (pictureDistance (pa1, pb1), pictureDistance (pa2, pb2)),
                                     juce::jmin (pictureDistance (pa1, pb2), pictureDistance (pa2, pb1)));
    std::fprintf (stderr, "e2e: canvas distance within a scene %.1f, across the boundary %.1f\n", within, across);
    EXPECT_GT (across, 1.5f * within + 1.0f) << "the scene boundary did not change the picture (within a scene "
                                             << within << ", across the boundary " << across << ")";
}

void MusicVideoJourney::saveQuitAndReopen()
{
    std::unique_ptr<juce::XmlElement> project;
    juce::String savedText;
    {
        qve2e::Step step (s, "5a back to the start and save with Ctrl+S", 180000);

        // Automated parameters follow their lanes at the playhead, which a project does not keep:
        // saved at the start, they are what the reopened project shows there.
        ASSERT_TRUE (click (L::goToStartButton));
        firstSave = s.home.getChildFile ("Night Drive Journey.qvproj");
        savedText = saveAs (firstSave);
        ASSERT_TRUE (savedText.isNotEmpty()) << "no project at " << firstSave.getFullPathName();
        project = juce::parseXML (savedText);
        ASSERT_NE (project, nullptr);
    }

    {
        qve2e::Step step (s, "5b the saved project holds what was made", 60000);
        EXPECT_EQ (project->getStringAttribute ("name"), juce::String (projectTitle));
        EXPECT_EQ (project->getIntAttribute ("width"), 1920);
        EXPECT_EQ (project->getIntAttribute ("height"), 1080);
        EXPECT_EQ (project->getIntAttribute ("fps"), 30);

        const auto* timeline = timelineOf (*project);
        ASSERT_NE (timeline, nullptr);
        const auto tracks = childrenOf (timeline, "Tracks", "Track");
        ASSERT_EQ ((int) tracks.size(), (int) numTracks);
        const char* names[] = { "A1", "Night Drive Kicks", "Night Drive Pad", "M1", "V1", "T1", "Night Drive" };
        for (int i = 0; i < numTracks; ++i)
            EXPECT_EQ (tracks[(size_t) i]->getStringAttribute ("name"), juce::String (names[i])) << "track " << i;

        const auto audio = childrenOf (timeline, "AudioClips", "AudioClip");
        ASSERT_EQ (audio.size(), 2u);
        EXPECT_EQ (audio[0]->getStringAttribute ("sourceFile"), wav.getFullPathName());
        EXPECT_EQ (audio[0]->getIntAttribute ("track"), (int) wavTrack);
        EXPECT_NEAR (audio[0]->getDoubleAttribute ("duration"), 4.0, 1.0e-3);
        EXPECT_EQ (audio[1]->getStringAttribute ("sourceFile"), flac.getFullPathName());
        EXPECT_EQ (audio[1]->getIntAttribute ("track"), (int) flacTrack);
        EXPECT_NEAR (audio[1]->getDoubleAttribute ("duration"), 3.0, 1.0e-3);

        // The dragged modes, each on its own clip where it was dropped.
        const auto scenes = childrenOf (timeline, "SceneClips", "SceneClip");
        ASSERT_EQ (scenes.size(), 2u);
        const double drops[] = { firstDrop, secondDrop };
        const int modes[] = { firstMode, secondMode };
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ (scenes[i]->getIntAttribute ("track"), (int) v1) << "scene clip " << i;
            EXPECT_NEAR (scenes[i]->getDoubleAttribute ("start"), drops[i], 0.05) << "scene clip " << i;
            EXPECT_NEAR (scenes[i]->getDoubleAttribute ("duration"), sceneLength, 1.0e-6) << "scene clip " << i;
            EXPECT_EQ (scenes[i]->getIntAttribute ("visualMode"), modes[i]) << "scene clip " << i << " lost the mode dragged onto it";
        }

        // The lyric lines (the metadata tag is no line), each until the next one.
        const auto lines = childrenOf (timeline, "LyricClips", "LyricClip");
        ASSERT_EQ (lines.size(), 3u);
        struct Line { double start, end; const char* text; };
        const Line expected[] = { { 1.0, 9.0, "Night drive" }, { 9.0, 12.0, "Neon lights" }, { 12.0, 16.0, "Fade away" } };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (lines[i]->getIntAttribute ("track"), (int) lyricTrack);
            EXPECT_NEAR (lines[i]->getDoubleAttribute ("start"), expected[i].start, 1.0e-6);
            EXPECT_NEAR (lines[i]->getDoubleAttribute ("end"), expected[i].end, 1.0e-6);
            EXPECT_EQ (lines[i]->getStringAttribute ("text"), juce::String (expected[i].text));
        }

        // The logo: the overlay's image and a media clip on M1 from where the playhead was.
        EXPECT_EQ (project->getChildByName ("CustomAssets")->getStringAttribute ("logoFile"), logo.getFullPathName());
        const auto media = childrenOf (timeline, "MediaClips", "MediaClip");
        ASSERT_EQ (media.size(), 1u);
        EXPECT_EQ (media[0]->getStringAttribute ("sourceFile"), logo.getFullPathName());
        EXPECT_EQ (media[0]->getIntAttribute ("track"), (int) m1);
        EXPECT_NEAR (media[0]->getDoubleAttribute ("timelineStart"), 0.0, 1.0e-6);

        // Three keyframes each, and the points the sliders recorded between them.
        struct Lane { Track track; const char* param; double from, to; };
        for (const auto& lane : { Lane { v1, "mesh_deform_amount", 1.0, 8.0 }, Lane { t1, "overlay_text_bounce", 1.5, 9.0 } })
        {
            const auto points = lanePoints (tracks[(size_t) lane.track], lane.param);
            EXPECT_GE (points.size(), 4u) << lane.param << ": no point was recorded live";
            const auto recorded = std::count_if (points.begin(), points.end(),
                                                 [&] (auto p) { return p.x > lane.from + 0.3 && p.x < lane.to - 0.3; });
            EXPECT_GE (recorded, 1) << lane.param << ": no recorded point between its first two keyframes";
        }

    }

    {
        qve2e::Step step (s, "5c quit with the close button: no question after a save", 180000);
        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (program, hangMs), 0) << "the program did not end by itself; log:\n" << s.programLog (program);
    }

    {
        qve2e::Step step (s, "5d start again, open the project and save it under a second name", 300000);
        ASSERT_TRUE (startProgramOnHub ("program-reopened")) << "the hub did not show again; log:\n" << s.programLog (program);
        ASSERT_TRUE (click (L::hubOpenSavedButton));
        ASSERT_TRUE (s.chooseFile (openTitle, firstSave)) << "the open chooser did not take the project";
        ASSERT_TRUE (waitForEditor ("reopened")) << "the editor did not come up with the opened project";

        secondSave = s.home.getChildFile ("Night Drive Journey (reopened).qvproj");
        const auto again = saveAs (secondSave);
        ASSERT_TRUE (again.isNotEmpty()) << "no project at " << secondSave.getFullPathName();
        EXPECT_TRUE (again == savedText) << "the reopened project saves differently, first at " << firstDifference (savedText, again);
    }
}

void MusicVideoJourney::deliverTheVideo()
{
    video = s.home.getChildFile ("Videos").getChildFile ("Night Drive \"Final\" Cut's.mp4");
    // While the export runs, its partial video and mixdown are hidden temporaries beside it.
    const auto exporting = [this]
    {
        return ! video.getParentDirectory().findChildFiles (juce::File::findFiles, false, "." + video.getFileName() + ".qvtmp-*").isEmpty();
    };
    const int totalFrames = 16 * deliverFps;

    {
        qve2e::Step step (s, "6a deliver: the dialog, 1080p at 30 fps to a name with spaces and quotes", 300000);
        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (click (L::deliverTab));
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("deliver-opened", [&] (const juce::Image& i)
                                      { return qve2e::near (colourAt (i, L::dialogHeaderBand), juce::Colour (0xff222226)); }, hangMs, shot))
            << "the delivery dialog did not open";

        // Resolution from 4K up to 1080p, rate from 60 up to 30 fps.
        ASSERT_TRUE (chooseFromMenu (L::dialogResolutionBox.getCentre(), { "Up", "Return" }))
            << "the delivery dialog or its resolution box did not open";
        ASSERT_TRUE (chooseFromMenu (L::dialogFrameRateBox.getCentre(), { "Up", "Return" }))
            << "the frame-rate box did not open";

        ASSERT_TRUE (click (L::dialogPathBox.getCentre()));
        ASSERT_TRUE (s.key ("ctrl+a"));
        ASSERT_TRUE (s.type (video.getFullPathName()));
        s.screenshot ("deliver-filled");
        ASSERT_TRUE (click (L::dialogStartButton));
    }

    {
        qve2e::Step step (s, "6b the render: progress moves until the file is written", 1200000);
        const auto bar = onScreen (L::dialogProgressBar);
        juce::Image first, last;
        int changes = 0;
        ASSERT_TRUE (s.waitFor ([&] { return video.existsAsFile() || exporting(); }, hangMs))
            << "the export did not start (no mixdown, no video); log:\n" << s.programLog (program);

        const bool done = s.waitFor ([&]
        {
            const auto shot = s.screenshot ("deliver-progress");
            if (! first.isValid())
                first = shot;
            else if (last.isValid() && qve2e::areaDiffers (last, shot, bar))
                ++changes;
            last = shot;
            return video.existsAsFile() && ! exporting();
        }, 900000);
        ASSERT_TRUE (done) << "the export did not finish; log:\n" << s.programLog (program);
        EXPECT_GE (changes, 2) << "the progress bar did not move while rendering";
        EXPECT_TRUE (qve2e::areaDiffers (first, last, bar));
    }

    {
        qve2e::Step step (s, "6c ffprobe: H.264 and AAC, the size, the rate and every frame", 180000);
        const auto probe = s.run ({ "ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                    "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames",
                                    "-of", "json", video.getFullPathName() }, 120000);
        ASSERT_TRUE (probe.status.exitedWith (0)) << probe.output.toString();
        const auto json = juce::JSON::parse (probe.output.toString());
        juce::var videoStream, audioStream;
        if (auto* streams = json["streams"].getArray())
            for (auto& stream : *streams)
                (stream["codec_type"].toString() == "video" ? videoStream : audioStream) = stream;

        EXPECT_EQ (videoStream["codec_name"].toString(), juce::String ("h264")) << probe.output.toString();
        EXPECT_EQ (audioStream["codec_name"].toString(), juce::String ("aac")) << probe.output.toString();
        EXPECT_EQ ((int) videoStream["width"], deliverWidth);
        EXPECT_EQ ((int) videoStream["height"], deliverHeight);
        EXPECT_EQ (videoStream["r_frame_rate"].toString(), juce::String (deliverFps) + "/1");
        EXPECT_EQ (videoStream["nb_read_frames"].toString().getIntValue(), totalFrames);
    }

    {
        qve2e::Step step (s, "6d a decoded frame matches a fresh render of that moment", 600000);

        // Frame 195 (6.5 s): the second scene, the logo and the first lyric line.
        constexpr int frame = 195;
        const int frameBytes = deliverWidth * deliverHeight * 4;
        const auto decoded = s.run ({ "ffmpeg", "-v", "error", "-nostdin", "-i", video.getFullPathName(),
                                      "-vf", "select=eq(n\\," + juce::String (frame) + ")", "-vsync", "0", "-frames:v", "1",
                                      "-f", "rawvideo", "-pix_fmt", "bgra", "-" }, 120000);
        ASSERT_EQ ((int) decoded.output.getSize(), frameBytes) << "ffmpeg gave no frame " << frame;
        juce::Image picture (juce::Image::ARGB, deliverWidth, deliverHeight, false);
        {
            juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < deliverHeight; ++y)
                memcpy (data.getLinePointer (y), static_cast<const char*> (decoded.output.getData()) + (size_t) y * deliverWidth * 4,
                        (size_t) deliverWidth * 4);
        }

        // The reference: the saved project loaded here and its frames drawn with the program's
        // own export renderer up to that moment (the analysis runs on from the first frame).
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas (processor);
        juce::String name;
        int width = 0, height = 0, fps = 0;
        ASSERT_TRUE (processor.loadProject (secondSave, &name, &width, &height, &fps));
        canvas.syncAssets();

        kst::VideoExportSettings settings;
        settings.outputFile = video;
        settings.width = deliverWidth;
        settings.height = deliverHeight;
        settings.fps = deliverFps;
        settings.endSeconds = processor.timeline.getTimelineLength();
        const double rate = processor.timeline.getAudioSampleRate (48000.0);
        kst::ExportFrameRenderer renderer (processor, canvas, settings, rate, (int) (rate / deliverFps));
        juce::Image reference (juce::Image::ARGB, deliverWidth, deliverHeight, true);
        for (int k = 0; k <= frame; ++k)
            renderer.renderFrame (k, reference);

        const double db = psnr (picture, reference);
        std::fprintf (stderr, "e2e: frame %d of the video against a fresh render: %.1f dB\n", frame, db);
        EXPECT_GE (db, 30.0) << "frame " << frame << " of the video differs from the canvas's render of that moment";
        if (db < 30.0)
        {
            juce::FileOutputStream a (s.folder.getChildFile ("frame-decoded.png")), b (s.folder.getChildFile ("frame-reference.png"));
            juce::PNGImageFormat().writeImageToStream (picture, a);
            juce::PNGImageFormat().writeImageToStream (reference, b);
        }
    }

    {
        qve2e::Step step (s, "6e close the delivery dialog", 120000);
        ASSERT_TRUE (click (L::dialogCloseButton));
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen ("deliver-closed", [&] (const juce::Image& i)
                                      { return qve2e::near (colourAt (i, { 600, 2 }), editorHeader); }, hangMs, shot))
            << "the editor stayed dimmed";
    }
}

void MusicVideoJourney::useTheStageWindow()
{
    qve2e::Step step (s, "7 the stage window: open, F11 and back, close", 600000);
    ASSERT_TRUE (s.activate (window));
    ASSERT_TRUE (click (L::popoutButton));

    // The stage window is found anew after each switch: it changes its native window as it
    // leaves or takes its title bar.
    juce::String stage;
    auto size = [&] { stage = s.findWindow (stageTitle, 5000); return stage.isEmpty() ? juce::Rectangle<int>() : s.windowGeometry (stage); };
    const juce::Rectangle<int> windowed (0, 0, 1280, 720), screen (0, 0, 1920, 1080);
    ASSERT_TRUE (s.waitFor ([&] { return size().getWidth() == windowed.getWidth() && size().getHeight() == windowed.getHeight(); }, hangMs))
        << "no stage window of 1280 x 720: " << size().toString();
    ASSERT_TRUE (s.activate (stage));

    juce::Image shot;
    EXPECT_TRUE (s.waitForScreen ("stage", [&] (const juce::Image& i)
    {
        return qve2e::countPixels (i, s.windowGeometry (stage).reduced (20), [] (juce::Colour c) { return c.getBrightness() > 0.15f; }) > 2000;
    }, hangMs, shot)) << "the stage window shows no picture";

    // F11: the picture alone over the whole screen; F11 again: the window as it was, framed.
    ASSERT_TRUE (s.key ("F11"));
    EXPECT_TRUE (s.waitFor ([&] { return size() == screen; }, hangMs)) << "F11 did not fill the screen: " << size().toString();
    EXPECT_TRUE (s.waitForScreen ("stage-full-screen", [&] (const juce::Image& i)
    {
        return qve2e::countPixels (i, screen.reduced (40), [] (juce::Colour c) { return c.getBrightness() > 0.15f; }) > 5000;
    }, hangMs, shot)) << "the full screen shows no picture";

    ASSERT_TRUE (s.activate (stage));
    ASSERT_TRUE (s.key ("F11"));
    EXPECT_TRUE (s.waitFor ([&] { return size().getWidth() == windowed.getWidth() && size().getHeight() == windowed.getHeight(); }, hangMs))
        << "F11 again did not bring the window back: " << size().toString();
    EXPECT_TRUE (s.windowProperty (stage, "_NET_FRAME_EXTENTS").contains ("=")) << "the window came back without its frame";

    ASSERT_TRUE (s.close (stage));
    EXPECT_TRUE (s.waitFor ([&] { return s.findWindows (stageTitle).isEmpty(); }, hangMs)) << "the stage window stayed";

    // The editor's button reads "Pop-Out Stage" again: no longer in its toggled colour.
    EXPECT_TRUE (s.waitForScreen ("stage-closed", [&] (const juce::Image& i)
                                  { return ! qve2e::near (colourAt (i, L::popoutButton + juce::Point<int> (-45, 0)), accent, 12); }, hangMs, shot))
        << "the Pop-Out Stage button stayed toggled";

    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, hangMs), 0) << "the program did not end by itself; log:\n" << s.programLog (program);
}
} // namespace

TEST_F (MusicVideoJourney, FromTheHubToADeliveredVideoAndTheStage)
{
    QVE2E_START_DISPLAY_OR_SKIP (s);
    if (! s.startJack())
        GTEST_SKIP() << "no JACK server for the program: " << s.problem;

    for (auto step : { &MusicVideoJourney::makeMedia, &MusicVideoJourney::startOnANewBlankProject,
                       &MusicVideoJourney::importAudioThroughTheMenu, &MusicVideoJourney::buildTheVideo,
                       &MusicVideoJourney::playTheTimeline, &MusicVideoJourney::saveQuitAndReopen,
                       &MusicVideoJourney::deliverTheVideo, &MusicVideoJourney::useTheStageWindow })
    {
        (this->*step)();
        if (HasFatalFailure())
            return;
    }
}
