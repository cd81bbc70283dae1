// Automation targets of the timeline view: the table of each track type, the short-label lookup,
// and agreement with the parameter tree and with the model's rule of allowed IDs.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/timeline/TimelineModel.h"
#include "ui/timeline/AutomationTargets.h"

#include <set>

using kst::TrackType;

namespace
{
    // One expected table entry. Tables are compared position by position, so moving a row here or
    // in the view's table breaks the test even when the entries are the same.
    struct Row
    {
        const char* paramID;
        // The full text of the entry. The same ID may carry different wording in another table:
        // "cam_shake" is "3D Beat Camera Shake" for scenes and "Beat Camera Shake" for media.
        const char* label;
        // The compact text, which is also what the short-label lookup returns when this table is
        // the first to hold the ID.
        const char* shortLabel;
    };

    // No lane-only ID appears here, so every row must exist in the processor's parameter tree.
    const std::vector<Row> audioRows {
        { "master_gain", "Master Input Gain", "Input Gain" },
        { "master_reactivity", "Master Audio Reactivity", "Reactivity" },
        { "smoothing", "Envelope Smoothing", "Smoothing" },
        { "beat_sensitivity", "Beat Trigger Sens", "Beat Sens" },
        { "av_sync_offset_ms", "A/V Sync Offset ms", "A/V Sync" },
        { "anim_speed", "Animation Speed", "Speed" },
        { "band_sub_gain", "Sub Band (20-60 Hz)", "Sub Gain" },
        { "band_bass_gain", "Bass Band (60-250 Hz)", "Bass Gain" },
        { "band_lowmid_gain", "Low-Mid (250-2k Hz)", "Low-Mid Gain" },
        { "band_highmid_gain", "High-Mid (2k-6k Hz)", "High-Mid Gain" },
        { "band_air_gain", "Air Band (6k-20k Hz)", "Air Gain" },
    };

    // Many of these IDs return in the media table with other words. The lookup by ID alone prefers
    // the wording given here, for example "FX Bloom" over "Bloom".
    const std::vector<Row> sceneRows {
        { "track_opacity", "Track Visibility (Opacity)", "Visibility" },
        { "mesh_deform_amount", "3D Vertex Deform", "3D Deform" },
        { "cam_distance", "3D Camera Zoom/Distance", "3D Cam Zoom" },
        { "cam_yaw", "3D Camera Yaw", "3D Cam Yaw" },
        { "cam_pitch", "3D Camera Pitch", "3D Cam Pitch" },
        { "cam_auto_orbit", "3D Auto-Orbit Speed", "3D Orbit" },
        { "cam_kick_zoom_punch", "3D Kick Zoom Punch", "Kick Punch" },
        { "cam_shake", "3D Beat Camera Shake", "Beat Shake" },
        { "cam_roll", "3D Camera Roll / Rotate", "3D Cam Roll" },
        { "cam_depth_fog", "3D Depth Fog Density", "Depth Fog" },
        { "line_thickness", "3D Line / Glow Thickness", "Line Width" },
        { "fill_opacity", "3D Surface Fill Opacity", "Surface Fill" },
        { "fx_bloom", "FX Bloom / Glow", "FX Bloom" },
        { "fx_glitch", "FX Beat Glitch / Slice", "FX Glitch" },
        { "fx_chromatic", "FX Chromatic Aberration", "Chromatic" },
        { "fx_pixelate", "FX Pixelate Mosaic", "Pixelate" },
        { "fx_feedback_trail", "FX Motion Trail Feedback", "Motion Trail" },
        { "fx_crt_scanlines", "FX CRT Scanlines", "CRT Scanlines" },
        { "fx_vignette", "FX Cinema Vignette", "Vignette" },
        { "color_hue_shift", "Color Hue Shift", "Color Hue" },
        { "color_saturation", "Color Saturation", "Saturation" },
        { "color_brightness", "Color Brightness", "Brightness" },
        { "color_pitch_to_hue", "Pitch-to-Color Modulation", "Pitch->Hue" },
    };

    // cam_yaw and cam_pitch are left out on purpose, although the model accepts them for media
    // tracks; the last test makes an exception for exactly these two. The overlay_logo IDs are
    // shared with the title and logo table under other labels.
    const std::vector<Row> mediaRows {
        { "track_opacity", "Media Track Opacity", "Opacity" },
        { "cam_kick_zoom_punch", "Kick Zoom Punch (Bounce)", "Kick Punch" },
        { "cam_shake", "Beat Camera Shake", "Beat Shake" },
        { "cam_distance", "Media Zoom / Distance", "Zoom" },
        { "cam_roll", "Media Roll / Rotation", "Rotation" },
        { "cam_auto_orbit", "Auto-Sway / Orbit Speed", "Auto Sway" },
        { "overlay_logo_fx_amount", "Reactive Media FX Amount", "Media FX Amt" },
        { "overlay_logo_scale", "Media Scale", "Scale" },
        { "overlay_logo_opacity", "Media Layer Opacity", "Layer Opacity" },
        { "overlay_logo_pos_x", "Media Position X", "Pos X" },
        { "overlay_logo_pos_y", "Media Position Y", "Pos Y" },
        { "overlay_logo_rotation", "Media Rotation Angle", "Rotate" },
        { "fx_glitch", "Video Beat Glitch", "Glitch" },
        { "fx_bloom", "Video Bloom Glow", "Bloom" },
        { "fx_chromatic", "Video Chromatic Aberration", "Chromatic" },
        { "fx_pixelate", "Video Pixelate FX", "Pixelate" },
        { "fx_crt_scanlines", "Video CRT Scanlines", "Scanlines" },
        { "fx_feedback_trail", "Video Motion Trail Feedback", "Motion Trail" },
        { "fx_vignette", "Video Cinema Vignette", "Vignette" },
        { "color_brightness", "Video Brightness", "Brightness" },
        { "color_saturation", "Video Saturation", "Saturation" },
        { "color_hue_shift", "Video Color Hue Shift", "Hue Shift" },
        { "color_pitch_to_hue", "Pitch-to-Color Modulation", "Pitch->Hue" },
        { "anim_speed", "Playback Speed", "Speed" },
    };

    // The only entry is a lane-only ID, so an effect track offers nothing that lives in the
    // parameter tree.
    const std::vector<Row> fxRows {
        { "fx_target_route", "Target Track Route (V, T, M, L)", "Route Target" },
    };

    // Serves type values 2 and 3 and is also the table expected for a value that names no type.
    const std::vector<Row> titleAndLogoRows {
        { "track_opacity", "Track Visibility (Opacity)", "Visibility" },
        { "overlay_text_bounce", "Title Beat Bounce", "Text Bounce" },
        { "overlay_text_scale", "Overlay Text Size", "Text Scale" },
        { "overlay_text_pos_y", "Text Position Y", "Text Pos Y" },
        { "overlay_logo_fx_amount", "Logo FX Intensity", "Logo FX Amt" },
        { "overlay_logo_scale", "Logo Scale", "Logo Scale" },
        { "overlay_logo_opacity", "Logo Opacity", "Logo Opacity" },
        { "overlay_logo_pos_x", "Logo Position X", "Logo Pos X" },
        { "overlay_logo_pos_y", "Logo Position Y", "Logo Pos Y" },
        { "overlay_logo_rotation", "Logo Rotation", "Logo Rotate" },
    };

    // Pairs a raw type value with the table it must get; all tests that walk the track types go
    // through this list.
    struct TypeCase
    {
        // Kept as an int so that a value without an enumerator, such as 9, can be listed and cast
        // at the call.
        int typeValue;
        // A pointer lets several types share one table. It refers to the constants above, which
        // live for the whole run.
        const std::vector<Row>* rows;
    };

    // Every named type, plus a value a project file may hold that names no type.
    const std::vector<TypeCase> typeCases {
        { 0, &audioRows }, { 1, &sceneRows }, { 2, &titleAndLogoRows }, { 3, &titleAndLogoRows },
        { 4, &mediaRows }, { 5, &fxRows }, { 9, &titleAndLogoRows },
    };

    // These two IDs exist only as automation lanes and have no processor parameter behind them. A
    // new ID of that kind has to be added here, or the parameter test will reject it.
    bool isLaneOnlyID (const juce::String& id) { return id == "track_opacity" || id == "fx_target_route"; }
}

// Checks content and order together, for the fallback value as well as for the named types.
TEST (AutomationTargets, EachTrackTypeGetsItsTableInOrder)
{
    for (const auto& c : typeCases)
    {
        // The trace adds the type value to every failure inside the loop, which otherwise would
        // not show which table was wrong.
        SCOPED_TRACE ("track type " + std::to_string (c.typeValue));
        const auto targets = kst::getAutomationTargets (static_cast<TrackType> (c.typeValue));
        // The loop below uses one index for both lists, so a difference in size has to stop the
        // test before anything is read past the end.
        ASSERT_EQ (targets.size(), c.rows->size());

        for (size_t i = 0; i < targets.size(); ++i)
        {
            const auto& expected = (*c.rows)[i];
            SCOPED_TRACE (expected.paramID);
            EXPECT_EQ (targets[i].paramID, expected.paramID);
            EXPECT_EQ (targets[i].label, expected.label);
            EXPECT_EQ (targets[i].shortLabel, expected.shortLabel);
        }
    }
}

// The lookup receives an ID and no track type, so an ID held by several tables can give only one
// label. The order in which tables are searched is therefore part of the behaviour.
TEST (AutomationTargets, ShortLabelsTakeTheFirstTableInSearchOrder)
{
    // Only IDs whose label differs between tables test the order. "anim_speed" reads "Speed" in
    // both the audio and the media table, so that row checks just that it is found.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "track_opacity", "Visibility" },       // the Scene entry, also for Media tracks ("Opacity")
        { "anim_speed", "Speed" },
        { "fx_bloom", "FX Bloom" },              // Scene before Media ("Bloom")
        { "cam_distance", "3D Cam Zoom" },       // Scene before Media ("Zoom")
        { "overlay_logo_scale", "Logo Scale" },  // Lyric before Media ("Scale")
        { "overlay_logo_pos_x", "Logo Pos X" },
        { "master_gain", "Input Gain" },
        { "fx_target_route", "Route Target" },
        { "palette_index", "palette_index" },    // no table carries it: the ID itself
        { "", "" },
        { "Track_Opacity", "Track_Opacity" },    // IDs compare case-sensitively
    };

    // The quotes in the message keep the empty ID visible when its row fails.
    for (const auto& [id, expected] : cases)
        EXPECT_EQ (kst::getAutomationShortLabel (id), juce::String (expected)) << "ID '" << id << "'";
}

// Guards against a misspelt or renamed ID, which would give a menu entry that drives nothing.
TEST (AutomationTargets, EveryIDIsAParameterOrALaneOnlyTarget)
{
    kst::KestruneProcessor processor;

    for (const auto& c : typeCases)
        for (const auto& target : kst::getAutomationTargets (static_cast<TrackType> (c.typeValue)))
        {
            // Comparing two bools with "not equal" asks that exactly one holds. "cam_yaw" gives
            // true and false and passes; a misspelt ID gives false and false and fails, as would a
            // lane-only ID that later became a real parameter (true and true).
            EXPECT_NE (processor.parameters.getParameter (target.paramID) != nullptr, isLaneOnlyID (target.paramID))
                << "type " << c.typeValue << ", ID " << target.paramID;
        }
}

// The tables offer exactly what the model allows for the type, except that Media tracks may hold
// cam_yaw and cam_pitch lanes (from project files) that their menu does not offer.
TEST (AutomationTargets, TablesAgreeWithTheModelsAllowedIDs)
{
    kst::KestruneProcessor processor;

    // The lane-only IDs are added by hand because the processor's parameter list does not contain
    // them.
    juce::StringArray candidates { "track_opacity", "fx_target_route" };
    // The cast skips parameters that carry no ID, as they could not be named by a lane.
    for (auto* p : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            candidates.add (withID->paramID);

    // Two lane-only IDs plus 74 parameters. The count shows that the cast did not silently drop
    // parameters, and it must be updated when a parameter is added or removed.
    ASSERT_EQ (candidates.size(), 2 + 74);

    for (const auto& c : typeCases)
    {
        const auto type = static_cast<TrackType> (c.typeValue);
        // As a set, it answers with a count of 0 or 1 for each candidate.
        std::set<juce::String> offered;
        for (const auto& target : kst::getAutomationTargets (type))
            offered.insert (target.paramID);

        // Every candidate is tried against every type, so the test fails both when a menu offers
        // something the model refuses and when the model allows something the menu lacks.
        for (const auto& id : candidates)
        {
            // For "cam_yaw" on a media track the count is 0 but this is true, so the model is
            // expected to allow it. On a scene track the ID is in the table and no exception is
            // needed.
            const bool hiddenFromMenu = type == TrackType::Media && (id == "cam_yaw" || id == "cam_pitch");
            EXPECT_EQ (kst::TimelineModel::isAutomationParamAllowed (type, id), offered.count (id) == 1 || hiddenFromMenu)
                << "type " << c.typeValue << ", ID " << id;
        }
    }
}
