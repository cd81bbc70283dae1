// The inspector's controls and the parameters they edit: every slider row, choice box and
// switch is bound both ways, also while its tab is hidden, and the panel's own buttons.
#include "InspectorFixture.h"

#include <thread>

using qvtest::InspectorFixture;

// No tab is clicked here, so the rows of tabs that are not showing are checked while hidden. One
// fixture serves the whole table, and the trace names the row that failed.
TEST (FXRackPanelBinding, EverySliderFollowsItsParameterAndSetsIt)
{
    InspectorFixture f;

    for (const auto& row : qvtest::inspectorRowCases())
    {
        SCOPED_TRACE (row.paramID);
        auto* slider = f.slider (row.paramID);
        // A fatal check, because the slider is dereferenced below. It ends the whole test, so the
        // rows after a missing slider are not checked.
        ASSERT_NE (slider, nullptr);
        auto& parameter = f.parameter (row.paramID);
        const auto range = parameter.getNormalisableRange();

        // The attachment gives the slider the parameter's range, step and value text.
        EXPECT_DOUBLE_EQ (slider->getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (slider->getMaximum(), range.end);
        EXPECT_DOUBLE_EQ (slider->getInterval(), range.interval);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_TRUE (slider->isTextBoxEditable());

        // A host-side change moves the slider, hidden or not.
        for (const float normalised : { 0.2f, 0.85f })
        {
            parameter.setValueNotifyingHost (normalised);
            // The expected value is read back from the parameter instead of being worked out from
            // 0.2 or 0.85, since a stepped parameter may have no legal value exactly there. The
            // slider is read without pumping messages: a change made on the message thread reaches
            // it before the call returns.
            EXPECT_NEAR (slider->getValue(), parameter.convertFrom0to1 (parameter.getValue()), 1.0e-4);
            EXPECT_EQ (slider->getTextFromValue (slider->getValue()), parameter.getText (parameter.getValue(), 0));
        }

        // Moving the slider sets the parameter.
        const auto middle = range.snapToLegalValue (range.convertFrom0to1 (0.5f));
        // The target is snapped first because the slider rounds to its interval: in a linear range
        // of 0 to 5 with step 1, the midpoint 2.5 becomes 3. The parameter was last set to 0.85 of
        // its range, so this is a real move.
        slider->setValue (middle, juce::sendNotificationSync);
        EXPECT_NEAR (slider->getValue(), middle, 1.0e-4);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), middle, 1.0e-4);
    }
}

// Off the message thread the attachment can't touch the slider directly. It posts an update, which
// arrives only once messages are pumped.
TEST (FXRackPanelBinding, AHostChangeOnAnotherThreadReachesTheSlider)
{
    InspectorFixture f;
    auto* slider = f.slider ("fx_bloom");
    ASSERT_NE (slider, nullptr);
    auto& bloom = f.parameter ("fx_bloom");

    std::thread host ([&bloom] { bloom.setValueNotifyingHost (0.7f); });
    // Joining first means the write is complete before the wait starts, so the wait covers only
    // the posted update.
    host.join();

    // Comparing the slider with 0.7 relies on this parameter's plain value being equal to its
    // normalised one.
    EXPECT_TRUE (qvtest::pumpMessagesUntil ([slider] { return std::abs (slider->getValue() - 0.7) < 1.0e-4; }))
        << "slider at " << slider->getValue();
}

TEST (FXRackPanelBinding, ChoiceBoxesListTheChoicesAndFollowTheParameter)
{
    struct Case { const char* paramID; int numChoices; };
    // The counts are written out, so adding or removing a choice means changing this table too.
    const Case cases[] { { "palette_index", 10 }, { "overlay_text_style", 5 }, { "overlay_logo_fx_mode", 6 } };

    InspectorFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        auto* box = f.control<juce::ComboBox> (c.paramID);
        ASSERT_NE (box, nullptr);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&f.parameter (c.paramID));
        ASSERT_NE (choice, nullptr);

        // Both counts must match before the loop below indexes the two lists.
        ASSERT_EQ (box->getNumItems(), c.numChoices);
        ASSERT_EQ (choice->choices.size(), c.numChoices);

        for (int i = 0; i < c.numChoices; ++i)
        {
            EXPECT_EQ (box->getItemText (i), choice->choices[i]);
            // Item IDs start at 1 because a combo box uses ID 0 for no selection.
            EXPECT_EQ (box->getItemId (i), i + 1);
        }

        // Host to box, then box to parameter: the item index is the choice index.
        *choice = c.numChoices - 1;
        EXPECT_EQ (box->getSelectedItemIndex(), c.numChoices - 1);

        // Index 1 is never the last choice set above (9, 4 or 5), so the box really changes and
        // notifies.
        box->setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_EQ (choice->getIndex(), 1);
    }
}

TEST (FXRackPanelBinding, SwitchesFollowTheParameterAndSetIt)
{
    InspectorFixture f;

    for (const auto* id : { "mesh_wireframe", "overlay_show_emblem" })
    {
        SCOPED_TRACE (id);
        auto* toggle = f.control<juce::ToggleButton> (id);
        ASSERT_NE (toggle, nullptr);
        auto& parameter = f.parameter (id);

        // Ending on true leaves the switch on, so turning it off below is a real change.
        for (const bool on : { true, false, true })
        {
            parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
            EXPECT_EQ (toggle->getToggleState(), on);
        }

        toggle->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (parameter.getValue(), 0.0f);
    }

    EXPECT_NE (qvtest::findChildByText<juce::ToggleButton> (f.panel, "3D Wireframe Mesh Overlay"), nullptr);
    EXPECT_NE (qvtest::findChildByText<juce::ToggleButton> (f.panel, "Built-in Emblem"), nullptr);
}

TEST (FXRackPanelBinding, CenterPutsTheLogoInTheMiddleAndShowsTheEmblem)
{
    InspectorFixture f;
    // All three parameters start away from the expected result, so the checks can't pass unless
    // the click has worked.
    f.parameter ("overlay_logo_pos_x").setValueNotifyingHost (0.9f);
    f.parameter ("overlay_logo_pos_y").setValueNotifyingHost (0.1f);
    f.parameter ("overlay_show_emblem").setValueNotifyingHost (0.0f);
    f.processor.logoFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("logo.png");

    auto* center = qvtest::findChildByText<juce::Button> (f.panel, "Center");
    ASSERT_NE (center, nullptr);
    center->triggerClick();
    // The click arrives as a message. Only the emblem is waited for, so both positions must be set
    // by the time it turns on.
    ASSERT_TRUE (qvtest::pumpMessagesUntil ([&f] { return f.parameter ("overlay_show_emblem").getValue() > 0.5f; }));

    EXPECT_NEAR (kst::getParameterPlainValue (f.processor.parameters, "overlay_logo_pos_x"), 0.5f, 1.0e-4f);
    EXPECT_NEAR (kst::getParameterPlainValue (f.processor.parameters, "overlay_logo_pos_y"), 0.5f, 1.0e-4f);
    EXPECT_TRUE (f.control<juce::ToggleButton> ("overlay_show_emblem")->getToggleState());
}

TEST (FXRackPanelBinding, LogoButtonsCallTheirHandlersOnlyWhenSet)
{
    InspectorFixture f;
    juce::StringArray calls;
    auto* load = qvtest::findChildByText<juce::Button> (f.panel, "Load PNG...");
    auto* media = qvtest::findChildByText<juce::Button> (f.panel, "+ Media Track");
    auto* clear = qvtest::findChildByText<juce::Button> (f.panel, "Clear");
    ASSERT_TRUE (load != nullptr && media != nullptr && clear != nullptr);

    // Unset handlers are skipped.
    for (auto* b : { load, media, clear })
        b->triggerClick();
    // The first clicks must be delivered while the handlers are still unset. Left in the queue,
    // they would reach the handlers set below and add extra calls.
    ASSERT_TRUE (qvtest::deliverPostedMessages());

    f.panel.onImportLogo = [&calls] { calls.add ("import"); };
    f.panel.onAddLogoAsMediaTrack = [&calls] { calls.add ("media"); };
    f.panel.onClearLogo = [&calls] { calls.add ("clear"); };

    for (auto* b : { load, media, clear })
        b->triggerClick();

    EXPECT_TRUE (qvtest::pumpMessagesUntil ([&calls] { return calls.size() == 3; }));
    // The joined string checks the order as well as the count: each button reached its own
    // handler, in the order clicked.
    EXPECT_EQ (calls.joinIntoString (","), "import,media,clear");
}
