/*
 * Builds the inspector's controls and ties each one to a parameter, with the slider rows described
 * by one table. The constructor creates the controls hidden, tab by tab, and then selects the
 * first tab. From then on the attachments carry values both ways between controls and parameters,
 * while a second path reports only the user's slider drags to the editor through callbacks. The
 * attachments must be released before the parameter tree goes away, which detachFromParameters
 * does when the processor dies first.
 */
#include "ui/inspector/FXRackPanel.h"

#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    // One slider row: the tab it belongs to, its caption and its parameter. Rows are addressed by
    // position, so adding or removing one also means changing the matching array size in the class
    // and every later start index in the constructor.
    struct RowSpec
    {
        int tab;
        const char* label;
        const char* paramID;
    };

    // Every slider row in creation order, which is also the top-to-bottom order on each tab.
    constexpr RowSpec rowTable[] {
        { 0, "Camera Zoom", "cam_distance" },       { 0, "Auto-Orbit", "cam_auto_orbit" },
        { 0, "Camera Yaw", "cam_yaw" },             { 0, "Camera Pitch", "cam_pitch" },
        { 0, "Vertex Deform", "mesh_deform_amount" }, { 0, "Kick Punch", "cam_kick_zoom_punch" },
        { 0, "Depth Fog", "cam_depth_fog" },        { 0, "Line Width", "line_thickness" },
        { 0, "Surface Fill", "fill_opacity" },      { 0, "Grid Rows", "grid_rows" },
        { 0, "Grid Columns", "grid_cols" },

        { 1, "Hue Shift", "color_hue_shift" },      { 1, "Saturation", "color_saturation" },
        { 1, "Pitch -> Hue", "color_pitch_to_hue" }, { 1, "Bloom Glow", "fx_bloom" },
        { 1, "Motion Trail", "fx_feedback_trail" }, { 1, "Beat Glitch", "fx_glitch" },
        { 1, "Chromatic", "fx_chromatic" },         { 1, "CRT Lines", "fx_crt_scanlines" },
        { 1, "Kaleidoscope", "fx_kaleidoscope" },   { 1, "Vignette", "fx_vignette" },

        { 2, "Text Size", "overlay_text_scale" },   { 2, "Text Bounce", "overlay_text_bounce" },
        { 2, "Text Pos Y", "overlay_text_pos_y" },

        { 2, "Logo FX Amt", "overlay_logo_fx_amount" }, { 2, "Logo Scale", "overlay_logo_scale" },
        { 2, "Logo Opacity", "overlay_logo_opacity" }, { 2, "Logo Pos X", "overlay_logo_pos_x" },
        { 2, "Logo Pos Y", "overlay_logo_pos_y" },  { 2, "Logo Rotate", "overlay_logo_rotation" },

        { 3, "Input Gain dB", "master_gain" },      { 3, "Reactivity", "master_reactivity" },
        { 3, "Smoothing", "smoothing" },            { 3, "Beat Sens.", "beat_sensitivity" },
        { 3, "Anim Speed", "anim_speed" },          { 3, "Sub 20-60Hz", "band_sub_gain" },
        { 3, "Bass 60-250", "band_bass_gain" },     { 3, "Low-Mid", "band_lowmid_gain" },
        { 3, "High-Mid", "band_highmid_gain" },     { 3, "Air 6k-20k", "band_air_gain" },
        { 3, "A/V Sync ms", "av_sync_offset_ms" },
    };

    // ARGB values with full alpha, turned into juce::Colour where they are used.
    constexpr juce::uint32 rowTextColour = 0xffd4d4d8;
    constexpr juce::uint32 sectionTextColour = 0xff9ca3af;
    constexpr juce::uint32 placeholderColour = 0xff71717a;
}

// The order of the addInspectorRows calls fills allRows in table order, and resized relies on that
// order to stack the rows of a tab from top to bottom.
FXRackPanel::FXRackPanel (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
{
    // The position in this array is the tab number that selectTab and the table's tab column use.
    const std::array<juce::TextButton*, 4> tabButtons { &sceneTabButton, &colorTabButton, &textTabButton, &audioTabButton };

    for (int tab = 0; tab < (int) tabButtons.size(); ++tab)
    {
        // tab is captured by value, so each button keeps its own number after the loop has moved
        // on.
        tabButtons[(size_t) tab]->onClick = [this, tab] { selectTab (tab); };
        addAndMakeVisible (*tabButtons[(size_t) tab]);
    }

    // Tab 0: the scene rows and the wireframe switch.
    addInspectorRows (sceneRows, 0);
    wireframeToggle.setComponentID ("mesh_wireframe");
    // addChildComponent, unlike addAndMakeVisible, leaves the control hidden until its tab is
    // shown.
    addChildComponent (wireframeToggle);
    wireframeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "mesh_wireframe", wireframeToggle);

    // Tab 1: the palette and the colour and effect rows.
    addChoiceBox (paletteLabel, "Theme Palette", paletteBox, paletteAttachment, "palette_index");
    // Table rows 0 to 10 went to sceneRows, so the ten colour rows are 11 to 20.
    addInspectorRows (colourRows, 11);

    // Tab 2: the overlay text, its style and rows, then the logo.
    addSectionLabel (overlayLabel, "LIVE TITLE / LYRIC OVERLAY");
    overlayTextEditor.setPlaceholder ("Type live overlay text (or leave empty for timeline)...", juce::Colour (placeholderColour));
    overlayTextEditor.onTextChange = [this] { overlayTextChanged(); };
    addChildComponent (overlayTextEditor);

    addChoiceBox (textStyleLabel, "Text Style", textStyleBox, textStyleAttachment, "overlay_text_style");
    // addChoiceBox sets no text colour; this one matches the caption to the slider rows around it.
    textStyleLabel.setColour (juce::Label::textColourId, juce::Colour (rowTextColour));
    // Three rows, 21 to 23. The logo rows follow at 24.
    addInspectorRows (textRows, 21);

    addSectionLabel (logoFxLabel, "LOGO REACTIVE EFFECTS");
    logoFxBox.setComponentID ("overlay_logo_fx_mode");
    // The items must be in the box before its attachment is made, because the attachment selects
    // the current choice at once and needs an item to select.
    logoFxBox.addItemList (getChoiceNames ("overlay_logo_fx_mode"), 1);
    addChildComponent (logoFxBox);
    logoFxAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, "overlay_logo_fx_mode", logoFxBox);

    emblemToggle.setComponentID ("overlay_show_emblem");
    addChildComponent (emblemToggle);
    emblemAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "overlay_show_emblem", emblemToggle);

    centerLogoButton.onClick = [this] { centerLogo(); };
    // The callback is tested at the click, not here, so the editor can set it after the panel has
    // been built.
    loadLogoButton.onClick = [this] { if (onImportLogo != nullptr) onImportLogo(); };
    logoMediaTrackButton.onClick = [this] { if (onAddLogoAsMediaTrack != nullptr) onAddLogoAsMediaTrack(); };
    clearLogoButton.onClick = [this] { if (onClearLogo != nullptr) onClearLogo(); };

    for (auto* button : { &centerLogoButton, &loadLogoButton, &logoMediaTrackButton, &clearLogoButton })
        addChildComponent (*button);

    // The logo rows of tab 2 and the audio rows of tab 3.
    addInspectorRows (logoAndAudioRows, 24);

    // Comes last, when all the rows and controls of each tab exist.
    selectTab (0);
}

// Members are destroyed in reverse order of declaration. The attachments of the switches and
// choice boxes are declared after their widgets, so they go first; keep that order in the class.
FXRackPanel::~FXRackPanel() = default;

// Resetting an empty pointer does nothing, so a second call is harmless. The parameters reference
// itself stays, so centerLogo and reportParameterEdit must not run once the processor is gone.
void FXRackPanel::detachFromParameters()
{
    for (auto* row : allRows)
        row->attachment.reset();

    wireframeAttachment.reset();
    paletteAttachment.reset();
    textStyleAttachment.reset();
    logoFxAttachment.reset();
    emblemAttachment.reset();
}

//==============================================================================
juce::StringArray FXRackPanel::getChoiceNames (const juce::String& paramID) const
{
    // An unknown ID gives a null pointer and a parameter of another kind fails the cast; both end
    // in the empty list below.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (paramID)))
        return choice->choices;

    return {};
}

void FXRackPanel::addSectionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (sectionTextColour));
    addChildComponent (label);
}

void FXRackPanel::addChoiceBox (juce::Label& label, const juce::String& labelText, juce::ComboBox& box,
                                std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                                const juce::String& paramID)
{
    label.setText (labelText, juce::dontSendNotification);
    label.setFont (juce::Font (11.0f));
    addChildComponent (label);

    // The items are the parameter's choices in its order, with ids from 1, so that the
    // attachment keeps the item index and the choice index equal.
    box.setComponentID (paramID);
    // Ids start at 1 because a combo box uses 0 for no selection.
    box.addItemList (getChoiceNames (paramID), 1);
    addChildComponent (box);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, paramID, box);
}

// numRows comes from the array passed in, so the array's size decides how many table rows are
// taken: textRows with start 21 takes 21, 22 and 23. The start plus the size must not go past the
// table's 41 rows.
template <size_t numRows>
void FXRackPanel::addInspectorRows (std::array<InspectorRow, numRows>& rows, int firstTableRow)
{
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& spec = rowTable[(size_t) firstTableRow + i];
        addInspectorRow (rows[i], spec.tab, spec.label, spec.paramID);
    }
}

// The row must stay at the same address for the panel's life, since the slider's callback and
// allRows both keep a reference to it. The fixed arrays in the class guarantee that; a growing
// vector would not.
void FXRackPanel::addInspectorRow (InspectorRow& row, int tab, const juce::String& labelText, const juce::String& paramID)
{
    row.tab = tab;
    row.paramID = paramID;

    row.label.setText (labelText, juce::dontSendNotification);
    row.label.setFont (juce::Font (11.0f));
    row.label.setColour (juce::Label::textColourId, juce::Colour (rowTextColour));
    row.label.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (row.label);

    row.slider.setComponentID (paramID);
    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The false leaves the value box editable, so a value can also be typed.
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 18);
    addChildComponent (row.slider);

    // The attachment gives the slider the parameter's range, step and value text.
    row.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, paramID, row.slider);

    // Set after the attachment has put the parameter's current value into the slider, so that
    // first move does not reach the callback.
    row.slider.onValueChange = [this, &row] { reportParameterEdit (row); };
    row.slider.onUserDragEnded = [this]
    {
        if (onParameterGestureEnded != nullptr)
            onParameterGestureEnded();
    };

    allRows.push_back (&row);
}

//==============================================================================
void FXRackPanel::reportParameterEdit (InspectorRow& row)
{
    // Only a value the user's own drag produced is an edit. The attachment also moves the slider
    // for every outside change of the parameter (the host, presets, the timeline's automation
    // played back while the button is held): reporting those would record the lane's own
    // playback back into it and make its keyframes drift.
    if (! row.slider.isApplyingUserDrag() || onParameterEdited == nullptr)
        return;

    // The slider tells its listeners, the attachment among them, before it calls onValueChange, so
    // the parameter already holds the dragged value. getValue returns it normalised: the middle of
    // a linear range is reported as 0.5.
    if (auto* parameter = parameters.getParameter (row.paramID))
        onParameterEdited (row.paramID, parameter->getValue());
}

void FXRackPanel::overlayTextChanged()
{
    if (onOverlayTextChanged != nullptr)
        onOverlayTextChanged (overlayTextEditor.getText());
}

// Writes to the parameters and leaves it to the attachments to move the controls. No drag is
// behind these changes, so reportParameterEdit does not pass them on as edits.
void FXRackPanel::centerLogo()
{
    setParameterPlainValue (parameters, "overlay_logo_pos_x", 0.5f);
    setParameterPlainValue (parameters, "overlay_logo_pos_y", 0.5f);
    // Centring also switches the emblem on, even if the user had turned it off.
    setParameterPlainValue (parameters, "overlay_show_emblem", 1.0f);
}

} // namespace kst
