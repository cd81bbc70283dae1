#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "JackTestServer.h"
#include "engine/platform/ChildProcessRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qve2e
{

/** The standalone program's main window, as findWindow's pattern. */
inline constexpr const char* mainTitle = "^Quorvane Studio$";

/** How long a step waits for what it needs to see (a window, a menu, a pixel, a file, a
    process's state) before it fails: long enough that only a hang reaches it, on a machine
    busy with other work and under the sanitizers. Nothing waits this long when the program
    answers: every wait ends as soon as its condition holds. */
inline constexpr int hangMs = 60000;

/** How long the program may take from its start until its main window shows. */
inline constexpr int startTimeoutMs = hangMs;

/** One end-to-end session with the real standalone program, the way a person uses it: a virtual
    X display of its own (Xvfb) with a window manager (openbox), optionally a JACK server with
    the dummy driver as the sound card, scratch HOME, XDG_CONFIG_HOME and TMPDIR folders, and
    the program driven with xdotool and checked by screenshots, saved files and exit codes.

    Everything lives in the session's own folder in the build tree
    (tests/e2e-output/<name>/: home/, config/, tmp/, the program's logs and the screenshots);
    it is kept when the test failed and deleted when it passed. Every step has a deadline, and
    every process the session started is ended by its id when the session goes, whatever
    happened. Thread: the test's thread.
*/
class E2ESession
{
public:
    explicit E2ESession (const juce::String& name);
    ~E2ESession();

    /** Xvfb and openbox on a free display; false (with `problem` set) when they cannot start. */
    bool startDisplay (int width = 1920, int height = 1080);

    /** jackd with the dummy driver (48 kHz, 512 frames) under a server name of its own; the
        programs started afterwards use it. Where the system allows it the server and those
        programs see a /dev/shm of the test process's own (qvtest::JackTestServer), so JACK's
        machine-wide registry, which other servers may fill, cannot fail the session. */
    bool startJack();

    /** The session's JACK server once started (its ports: `jack->listPorts()`), else null. */
    qvtest::JackTestServer* getJack() const noexcept { return jack.get(); }

    /** Starts the standalone program; `label` names its log ("<label>.log"). Returns its index. */
    int startProgram (const juce::String& label = "program");

    /** A program started by startProgramWindow: its index, and the id of its main window, which
        is empty when that did not show within startTimeoutMs, did not come to rest at the centre
        of the screen or would not take the focus. */
    struct ProgramWindow
    {
        int program = -1;
        juce::String window;
    };

    /** Starts the standalone program (`label` names its log), waits for its main window to
        come to rest where the program puts it (its inside centred on the screen: the window
        manager first frames it elsewhere) and makes it the active one; steps may then measure
        from the window's place once. */
    ProgramWindow startProgramWindow (const juce::String& label = "program");

    /** Waits at most timeoutMs for program `index` to end; its exit code, or -1 when it did not
        end in time (or died of a signal). */
    int waitForProgramExit (int index, int timeoutMs);

    bool isProgramRunning (int index);

    /** Kills program `index` with SIGKILL, as `kill -9` does: it gets no chance to clean up or
        to end what it started. */
    void killProgram (int index);
    juce::String programLog (int index) const;

    //==============================================================================
    /** The id of the first window whose title matches `titleRegex` exactly, waiting at most
        timeoutMs; empty when none appeared. `pid` limits the search to one program's windows. */
    juce::String findWindow (const juce::String& titleRegex, int timeoutMs, int programIndex = -1);

    /** All visible windows whose title matches `titleRegex`. */
    juce::StringArray findWindows (const juce::String& titleRegex);

    /** The window's client area on the screen. */
    juce::Rectangle<int> windowGeometry (const juce::String& windowId);

    /** One xprop property of a window, as text. */
    juce::String windowProperty (const juce::String& windowId, const juce::String& property);

    /** The window manager's frame around a window (its _NET_FRAME_EXTENTS); nothing while it
        has not set one. */
    std::optional<juce::BorderSize<int>> frameExtents (const juce::String& windowId);

    /** Raises and focuses a window, and waits (at most hangMs) until it has the focus. */
    bool activate (const juce::String& windowId);

    /** Whether the window manager names this window the active one. */
    bool isActive (const juce::String& windowId);

    /** Finds a window by its title and makes it the active one, waiting at most timeoutMs; its id,
        or empty. Dialogs may be remade while they open, so the search is repeated until one of
        the windows found takes the focus. */
    juce::String activateWindowNamed (const juce::String& titleRegex, int timeoutMs);

    /** A click (button 1 by default) at a point relative to the window's top left. Like the
        other gestures on a window below, it waits (at most hangMs) until the window is on the
        screen and, unless it is a pop-up of its own such as a menu, the active one, and after
        the gesture until the window manager has passed it on, so a key sent next comes after it. */
    bool click (const juce::String& windowId, int x, int y, int button = 1);

    /** Two clicks as quick as a person's double click, at a point relative to the window. */
    bool doubleClick (const juce::String& windowId, int x, int y);

    /** Presses, drags and releases the mouse between two points relative to the window, in
        `steps` small moves `stepMs` apart, as a person's hand makes them. */
    bool drag (const juce::String& windowId, juce::Point<int> from, juce::Point<int> to, int steps = 12, int stepMs = 30);

    /** Turns the mouse wheel over a point of the window: positive notches away from the user
        (up), negative towards (down), with `modifiers` held ("alt", "ctrl+shift"; empty: none). */
    bool scrollWheel (const juce::String& windowId, int x, int y, int notches, const juce::String& modifiers = {});

    /** Answers the program's own file dialog as a person does: waits for the dialog titled
        `titleRegex`, clicks into its "file:" box, replaces what is there with the full path of
        `file` and presses Return twice (the first takes the typed folder, the second the name).
        False when no such dialog came within timeoutMs. */
    bool chooseFileInDialog (const juce::String& titleRegex, const juce::File& file, int timeoutMs = hangMs);

    /** Keys in xdotool's notation ("space", "ctrl+s", "Escape"), sent to the focused window
        once a window has the focus (at most hangMs): a person makes a window the active one
        (activate, or a click into it) before typing. The program takes them in order, however
        busy it is, so no pause is needed before the next key or click. */
    bool key (const juce::String& keys);

    /** Keys sent one after another, as a person walks a menu or a list ("Up", "Up", "Return"). */
    bool keys (const juce::StringArray& sequence);

    /** Waits at most timeoutMs for a popup menu (a combo box's list, a context menu) to be on
        the screen: the framework shows each as a window of its own named "menu", which may come
        a long while after the click that asked for it on a busy machine. Its id, or empty. */
    juce::String waitForMenu (int timeoutMs = hangMs);

    /** Waits for a popup menu (waitForMenu), walks it with keys ("Up", "Return") and waits until
        it has closed. */
    bool chooseInMenu (const juce::StringArray& keySequence, int timeoutMs = hangMs);

    /** chooseFileInDialog, then waits until the dialog has closed: true once it took the file. */
    bool chooseFile (const juce::String& titleRegex, const juce::File& file, int timeoutMs = hangMs);

    /** Text typed into the focused window (once a window has the focus, as key). */
    bool type (const juce::String& text);

    /** Closes a window as its close button does (a WM_DELETE_WINDOW request through the window
        manager). */
    bool close (const juce::String& windowId);

    /** A screenshot of the whole screen, saved as "<name>.png" in the session's folder. */
    juce::Image screenshot (const juce::String& name);

    /** Repeats `condition` every 50 ms until it holds or timeoutMs passed. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs);

    /** For what must not happen: checks `condition` every 50 ms for `ms` and is false as soon as
        it does not hold. (A busy machine can only make such a check see less, never fail it.) */
    static bool holdsFor (const std::function<bool()>& condition, int ms);

    /** Takes screenshots named `name` until `condition` holds for one of them or timeoutMs
        passed; the last one is left in `shot`. */
    bool waitForScreen (const juce::String& name, const std::function<bool (const juce::Image&)>& condition,
                        int timeoutMs, juce::Image& shot);

    /** Runs a helper program on the session's display, ended after timeoutMs. */
    kst::ChildProcessRunner::RunResult run (const juce::StringArray& command, int timeoutMs = 10000);

    //==============================================================================
    juce::File folder, home, config, tmp;
    juce::String displayName, problem;

private:
    struct Program
    {
        std::unique_ptr<kst::ChildProcessRunner> runner;
        juce::File log;
        int exitCode = -1;
        bool ended = false;
    };

    /** What xwininfo says of a window: its client area on the screen, whether it is mapped
        and shown, and whether it is a pop-up that the window manager leaves alone (a menu). */
    struct WindowState
    {
        juce::Rectangle<int> area;
        bool viewable = false, popup = false;
    };

    WindowState windowState (const juce::String& windowId);

    /** The window's client area once it is on the screen and, unless it is a pop-up, the active
        one (it is activated when it is not): where a gesture can reach it. Nothing when that did
        not come within hangMs. */
    std::optional<juce::Rectangle<int>> readyForInput (const juce::String& windowId);

    /** Waits (at most hangMs) until some window has the focus, so that keys have a target. */
    bool someWindowHasTheFocus();

    /** Waits (at most hangMs) until the clicks just made have passed the window manager: openbox
        holds a click on a window until it has focused and raised that window, while keys go on
        to the focused one, so a key sent before then could reach the program ahead of the click.
        Passed once no pointer button is down in the server. */
    bool clicksPassedOn();

    juce::StringArray inNamespace (const juce::StringArray& command) const;
    void stopAll();

    std::unique_ptr<kst::ChildProcessRunner> xvfb, windowManager;
    std::unique_ptr<qvtest::JackTestServer> jack;
    std::vector<Program> programs;
    int displayNumber = -1;
    juce::Rectangle<int> screen;   // the display's size, once started
};

/** The colour of a pixel in a screenshot (opaque). */
juce::Colour pixelAt (const juce::Image&, int x, int y);

/** True when `c` is within `tolerance` of `expected` in each channel. */
bool near (juce::Colour c, juce::Colour expected, int tolerance = 3);

/** Whether two screenshots differ anywhere inside an area of the screen: in some pixel by more
    than `tolerance` in a channel (a tolerance lets the antialiasing of a sub-pixel move pass). */
bool areaDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0);

/** The pixels of an area of a screenshot for which `matches` holds. */
int countPixels (const juce::Image&, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches);

/** The first and the last row of an area of a screenshot (in the screenshot's coordinates)
    that hold a pixel for which `matches` holds; both -1 when none does. */
struct Rows
{
    int first = -1, last = -1;
};

Rows rowsWith (const juce::Image&, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches);

/** Starts the session's display (E2ESession::startDisplay), or skips the test, saying why,
    when it cannot start; in a test's body (or SetUp), which the skip returns from. */
#define QVE2E_START_DISPLAY_OR_SKIP(session)                                               \
    if ((session).startDisplay()) {}                                                       \
    else GTEST_SKIP() << "no display for the program: " << (session).problem

//==============================================================================
/** One step of a journey through the program. Every failure inside it names the step (a
    test trace); when the step failed, the screen at its end is kept as "<file name>-failed.png"
    in the session's folder; and a step that took longer than its deadline fails. The waits
    inside a step have deadlines of their own, so a step always ends. */
class Step
{
public:
    Step (E2ESession& session, const juce::String& name, int deadlineMs);
    ~Step();

    /** Milliseconds spent in the step so far. */
    int elapsedMs() const;

private:
    static int failedParts();

    E2ESession& session;
    const juce::String name;
    const int deadlineMs;
    const double startMs;
    const int failuresAtStart;
    ::testing::ScopedTrace trace;
};

} // namespace qve2e
