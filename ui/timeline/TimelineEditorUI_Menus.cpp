// The timeline view's popup menus: add track, clip, scene clip, track header, automation target
// and snap-filter lane, their item ids and what choosing each does; and the file choosers they
// open. A menu's handler works on what was captured when it opened; a track captured then is
// found again by its uid, so a handler never acts on another track that took its index.
#include "ui/timeline/TimelineEditorUI.h"

#include "engine/media/MediaTools.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/platform/RegularFileAccess.h"

namespace kst
{

namespace
{
    // Sets both how many filter items the menus offer and which ids their handlers accept: 1000 to
    // 1011 in the clip menu, 100 to 111 in the lane menu.
    constexpr int numFilterTypes = 12;
    // The length of a new title or snap-filter clip, and the shortest length for a new scene clip.
    constexpr double newClipSeconds = 4.0;
    constexpr double synthLoopSeconds = 16.0;

    const char* const mediaChooserTitle = "Import Video or Image File into Media Track (M)";
    const char* const mediaPatterns = "*.mp4;*.mov;*.webm;*.avi;*.mkv;*.m4v;*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif";
    const char* const audioChooserTitle = "Import Audio or Lyric File into Separate Track";
    const char* const audioPatterns = "*.wav;*.mp3;*.flac;*.ogg;*.aiff;*.lrc;*.srt";

    // The position in this array is the category number: entry c heads the modes from c *
    // modesPerCategory on, so the order must follow the mode numbering.
    const char* const sceneCategoryNames[] = {
        "1. 2D Spectrum Analyzers", "2. 2D Oscilloscopes & Waves", "3. Stereo Goniometer & Meters",
        "4. 2D Sacred Geometry", "5. 3D Reactive Meshes", "6. 3D FFT Waterfall Terrain",
        "7. 3D Particle Swarms", "8. 3D Raymarched Tunnels & SDF", "9. Plasma, Voronoi & Cyber Grids",
        "10. Custom GLSL & .OBJ 3D Loader"
    };

    // One size serves as both rows and columns. The handler accepts ids 10 to 14 as a range and
    // then looks the id up here, so a new entry outside that range needs the handler widened.
    struct GridItem { int id; int size; const char* text; };

    const GridItem gridItems[] = {
        { 10, 1, "1x1 Single Scene" }, { 11, 2, "2x2 Modular Grid Wall" }, { 12, 3, "3x3 Modular Grid Wall" },
        { 13, 4, "4x4 Modular Grid Wall" }, { 14, 6, "6x6 Festival LED Wall" }
    };

    // height is what choosing the item sets; from and to are the current heights, both ends
    // included, for which it is shown ticked.
    struct HeightItem { int id; int height; const char* text; int from; int to; };

    // The handler reads this table at id - 700, so the ids must stay consecutive and in this
    // order. The ranges join without gaps, so a custom height still ticks one item: 50 px shows as
    // Normal, though choosing Normal sets 42.
    const HeightItem heightItems[] = {
        { 700, 18,  "Mini (18 px)",         0,   20 },
        { 701, 28,  "Compact (28 px)",      21,  32 },
        { 702, 42,  "Normal (42 px)",       33,  54 },
        { 703, 80,  "Large (80 px)",        55,  110 },
        { 704, 140, "Extra Large (140 px)", 111, 1 << 20 },
    };

    // Indexed by id - 2000 in the handler and by the same k as the labels in the clip menu, so the
    // two lists must keep one order.
    const float intensities[] = { 1.0f, 0.75f, 0.5f, 0.25f };

    // A lane can exist without points; such lanes are left out, so the count in the menu matches
    // the lanes that hold automation.
    int countLanesWithPoints (const TimelineTrack& track)
    {
        return (int) std::count_if (track.lanes.begin(), track.lanes.end(),
                                    [] (const AutomationLane& l) { return ! l.points.empty(); });
    }

    // Ids must not be 0, since JUCE reports 0 for a menu closed without a choice and the handlers
    // treat it so.
    juce::PopupMenu::Item item (int id, const juce::String& text, bool enabled = true, bool ticked = false)
    {
        juce::PopupMenu::Item i (text);
        i.itemID = id;
        i.isEnabled = enabled;
        i.isTicked = ticked;
        return i;
    }

    /** The index of the track with a uid now, or -1 when it is gone. */
    int findTrackByUid (const TimelineModel& model, juce::uint64 uid)
    {
        for (int i = 0; i < (int) model.tracks.size(); ++i)
            if (model.tracks[(size_t) i].uid == uid)
                return i;

        return -1;
    }

    // Gives 0 when there is no such track. The later lookup then yields -1, which relies on no
    // track carrying uid 0.
    juce::uint64 uidOf (const TimelineModel& model, int track)
    {
        return model.isValidTrackIndex (track) ? model.tracks[(size_t) track].uid : juce::uint64 (0);
    }
}

//==============================================================================
// The places that open something of the desktop.
void TimelineEditorUI::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> onResult)
{
    // The menu runs asynchronously, and the view may be destroyed before it closes. The
    // SafePointer test drops the result in that case, which is why the callers' own lambdas can
    // capture a plain this.
    juce::PopupMenu shown (menu);
    shown.showMenuAsync (options, [safe = juce::Component::SafePointer<TimelineEditorUI> (this), onResult] (int id)
    {
        if (safe != nullptr)
            onResult (id);
    });
}

void TimelineEditorUI::launchFileChooser (const juce::String& title, const juce::String& patterns,
                                          std::function<void (const juce::File&)> onChosen)
{
    // The chooser is a member because it must outlive this call while its dialog is open. Opening
    // another one replaces it.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    // A cancelled dialog delivers an empty File, which the receivers refuse with existsAsFile. No
    // check for a destroyed view is made here, so callers pass a lambda holding their own
    // SafePointer.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
}

void TimelineEditorUI::openMediaChooser (std::function<void (const juce::File&)> onChosen)
{
    launchFileChooser (mediaChooserTitle, mediaPatterns, std::move (onChosen));
}

//==============================================================================
// Automation target list.
void TimelineEditorUI::addAutomationTargetItems (juce::PopupMenu& menu, int track) const
{
    if (! timeline.isValidTrackIndex (track))
        return;

    const auto& t = timeline.tracks[(size_t) track];
    const auto targets = getAutomationTargets (t.type);

    if (targets.empty())
        return;

    // The item id is 100 plus the position in the target list. The handler fetches the list for
    // the track's type again and maps the id back, so both must see the same order: id 103 is
    // entry 3. Positions past the end add nothing.
    const auto addTarget = [&] (int i)
    {
        if (! juce::isPositiveAndBelow (i, (int) targets.size()))
            return;

        const auto& target = targets[(size_t) i];
        const auto text = target.label + (t.hasAutomation (target.paramID) ? " [Automated]" : "");
        menu.addItem (item (100 + i, text, true, target.paramID == t.automationParamID));
    };

    // Clamped to the list's end, so a short target list gives fewer items instead of a bad index.
    const auto addRange = [&] (int from, int to)
    {
        for (int i = from; i <= std::min (to, (int) targets.size() - 1); ++i)
            addTarget (i);
    };

    const int last = (int) targets.size() - 1;

    // The headings rest on fixed positions in getAutomationTargets. Reordering that list keeps
    // each item working, since its id follows its position, but can put it under the wrong
    // heading.
    switch (t.type)
    {
        case TrackType::Audio:
            menu.addSectionHeader ("-- Audio & Reactivity --");
            addRange (0, 5);
            menu.addSectionHeader ("-- Audio EQ Bands --");
            addRange (6, last);
            break;

        case TrackType::Scene:
            addTarget (0);
            menu.addSeparator();
            menu.addSectionHeader ("-- 3D & Scene Controls --");
            addRange (1, 9);
            menu.addSectionHeader ("-- Color & Effects --");
            addRange (10, last);
            break;

        case TrackType::Media:
            addTarget (0);
            menu.addSeparator();
            menu.addSectionHeader ("-- Media Video & FX Controls --");
            addRange (1, last);
            break;

        case TrackType::FX:
        {
            menu.addSectionHeader ("-- Route Target Track (V, T, M, L) --");
            // A route of -1 stands for the master; other values are track indices, carried in the
            // id as 501 plus the index.
            menu.addItem (item (500, "Route -> Master (All Visuals)", true, t.targetRouteTrack == -1));

            // Route ids run 501..599: tracks past index 98 cannot be offered.
            for (auto v : timeline.getVisualTrackIndices())
                if (v <= 98)
                    menu.addItem (item (501 + v, "Route -> " + timeline.getRouteTargetName (v), true, t.targetRouteTrack == v));

            menu.addSeparator();
            menu.addSectionHeader ("-- Route Keyframe Automation --");
            addTarget (0);
            break;
        }

        case TrackType::Lyric:
        case TrackType::Logo:
        default:
            addTarget (0);
            menu.addSeparator();
            menu.addSectionHeader ("-- Text & Caption Controls --");
            addRange (1, 3);
            menu.addSectionHeader ("-- Logo Overlay Controls --");
            addRange (4, last);
            break;
    }

    // The clear items appear when at least one lane has points. Clearing a single parameter is
    // offered in addition when the track's current target is the one automated.
    if (const int n = countLanesWithPoints (t); n > 0)
    {
        menu.addSeparator();

        if (t.hasAutomation (t.automationParamID))
            menu.addItem (item (220, "Clear " + getAutomationShortLabel (t.automationParamID) + " Automation"));

        menu.addItem (item (221, "Clear ALL Automation on this Track (" + juce::String (n) + " active)"));
    }
}

// Returns whether the id was one of its own. The track header menu embeds the same items and hands
// over ids it does not know, so 100 upwards, 220, 221 and 500 to 599 must stay free of header
// commands.
bool TimelineEditorUI::handleAutomationMenuResult (int id, int track)
{
    // A track deleted while the menu was open arrives as -1 and is turned away here.
    if (! canEdit() || ! timeline.isValidTrackIndex (track))
        return false;

    // Target ids are tested before 220 and 221, so a type may have at most 120 targets before its
    // ids run into the clear commands.
    const auto targets = getAutomationTargets (timeline.tracks[(size_t) track].type);

    if (id == 500)
        timeline.setFXTrackRoute (track, -1);
    else if (id >= 501 && id <= 599)
        timeline.setFXTrackRoute (track, id - 501);
    else if (id >= 100 && id < 100 + (int) targets.size())
        timeline.setTrackAutomationParam (track, targets[(size_t) (id - 100)].paramID);
    else if (id == 220)
        timeline.clearTrackAutomation (track, timeline.getTrackActiveAutomationParam (track));
    else if (id == 221)
        timeline.clearTrackAutomation (track, {});
    else
        return false;

    repaint();
    return true;
}

juce::PopupMenu TimelineEditorUI::createAutomationTargetMenu (int track) const
{
    juce::PopupMenu menu;

    if (! timeline.isValidTrackIndex (track))
        return menu;

    menu.addSectionHeader (timeline.tracks[(size_t) track].name + " Automation Target");
    addAutomationTargetItems (menu, track);
    return menu;
}

void TimelineEditorUI::showTrackAutomationPopupMenu (int track)
{
    if (! timeline.isValidTrackIndex (track) || getAutomationTargets (timeline.tracks[(size_t) track].type).empty())
        return;

    // The uid is captured in place of the index. If a track is inserted in front while the menu is
    // open, track 2 is found again as track 3.
    const auto uid = uidOf (timeline, track);
    // The menu is placed on the desktop, so the selector's bounds must be turned into screen
    // coordinates.
    const auto area = localAreaToGlobal (getAutomationSelectorBounds (track));

    showPopupMenu (createAutomationTargetMenu (track), juce::PopupMenu::Options().withTargetScreenArea (area),
                   [this, uid] (int id) { handleAutomationMenuResult (id, findTrackByUid (timeline, uid)); });
}

//==============================================================================
// Add-track menu and the new tracks it makes.
juce::PopupMenu TimelineEditorUI::createAddTrackMenu (int capturedTrack) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Tracks");

    // The id 100 means duplicate here and the first target in the automation menu. They do not
    // clash because this menu has its own handler.
    if (timeline.isValidTrackIndex (capturedTrack))
    {
        menu.addItem (item (100, "Duplicate Selected Track [" + timeline.getTrackShortLabel (capturedTrack) + ": "
                                     + timeline.tracks[(size_t) capturedTrack].name + "]"));
        menu.addSeparator();
    }

    menu.addItem (item (1, "Add Video / Scene Track (V)"));
    menu.addItem (item (2, "Add Title / Lyric Track (T)"));
    menu.addItem (item (6, "Add Media Track (Import Video / Image...) (M)"));
    menu.addItem (item (7, "Add Snap Filter Track (FX)"));
    menu.addSeparator();
    menu.addItem (item (3, "Add Audio Track (Import Audio / LRC File...) (A)"));
    menu.addItem (item (4, "Add Audio Track (Test Synth Loop)"));
    return menu;
}

void TimelineEditorUI::showAddTrackPopupMenu()
{
    if (! canEdit())
        return;

    // Done before the menu is built, so the track named in the duplicate item is the one whose uid
    // is captured.
    syncSelectionWithTracks();
    const auto uid = uidOf (timeline, selectedTrack);

    showPopupMenu (createAddTrackMenu (selectedTrack), {},
                   [this, uid] (int id) { handleAddTrackMenuResult (id, findTrackByUid (timeline, uid)); });
}

// Returns the new track's index for the caller to select. Selecting is left out because the header
// menu uses this method without changing the selection itself.
int TimelineEditorUI::addSceneTrackWithClip()
{
    const double p = timeline.playheadSeconds.load();
    const double length = timeline.getTimelineLength();
    const int track = timeline.addTrack (TrackType::Scene, {}, {});
    syncSelectionWithTracks();

    // Picked before the clip is added: the new clip starts at p, so it would otherwise count as
    // active and make its own mode look taken.
    const int mode = pickFreeVisualMode (p);
    // The clip runs from the playhead to the end of the timeline, but at least 4 s. With a 60 s
    // timeline, a playhead at 10 s gives 50 s; at 58 s it gives 4 s and ends at 62 s.
    timeline.addSceneClip (KestruneProcessor::getVisualModeNames()[mode], p, std::max (length - p, newClipSeconds),
                           -1, mode, track, 1, 1);
    syncSelectionWithTracks();
    return track;
}

int TimelineEditorUI::addLyricTrackWithClip()
{
    const double p = timeline.playheadSeconds.load();
    const int track = timeline.addTrack (TrackType::Lyric, {}, {});
    syncSelectionWithTracks();
    // Lyric clips take a start and an end, where the scene and filter clips take a start and a
    // length.
    timeline.addLyricClip (p, p + newClipSeconds, "DOUBLE-CLICK TO EDIT TITLE", track);
    syncSelectionWithTracks();
    return track;
}

int TimelineEditorUI::addSynthLoopTrack()
{
    // The processor's rate can be 0 until it has been prepared, so 48 kHz stands in to generate
    // the loop.
    const double rate = processorRef.getSampleRate() > 0.0 ? processorRef.getSampleRate() : 48000.0;
    const int track = timeline.addTrack (TrackType::Audio, {}, {});
    syncSelectionWithTracks();      // an audio track goes in front of the others: indices moved
    timeline.addSynthDemoLoop (synthLoopSeconds, rate, track);
    syncSelectionWithTracks();
    return track;
}

int TimelineEditorUI::addSnapFilterTrackWithClip()
{
    const double p = timeline.playheadSeconds.load();
    const int track = timeline.addTrack (TrackType::FX, {}, {});
    syncSelectionWithTracks();
    timeline.addFXClip ("Snap Filter", 0, p, newClipSeconds, track, 1.0f);
    syncSelectionWithTracks();
    return track;
}

// The commands that make a track at once end in the shared repaint. The two file commands return
// early, because their track is not made until a file has been chosen.
void TimelineEditorUI::handleAddTrackMenuResult (int id, int capturedTrack)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    // The selected index, the selected set and the listener are updated together, so they agree on
    // the new track.
    const auto selectNew = [this] (int track)
    {
        setSelectedTrackBoth (track);
        selectedTracks = { track };
        notifyTrackSelected (track);
    };

    switch (id)
    {
        case 1:
            selectNew (addSceneTrackWithClip());
            // Forgetting the last applied clip makes the next playing tick evaluate the scene
            // again, even if the active index happens to be the same.
            lastAppliedSceneClip = -1;
            break;

        case 2:
            selectNew (addLyricTrackWithClip());
            // Addresses the new clip as the last record, so it relies on the model appending: with
            // three lyric clips the index is 2. The snap-filter case below does the same with
            // fxClips.
            primaryClip = { SelectedClipKind::Lyric, (int) timeline.lyricClips.size() - 1 };
            break;

        case 6:
            openMediaChooser ([safe = juce::Component::SafePointer<TimelineEditorUI> (this)] (const juce::File& file)
            {
                if (safe != nullptr)
                    safe->mediaFileChosenForNewTrack (file);
            });
            return;

        case 7:
            selectNew (addSnapFilterTrackWithClip());
            primaryClip = { SelectedClipKind::SnapFilter, (int) timeline.fxClips.size() - 1 };
            break;

        case 3:
            launchFileChooser (audioChooserTitle, audioPatterns,
                               [safe = juce::Component::SafePointer<TimelineEditorUI> (this)] (const juce::File& file)
                               {
                                   if (safe != nullptr)
                                       safe->audioOrLyricFileChosen (file);
                               });
            return;

        case 4:
            selectNew (addSynthLoopTrack());
            break;

        case 100:
            // The index was found again from the uid and is -1 if the track was deleted while the
            // menu stood open.
            if (timeline.isValidTrackIndex (capturedTrack))
                duplicateTrackAndSelect (capturedTrack);
            break;

        // Covers 0, a dismissed menu, so nothing is repainted.
        default:
            return;
    }

    repaint();
}

// Sorts the file by kind: timed lyrics by extension first, then images and video, and whatever is
// left is tried as audio.
void TimelineEditorUI::audioOrLyricFileChosen (const juce::File& file)
{
    // Tested again because editing may have been locked while the dialog was open. The file test
    // also catches a cancelled dialog.
    if (! canEdit() || ! file.existsAsFile())
        return;

    syncSelectionWithTracks();
    const double p = timeline.playheadSeconds.load();

    // JUCE takes several extensions separated by semicolons and ignores case, so .LRC matches too.
    if (file.hasFileExtension (".lrc;.srt"))
    {
        if (! timeline.importLyricsFile (file, -1))
            showNotice ("Import Lyrics", "No timed lines were found in " + file.getFileName() + ".");
    }
    else if (MediaTools::isVisualMediaFile (file))
    {
        timeline.importMediaFile (file, p, -1);
        selectLastMediaClip();
    }
    else
    {
        // Checked before the track is made, so an unreadable file leaves no empty track behind.
        // Only a regular file is opened: a FIFO would block the open for ever.
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (RegularFileAccess::isRegularFile (file))
            reader.reset (timeline.formatManager.createReaderFor (file));

        if (reader == nullptr)
        {
            showNotice ("Import Audio", file.getFileName() + " could not be read as audio.");
            return;
        }

        // The reader served as a probe. It is released here so the file is not held open twice
        // during the import.
        reader.reset();

        const int track = timeline.addTrack (TrackType::Audio, file.getFileNameWithoutExtension(), {});
        // Brings the selection in line with the grown track list before the new track is filled
        // and selected.
        syncSelectionWithTracks();

        if (! timeline.importAudioFile (file, p, track))
            showNotice ("Import Audio", file.getFileName() + " could not be imported.");

        setSelectedTrackBoth (track);
        selectedTracks = { track };
        notifyTrackSelected (track);
    }

    repaint();
}

void TimelineEditorUI::mediaFileChosenForNewTrack (const juce::File& file)
{
    // A track of -1 means no particular track was asked for.
    mediaFileChosenForTrack (file, -1);
}

// Takes its start from the playhead when the file is chosen, not when the dialog was opened.
void TimelineEditorUI::mediaFileChosenForTrack (const juce::File& file, int track)
{
    if (! canEdit() || ! file.existsAsFile())
        return;

    syncSelectionWithTracks();
    timeline.importMediaFile (file, timeline.playheadSeconds.load(), track);
    selectLastMediaClip();
}

//==============================================================================
// Clip menu.
juce::PopupMenu TimelineEditorUI::createClipMenu (ClipRef clip) const
{
    juce::PopupMenu menu;
    // The index is used on the clip lists below only if this holds. A stale reference still gets a
    // menu, with the plain title and the general commands.
    const bool valid = timeline_clips::isValid (timeline, clip);
    juce::String title = "Clip";

    if (valid)
    {
        // The index counts within the list of the clip's own kind, so kind and index have to be
        // read together.
        const auto i = (size_t) clip.index;

        switch (clip.kind)
        {
            case SelectedClipKind::Audio:      title = "Audio Clip: " + timeline.audioClips[i].name; break;
            case SelectedClipKind::Lyric:      title = "Lyric Clip: \"" + timeline.lyricClips[i].text + "\""; break;
            case SelectedClipKind::Logo:       title = "Logo Clip: " + timeline.logoClips[i].name; break;
            case SelectedClipKind::Media:      title = "Media Clip: " + timeline.mediaClips[i].name; break;
            case SelectedClipKind::SnapFilter: title = "Snap Filter: " + timeline.fxClips[i].name; break;
            case SelectedClipKind::Scene:      title = "Video/Scene Clip: " + timeline.sceneClips[i].name; break;
            case SelectedClipKind::None:       break;
        }
    }

    menu.addSectionHeader (title);

    if (valid && clip.kind == SelectedClipKind::SnapFilter)
    {
        const auto& fx = timeline.fxClips[(size_t) clip.index];

        juce::PopupMenu modes;
        for (int f = 0; f < numFilterTypes; ++f)
            modes.addItem (item (1000 + f, TimelineModel::getFilterTypeName (f), true, fx.filterType == f));

        juce::PopupMenu strength;
        const char* const texts[] = { "100% Intensity", "75% Intensity", "50% Intensity", "25% Intensity" };
        // Ticked within 0.05 of the preset: 0.78 ticks 75%, while 0.6 ticks none.
        for (int k = 0; k < 4; ++k)
            strength.addItem (item (2000 + k, texts[k], true, std::abs (fx.intensity - intensities[k]) <= 0.05f));

        menu.addSubMenu ("Filter Mode", modes);
        menu.addSubMenu ("Filter Intensity", strength);
        menu.addSeparator();
    }

    // The clipboard is a variant whose monostate means nothing has been copied; Paste is then
    // greyed out.
    const bool hasClipboard = ! std::holds_alternative<std::monostate> (clipboard);
    menu.addItem (item (1, "Copy Clip [Ctrl+C]"));
    menu.addItem (item (2, "Paste Clip [Ctrl+P]", hasClipboard));
    menu.addItem (item (3, "Duplicate Clip [Ctrl+D]"));
    menu.addSeparator();
    menu.addItem (item (4, "Blade / Split Clip Here [B]"));
    menu.addItem (item (5, "Delete Clip [Del]"));
    return menu;
}

void TimelineEditorUI::showClipContextMenu (ClipRef clip, double time)
{
    // Scene clips have their own menu with different ids, so they must not reach the general
    // handler.
    if (clip.kind == SelectedClipKind::Scene)
    {
        showSceneClipMenu (clip.index, time);
        return;
    }

    // Marked and repainted before the menu opens, so the user can see which clip it belongs to.
    primaryClip = clip;
    repaint();
    showPopupMenu (createClipMenu (clip), {}, [this, clip, time] (int id) { handleClipMenuResult (id, clip, time); });
}

// Split works at the time passed in when the menu was opened, while paste goes to the playhead.
void TimelineEditorUI::handleClipMenuResult (int id, ClipRef clip, double time)
{
    if (! canEdit() || id == 0)
        return;

    syncSelectionWithTracks();

    switch (id)
    {
        case 1:
            // The clip may have gone while the menu was open, so it is checked before its record
            // is copied; an invalid one leaves the clipboard as it was.
            if (timeline_clips::isValid (timeline, clip))
                clipboard = timeline_clips::copyRecord (timeline, clip);
            break;

        case 2: pasteClipAtPlayhead(); break;

        case 3:
            // duplicateSelectedClip takes no argument and works on the primary clip, so this one
            // is made primary first.
            primaryClip = clip;
            duplicateSelectedClip();
            break;

        case 4: timeline_clips::split (timeline, clip, time); break;

        case 5:
            // Removing a record shifts the indices after it, so the stored references are dropped
            // before they can name another clip. A failed removal keeps the selection.
            if (timeline_clips::remove (timeline, clip))
            {
                clearSelection();
                primaryClip = {};
            }
            break;

        default:
            // Here 1003 sets filter type 3 and 2001 sets an intensity of 0.75. The kind is tested
            // because clip.index is used on the filter clips, where another kind's index would
            // name an unrelated clip.
            if (clip.kind == SelectedClipKind::SnapFilter && id >= 1000 && id < 1000 + numFilterTypes)
                timeline.setFXClipFilterType (clip.index, id - 1000);
            else if (clip.kind == SelectedClipKind::SnapFilter && id >= 2000 && id <= 2003)
                timeline.setFXClipIntensity (clip.index, intensities[id - 2000]);
            break;
    }

    repaint();
}

//==============================================================================
// Scene clip menu.
juce::PopupMenu TimelineEditorUI::createSceneClipMenu (int sceneClip) const
{
    juce::PopupMenu menu;

    if (! juce::isPositiveAndBelow (sceneClip, (int) timeline.sceneClips.size()))
        return menu;

    const auto& clip = timeline.sceneClips[(size_t) sceneClip];
    const auto names = KestruneProcessor::getVisualModeNames();

    menu.addSectionHeader ("Video/Scene Clip: " + clip.name);

    juce::PopupMenu modes;

    for (int c = 0; c < (int) std::size (sceneCategoryNames); ++c)
    {
        juce::PopupMenu category;

        for (int j = 0; j < modesPerCategory; ++j)
        {
            // Modes are numbered block by block: item j of category c is c * modesPerCategory + j.
            // Numbers past the end of the name list get no item, so the last category may be
            // shorter.
            const int m = c * modesPerCategory + j;

            if (m < names.size())
                category.addItem (item (1000 + m, names[m], true, m == clip.visualMode));
        }

        modes.addSubMenu (sceneCategoryNames[c], category);
    }

    menu.addSubMenu ("Change Visual Mode", modes);
    menu.addSeparator();

    // Ticked when rows and columns both equal the size, so a 2 by 3 grid ticks none of them.
    for (const auto& grid : gridItems)
        menu.addItem (item (grid.id, grid.text, true, clip.gridRows == grid.size && clip.gridCols == grid.size));

    const bool hasClipboard = ! std::holds_alternative<std::monostate> (clipboard);
    menu.addSeparator();
    // These ids differ from those of the general clip menu because 10 to 14 are grids and 1000
    // upwards are modes; the handler splits them by range.
    menu.addItem (item (30, "Copy Clip [Ctrl+C]"));
    menu.addItem (item (31, "Paste Clip [Ctrl+P]", hasClipboard));
    menu.addItem (item (32, "Duplicate Clip [Ctrl+D]"));
    menu.addSeparator();
    menu.addItem (item (20, "Blade / Split Clip Here [B]"));
    menu.addItem (item (21, "Delete Clip [Del]"));
    return menu;
}

void TimelineEditorUI::showSceneClipMenu (int sceneClip, double time)
{
    if (! juce::isPositiveAndBelow (sceneClip, (int) timeline.sceneClips.size()))
        return;

    showPopupMenu (createSceneClipMenu (sceneClip), {},
                   [this, sceneClip, time] (int id) { handleSceneClipMenuResult (id, sceneClip, time); });
}

void TimelineEditorUI::handleSceneClipMenuResult (int id, int sceneClip, double time)
{
    // A dismissed menu changes nothing: re-applying the scene would undo the user's live changes.
    if (! canEdit() || id == 0)
        return;

    // From here on, each recognised command ends by applying the scene at the playhead again,
    // since it may have changed the active clip or its values.
    syncSelectionWithTracks();
    const ClipRef clip { SelectedClipKind::Scene, sceneClip };

    if (id >= 10 && id <= 14)
    {
        for (const auto& grid : gridItems)
            if (grid.id == id)
                timeline.setSceneClipGrid (sceneClip, grid.size, grid.size);
    }
    else if (id == 20)
    {
        timeline.splitSceneClip (sceneClip, time);
    }
    else if (id == 21)
    {
        // As in the general clip menu, the selection is cleared because the indices after the
        // removed clip have moved.
        if (timeline.removeSceneClip (sceneClip))
        {
            clearSelection();
            primaryClip = {};
        }
    }
    else if (id == 30)
    {
        if (timeline_clips::isValid (timeline, clip))
            clipboard = timeline_clips::copyRecord (timeline, clip);
    }
    else if (id == 31)
    {
        pasteClipAtPlayhead();
    }
    else if (id == 32)
    {
        primaryClip = clip;
        duplicateSelectedClip();
    }
    else if (id >= 1000 && id < 1000 + numVisualModes)
    {
        // Shows the chosen mode at once. The forced apply below then writes the mode of the clip
        // active at the playhead, if there is one, so in a gap the chosen mode stays on.
        if (timeline.setSceneClipVisualMode (sceneClip, id - 1000, {}))
            writeParameter ("visual_mode", (float) (id - 1000));
    }
    else
    {
        // An unknown id leaves before the scene is applied again, for the same reason as a
        // dismissed menu.
        return;
    }

    // The forced call does not need the reset, but if the playhead is in a gap it returns early,
    // and -1 then makes the next clip reached during playback apply whatever its index.
    lastAppliedSceneClip = -1;
    applySceneAtTime (timeline.playheadSeconds.load(), true);
    repaint();
}

//==============================================================================
// Track header menu.
juce::PopupMenu TimelineEditorUI::createTrackHeaderMenu (int track) const
{
    juce::PopupMenu menu;

    if (! timeline.isValidTrackIndex (track))
        return menu;

    const auto& t = timeline.tracks[(size_t) track];
    const int audioCount = timeline.countAudioTracks();
    const int n = (int) timeline.tracks.size();
    const bool isAudio = t.type == TrackType::Audio;

    menu.addSectionHeader (t.name);

    if (t.type == TrackType::Media)
    {
        menu.addItem (item (14, "Import Video or Image onto this Media Track..."));
        menu.addSeparator();
    }

    menu.addItem (item (5, "Rename Track..."));
    menu.addItem (item (6, "Duplicate Track (Copy Clips & Automation)"));
    menu.addItem (item (1, t.muted ? "Unmute Track" : "Mute Track"));

    // The automation items share this menu's id space, and the handler passes their ids on to
    // handleAutomationMenuResult.
    if (! getAutomationTargets (t.type).empty())
    {
        juce::PopupMenu targets;
        addAutomationTargetItems (targets, track);
        menu.addSubMenu ("Automation Target", targets);
    }

    menu.addSeparator();
    menu.addItem (item (10, "Add Video / Scene Track (V)"));
    menu.addItem (item (11, "Add Title / Lyric Track (T)"));
    menu.addItem (item (15, "Add Media Track (Import Video / Image...) (M)"));
    menu.addItem (item (16, "Add Snap Filter Track (FX)"));
    menu.addItem (item (12, "Add Audio Track (Import File...) (A)"));
    menu.addItem (item (13, "Add Audio Track (Test Synth Loop)"));

    // Audio tracks fill the front of the list and the others follow, and the move items stay
    // within a track's own block. With 2 audio tracks out of 5, the blocks are 0 to 1 and 2 to 4,
    // so track 2 cannot move up.
    const int firstOfBlock = isAudio ? 0 : audioCount;
    const int lastOfBlock = isAudio ? audioCount - 1 : n - 1;
    menu.addSeparator();
    menu.addItem (item (3, "Move Track Up (Higher Layer)", track != firstOfBlock));
    menu.addItem (item (4, "Move Track Down (Lower Layer)", track != lastOfBlock));

    juce::PopupMenu size;
    const int height = timeline.getTrackHeight (track);
    size.addSectionHeader ("This Track Height (" + juce::String (height) + "px)");

    for (const auto& h : heightItems)
        size.addItem (item (h.id, h.text, true, height >= h.from && height <= h.to));

    size.addSeparator();
    size.addSectionHeader ("All Tracks");
    size.addItem (item (705, "Shrink All Tracks (-10 px)"));
    size.addItem (item (706, "Expand All Tracks (+10 px)"));
    size.addItem (item (707, "All Tracks -> Mini (18 px)"));
    size.addItem (item (708, "All Tracks -> Normal (42 px)"));
    size.addItem (item (709, "All Tracks -> Large (80 px)"));
    menu.addSubMenu ("Track Size / Height", size);

    if (! isAudio)
    {
        // The handler stores id - 300 as the mode, so TopTrackIsBase must have the value 0 to
        // match item 300.
        const bool baseFirst = timeline.visualLayeringMode == (int) VisualLayeringMode::TopTrackIsBase;
        menu.addSeparator();
        menu.addItem (item (301, "Visual Layering: Top Track is Top Layer (Foreground)", true, ! baseFirst));
        menu.addItem (item (300, "Visual Layering: Top Track is Base Layer (Background)", true, baseFirst));
    }

    menu.addSeparator();
    // Greyed out for the last remaining track, so this menu cannot empty the timeline.
    menu.addItem (item (2, "Delete Track", n >= 2));
    return menu;
}

void TimelineEditorUI::showTrackHeaderMenu (int track)
{
    if (! timeline.isValidTrackIndex (track))
        return;

    const auto uid = uidOf (timeline, track);
    showPopupMenu (createTrackHeaderMenu (track), {},
                   [this, uid] (int id) { handleTrackHeaderMenuResult (id, findTrackByUid (timeline, uid)); });
}

void TimelineEditorUI::handleTrackHeaderMenuResult (int id, int track)
{
    if (! canEdit() || id == 0)
        return;

    syncSelectionWithTracks();

    // Catches a track that was deleted while the menu was open.
    if (! timeline.isValidTrackIndex (track))
        return;

    const double p = timeline.playheadSeconds.load();
    const auto uid = uidOf (timeline, track);

    // The file dialog is a second wait after the menu, so the uid is captured again and resolved
    // when the file arrives.
    const auto mediaChooserFor = [this, uid] (bool thisTrack)
    {
        openMediaChooser ([safe = juce::Component::SafePointer<TimelineEditorUI> (this), uid, thisTrack] (const juce::File& file)
        {
            if (safe == nullptr)
                return;

            const int target = thisTrack ? findTrackByUid (safe->timeline, uid) : -1;

            // If the intended track is gone the file is ignored. Passing the -1 on would instead
            // read as a request without a particular track.
            if (! thisTrack || target >= 0)
                safe->mediaFileChosenForTrack (file, target);
        });
    };

    switch (id)
    {
        // Toggles the state found now, not the one the label showed when the menu opened.
        case 1: timeline.setTrackMuted (track, ! timeline.tracks[(size_t) track].muted); break;
        case 2: timeline.removeTrack (track); syncSelectionWithTracks(); break;

        case 3:
        case 4:
        {
            const int to = id == 3 ? track - 1 : track + 1;

            // Selection follows the moved track to its new index. The scene is applied by force
            // because a new track order can change which scene clip is active while its index
            // stays the same.
            if (timeline.reorderTrack (track, to))
            {
                setSelectedTrackBoth (to);
                selectedTracks = { to };
                notifyTrackSelected (to);
                lastAppliedSceneClip = -1;
                applySceneAtTime (p, true);
            }
            break;
        }

        // Commands that open another dialog return here, skipping the scroll clamp and repaint, as
        // they have not changed the timeline yet.
        case 5: promptRenameTrack (track); return;
        case 6: duplicateTrackAndSelect (track); break;
        case 10: addSceneTrackWithClip(); lastAppliedSceneClip = -1; break;
        case 11: addLyricTrackWithClip(); break;
        case 12: showAddTrackPopupMenu(); return;
        case 13: addSynthLoopTrack(); break;
        case 14: mediaChooserFor (true); return;
        case 15: mediaChooserFor (false); return;

        case 16:
        {
            const int fx = addSnapFilterTrackWithClip();
            setSelectedTrackBoth (fx);
            selectedTracks = { fx };
            notifyTrackSelected (fx);
            primaryClip = { SelectedClipKind::SnapFilter, (int) timeline.fxClips.size() - 1 };
            break;
        }

        case 300:
        case 301:
            // The id carries the value: 300 stores 0 and 301 stores 1. The forced apply then
            // brings the parameters in line with the new layering.
            timeline.visualLayeringMode = id - 300;
            lastAppliedSceneClip = -1;
            applySceneAtTime (p, true);
            break;

        case 705: timeline.adjustAllTrackHeights (-10); break;
        case 706: timeline.adjustAllTrackHeights (10); break;
        case 707: timeline.setAllTrackHeights (18); break;
        case 708: timeline.setAllTrackHeights (42); break;
        case 709: timeline.setAllTrackHeights (80); break;

        default:
            if (id >= 700 && id <= 704)
            {
                // Id 703 reads entry 3 and sets 80 px.
                timeline.setTrackHeight (track, heightItems[id - 700].height);
                break;
            }

            // Ids that belong to neither this menu nor its automation submenu change nothing
            // there.
            handleAutomationMenuResult (id, track);
            break;
    }

    // Deleting or shrinking tracks can leave the scroll position past the end of the content, so
    // it is brought back into range before painting.
    clampVerticalScroll();
    repaint();
}

//==============================================================================
// Snap-filter lane menu.
juce::PopupMenu TimelineEditorUI::createSnapFilterLaneMenu (int track) const
{
    juce::PopupMenu menu;

    if (! timeline.isValidTrackIndex (track))
        return menu;

    menu.addSectionHeader ("FX Track: " + timeline.tracks[(size_t) track].name);

    juce::PopupMenu filters;
    // The id is 100 plus the filter type, and the handler subtracts it again: 104 is type 4.
    for (int f = 0; f < numFilterTypes; ++f)
        filters.addItem (item (100 + f, TimelineModel::getFilterTypeName (f)));

    menu.addSubMenu ("Add Snap Filter Clip Here", filters);
    return menu;
}

void TimelineEditorUI::showSnapFilterLaneMenu (int track, double time)
{
    if (! timeline.isValidTrackIndex (track))
        return;

    const auto uid = uidOf (timeline, track);
    // Both the place and the track are kept from the click: the clip starts at that time, not at
    // the playhead, and the track is found again by uid.
    showPopupMenu (createSnapFilterLaneMenu (track), {},
                   [this, uid, time] (int id) { addSnapFilterClipFromMenu (id, findTrackByUid (timeline, uid), time); });
}

void TimelineEditorUI::addSnapFilterClipFromMenu (int id, int track, double time)
{
    // One test turns away a dismissed menu (0), ids outside 100 to 111, and a track that no longer
    // exists (-1).
    if (! canEdit() || id < 100 || id >= 100 + numFilterTypes || ! timeline.isValidTrackIndex (track))
        return;

    const int f = id - 100;
    // The new clip is named after its filter type, lasts 4 s and starts at full intensity.
    timeline.addFXClip (TimelineModel::getFilterTypeName (f), f, time, newClipSeconds, track, 1.0f);
    syncSelectionWithTracks();
    repaint();
}

} // namespace kst
