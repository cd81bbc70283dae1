#pragma once

#include "ui/inspector/InspectorRow.h"
#include "ui/lookandfeel/PlaceholderTextEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kst
{

/*  The "INSPECTOR" side panel of the editor. It edits 46 of the processor's parameters: 41 slider
    rows over four tabs ("3D & Scene", "Color & FX", "Text & Logo", "Audio & EQ"), three choice
    boxes and two switches, each bound to the parameter tree by the framework's attachments so
    that host automation and the controls always agree (hidden controls too). It also holds the
    live overlay text box, the logo buttons and a badge naming the track selected in the
    timeline view; selecting a track turns the panel to the tab that fits the track's kind.

    While the user drags one of its sliders it reports the parameter's normalised value through
    onParameterEdited (the editor records it as live automation) and, when the button goes up
    after such a drag, calls onParameterGestureEnded, so the recording of one drag becomes one
    undo step. Values that reach a slider from anywhere else are never reported, also not while
    the button is held on it.

    Each control carries its parameter ID as its component ID.

    Thread: message thread only. The attachments move values between the widgets and the
    parameters; a parameter changed on another thread reaches its widget asynchronously.
*/
class FXRackPanel : public juce::Component
{
public:
    using InspectorRow = kst::InspectorRow;

    explicit FXRackPanel (juce::AudioProcessorValueTreeState& parameterTree);
    ~FXRackPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a track in the badge and may turn the tab: Audio tracks show "Audio & EQ", Scene
        tracks "3D & Scene" when the text or audio tab was showing, Lyric and Logo tracks
        "Text & Logo". Empty texts show as "V1" and "Track". The index is not used. */
    void setSelectedTrack (int index, const juce::String& shortLabel, const juce::String& name, int type);

    /** Shows the selected track's new short label and name in the badge; the tab stays. */
    void setSelectedTrackNames (const juce::String& shortLabel, const juce::String& name);

    /** Lets go of the parameter tree before its processor is destroyed (the editor's host freed
        it first): every attachment goes, so nothing listens to a parameter any more. */
    void detachFromParameters();

    //==============================================================================
    // Set by the editor; each is called only when set.
    std::function<void (const juce::String& text)> onOverlayTextChanged;
    std::function<void()> onImportLogo;
    std::function<void()> onAddLogoAsMediaTrack;
    std::function<void()> onClearLogo;
    /** The user is dragging a slider: its parameter ID and new normalised value (0..1). */
    std::function<void (const juce::String& paramID, float value)> onParameterEdited;
    /** The user let go of a slider after a drag that edited it. */
    std::function<void()> onParameterGestureEnded;

private:
    juce::AudioProcessorValueTreeState& parameters;
    int currentTab = 0;

    juce::TextButton sceneTabButton { "3D & Scene" }, colorTabButton { "Color & FX" },
                     textTabButton { "Text & Logo" }, audioTabButton { "Audio & EQ" };

    std::array<InspectorRow, 11> sceneRows;

    juce::ToggleButton wireframeToggle { "3D Wireframe Mesh Overlay" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> wireframeAttachment;

    juce::Label paletteLabel;
    juce::ComboBox paletteBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> paletteAttachment;

    std::array<InspectorRow, 10> colourRows;

    juce::Label overlayLabel;

public:
    /** The live overlay text; the editor sets it, without a change notification, after a
        project change. */
    PlaceholderTextEditor overlayTextEditor;

private:
    juce::Label textStyleLabel;
    juce::ComboBox textStyleBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> textStyleAttachment;

    std::array<InspectorRow, 3> textRows;

    juce::Label logoFxLabel;
    juce::ComboBox logoFxBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> logoFxAttachment;
    juce::ToggleButton emblemToggle { "Built-in Emblem" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> emblemAttachment;
    juce::TextButton centerLogoButton { "Center" }, loadLogoButton { "Load PNG..." },
                     logoMediaTrackButton { "+ Media Track" }, clearLogoButton { "Clear" };

    // Rows 25-30 (logo, tab 2) and 31-41 (audio, tab 3).
    std::array<InspectorRow, 17> logoAndAudioRows;

    std::vector<InspectorRow*> allRows;

    juce::String selectedTrackLabel { "V1" };
    juce::String selectedTrackName { "Scene 1" };
    int selectedTrackType = 1;

    //==============================================================================
    void addInspectorRow (InspectorRow& row, int tab, const juce::String& labelText, const juce::String& paramID);
    template <size_t numRows>
    void addInspectorRows (std::array<InspectorRow, numRows>& rows, int firstTableRow);

    void addChoiceBox (juce::Label& label, const juce::String& labelText, juce::ComboBox& box,
                       std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                       const juce::String& paramID);
    void addSectionLabel (juce::Label& label, const juce::String& text);
    juce::StringArray getChoiceNames (const juce::String& paramID) const;

    void selectTab (int tab);
    void updateTabVisibility();
    void layoutControlRow (juce::Rectangle<int>& area, InspectorRow& row);
    void layoutInspectorRow (juce::Rectangle<int>& area, InspectorRow& row);
    void layoutTextAndLogoTab (juce::Rectangle<int> area);
    void paintTrackBadge (juce::Graphics&);

    void reportParameterEdit (InspectorRow& row);
    void overlayTextChanged();
    void centerLogo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXRackPanel)
};

} // namespace kst
