#pragma once

// A processor with an inspector on its parameter tree, the rows the inspector must show, and a
// mouse that presses, drags and lets go of a component the way the framework delivers it.

#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "ui/inspector/FXRackPanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvtest
{

struct InspectorRowCase
{
    // Zero-based position in inspectorTabNames, so 0 to 3.
    int tab;
    const char* label;
    const char* paramID;
};

/** The 41 slider rows in their top-to-bottom order. */
inline const std::vector<InspectorRowCase>& inspectorRowCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid across tests.
    static const std::vector<InspectorRowCase> rows {
        { 0, "Camera Zoom", "cam_distance" }, { 0, "Auto-Orbit", "cam_auto_orbit" }, { 0, "Camera Yaw", "cam_yaw" },
        { 0, "Camera Pitch", "cam_pitch" }, { 0, "Vertex Deform", "mesh_deform_amount" },
        { 0, "Kick Punch", "cam_kick_zoom_punch" }, { 0, "Depth Fog", "cam_depth_fog" },
        { 0, "Line Width", "line_thickness" }, { 0, "Surface Fill", "fill_opacity" }, { 0, "Grid Rows", "grid_rows" },
        { 0, "Grid Columns", "grid_cols" },
        { 1, "Hue Shift", "color_hue_shift" }, { 1, "Saturation", "color_saturation" },
        { 1, "Pitch -> Hue", "color_pitch_to_hue" }, { 1, "Bloom Glow", "fx_bloom" },
        { 1, "Motion Trail", "fx_feedback_trail" }, { 1, "Beat Glitch", "fx_glitch" }, { 1, "Chromatic", "fx_chromatic" },
        { 1, "CRT Lines", "fx_crt_scanlines" }, { 1, "Kaleidoscope", "fx_kaleidoscope" }, { 1, "Vignette", "fx_vignette" },
        { 2, "Text Size", "overlay_text_scale" }, { 2, "Text Bounce", "overlay_text_bounce" },
        { 2, "Text Pos Y", "overlay_text_pos_y" }, { 2, "Logo FX Amt", "overlay_logo_fx_amount" },
        { 2, "Logo Scale", "overlay_logo_scale" }, { 2, "Logo Opacity", "overlay_logo_opacity" },
        { 2, "Logo Pos X", "overlay_logo_pos_x" }, { 2, "Logo Pos Y", "overlay_logo_pos_y" },
        { 2, "Logo Rotate", "overlay_logo_rotation" },
        { 3, "Input Gain dB", "master_gain" }, { 3, "Reactivity", "master_reactivity" }, { 3, "Smoothing", "smoothing" },
        { 3, "Beat Sens.", "beat_sensitivity" }, { 3, "Anim Speed", "anim_speed" }, { 3, "Sub 20-60Hz", "band_sub_gain" },
        { 3, "Bass 60-250", "band_bass_gain" }, { 3, "Low-Mid", "band_lowmid_gain" },
        { 3, "High-Mid", "band_highmid_gain" }, { 3, "Air 6k-20k", "band_air_gain" },
        { 3, "A/V Sync ms", "av_sync_offset_ms" },
    };
    return rows;
}

// Tab numbers are positions in this array; toggledTab walks them up to a literal 4, so a new tab
// needs both changed.
inline const char* const inspectorTabNames[] { "3D & Scene", "Color & FX", "Text & Logo", "Audio & EQ" };

struct InspectorFixture
{
    InspectorFixture()  { panel.setSize (265, 640); }

    template <typename ComponentType = juce::Component>
    ComponentType* control (const juce::String& componentID)
    {
        // Looks at direct children only. Null means either that no child has the ID or that it is
        // of another type.
        return dynamic_cast<ComponentType*> (panel.findChildWithID (componentID));
    }

    juce::Slider* slider (const juce::String& paramID)   { return control<juce::Slider> (paramID); }

    juce::Button* tabButton (int tab)  { return findChildByText<juce::Button> (panel, inspectorTabNames[tab]); }

    /** The tab whose button is toggled on, or -1 when none or several are. */
    int toggledTab()
    {
        int found = -1;

        for (int tab = 0; tab < 4; ++tab)
        {
            if (tabButton (tab)->getToggleState())
            {
                // With tabs 1 and 3 both on, found is 1 when the loop reaches 3, and the answer
                // becomes -1.
                if (found >= 0)
                    return -1;
                found = tab;
            }
        }

        return found;
    }

    /** Clicks a tab button the way the framework does (the click arrives as a message). */
    void clickTab (int tab)
    {
        tabButton (tab)->triggerClick();
        // Waiting on toggledTab also demands that the previous tab has switched off. If the tab is
        // already on, the wait ends at once and the click is still queued.
        EXPECT_TRUE (pumpMessagesUntil ([this, tab] { return toggledTab() == tab; })) << inspectorTabNames[tab];
    }

    // The ID must exist, as the looked-up pointer is dereferenced straight away.
    juce::RangedAudioParameter& parameter (const juce::String& id)  { return *processor.parameters.getParameter (id); }

    // Declared before the panel, which is built from its parameters: members are destroyed in
    // reverse, so the processor outlives the panel.
    kst::KestruneProcessor processor;
    kst::FXRackPanel panel { processor.parameters };
};

/** Presses, drags and releases the left button on a component, calling its mouse handlers with
    the events the framework would send. */
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& c) : target (c) {}

    void press (juce::Point<float> position)
    {
        // Stored before makeEvent runs, since it compares against downPosition; a press therefore
        // never counts as dragged.
        downPosition = position;
        downTime = juce::Time::getCurrentTime();
        target.mouseDown (makeEvent (position, juce::ModifierKeys::leftButtonModifier));
    }

    void dragTo (juce::Point<float> position)
    {
        target.mouseDrag (makeEvent (position, juce::ModifierKeys::leftButtonModifier));
    }

    void release (juce::Point<float> position)
    {
        target.mouseUp (makeEvent (position, 0));
    }

private:
    juce::MouseEvent makeEvent (juce::Point<float> position, int buttons) const
    {
        // Positions are in the target's own coordinates. The last argument is worked out afresh
        // for each event, so returning to the press point reports no drag.
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (buttons),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                 downPosition, downTime, 1, position != downPosition };
    }

    juce::Component& target;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

/** The point on a horizontal slider's track that stands for a value. */
inline juce::Point<float> pointForValue (juce::Slider& slider, double value)
{
    // The slider maps the value to an x within itself; half the height puts the point on the
    // track's middle line.
    return { slider.getPositionOfValue (value), slider.getHeight() * 0.5f };
}

} // namespace qvtest
