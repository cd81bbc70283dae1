/*
 * Sets up a real processor and view for the timeline tests and drives them by calling the view's
 * handlers directly, without a message loop. The model is filled first and the view is built on
 * it; a test then turns seconds and track numbers into pixels, sends events, and reads the outcome
 * from the model, the undo manager or a painted image. Callbacks handed to the recorders are kept,
 * so a test can run one to play the user's answer. The pixel helpers hold only at zoom 1,
 * unscrolled, with rows of the default height.
 */
#pragma once

// A timeline view on a processor with a known timeline, laid out at a fixed size, with the
// desktop's menus, file choosers, prompts and notices replaced by recorders, and mouse events
// made in-process.

#include "engine/parameters/ParameterAccess.h"
#include "ui/timeline/TimelineEditorUI.h"

#include <gtest/gtest.h>

namespace qvtest
{

/** The view with everything it would open on the desktop recorded instead. */
class RecordingTimelineView : public kst::TimelineEditorUI
{
public:
    using kst::TimelineEditorUI::TimelineEditorUI;

    // Nothing runs onResult by itself: a test calls it with an item's id to act as the user's
    // choice, or leaves it alone.
    struct OpenedMenu
    {
        juce::PopupMenu menu;
        std::function<void (int)> onResult;
    };

    struct OpenedChooser
    {
        juce::String title, patterns;
        std::function<void (const juce::File&)> onChosen;
    };

    struct OpenedPrompt
    {
        kst::PromptForm form;
        std::function<void (int, const juce::StringPairArray&)> onClosed;
    };

    std::vector<OpenedMenu> menus;
    std::vector<OpenedChooser> choosers;
    std::vector<OpenedPrompt> prompts;
    std::vector<juce::String> notices;

protected:
    void showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                        std::function<void (int)> onResult) override
    {
        // The menu is stored by value because the caller's object may be gone by the time a test
        // looks at it.
        menus.push_back ({ menu, std::move (onResult) });
    }

    void launchFileChooser (const juce::String& title, const juce::String& patterns,
                            std::function<void (const juce::File&)> onChosen) override
    {
        choosers.push_back ({ title, patterns, std::move (onChosen) });
    }

    void showPrompt (const kst::PromptForm& form,
                     std::function<void (int, const juce::StringPairArray&)> onClosed) override
    {
        prompts.push_back ({ form, std::move (onClosed) });
    }

    void showNotice (const juce::String&, const juce::String& message) override
    {
        // Only the message is kept; the title is dropped, so tests cannot check it.
        notices.push_back (message);
    }
};

/** One item of a menu as found by a recursive walk. */
struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = true, ticked = false, header = false, separator = false, submenu = false;
};

// Lists the items in menu order and goes down into submenus. An item that opens a submenu gets its
// own entry, marked as submenu, and each entry carries only its own flags: a disabled parent does
// not mark its children disabled.
inline std::vector<MenuEntry> flatten (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // The values are matched to MenuEntry's fields by position, so the two orders must be
        // changed together.
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                             item.isSeparator, item.subMenu != nullptr });
    }

    return entries;
}

// Looks only at items that can be chosen, since headers, separators and submenu parents may share
// an id such as 0. The pointer refers into the given vector, so keep that vector alive and
// unchanged while using it.
inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& e : entries)
        if (e.id == id && ! e.header && ! e.separator && ! e.submenu)
            return &e;

    return nullptr;
}

// Takes the first exact match of the text, and unlike the search by id it can return a header or a
// submenu parent.
inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return &e;

    return nullptr;
}

/** A processor whose timeline holds one clip of every kind on seven tracks, a view of it at
    1340 x 400 (the lanes map 16 s onto x 178..1338, 72.5 px a second; rows of 42 px from y 55),
    and helpers that send mouse events and keys.
*/
struct TimelineViewTest : public ::testing::Test
{
    static constexpr int width = 1340, height = 400;

    // Declaration order matters: the timeline reference binds to the processor above it, and the
    // view is destroyed before the processor it works on.
    kst::KestruneProcessor processor;
    kst::TimelineModel& timeline = processor.timeline;
    std::unique_ptr<RecordingTimelineView> view;
    std::vector<int> trackSelections;   // what onTrackSelected was told

    // The values are indices into timeline.tracks, so they must follow the order of specs in
    // fillKnownTimeline().
    enum Track { audio0 = 0, audio1, scene, lyric, logo, media, fx };

    TimelineViewTest()
    {
        fillKnownTimeline();
        makeView();
    }

    void makeView()
    {
        view = std::make_unique<RecordingTimelineView> (processor);
        view->setSize (width, height);
        // Set after the view is built and sized, so trackSelections holds nothing told during
        // construction.
        view->onTrackSelected = [this] (int t) { trackSelections.push_back (t); };
        view->stopTimer();              // tests drive the timer themselves
    }

    static kst::SharedAudioBuffer makeTone (double seconds, double rate)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, (int) (seconds * rate));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                buffer->setSample (c, i, 0.5f * (float) std::sin (i * 0.05));

        return buffer;
    }

    void fillKnownTimeline()
    {
        using kst::TrackType;
        // Only the tracks are cleared by hand. The tests address the clips added below from index
        // 0, so they rely on this reset leaving no clips behind.
        timeline.resetToDefault();
        timeline.tracks.clear();

        const std::pair<TrackType, const char*> specs[] = {
            { TrackType::Audio, "Drums" }, { TrackType::Audio, "Bass" }, { TrackType::Scene, "Visuals" },
            { TrackType::Lyric, "Words" }, { TrackType::Logo, "Brand" }, { TrackType::Media, "Footage" },
            { TrackType::FX, "Filters" },
        };

        for (const auto& [type, name] : specs)
        {
            kst::TimelineTrack track;
            track.type = type;
            track.name = name;
            track.activeAutomationParamID = type == TrackType::Scene ? "mesh_deform_amount"
                                          : type == TrackType::FX    ? "fx_target_route"
                                          : type == TrackType::Audio ? "master_gain" : "track_opacity";
            track.automationParamID = track.activeAutomationParamID;
            timeline.tracks.push_back (track);
        }

        // The clip covers 2..6 s and plays 1..5 s of an 8 s tone, which leaves 1 s of sound before
        // its head for trims to the left.
        kst::AudioClip a;
        a.name = "Beat";
        a.track = audio0;
        a.timelineStart = 2.0;
        a.sourceOffset = 1.0;
        a.duration = 4.0;
        a.fadeIn = 0.5;
        a.fadeOut = 0.5;
        a.sampleRate = 48000.0;
        a.buffer = makeTone (8.0, 48000.0);
        // Has to come after the buffer is set and before push_back, which stores a copy of the
        // clip.
        kst::TimelineModel::updateWaveformPeaks (a);
        timeline.audioClips.push_back (a);

        kst::SceneClip s;
        s.name = "Wall";
        s.track = scene;
        s.start = 0.0;
        s.duration = 4.0;
        s.factoryPreset = -1;
        s.visualMode = 10;
        s.gridRows = 2;
        s.gridCols = 2;
        timeline.sceneClips.push_back (s);
        // The second scene reuses the first one's track and 4 s length, so it covers 8..12 s and
        // leaves a gap from 4 to 8 s. Its different mode and grid let a test tell which scene was
        // applied.
        s.name = "Second";
        s.start = 8.0;
        s.visualMode = 20;
        s.gridRows = s.gridCols = 1;
        timeline.sceneClips.push_back (s);

        timeline.lyricClips.push_back ({ lyric, 1.0, 3.0, "hello" });

        kst::LogoClip l;
        l.name = "Brand";
        l.track = logo;
        l.start = 2.0;
        l.duration = 3.0;
        timeline.logoClips.push_back (l);

        // At double speed the 4 s on the timeline use 8 s of the source, from 2 to 10 s. The 2 s
        // before the offset allow the head to move only 1 s earlier.
        kst::MediaClip m;
        m.name = "clip.mp4";
        m.track = media;
        m.timelineStart = 4.0;
        m.duration = 4.0;
        m.sourceOffset = 2.0;
        m.playbackSpeed = 2.0f;
        m.videoDuration = 30.0;
        timeline.mediaClips.push_back (m);

        kst::FXClip f;
        f.name = "Glitch";
        f.track = fx;
        f.start = 6.0;
        f.duration = 4.0;
        timeline.fxClips.push_back (f);

        timeline.selectedTrack = 1;
        // Comes last so that undoSteps() starts at 0 for each test, or for each case that fills
        // the timeline again.
        timeline.clearUndoHistory();
    }

    //==============================================================================
    static constexpr float secondsToPixels = 1160.0f / 16.0f;
    // For example 2 s gives 178 + 145 = 323, and track 2 has its top at 139 and its middle at 160.
    static int xOf (double t)       { return juce::roundToInt (178.0 + t * secondsToPixels); }
    static int rowY (int track)     { return 55 + track * 42 + 21; }   // middle of a row
    static int rowTop (int track)   { return 55 + track * 42; }

    // Positions are relative to the view, which is both the event's component and its originator.
    // The last argument marks the mouse as moved only if it is away from the press point, so a
    // drag that returns there reads as not moved.
    juce::MouseEvent event (juce::Point<int> pos, juce::ModifierKeys mods, juce::Point<int> downPos, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 view.get(), view.get(), now, downPos.toFloat(), now, clicks, pos != downPos);
    }

    static juce::ModifierKeys left (int extra = 0)  { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }
    static juce::ModifierKeys right (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extra); }

    void press (juce::Point<int> p, juce::ModifierKeys mods = left())
    {
        // Calling the handler directly skips JUCE's own filtering of events for disabled
        // components, so a disabled view must refuse the edit itself.
        view->mouseDown (event (p, mods, p));
    }

    void click (juce::Point<int> p, juce::ModifierKeys mods = left())
    {
        press (p, mods);
        view->mouseUp (event (p, mods, p));
    }

    /** Down at `from`, moves in a few steps to `to`, up there. */
    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = left(), int steps = 4)
    {
        view->mouseDown (event (from, mods, from));

        for (int i = 1; i <= steps; ++i)
        {
            // Multiplying before the integer division makes the last move land exactly on the
            // target: 10 px in 4 steps gives 2, 5, 7 and 10.
            const auto p = from + (to - from) * i / steps;
            view->mouseDrag (event (p, mods, from));
        }

        view->mouseUp (event (to, mods, from));
    }

    void doubleClick (juce::Point<int> p, juce::ModifierKeys mods = left())
    {
        // Sends the double-click alone, without the presses and releases that a desktop would
        // deliver around it.
        view->mouseDoubleClick (event (p, mods, p, 2));
    }

    void wheel (juce::Point<int> p, float dx, float dy, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details;
        details.deltaX = dx;
        details.deltaY = dy;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        view->mouseWheelMove (event (p, mods, p), details);
    }

    bool key (int code, int mods = 0)
    {
        // The result tells whether the view used the key. The text character is 0, so a handler
        // that looks at typed characters sees none.
        return view->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0));
    }

    juce::String undoName()     { return timeline.undoManager.getUndoDescription(); }
    // Counts stored units, which equals steps while each step takes one unit. An undone step stays
    // stored for redo, so undo does not lower the number.
    int undoSteps()             { return timeline.undoManager.getNumberOfUnitsTakenUpByStoredCommands(); }
    float param (const char* id) { return kst::getParameterPlainValue (processor.parameters, id); }

    juce::Image paintSnapshot()
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // Paints the view only and not its child components, so the inline lyric editor does not
        // appear in snapshots.
        view->paint (g);
        return image;
    }
};

} // namespace qvtest
