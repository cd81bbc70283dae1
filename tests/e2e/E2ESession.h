#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/platform/ChildProcessRunner.h"

#include <functional>
#include <memory>
#include <vector>

namespace qve2e
{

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
        programs started afterwards use it. */
    bool startJack();

    /** Starts the standalone program; `label` names its log ("<label>.log"). Returns its index. */
    int startProgram (const juce::String& label = "program");

    /** Waits at most timeoutMs for program `index` to end; its exit code, or -1 when it did not
        end in time (or died of a signal). */
    int waitForProgramExit (int index, int timeoutMs);

    bool isProgramRunning (int index);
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

    /** Raises and focuses a window, and waits until it has the focus. */
    bool activate (const juce::String& windowId);

    /** Finds a window by its title and makes it the active one, waiting at most timeoutMs; its id,
        or empty. Dialogs may be remade while they open, so the search is repeated until one of
        the windows found takes the focus. */
    juce::String activateWindowNamed (const juce::String& titleRegex, int timeoutMs);

    /** A click (button 1 by default) at a point relative to the window's top left. */
    bool click (const juce::String& windowId, int x, int y, int button = 1);

    /** Presses, drags and releases the mouse between two points relative to the window, in
        small steps a person's hand would make. */
    bool drag (const juce::String& windowId, juce::Point<int> from, juce::Point<int> to);

    /** Answers the program's own file dialog as a person does: waits for the dialog titled
        `titleRegex`, clicks into its "file:" box, replaces what is there with the full path of
        `file` and presses Return twice (the first takes the typed folder, the second the name).
        False when no such dialog came within timeoutMs. */
    bool chooseFileInDialog (const juce::String& titleRegex, const juce::File& file, int timeoutMs = 20000);

    /** Keys in xdotool's notation ("space", "ctrl+s", "Escape"), sent to the focused window. */
    bool key (const juce::String& keys);

    /** Text typed into the focused window. */
    bool type (const juce::String& text);

    /** Closes a window as its close button does (a WM_DELETE_WINDOW request through the window
        manager). */
    bool close (const juce::String& windowId);

    /** A screenshot of the whole screen, saved as "<name>.png" in the session's folder. */
    juce::Image screenshot (const juce::String& name);

    /** Repeats `condition` every 50 ms until it holds or timeoutMs passed. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs);

    /** Runs a helper program on the session's display, ended after timeoutMs. */
    kst::ChildProcessRunner::RunResult run (const juce::StringArray& command, int timeoutMs = 10000);

    //==============================================================================
    juce::File folder, home, config, tmp;
    juce::String displayName, jackServer, problem;

private:
    struct Program
    {
        std::unique_ptr<kst::ChildProcessRunner> runner;
        juce::File log;
        int exitCode = -1;
        bool ended = false;
    };

    bool startBackground (kst::ChildProcessRunner&, const juce::StringArray& command, const juce::File& log);
    void stopAll();

    std::unique_ptr<kst::ChildProcessRunner> xvfb, windowManager, jack;
    std::vector<Program> programs;
    int displayNumber = -1;
};

/** The colour of a pixel in a screenshot (opaque). */
juce::Colour pixelAt (const juce::Image&, int x, int y);

/** True when `c` is within `tolerance` of `expected` in each channel. */
bool near (juce::Colour c, juce::Colour expected, int tolerance = 3);

} // namespace qve2e
