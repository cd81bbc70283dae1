// Automation: the keyframe curve, which lanes each track type may automate, keyframe editing,
// the readers, writing lanes into the parameters and live recording. The editing operations run
// on the message thread in the edit frame of TimelineEditFrame.h; the readers and the parameter
// writes run on the message thread or on the GL render thread (under the message-manager lock).
#include "engine/timeline/TimelineEditFrame.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    constexpr double keyframeMergeWindow = 0.12;    // a keyframe set this close to a point edits it
    constexpr double liveRecordWindow = 0.25;       // live recording edits points this close to the playhead
    constexpr double minSegmentSeconds = 0.00001;   // keeps two points at one time from dividing by 0
    constexpr float tensionBase = 2.5f;             // tension t bends a segment as u^(2.5^-t)

    using IDList = std::initializer_list<const char*>;

    bool listContains (IDList ids, const juce::String& paramID)
    {
        return std::any_of (ids.begin(), ids.end(), [&paramID] (const char* id) { return paramID == id; });
    }

    void clampKeyframe (float& value, float& tension)
    {
        value = juce::jlimit (0.0f, 1.0f, value);
        tension = juce::jlimit (-1.0f, 1.0f, tension);
    }

    void sortByTime (std::vector<AutomationPoint>& points)
    {
        std::stable_sort (points.begin(), points.end(),
                          [] (const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
    }

    bool hasPointNear (const AutomationLane& lane, double time)
    {
        return std::any_of (lane.points.begin(), lane.points.end(),
                            [time] (const AutomationPoint& p) { return std::abs (p.time - time) < liveRecordWindow; });
    }
}

//==============================================================================
float TimelineModel::evaluateAutomationCurve (const std::vector<AutomationPoint>& points, double time,
                                              float defaultValue)
{
    if (points.empty())
        return defaultValue;

    if (time <= points.front().time)
        return points.front().value;

    if (time >= points.back().time)
        return points.back().value;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        if (a.time <= time && time <= b.time)
        {
            const double span = std::max (b.time - a.time, minSegmentSeconds);
            const float u = juce::jlimit (0.0f, 1.0f, (float) ((time - a.time) / span));
            const float exponent = std::pow (tensionBase, -a.tension);
            return a.value + (b.value - a.value) * std::pow (u, exponent);
        }
    }

    return defaultValue;    // the points are not sorted
}

bool TimelineModel::isAutomationParamAllowed (TrackType type, const juce::String& paramID)
{
    if (paramID.isEmpty())
        return false;

    // The route is an FX track's only lane, and no other track has one.
    if (type == TrackType::FX || paramID == "fx_target_route")
        return type == TrackType::FX && paramID == "fx_target_route";

    switch (type)
    {
        case TrackType::Audio:
            return listContains ({ "master_gain", "master_reactivity", "smoothing", "beat_sensitivity",
                                   "av_sync_offset_ms", "anim_speed", "band_sub_gain", "band_bass_gain",
                                   "band_lowmid_gain", "band_highmid_gain", "band_air_gain" }, paramID);

        case TrackType::Scene:
            return listContains ({ "track_opacity", "mesh_deform_amount", "cam_distance", "cam_yaw", "cam_pitch",
                                   "cam_auto_orbit", "cam_kick_zoom_punch", "cam_depth_fog", "cam_shake",
                                   "cam_roll", "line_thickness", "fill_opacity", "fx_bloom", "fx_glitch",
                                   "fx_chromatic", "fx_pixelate", "fx_feedback_trail", "fx_crt_scanlines",
                                   "fx_vignette", "color_hue_shift", "color_saturation", "color_brightness",
                                   "color_pitch_to_hue" }, paramID);

        case TrackType::Media:
            return listContains ({ "track_opacity", "cam_kick_zoom_punch", "cam_shake", "cam_distance", "cam_roll",
                                   "cam_yaw", "cam_pitch", "cam_auto_orbit", "overlay_logo_fx_amount",
                                   "overlay_logo_scale", "overlay_logo_opacity", "overlay_logo_pos_x",
                                   "overlay_logo_pos_y", "overlay_logo_rotation", "fx_glitch", "fx_bloom",
                                   "fx_chromatic", "fx_pixelate", "fx_crt_scanlines", "fx_feedback_trail",
                                   "fx_vignette", "color_brightness", "color_saturation", "color_hue_shift",
                                   "color_pitch_to_hue", "anim_speed" }, paramID);

        case TrackType::Lyric:
        case TrackType::Logo:
        case TrackType::FX:
            break;
    }

    // Lyric, Logo and any type value a file may hold.
    return listContains ({ "track_opacity", "overlay_text_bounce", "overlay_text_scale", "overlay_text_pos_y",
                           "overlay_logo_fx_amount", "overlay_logo_scale", "overlay_logo_opacity",
                           "overlay_logo_pos_x", "overlay_logo_pos_y", "overlay_logo_rotation" }, paramID);
}

//==============================================================================
bool TimelineModel::setTrackAutomationParam (int track, const juce::String& paramID)
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track) || ! isAutomationParamAllowed (tracks[(size_t) track].type, paramID))
        return false;

    auto& t = tracks[(size_t) track];
    t.activeAutomationParamID = paramID;
    t.automationParamID = paramID;
    t.syncActiveLane();
    return true;
}

bool TimelineModel::setAutomationKeyframe (int track, const juce::String& paramID, double time, float value,
                                           float tension, bool commit)
{
    clampKeyframe (value, tension);

    return timeline_edit::runChange (*this, "Edit Track Automation Keyframe", commit,
        [&] { return isValidTrackIndex (track) && paramID.isNotEmpty(); },
        [&]
        {
            auto& t = tracks[(size_t) track];
            auto* lane = t.findLane (paramID);

            if (lane == nullptr)
            {
                t.lanes.push_back ({ paramID, {} });
                lane = &t.lanes.back();
            }

            auto near = std::find_if (lane->points.begin(), lane->points.end(),
                                      [time] (const AutomationPoint& p) { return std::abs (p.time - time) < keyframeMergeWindow; });

            if (near != lane->points.end())
            {
                near->value = value;        // the point keeps its time
                near->tension = tension;
            }
            else
            {
                lane->points.push_back ({ std::max (time, 0.0), value, tension });
                sortByTime (lane->points);
            }

            t.syncActiveLane();
        });
}

bool TimelineModel::setActiveAutomationKeyframe (int track, double time, float value, float tension, bool commit)
{
    juce::String paramID;

    {
        const juce::ScopedLock sl (lock);

        if (! isValidTrackIndex (track))
            return false;

        const auto& t = tracks[(size_t) track];
        paramID = t.activeAutomationParamID.isNotEmpty() ? t.activeAutomationParamID : t.automationParamID;
    }

    return setAutomationKeyframe (track, paramID, time, value, tension, commit);
}

int TimelineModel::moveAutomationKeyframe (int track, int pointIndex, double time, float value, bool commit)
{
    const auto activeLane = [this, track]() -> AutomationLane*
    {
        if (! isValidTrackIndex (track))
            return nullptr;

        auto& t = tracks[(size_t) track];
        return t.findLane (t.activeAutomationParamID);
    };

    return timeline_edit::run (*this, "Move Automation Keyframe", commit, -1,
        [&]
        {
            auto* lane = activeLane();
            return lane != nullptr && juce::isPositiveAndBelow (pointIndex, (int) lane->points.size());
        },
        [&]
        {
            auto& points = activeLane()->points;
            int index = pointIndex;

            points[(size_t) index].time = std::max (time, 0.0);
            points[(size_t) index].value = juce::jlimit (0.0f, 1.0f, value);

            // Into its sorted place; a point dropped on a neighbour's time stays on its side.
            while (index > 0 && points[(size_t) index - 1].time > points[(size_t) index].time)
            {
                std::swap (points[(size_t) index - 1], points[(size_t) index]);
                --index;
            }

            while (index + 1 < (int) points.size() && points[(size_t) index + 1].time < points[(size_t) index].time)
            {
                std::swap (points[(size_t) index + 1], points[(size_t) index]);
                ++index;
            }

            tracks[(size_t) track].syncActiveLane();
            return index;
        });
}

bool TimelineModel::removeAutomationKeyframe (int track, int pointIndex)
{
    const auto activeLane = [this, track]() -> AutomationLane*
    {
        if (! isValidTrackIndex (track))
            return nullptr;

        auto& t = tracks[(size_t) track];
        return t.findLane (t.activeAutomationParamID);
    };

    return timeline_edit::runChange (*this, "Delete Automation Keyframe", true,
        [&]
        {
            auto* lane = activeLane();
            return lane != nullptr && juce::isPositiveAndBelow (pointIndex, (int) lane->points.size());
        },
        [&]
        {
            auto& points = activeLane()->points;
            points.erase (points.begin() + pointIndex);     // an emptied lane stays
            tracks[(size_t) track].syncActiveLane();
        });
}

bool TimelineModel::clearTrackAutomation (int track, const juce::String& paramID)
{
    // Recorded even when no lane matched: the user asked for a clear and sees one step.
    return timeline_edit::runChange (*this, "Clear Track Automation", true,
        [&] { return isValidTrackIndex (track); },
        [&]
        {
            auto& t = tracks[(size_t) track];

            if (paramID.isEmpty())
                t.lanes.clear();
            else
                t.lanes.erase (std::remove_if (t.lanes.begin(), t.lanes.end(),
                                               [&paramID] (const AutomationLane& l) { return l.paramID == paramID; }),
                               t.lanes.end());

            t.syncActiveLane();
        });
}

//==============================================================================
bool TimelineModel::trackHasAutomation (int track, const juce::String& paramID) const
{
    const juce::ScopedLock sl (lock);
    return isValidTrackIndex (track) && tracks[(size_t) track].hasAutomation (paramID);
}

float TimelineModel::getTrackAutomationValue (int track, const juce::String& paramID, double time,
                                              float defaultValue) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track))
        return defaultValue;

    const auto* lane = tracks[(size_t) track].findLane (paramID);
    return lane != nullptr ? evaluateAutomationCurve (lane->points, time, defaultValue) : defaultValue;
}

float TimelineModel::getActiveAutomationValue (int track, double time, float defaultValue) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track))
        return defaultValue;

    return getTrackAutomationValue (track, tracks[(size_t) track].activeAutomationParamID, time, defaultValue);
}

//==============================================================================
namespace
{
    /** Every applicable lane of the timeline at `time`, with its curve's normalised value:
        global lanes first, then the lanes of unmuted tracks in track order, so that the last
        call for an ID is the one that counts. `currentValue (id)` gives the value a curve
        without points would hold; `write (id, normalised)` takes the result, already clamped to
        0..1 and never for a damaged (non-finite) point. Call under the model lock. */
    template <typename CurrentValue, typename Write>
    void visitAutomationAt (const std::vector<AutomationLane>& globalLanes, const std::vector<TimelineTrack>& tracks,
                            double time, CurrentValue&& currentValue, Write&& write)
    {
        const auto visitLane = [&] (const AutomationLane& lane)
        {
            if (lane.points.empty() || lane.paramID.isEmpty())
                return;

            // Lane-only IDs ("track_opacity", "fx_target_route") name no parameter.
            const auto current = currentValue (lane.paramID);
            if (! current.has_value())
                return;

            const float normalised = TimelineModel::evaluateAutomationCurve (lane.points, time, *current);

            if (! std::isfinite (normalised))
                return;     // a damaged point from a file must not reach the host

            write (lane.paramID, juce::jlimit (0.0f, 1.0f, normalised));
        };

        for (const auto& lane : globalLanes)
            visitLane (lane);

        for (const auto& track : tracks)
            if (! track.muted)
                for (const auto& lane : track.lanes)
                    visitLane (lane);
    }
}

void TimelineModel::applyAutomationToParameters (juce::AudioProcessorValueTreeState& parameters, double time)
{
    const juce::ScopedLock sl (lock);

    visitAutomationAt (automationLanes, tracks, time,
                       [&parameters] (const juce::String& id) -> std::optional<float>
                       {
                           if (auto* parameter = parameters.getParameter (id))
                               return parameter->getValue();
                           return std::nullopt;
                       },
                       [&parameters] (const juce::String& id, float normalised)
                       {
                           // The conversion of setParameterPlainValueAsSystem: through the parameter's
                           // own range (which snaps stepped parameters) and its host-notifying setter.
                           auto* parameter = parameters.getParameter (id);
                           const float plain = parameter->convertFrom0to1 (normalised);
                           const ScopedSystemParameterWrite systemWrite;
                           parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
                       });
}

void TimelineModel::applyAutomationTo (ParameterSnapshot& parameters, double time) const
{
    const juce::ScopedLock sl (lock);

    visitAutomationAt (automationLanes, tracks, time,
                       [&parameters] (const juce::String& id) -> std::optional<float>
                       {
                           if (parameters.findParameter (id) != nullptr)
                               return parameters.getNormalised (id);
                           return std::nullopt;
                       },
                       [&parameters] (const juce::String& id, float normalised)
                       {
                           const auto* parameter = parameters.findParameter (id);
                           parameters.setPlain (id, parameter->convertFrom0to1 (normalised));
                       });
}

void TimelineModel::recordLiveAutomation (const juce::String& paramID, float normalisedValue)
{
    // Only a playing timeline records: a slider moved while stopped sets the parameter alone.
    if (paramID.isEmpty() || ! playing.load())
        return;

    const float value = juce::jlimit (0.0f, 1.0f, normalisedValue);
    const double playhead = playheadSeconds.load();

    const juce::ScopedLock sl (lock);

    // The state before the gesture's first change is kept, so that the gesture undoes as one step.
    const auto aboutToChange = [this]
    {
        noteUncommittedChange();
        liveAutomationGestureOpen = true;
    };

    const auto setNearPoints = [playhead, value] (AutomationLane& lane)
    {
        for (auto& point : lane.points)
            if (std::abs (point.time - playhead) < liveRecordWindow)
                point.value = value;
    };

    const auto setAllPoints = [value] (AutomationLane& lane)
    {
        for (auto& point : lane.points)
            point.value = value;
    };

    // Global lanes: the near points, or every point of a lane of at most two.
    for (auto& lane : automationLanes)
    {
        if (lane.paramID != paramID || lane.points.empty())
            continue;

        const bool fewPoints = lane.points.size() <= 2;

        if (! fewPoints && ! hasPointNear (lane, playhead))
            continue;

        aboutToChange();

        if (fewPoints)
            setAllPoints (lane);
        else
            setNearPoints (lane);
    }

    // Track lanes (muted tracks too): the near points; else all points of a lane of at most
    // two, or a new point in a longer lane.
    for (auto& track : tracks)
    {
        bool trackChanged = false;

        for (auto& lane : track.lanes)
        {
            if (lane.paramID != paramID || lane.points.empty())
                continue;

            aboutToChange();
            trackChanged = true;

            if (hasPointNear (lane, playhead))
            {
                setNearPoints (lane);
            }
            else if (lane.points.size() <= 2)
            {
                setAllPoints (lane);
            }
            else
            {
                lane.points.push_back ({ playhead, value, 0.0f });
                sortByTime (lane.points);
            }
        }

        if (trackChanged)
            track.syncActiveLane();
    }
}

void TimelineModel::endLiveAutomationGesture()
{
    if (! liveAutomationGestureOpen)
        return;

    liveAutomationGestureOpen = false;

    // Nothing is pending when an undo or another recorded step has already taken the changes.
    if (hasUncommittedChange())
        pushUndoSnapshot ("Record Live Automation", {});
}

//==============================================================================
float TimelineModel::getTrackOpacity (int track, double time) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track))
        return 1.0f;

    const auto& t = tracks[(size_t) track];

    if (t.muted)
        return 0.0f;

    const auto* lane = t.findLane ("track_opacity");

    if (lane == nullptr || lane->points.empty())
        return 1.0f;

    const float opacity = evaluateAutomationCurve (lane->points, time, 1.0f);
    return std::isfinite (opacity) ? juce::jlimit (0.0f, 1.0f, opacity) : 1.0f;
}

float TimelineModel::getMediaTrackOpacity (int track, double time) const
{
    return getTrackOpacity (track, time);
}

int TimelineModel::getFXRouteTarget (int fxTrack, double time) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (fxTrack) || tracks[(size_t) fxTrack].type != TrackType::FX)
        return -1;

    const auto visualTracks = getVisualTrackIndices();

    if (visualTracks.empty())
        return -1;      // only then do the filters reach the master pass

    const auto& track = tracks[(size_t) fxTrack];
    const int n = (int) visualTracks.size();

    // A route lane cuts 0..1 into n equal bands, the first for the first visual track.
    if (const auto* lane = track.findLane ("fx_target_route"); lane != nullptr && ! lane->points.empty())
    {
        float v = evaluateAutomationCurve (lane->points, time, 0.0f);
        v = std::isfinite (v) ? juce::jlimit (0.0f, 0.9999f, v) : 0.0f;
        const int band = juce::jlimit (0, n - 1, (int) std::floor ((float) n * v));
        return visualTracks[(size_t) band];
    }

    // "Master (All Visuals)", a stale index or a non-visual track all act on the first visual track.
    const int stored = track.targetRouteTrack;

    if (isValidTrackIndex (stored) && isVisualTrackType (tracks[(size_t) stored].type))
        return stored;

    return visualTracks.front();
}

bool TimelineModel::setFXTrackRoute (int fxTrack, int targetTrack)
{
    return timeline_edit::runChange (*this, "Change FX Track Target Route", true,
        [&] { return isValidTrackIndex (fxTrack) && tracks[(size_t) fxTrack].type == TrackType::FX; },
        [&] { tracks[(size_t) fxTrack].targetRouteTrack = targetTrack; });   // -1 = master; unchecked
}

} // namespace kst
