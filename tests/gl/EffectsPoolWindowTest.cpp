// The effects pool on a real (virtual) display, driven by xdotool like a user: a row dragged
// onto the canvas in the same drag-and-drop container, the arrow keys while the list has the
// focus, and the category prompt as a real alert window.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/platform/ChildProcessRunner.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/pool/ModularGridPanel.h"

#include <memory>

namespace
{
using qvgltest::pumpMessages;
using qvgltest::pumpUntil;

/** One xdotool command, with a deadline; false when it failed or could not run. */
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    const auto result = kst::ChildProcessRunner::run (command, 5000);
    return result.started && ! result.timedOut && result.status.exitedWith (0);
}

bool moveMouseTo (juce::Point<int> screenPosition)
{
    return xdotool ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) });
}

/** Whether the X server shows a component's window (mapped and viewable), so that the pointer
    xdotool moves over it reaches it. */
bool isOnTheScreen (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

    const auto id = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    const auto result = kst::ChildProcessRunner::run ({ "xwininfo", "-id", id }, 30000);
    return result.output.toString().contains ("Map State: IsViewable");
}

/** The pool beside a canvas in one drag-and-drop container, as the editor lays them out. */
struct PoolStage : public juce::Component, public juce::DragAndDropContainer
{
    PoolStage (kst::KestruneProcessor& processor, const juce::File& library)
        : pool (processor.parameters, library), canvas (processor)
    {
        addAndMakeVisible (pool);
        addAndMakeVisible (canvas);
        setBounds (0, 0, 920, 640);
        pool.setBounds (0, 0, 255, 640);
        canvas.setBounds (260, 0, 640, 360);
    }

    juce::Point<int> screenCentreOfRow (int row)
    {
        return pool.effectList.localPointToGlobal (pool.effectList.getRowPosition (row, true).getCentre());
    }

    kst::ModularGridPanel pool;
    kst::VisualizerCanvas canvas;
};

struct PoolWindowFixture : public ::testing::Test
{
    qvtest::ScratchFolder scratch;
    kst::KestruneProcessor processor;
    std::unique_ptr<PoolStage> stage;

    void SetUp() override
    {
        if (! qvgltest::displayReady)
            return;

        stage = std::make_unique<PoolStage> (processor, scratch / "effects_library.xml");
        stage->addToDesktop (0);
        stage->setVisible (true);
        stage->toFront (true);
        ASSERT_TRUE (pumpUntil ([this] { return isOnTheScreen (*stage); })) << "the pool's window did not come up";
    }

    void TearDown() override
    {
        xdotool ({ "mouseup", "1" });
        stage.reset();
        pumpMessages (50);
    }

    int getInt (const char* id) { return (int) kst::getParameterPlainValue (processor.parameters, id); }
};
} // namespace

TEST_F (PoolWindowFixture, ARowDraggedOntoTheCanvasDropsItsModeOnTheTileUnderTheMouse)
{
    QV_NEED_DISPLAY();

    // On a 2 x 2 wall a dropped mode becomes the override of the tile it lands on, which tells
    // the drop apart from the preview the press on the row already made.
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_rows", 2.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_cols", 2.0f);
    const juce::Point<int> target (100, 100); // canvas coordinates: the top-left tile
    const auto tile = stage->canvas.getTileIndexAt (target.x, target.y);
    ASSERT_FALSE (processor.getTileOverride (tile).enabled);

    const auto from = stage->screenCentreOfRow (7);
    const auto to = stage->canvas.localPointToGlobal (target);

    ASSERT_TRUE (moveMouseTo (from));
    pumpMessages (100);
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    pumpMessages (100);
    for (int step = 1; step <= 12; ++step)
    {
        ASSERT_TRUE (moveMouseTo (from + (to - from) * step / 12));
        pumpMessages (40);
    }
    EXPECT_TRUE (pumpUntil ([&] { return stage->isDragAndDropActive(); })) << "the row started a drag";
    EXPECT_EQ (stage->getCurrentDragDescription().toString(), "KST_MODE:7");

    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    // The drag image fades out after the drop; the fade ends before the window goes.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getTileOverride (tile).enabled && ! stage->isDragAndDropActive()
                                      && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }))
        << "the drop did not end the drag with the tile's mode";

    const auto dropped = processor.getTileOverride (tile);
    EXPECT_TRUE (dropped.enabled);
    EXPECT_EQ (dropped.mode, 7);
    EXPECT_FALSE (stage->isDragAndDropActive());
}

TEST_F (PoolWindowFixture, ArrowKeysOnTheFocusedListPreviewTheEffectTheyReach)
{
    QV_NEED_DISPLAY();

    std::vector<int> selected;
    stage->pool.onModeSelected = [&] (int mode) { selected.push_back (mode); };

    ASSERT_TRUE (moveMouseTo (stage->screenCentreOfRow (3)));
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return getInt ("visual_mode") == 3; })) << getInt ("visual_mode");
    ASSERT_TRUE (stage->pool.effectList.hasKeyboardFocus (true)) << "a click gives the list the focus";

    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    EXPECT_TRUE (pumpUntil ([&] { return getInt ("visual_mode") == 4; })) << getInt ("visual_mode");
    ASSERT_TRUE (xdotool ({ "key", "Up", "Up" }));
    EXPECT_TRUE (pumpUntil ([&] { return selected.size() == 4; })) << selected.size() << " previews";
    EXPECT_EQ (getInt ("visual_mode"), 2);
    EXPECT_EQ (selected, (std::vector<int> { 3, 4, 3, 2 }));
    EXPECT_EQ (stage->pool.effectList.getSelectedRow(), 2);
}

TEST_F (PoolWindowFixture, TheCategoryPromptCreatesOnCreateAndGoesWithThePanel)
{
    QV_NEED_DISPLAY();

    // A prompt is modal at once; its answer arrives from the message loop, after which the
    // prompt is gone.
    stage->pool.promptCreateCategory (5);
    auto* prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "New FX Category");
    ASSERT_NE (prompt->getTextEditor ("catName"), nullptr);
    EXPECT_EQ (prompt->getTextEditorContents ("catName"), "My Category");

    prompt->getTextEditor ("catName")->setText ("  Drums  ");
    juce::Component::SafePointer<juce::AlertWindow> open (prompt);
    prompt->exitModalState (1); // what "Create" does
    ASSERT_TRUE (pumpUntil ([&] { return open == nullptr; })) << "the prompt stayed";

    ASSERT_EQ (stage->pool.categories.size(), 1u);
    EXPECT_EQ (stage->pool.categories[0].name, "Drums");
    EXPECT_EQ (stage->pool.categories[0].modes, (std::vector<int> { 5 }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the prompt is closed";

    // Cancel creates nothing.
    stage->pool.promptRenameCategory (0);
    prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTextEditorContents ("catName"), "Drums");
    prompt->getTextEditor ("catName")->setText ("Kept?");
    open = prompt;
    prompt->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return open == nullptr; })) << "the prompt stayed";
    EXPECT_EQ (stage->pool.categories[0].name, "Drums");

    // An editor closed with a prompt open takes the prompt with it.
    stage->pool.promptCreateCategory (-1);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    stage.reset();
    pumpMessages (200);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
