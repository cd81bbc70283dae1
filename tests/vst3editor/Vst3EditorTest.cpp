// The plug-in's real editor in a VST3 host: the built bundle is loaded through the framework's
// VST3 hosting, as a DAW loads it, and its view is opened on the test program's own display.
// The view is driven by the host's calls and by xdotool, and checked by screenshots.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

#include "TestHelpers.h"
#include "Vst3EditorDisplay.h"

namespace
{
juce::String vst3ParamIdFor (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs a helper program on the display (xdotool, import), waiting at most 10 s for it. */
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;
    if (! tool.start (command))
        return {};
    auto out = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (10000);
    return out;
}

/** The host's window: a plain desktop window at the screen's top left holding the view. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        removeChildComponent (editor.get());
        editor.reset();   // the view closes before its window goes
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor->getWidth(), editor->getHeight()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::Image screenshot (const juce::String& name)
{
    auto dir = qvtest::getTestOutputDirectory().getChildFile ("vst3-editor-screenshots");
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    runTool ({ "import", "-window", "root", file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

/** How long a step waits for what it needs (a window, a picture, a value): a limit that only a
    hang reaches, on a machine busy with other work and under the sanitizers. */
constexpr int hangMs = 60000;

/** Lets the host's message loop run until `condition` holds, at most hangMs; whether it holds. */
bool pumpUntil (const std::function<bool()>& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) hangMs;
    while (! condition() && juce::Time::getMillisecondCounter() < giveUp)
        pump (20);
    return condition();
}

/** Lets the host's message loop run and takes screenshots named `name` until `condition` holds
    for one of them (at most hangMs); the last one is left in `shot`. */
bool waitForScreen (const juce::String& name, const std::function<bool (const juce::Image&)>& condition, juce::Image& shot)
{
    return pumpUntil ([&]
    {
        shot = screenshot (name);
        return shot.isValid() && condition (shot);
    });
}

/** Waits until the X server shows a window of the host (mapped and viewable), so that the
    pointer xdotool moves over it reaches it. */
bool waitUntilOnTheScreen (juce::Component& window)
{
    return pumpUntil ([&]
    {
        auto* peer = window.getPeer();
        return peer != nullptr
            && runTool ({ "xwininfo", "-id", juce::String ((juce::pointer_sized_uint) peer->getNativeHandle()) }).contains ("Map State: IsViewable");
    });
}

bool regionsDiffer (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

bool near (juce::Colour c, juce::uint32 expected)
{
    const juce::Colour e (expected);
    return std::abs (c.getRed() - e.getRed()) <= 3 && std::abs (c.getGreen() - e.getGreen()) <= 3
        && std::abs (c.getBlue() - e.getBlue()) <= 3;
}

/** The centre x of the inspector slider's thumb in a row (its 11-pixel disc in 0xffe4e4e7 on
    the track, which runs from 94 to 48 short of the row's value box); -1 when none shows. */
float thumbCentre (const juce::Image& shot, juce::Rectangle<int> row)
{
    double sum = 0.0;
    int count = 0;
    for (int y = row.getCentreY() - 4; y <= row.getCentreY() + 4; ++y)
        for (int x = row.getX() + 94; x < row.getRight() - 8 - 48; ++x)
            if (near (shot.getPixelAt (x, y), 0xffe4e4e7))
            {
                sum += x;
                ++count;
            }
    return count > 10 ? (float) (sum / count) : -1.0f;
}

/** A screenshot (named `name`) in which the slider's thumb in `row` stands still (two pictures
    in a row show it at one place) away from `awayFrom` by more than 3 px: the inspector has
    followed a change. False, with the last picture in `shot`, when it did not within hangMs. */
bool waitForThumb (const juce::String& name, juce::Rectangle<int> row, float awayFrom, juce::Image& shot)
{
    float last = -2.0f;
    return waitForScreen (name, [&] (const juce::Image& i)
    {
        const float at = thumbCentre (i, row), before = last;
        last = at;
        return at > 0.0f && std::abs (at - before) < 0.5f && std::abs (at - awayFrom) > 3.0f;
    }, shot);
}

/** What the host hears of one parameter: the values the plug-in reports and its gestures. */
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { lastValue = newValue; ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }

    std::atomic<float> lastValue { -1.0f };
    std::atomic<int> changes { 0 }, gestureStarts { 0 }, gestureEnds { 0 };
};

// Where things sit in the editor (its layout: header 36 high, the inspector 265 wide at the
// right edge with a margin of 4, its first slider row 66 below its top, 26 high; the slider
// from 94 to 8 short of the inspector's right edge, its value box taking the last part).
juce::Point<int> popoutButtonCentre (int editorWidth)   { return { editorWidth - 8 - 72 - 6 - 51, 18 }; }
juce::Rectangle<int> firstInspectorRow (int editorWidth) { return { editorWidth - 4 - 265, 40 + 66, 265, 26 }; }

class Vst3Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! qvvst3editor::displayReady)
            GTEST_SKIP() << "no display for the plug-in's view: " << qvvst3editor::displayProblem;

        const auto bundle = juce::File (QV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == vst3ParamIdFor (id))
                    return p;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace

TEST_F (Vst3Editor, OpensResizesOpensAndClosesTheStageWindowAndClosesCleanly)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto* editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1340);
    EXPECT_EQ (editor->getHeight(), 680);

    {
        HostWindow window (editor);
        ASSERT_TRUE (waitUntilOnTheScreen (window)) << "the host's window did not come up";

        // The host makes the view smaller: the editor's header and tab bar follow its edges.
        editor->setSize (1100, 650);
        EXPECT_EQ (editor->getWidth(), 1100);
        juce::Image shot;
        EXPECT_TRUE (waitForScreen ("resized", [] (const juce::Image& i)
        {
            return near (i.getPixelAt (1090, 2), 0xff1e1e24) && near (i.getPixelAt (1090, 650 - 3), 0xff1b1b20)
                && ! near (i.getPixelAt (1150, 2), 0xff1e1e24);
        }, shot));
        ASSERT_TRUE (shot.isValid());
        EXPECT_TRUE (near (shot.getPixelAt (1090, 2), 0xff1e1e24)) << shot.getPixelAt (1090, 2).toDisplayString (false);
        EXPECT_TRUE (near (shot.getPixelAt (1090, 650 - 3), 0xff1b1b20));
        EXPECT_FALSE (near (shot.getPixelAt (1150, 2), 0xff1e1e24));

        // "Pop-Out Stage" opens the stage window; the same button, now "Close Stage", closes it.
        const juce::String stageTitle ("Live Stage Output");
        const auto button = popoutButtonCentre (editor->getWidth());
        runTool ({ "xdotool", "mousemove", juce::String (button.x), juce::String (button.y), "click", "1" });
        EXPECT_TRUE (pumpUntil ([&] { return runTool ({ "xdotool", "search", "--name", stageTitle }).trim().isNotEmpty(); })) << "no stage window";

        runTool ({ "xdotool", "mousemove", juce::String (button.x), juce::String (button.y), "click", "1" });
        EXPECT_TRUE (pumpUntil ([&] { return runTool ({ "xdotool", "search", "--onlyvisible", "--name", stageTitle }).trim().isEmpty(); }))
            << "the stage window stayed";
    }

    // The view is gone; the processor lives on and processes as before.
    pump (300);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance->prepareToPlay (48000.0, 512);
    instance->processBlock (buffer, midi);
    instance.reset();
}

TEST_F (Vst3Editor, ParametersFlowBothWaysAndTheStateRestoresIntoASecondInstanceWithItsEditorOpen)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto* zoom = findParameter (*first, "cam_distance");
    ASSERT_NE (zoom, nullptr);

    juce::MemoryBlock state;
    juce::Image savedRow;
    {
        HostWindow window (first->createEditorIfNeeded());
        ASSERT_TRUE (waitUntilOnTheScreen (window)) << "the host's window did not come up";
        const auto row = firstInspectorRow (window.editor->getWidth());

        // The host moves the parameter: the inspector's "Camera Zoom" slider follows, its thumb
        // as far along the track as the value is along the range.
        juce::Image before;
        ASSERT_TRUE (waitForThumb ("host_change_before", row, -100.0f, before)) << "no slider thumb in the inspector row";
        float thumbAt[3] = {};
        const float values[3] = { 0.1f, 0.5f, 0.9f };
        juce::Image after;
        float previous = thumbCentre (before, row);
        for (int i = 0; i < 3; ++i)
        {
            zoom->setValueNotifyingHost (values[i]);
            EXPECT_TRUE (waitForThumb ("host_change_" + juce::String (i), row, previous, after)) << "the thumb did not follow " << values[i];
            thumbAt[i] = previous = thumbCentre (after, row);
        }
        EXPECT_TRUE (regionsDiffer (before, after, row)) << "the inspector row did not follow the host's change";
        ASSERT_GT (thumbAt[0], 0.0f) << "no slider thumb in the inspector row";
        EXPECT_GT (thumbAt[2] - thumbAt[0], 60.0f) << thumbAt[0] << " .. " << thumbAt[2];
        EXPECT_NEAR (thumbAt[1] - thumbAt[0], thumbAt[2] - thumbAt[1], 3.0f) << "the thumb does not follow the value evenly";

        // The thumb dragged to a quarter of the range: the host gets the value, inside a gesture
        // (which is how a host knows to record automation).
        HostListener host;
        zoom->addListener (&host);
        const auto xFor = [&] (float v) { return juce::roundToInt (thumbAt[0] + (v - values[0]) / (values[2] - values[0]) * (thumbAt[2] - thumbAt[0])); };
        const int y = row.getCentreY();
        runTool ({ "xdotool", "mousemove", juce::String (xFor (0.9f)), juce::String (y), "mousedown", "1" });
        pump (100);
        for (int step = 1; step <= 8; ++step)
        {
            runTool ({ "xdotool", "mousemove", juce::String (xFor (0.9f + (0.25f - 0.9f) * step / 8.0f)), juce::String (y) });
            pump (40);
        }
        runTool ({ "xdotool", "mouseup", "1", "mousemove", "5", "5" });
        EXPECT_TRUE (pumpUntil ([&] { return host.gestureEnds.load() > 0; })) << "the drag's gesture did not end";
        zoom->removeListener (&host);

        EXPECT_NEAR (zoom->getValue(), 0.25f, 0.04f) << "the host did not get the slider's value";
        EXPECT_NEAR (host.lastValue.load(), zoom->getValue(), 1.0e-4f);
        EXPECT_GE (host.changes.load(), 2) << "the drag reached the host only at its end";
        EXPECT_EQ (host.gestureStarts.load(), 1);
        EXPECT_EQ (host.gestureEnds.load(), 1);
        EXPECT_TRUE (waitForThumb ("state_saved", row, -100.0f, savedRow)) << "the thumb did not settle after the drag";

        first->getStateInformation (state);
    }
    ASSERT_GT (state.getSize(), 0u);
    const float saved = zoom->getValue();

    // A second instance with its editor open takes the saved state, and its inspector shows it.
    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    {
        HostWindow window (second->createEditorIfNeeded());
        ASSERT_TRUE (waitUntilOnTheScreen (window)) << "the host's window did not come up";
        const auto row = firstInspectorRow (window.editor->getWidth());
        juce::Image before;
        ASSERT_TRUE (waitForThumb ("restore_before", row, -100.0f, before)) << "no slider thumb in the inspector row";

        second->setStateInformation (state.getData(), (int) state.getSize());
        auto* restored = findParameter (*second, "cam_distance");
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (restored->getValue() - saved) < 1.0e-4f; }));
        EXPECT_NEAR (restored->getValue(), saved, 1.0e-4f);

        // Its inspector row shows what the first one showed when the state was saved.
        juce::Image after;
        EXPECT_TRUE (waitForScreen ("restore_after", [&] (const juce::Image& i) { return ! regionsDiffer (savedRow, i, row); }, after))
            << "the restored row never showed what the saved one showed";
        EXPECT_TRUE (regionsDiffer (before, after, row)) << "the second editor did not show the restored state";
        EXPECT_FALSE (regionsDiffer (savedRow, after, row)) << "the restored row differs from the saved one";
        EXPECT_NEAR (thumbCentre (after, row), thumbCentre (savedRow, row), 0.5f);
    }
}

TEST_F (Vst3Editor, MenusAreDarkInEveryEditorAndInOneOpenedAfterAnotherInstancesEditorClosed)
{
    // The canvas's right-click menu is a window of its own that takes the plug-in's default
    // look: the program's menu grey, not the framework's blue-grey (0xff323e44).
    auto menuIsDark = [] (const juce::String& name, juce::Point<int> at)
    {
        // The menu is on the screen once its window is there; its picture is read then.
        auto menuIsOpen = [] { return runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$" }).trim().isNotEmpty(); };
        runTool ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
        EXPECT_TRUE (pumpUntil (menuIsOpen)) << name << ": no menu";

        int grey = 0, blueGrey = 0, all = 0;
        juce::Image shot;
        waitForScreen (name, [&] (const juce::Image& i)
        {
            grey = blueGrey = all = 0;
            for (int y = at.y + 4; y < at.y + 120; ++y)
                for (int x = at.x + 4; x < at.x + 200; ++x, ++all)
                {
                    grey += near (i.getPixelAt (x, y), 0xff1c1c21) ? 1 : 0;
                    blueGrey += near (i.getPixelAt (x, y), 0xff323e44) ? 1 : 0;
                }
            return grey > all / 2 || blueGrey > 0;
        }, shot);

        // A click on the header closes the menu again.
        runTool ({ "xdotool", "mousemove", "60", "18", "click", "1" });
        EXPECT_TRUE (pumpUntil ([&] { return ! menuIsOpen(); })) << name << ": the menu stayed";
        EXPECT_GT (grey, all / 2) << name << ": " << grey << " of " << all << " pixels in the menu grey";
        EXPECT_EQ (blueGrey, 0) << name;
    };
    const juce::Point<int> canvasPoint { 600, 300 };

    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto firstWindow = std::make_unique<HostWindow> (first->createEditorIfNeeded());
    ASSERT_TRUE (waitUntilOnTheScreen (*firstWindow));
    menuIsDark ("menu_first_editor", canvasPoint);

    auto secondWindow = std::make_unique<HostWindow> (second->createEditorIfNeeded());
    ASSERT_TRUE (waitUntilOnTheScreen (*secondWindow));
    menuIsDark ("menu_second_editor", canvasPoint);

    // The first instance's editor goes first, while the second's still draws. (This test host
    // stops passing the window system's input to the view that stays open once one of two
    // views has closed, so the menus are looked at again in a view opened afterwards.)
    firstWindow.reset();
    pump (600);
    secondWindow.reset();
    pump (300);

    secondWindow = std::make_unique<HostWindow> (second->createEditorIfNeeded());
    ASSERT_TRUE (waitUntilOnTheScreen (*secondWindow));
    menuIsDark ("menu_reopened_editor", canvasPoint);
    secondWindow.reset();
}

// Last in the file: it leaves its host's view behind, as the host it plays does.
TEST_F (Vst3Editor, AHostThatFreesThePluginBeforeClosingItsEditorKeepsRunning)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto window = std::make_unique<HostWindow> (instance->createEditorIfNeeded());
    ASSERT_TRUE (waitUntilOnTheScreen (*window)) << "the host's window did not come up";
    const auto size = window->editor->getBounds();

    // The wrong order: the plug-in goes while its editor is open, and the host's message loop
    // runs on. The editor's timers, its repaints and its OpenGL-free picture must not touch the
    // processor any more.
    instance.reset();

    // It shows its empty background from then on: the header band and the editor's own colour
    // where the picture was, and nothing moves.
    juce::Image shot;
    EXPECT_TRUE (waitForScreen ("freed_plugin", [&] (const juce::Image& i)
                                { return near (i.getPixelAt (size.getCentreX(), size.getCentreY()), 0xff111114); }, shot))
        << "the picture stayed";
    shot = {};
    for (int i = 0; i < 2; ++i)
    {
        const auto previous = shot;
        shot = screenshot ("freed_plugin_" + juce::String (i));
        ASSERT_TRUE (shot.isValid());
        EXPECT_TRUE (near (shot.getPixelAt (size.getCentreX(), 2), 0xff1e1e24)) << shot.getPixelAt (size.getCentreX(), 2).toDisplayString (false);
        EXPECT_TRUE (near (shot.getPixelAt (size.getCentreX(), size.getCentreY()), 0xff111114))
            << shot.getPixelAt (size.getCentreX(), size.getCentreY()).toDisplayString (false);
        if (previous.isValid())
            EXPECT_FALSE (regionsDiffer (previous, shot, size.reduced (0, 40)));
        pump (400);
    }

    // Such a host never closes the view it kept: closing it now would have the framework's own
    // view code tell the freed processor, which no plug-in can prevent. Its window goes; the view
    // stays for the rest of the process, as in that host.
    auto* keptView = window->editor.release();
   #if defined (__SANITIZE_ADDRESS__)
    __lsan_ignore_object (keptView);
   #endif
    juce::ignoreUnused (keptView);
    window.reset();
    pump (500);
}
