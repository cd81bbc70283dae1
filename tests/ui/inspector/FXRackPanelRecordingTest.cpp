// What the inspector reports while the user edits: slider drags as live automation (only the
// values the user's drag produced, one undo step per drag) and the overlay text, each wired to
// a real processor the way the editor wires it.
#include "InspectorFixture.h"

using qvtest::InspectorFixture;
using qvtest::SyntheticMouse;
using qvtest::pointForValue;

namespace
{
    struct Report
    {
        juce::String paramID;
        float value;
    };

    std::vector<std::pair<double, float>> pointsOf (const kst::TimelineModel& model, int track, const juce::String& id)
    {
        std::vector<std::pair<double, float>> points;

        if (const auto* lane = model.tracks[(size_t) track].findLane (id))
            for (const auto& p : lane->points)
                points.emplace_back (p.time, p.value);

        return points;
    }
}

TEST (FXRackPanelRecording, ADragReportsEveryValueItProducesAndNothingElse)
{
    InspectorFixture f;
    std::vector<Report> reports;
    int gestureEnds = 0;
    f.panel.onParameterEdited = [&reports] (const juce::String& id, float value) { reports.push_back ({ id, value }); };
    f.panel.onParameterGestureEnded = [&gestureEnds] { ++gestureEnds; };

    auto* slider = f.slider ("grid_rows");
    ASSERT_NE (slider, nullptr);
    auto& gridRows = f.parameter ("grid_rows");
    SyntheticMouse mouse (*slider);

    // Each change of the drag reports the parameter's normalised value; a move that changes
    // nothing reports nothing.
    std::vector<float> expected;

    mouse.press (pointForValue (*slider, 2.0));
    expected.push_back (gridRows.convertTo0to1 (2.0f));
    mouse.dragTo (pointForValue (*slider, 5.0));
    expected.push_back (gridRows.convertTo0to1 (5.0f));
    mouse.dragTo (pointForValue (*slider, 5.0) + juce::Point<float> (1.0f, 0.0f));
    mouse.dragTo (pointForValue (*slider, 3.0));
    expected.push_back (gridRows.convertTo0to1 (3.0f));

    // The host moving the parameter while the button is held is not the user's edit.
    gridRows.setValueNotifyingHost (gridRows.convertTo0to1 (6.0f));
    EXPECT_DOUBLE_EQ (slider->getValue(), 6.0);

    mouse.release (pointForValue (*slider, 3.0));
    EXPECT_EQ (gestureEnds, 1);

    // Outside a drag: the host, a preset-like burst of writes and the mouse wheel report nothing.
    gridRows.setValueNotifyingHost (gridRows.convertTo0to1 (1.0f));
    f.processor.parameters.getParameter ("fx_bloom")->setValueNotifyingHost (0.4f);
    slider->mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                              slider, slider, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false),
                            juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_NE (slider->getValue(), 1.0) << "the wheel moved the slider";

    ASSERT_EQ (reports.size(), expected.size());
    for (size_t i = 0; i < reports.size(); ++i)
    {
        EXPECT_EQ (reports[i].paramID, "grid_rows");
        EXPECT_FLOAT_EQ (reports[i].value, expected[i]) << "report " << i;
    }

    // A click that leaves the value as it is reports nothing and ends no gesture.
    mouse.press (pointForValue (*slider, slider->getValue()));
    mouse.release (pointForValue (*slider, slider->getValue()));
    EXPECT_EQ (reports.size(), expected.size());
    EXPECT_EQ (gestureEnds, 1);

    // Without a handler a drag is simply a parameter edit.
    f.panel.onParameterEdited = nullptr;
    mouse.press (pointForValue (*slider, 4.0));
    mouse.release (pointForValue (*slider, 4.0));
    EXPECT_EQ (kst::getParameterPlainValue (f.processor.parameters, "grid_rows"), 4.0f);
}

TEST (FXRackPanelRecording, AutomationPlayedIntoAHeldSliderLeavesTheLaneAloneAndOneUndoRestoresIt)
{
    InspectorFixture f;
    auto& model = f.processor.timeline;
    const int track = model.addTrack (kst::TrackType::Scene, "Visuals", "fx_bloom");
    ASSERT_GE (track, 0);

    for (const auto& [time, value] : { std::pair { 1.0, 0.2f }, { 2.0, 0.5f }, { 3.0, 0.9f }, { 5.0, 0.1f } })
        ASSERT_TRUE (model.setAutomationKeyframe (track, "fx_bloom", time, value, 0.0f, false));

    model.clearUndoHistory();
    const auto original = pointsOf (model, track, "fx_bloom");

    // Wired as the editor wires them.
    f.panel.onParameterEdited = [&model] (const juce::String& id, float value) { model.recordLiveAutomation (id, value); };
    f.panel.onParameterGestureEnded = [&model] { model.endLiveAutomationGesture(); };

    f.clickTab (1);
    auto* slider = f.slider ("fx_bloom");
    ASSERT_NE (slider, nullptr);
    auto& bloom = f.parameter ("fx_bloom");

    model.playheadSeconds = 1.95;
    model.playing = true;
    model.applyAutomationToParameters (f.processor.parameters, 1.95);

    // The press sets the keyframe near the playhead to the user's value.
    SyntheticMouse mouse (*slider);
    mouse.press (pointForValue (*slider, 0.3));
    EXPECT_NEAR (bloom.getValue(), 0.3f, 0.011f);
    auto recorded = original;
    recorded[1].second = bloom.getValue();
    EXPECT_EQ (pointsOf (model, track, "fx_bloom"), recorded);

    // The mouse is held still while the timeline plays on and its automation moves the slider:
    // the keyframes must not follow the playback.
    bool playbackMovedSlider = false;

    for (int frame = 1; frame <= 15; ++frame)
    {
        const double t = 1.95 + frame / 60.0;
        model.playheadSeconds = t;
        model.applyAutomationToParameters (f.processor.parameters, t);
        playbackMovedSlider = playbackMovedSlider || std::abs (slider->getValue() - recorded[1].second) > 0.015;
        ASSERT_EQ (pointsOf (model, track, "fx_bloom"), recorded) << "frame " << frame;
    }

    EXPECT_TRUE (playbackMovedSlider);

    // The user moves on: the lane takes the user's value.
    mouse.dragTo (pointForValue (*slider, 0.7));
    EXPECT_NEAR (bloom.getValue(), 0.7f, 0.011f);
    recorded[1].second = bloom.getValue();
    EXPECT_EQ (pointsOf (model, track, "fx_bloom"), recorded);

    // Letting go ends the gesture: the whole drag is one undo step, and undoing it restores the lane.
    mouse.release (pointForValue (*slider, 0.7));
    EXPECT_EQ (model.undoManager.getUndoDescriptions(), juce::StringArray ("Record Live Automation"));
    EXPECT_FALSE (model.hasUncommittedChange());

    ASSERT_TRUE (model.undo());
    EXPECT_EQ (pointsOf (model, track, "fx_bloom"), original);
    model.playing = false;
}

TEST (FXRackPanelRecording, TypedOverlayTextReachesTheProcessorsTitleText)
{
    InspectorFixture f;
    juce::StringArray reported;
    f.panel.onOverlayTextChanged = [&f, &reported] (const juce::String& text)
    {
        f.processor.overlayTitleText = text;   // the editor's handler
        reported.add (text);
    };

    f.clickTab (2);
    auto& box = f.panel.overlayTextEditor;
    const juce::String typed ("Hi there");

    // The full text after every keystroke.
    for (int i = 0; i < typed.length(); ++i)
    {
        const auto c = typed[i];
        EXPECT_TRUE (box.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c)));
        ASSERT_TRUE (qvtest::pumpMessagesUntil ([&reported, i] { return reported.size() == i + 1; }));
        EXPECT_EQ (reported[i], typed.substring (0, i + 1));
    }

    EXPECT_EQ (f.processor.overlayTitleText, typed);

    // Clearing it reports an empty text.
    box.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    box.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    ASSERT_TRUE (qvtest::pumpMessagesUntil ([&reported, &typed] { return reported.size() == typed.length() + 1; }));
    EXPECT_EQ (reported.strings.getLast(), juce::String());
    EXPECT_TRUE (f.processor.overlayTitleText.isEmpty());

    // The editor's own update after a project change is no edit.
    box.setText ("From the project", false);
    ASSERT_TRUE (qvtest::deliverPostedMessages());
    EXPECT_EQ (reported.size(), typed.length() + 1);
}
