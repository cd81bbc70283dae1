#include "E2ESession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace qve2e
{

namespace
{
    juce::File outputRoot()
    {
        auto dir = juce::SystemStats::getEnvironmentVariable ("QV_TEST_OUTPUT_DIR", {});
       #ifdef QV_DEFAULT_TEST_OUTPUT_DIR
        if (dir.isEmpty())
            dir = QV_DEFAULT_TEST_OUTPUT_DIR;
       #endif
        return (dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                   .getChildFile ("e2e-output");
    }

    juce::String standaloneProgram()
    {
       #ifdef QV_STANDALONE_PATH
        return QV_STANDALONE_PATH;
       #else
        return {};
       #endif
    }

    juce::String pointerButtonsProgram()
    {
       #ifdef QV_POINTER_BUTTONS_PATH
        return QV_POINTER_BUTTONS_PATH;
       #else
        return {};
       #endif
    }

    void setVariable (const char* name, const juce::String& value)
    {
        setenv (name, value.toRawUTF8(), 1);
    }

    /** How long one run of a helper program (xdotool, xprop, xwininfo, import) may take: it
        answers at once, but on a busy machine a while may pass before it gets to run. */
    constexpr int toolMs = 30000;
}

using qvtest::outputText;

E2ESession::E2ESession (const juce::String& name)
{
    // The process id keeps two runs of one test apart.
    folder = outputRoot().getChildFile (name + "-" + juce::String ((int) getpid()));
    folder.deleteRecursively();
    home = folder.getChildFile ("home");
    config = folder.getChildFile ("config");
    tmp = folder.getChildFile ("tmp");
    for (auto& f : { home, config, tmp })
        f.createDirectory();

    // Every program this session starts sees only the scratch folders.
    setVariable ("HOME", home.getFullPathName());
    setVariable ("XDG_CONFIG_HOME", config.getFullPathName());
    setVariable ("TMPDIR", tmp.getFullPathName());
}

E2ESession::~E2ESession()
{
    stopAll();

    const bool failed = ::testing::Test::HasFailure();
    if (! failed)
        folder.deleteRecursively();
    else
        std::fprintf (stderr, "e2e: screenshots and logs kept in %s\n", folder.getFullPathName().toRawUTF8());
}

void E2ESession::stopAll()
{
    // The JACK server is asked to end first, while its clients still answer, so it removes its
    // entry from the registry.
    if (jack != nullptr)
        jack->stopServer();

    for (auto& p : programs)
        if (p.runner != nullptr)
            p.runner->kill();

    jack.reset();

    if (windowManager != nullptr)
        windowManager->kill();

    // Asked to end, the X server removes its lock file and socket itself.
    if (xvfb != nullptr)
        xvfb->terminate (5000);
}

//==============================================================================
bool E2ESession::startDisplay (int width, int height)
{
    screen = { width, height };
    if (! juce::File ("/usr/bin/Xvfb").existsAsFile() || ! juce::File ("/usr/bin/openbox").existsAsFile())
    {
        problem = "Xvfb or openbox is not installed";
        return false;
    }

    // A free number is the one whose lock file holds our server's process id: a number that
    // another test program's server took at the same moment makes ours exit, and a stale socket
    // left behind by a killed server is replaced by the server that holds the lock.
    const int first = 1000 + (int) (getpid() % 20000);
    const auto pidFile = folder.getChildFile ("xvfb.pid");

    for (int number = first; number < first + 100 && displayNumber < 0; ++number)
    {
        const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock");
        if (lock.exists())
            continue;

        pidFile.deleteFile();
        xvfb = std::make_unique<kst::ChildProcessRunner>();
        if (! qvtest::startLoggedInBackground (*xvfb, { "sh", "-c", "echo $$ > \"$0\"; exec Xvfb \"$@\"", pidFile.getFullPathName(),
                                        ":" + juce::String (number), "-screen", "0",
                                        juce::String (width) + "x" + juce::String (height) + "x24", "-nolisten", "tcp", "-noreset" },
                               folder.getChildFile ("xvfb.log")))
            continue;

        // Until our server has made its socket, the one there may be a killed server's, which
        // refuses connections: the display is ours once a client gets an answer on it. (The
        // server does not reset when that client goes, which would refuse the next one a while.)
        const bool ours = waitFor ([&]
        {
            const auto pid = pidFile.loadFileAsString().trim();
            return ! xvfb->isRunning()
                || (pid.isNotEmpty() && lock.loadFileAsString().trim() == pid
                    && juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
                    && run ({ "xprop", "-display", ":" + juce::String (number), "-root", "_NET_SUPPORTING_WM_CHECK" }, toolMs)
                           .status.exitedWith (0));
        }, hangMs) && xvfb->isRunning();

        if (ours)
            displayNumber = number;
        else
            xvfb->kill();
    }

    if (displayNumber < 0)
    {
        problem = "Xvfb did not start: " + folder.getChildFile ("xvfb.log").loadFileAsString().trim();
        return false;
    }

    displayName = ":" + juce::String (displayNumber);
    setVariable ("DISPLAY", displayName);

    windowManager = std::make_unique<kst::ChildProcessRunner>();
    if (! qvtest::startLoggedInBackground (*windowManager, { "openbox", "--sm-disable" }, folder.getChildFile ("openbox.log")))
    {
        problem = "openbox did not start";
        return false;
    }

    // The window manager is there once it has announced itself on the root window.
    if (! waitFor ([this] { return windowProperty ("root", "_NET_SUPPORTING_WM_CHECK").contains ("window id"); }, hangMs))
    {
        problem = "openbox did not take over the display: " + folder.getChildFile ("openbox.log").loadFileAsString().trim();
        return false;
    }

    return true;
}

juce::StringArray E2ESession::inNamespace (const juce::StringArray& command) const
{
    return jack != nullptr ? jack->inNamespace (command) : command;
}

bool E2ESession::startJack()
{
    jack = std::make_unique<qvtest::JackTestServer> ("qve2e", folder);
    if (! jack->start())
    {
        problem = jack->problem;
        return false;
    }

    return true;
}

int E2ESession::startProgram (const juce::String& label)
{
    Program p;
    p.runner = std::make_unique<kst::ChildProcessRunner>();
    p.log = folder.getChildFile (label + ".log");

    if (! qvtest::startLoggedInBackground (*p.runner, inNamespace ({ standaloneProgram() }), p.log))
        ADD_FAILURE() << "the program did not start: " << standaloneProgram();

    programs.push_back (std::move (p));
    return (int) programs.size() - 1;
}

E2ESession::ProgramWindow E2ESession::startProgramWindow (const juce::String& label)
{
    ProgramWindow started;
    started.program = startProgram (label);
    started.window = findWindow (mainTitle, startTimeoutMs);

    // The program centres its window's inside as the framework centres a window.
    const auto centred = [this, &started]
    {
        const auto g = windowGeometry (started.window);
        return ! g.isEmpty() && g.getX() == screen.getCentreX() - g.getWidth() / 2
            && g.getY() == screen.getCentreY() - g.getHeight() / 2;
    };
    if (started.window.isNotEmpty() && ! waitFor (centred, hangMs))
    {
        ADD_FAILURE() << "the main window did not come to rest at the centre of the screen: "
                      << windowGeometry (started.window).toString();
        started.window.clear();
    }

    if (started.window.isNotEmpty() && ! activate (started.window))
        started.window.clear();

    return started;
}

int E2ESession::waitForProgramExit (int index, int timeoutMs)
{
    auto& p = programs[(size_t) index];
    if (! p.ended)
    {
        const auto status = p.runner->waitForExit (timeoutMs);
        if (! status.hasEnded())
            return -1;

        p.ended = true;
        p.exitCode = status.state == kst::ProcessExitStatus::State::exited ? status.exitCode : -1;
    }
    return p.exitCode;
}

void E2ESession::killProgram (int index)
{
    auto& p = programs[(size_t) index];
    if (p.ended)
        return;

    p.runner->kill();
    p.ended = true;
    p.exitCode = -1;
}

bool E2ESession::isProgramRunning (int index)
{
    auto& p = programs[(size_t) index];
    return ! p.ended && p.runner->isRunning();
}

juce::String E2ESession::programLog (int index) const
{
    return programs[(size_t) index].log.loadFileAsString();
}

//==============================================================================
kst::ChildProcessRunner::RunResult E2ESession::run (const juce::StringArray& command, int timeoutMs)
{
    kst::ChildProcessRunner::Options options;
    options.errorIntoOutput = true;
    return kst::ChildProcessRunner::run (command, timeoutMs, options);
}

juce::StringArray E2ESession::findWindows (const juce::String& titleRegex)
{
    // Only the window ids: a window that goes while xdotool looks at it (a program remaking its
    // window) makes it print an X error among them.
    const auto result = run ({ "xdotool", "search", "--onlyvisible", "--name", titleRegex }, toolMs);
    juce::StringArray lines, found;
    lines.addTokens (outputText (result), "\n", {});
    for (const auto& line : lines)
        if (line.trim().isNotEmpty() && line.trim().containsOnly ("0123456789"))
            found.add (line.trim());

    // Only windows the window manager has taken on (and shows), and pop-ups such as menus,
    // which it leaves alone: a window that is still being made, or one on its way out, cannot be
    // activated or closed like a person would.
    juce::StringArray ids;
    for (const auto& id : found)
        if (windowProperty (id, "WM_STATE").contains ("Normal") || windowState (id).popup)
            ids.add (id);
    return ids;
}

juce::String E2ESession::findWindow (const juce::String& titleRegex, int timeoutMs, int)
{
    juce::String found;
    waitFor ([&]
    {
        const auto ids = findWindows (titleRegex);
        found = ids.isEmpty() ? juce::String() : ids[0];
        return found.isNotEmpty();
    }, timeoutMs);
    return found;
}

E2ESession::WindowState E2ESession::windowState (const juce::String& windowId)
{
    // xwininfo gives the client area's true place on the screen under a reparenting window
    // manager (xdotool's geometry counts the frame's offset twice there).
    const auto out = outputText (run ({ "xwininfo", "-id", windowId }, toolMs));
    auto value = [&out] (const char* key)
    {
        return out.fromFirstOccurrenceOf (juce::String (key) + ":", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    };

    WindowState state;
    state.area = { value ("Absolute upper-left X").getIntValue(), value ("Absolute upper-left Y").getIntValue(),
                   value ("Width").getIntValue(), value ("Height").getIntValue() };
    state.viewable = value ("Map State") == "IsViewable";
    state.popup = value ("Override Redirect State") == "yes";
    return state;
}

juce::Rectangle<int> E2ESession::windowGeometry (const juce::String& windowId)
{
    return windowState (windowId).area;
}

juce::String E2ESession::windowProperty (const juce::String& windowId, const juce::String& property)
{
    const auto command = windowId == "root" ? juce::StringArray { "xprop", "-root", property }
                                            : juce::StringArray { "xprop", "-id", windowId, property };
    return outputText (run (command, toolMs));
}

std::optional<juce::BorderSize<int>> E2ESession::frameExtents (const juce::String& windowId)
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    juce::StringArray parts;
    parts.addTokens (windowProperty (windowId, "_NET_FRAME_EXTENTS").fromFirstOccurrenceOf ("=", false, false), ", \n", {});
    parts.removeEmptyStrings();

    if (parts.size() != 4)
        return std::nullopt;

    return juce::BorderSize<int> (parts[2].getIntValue(), parts[0].getIntValue(), parts[3].getIntValue(), parts[1].getIntValue());
}

bool E2ESession::isActive (const juce::String& windowId)
{
    return outputText (run ({ "xdotool", "getactivewindow" }, toolMs)).trim() == windowId;
}

namespace
{
    /** Asks the window manager to activate a window and gives it a moment to do so: a window it
        has only just taken on may miss the first request, so callers ask again. */
    bool askToActivate (E2ESession& session, const juce::String& windowId)
    {
        if (session.isActive (windowId))
            return true;

        session.run ({ "xdotool", "windowactivate", windowId }, toolMs);
        return E2ESession::waitFor ([&] { return session.isActive (windowId); }, 1000);
    }
}

bool E2ESession::activate (const juce::String& windowId)
{
    return waitFor ([&] { return askToActivate (*this, windowId); }, hangMs);
}

juce::String E2ESession::activateWindowNamed (const juce::String& titleRegex, int timeoutMs)
{
    juce::String active;
    waitFor ([&]
    {
        for (const auto& id : findWindows (titleRegex))
        {
            if (askToActivate (*this, id))
            {
                active = id;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return active;
}

std::optional<juce::Rectangle<int>> E2ESession::readyForInput (const juce::String& windowId)
{
    std::optional<juce::Rectangle<int>> area;
    waitFor ([&]
    {
        const auto state = windowState (windowId);
        if (! state.viewable || state.area.isEmpty() || (! state.popup && ! askToActivate (*this, windowId)))
            return false;

        area = state.area;
        return true;
    }, hangMs);

    if (! area)
        ADD_FAILURE() << "window " << windowId << " did not come up on the screen as the active one within " << hangMs << " ms";
    return area;
}

bool E2ESession::someWindowHasTheFocus()
{
    // Right after a dialog has gone the window manager may not have handed the focus on yet:
    // keys sent then would reach no window.
    return waitFor ([this] { return run ({ "xdotool", "getactivewindow" }, toolMs).status.exitedWith (0); }, hangMs);
}

bool E2ESession::chooseFileInDialog (const juce::String& titleRegex, const juce::File& file, int timeoutMs)
{
    const auto dialog = activateWindowNamed (titleRegex, timeoutMs);
    if (dialog.isEmpty())
        return false;

    // The name box runs along the dialog's bottom, above its buttons. The dialog takes the keys
    // in order: the first Return has taken the typed folder when it reads the second.
    const auto box = windowGeometry (dialog);
    return click (dialog, box.getWidth() / 2, box.getHeight() - 64)
        && key ("ctrl+a") && type (file.getFullPathName()) && key ("Return") && key ("Return");
}

bool E2ESession::clicksPassedOn()
{
    const bool passed = waitFor ([this]
    {
        return run ({ pointerButtonsProgram() }, toolMs).status.exitedWith (0);
    }, hangMs);

    if (! passed)
        ADD_FAILURE() << "a pointer button was still held " << hangMs << " ms after the gesture: "
                      << outputText (run ({ pointerButtonsProgram() }, toolMs));
    return passed;
}

bool E2ESession::click (const juce::String& windowId, int x, int y, int button)
{
    const auto g = readyForInput (windowId);
    return g && run ({ "xdotool", "mousemove", juce::String (g->getX() + x), juce::String (g->getY() + y),
                       "click", juce::String (button) }, toolMs).status.exitedWith (0)
        && clicksPassedOn();
}

bool E2ESession::doubleClick (const juce::String& windowId, int x, int y)
{
    const auto g = readyForInput (windowId);
    return g && run ({ "xdotool", "mousemove", juce::String (g->getX() + x), juce::String (g->getY() + y),
                       "click", "--repeat", "2", "--delay", "90", "1" }, toolMs).status.exitedWith (0)
        && clicksPassedOn();
}

bool E2ESession::drag (const juce::String& windowId, juce::Point<int> from, juce::Point<int> to, int steps, int stepMs)
{
    const auto g = readyForInput (windowId);
    if (! g)
        return false;

    from += g->getPosition();
    to += g->getPosition();
    bool ok = run ({ "xdotool", "mousemove", juce::String (from.x), juce::String (from.y) }, toolMs).status.exitedWith (0);
    ok = ok && run ({ "xdotool", "mousedown", "1" }, toolMs).status.exitedWith (0);

    // The pace of a hand: the program takes the moves in order, however slowly it runs.
    steps = juce::jmax (1, steps);
    for (int i = 1; ok && i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        ok = run ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y) }, toolMs).status.exitedWith (0);
        juce::Thread::sleep (stepMs);
    }

    return run ({ "xdotool", "mouseup", "1" }, toolMs).status.exitedWith (0) && ok && clicksPassedOn();
}

bool E2ESession::scrollWheel (const juce::String& windowId, int x, int y, int notches, const juce::String& modifiers)
{
    if (notches == 0)
        return true;

    const auto g = readyForInput (windowId);
    if (! g)
        return false;

    juce::StringArray command { "xdotool", "mousemove", juce::String (g->getX() + x), juce::String (g->getY() + y) };

    // One xdotool run holds the modifiers and lets them go again, whatever happens between.
    if (modifiers.isNotEmpty())
        command.addArray ({ "keydown", modifiers });

    command.addArray ({ "click", "--repeat", juce::String (std::abs (notches)), "--delay", "80", notches > 0 ? "4" : "5" });

    if (modifiers.isNotEmpty())
        command.addArray ({ "keyup", modifiers });

    return run (command, toolMs).status.exitedWith (0) && clicksPassedOn();
}

bool E2ESession::key (const juce::String& keys)
{
    return someWindowHasTheFocus() && run ({ "xdotool", "key", "--clearmodifiers", keys }, toolMs).status.exitedWith (0);
}

bool E2ESession::keys (const juce::StringArray& sequence)
{
    for (const auto& k : sequence)
        if (! key (k))
            return false;
    return true;
}

juce::String E2ESession::waitForMenu (int timeoutMs)
{
    return findWindow ("^menu$", timeoutMs);
}

bool E2ESession::chooseInMenu (const juce::StringArray& keySequence, int timeoutMs)
{
    return waitForMenu (timeoutMs).isNotEmpty() && keys (keySequence)
        && waitFor ([this] { return findWindows ("^menu$").isEmpty(); }, timeoutMs);
}

bool E2ESession::chooseFile (const juce::String& titleRegex, const juce::File& file, int timeoutMs)
{
    return chooseFileInDialog (titleRegex, file, timeoutMs)
        && waitFor ([&] { return findWindows (titleRegex).isEmpty(); }, timeoutMs);
}

bool E2ESession::type (const juce::String& textToType)
{
    return someWindowHasTheFocus() && run ({ "xdotool", "type", "--delay", "25", textToType }, toolMs).status.exitedWith (0);
}

bool E2ESession::close (const juce::String& windowId)
{
    // The close button sits at the right end of openbox's title bar, above the window.
    const auto frame = frameExtents (windowId);
    if (! frame)
    {
        ADD_FAILURE() << "no frame around window " << windowId << ": " << windowProperty (windowId, "_NET_FRAME_EXTENTS");
        return false;
    }

    activate (windowId);   // another window may lie on top of this one's title bar

    const auto g = windowGeometry (windowId);
    const int x = g.getRight() + frame->getRight() - 12, y = g.getY() - frame->getTop() / 2 - 1;

    return run ({ "xdotool", "mousemove", juce::String (x), juce::String (y), "click", "1" }, toolMs).status.exitedWith (0);
}

juce::Image E2ESession::screenshot (const juce::String& name)
{
    const auto file = folder.getChildFile (name + ".png");
    run ({ "import", "-display", displayName, "-window", "root", file.getFullPathName() }, toolMs);
    return juce::ImageFileFormat::loadFrom (file);
}

bool E2ESession::waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (50);
    }
}

bool E2ESession::holdsFor (const std::function<bool()>& condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    for (;;)
    {
        if (! condition())
            return false;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return true;
        juce::Thread::sleep (50);
    }
}

bool E2ESession::waitForScreen (const juce::String& name, const std::function<bool (const juce::Image&)>& condition,
                                int timeoutMs, juce::Image& shot)
{
    return waitFor ([&] { shot = screenshot (name); return shot.isValid() && condition (shot); }, timeoutMs);
}

//==============================================================================
juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.isValid() ? image.getPixelAt (x, y).withAlpha ((juce::uint8) 255) : juce::Colour();
}

bool near (juce::Colour c, juce::Colour expected, int tolerance)
{
    return std::abs (c.getRed() - expected.getRed()) <= tolerance
        && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
}

bool areaDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (pixelAt (a, x, y), pixelAt (b, x, y), tolerance))
                return true;

    return false;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (pixelAt (image, x, y)))
                ++count;

    return count;
}

Rows rowsWith (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    Rows rows;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (pixelAt (image, x, y)))
            {
                rows.first = rows.first < 0 ? y : rows.first;
                rows.last = y;
                break;
            }

    return rows;
}

//==============================================================================
namespace
{
    juce::String fileNameForStep (const juce::String& name)
    {
        juce::String result;
        for (auto c : name)
            result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
        return result;
    }
}

Step::Step (E2ESession& s, const juce::String& stepName, int deadline)
    : session (s), name (stepName), deadlineMs (deadline), startMs (juce::Time::getMillisecondCounterHiRes()),
      failuresAtStart (failedParts()), trace (__FILE__, __LINE__, ("step " + stepName).toStdString())
{
    std::fprintf (stderr, "e2e: step %s\n", name.toRawUTF8());
}

Step::~Step()
{
    const int elapsed = elapsedMs();
    if (elapsed > deadlineMs)
        ADD_FAILURE() << "step " << name << " took " << elapsed << " ms, past its deadline of " << deadlineMs << " ms";

    if (failedParts() > failuresAtStart)
        session.screenshot (fileNameForStep (name) + "-failed");

    std::fprintf (stderr, "e2e: step %s ended after %d ms\n", name.toRawUTF8(), elapsed);
}

int Step::elapsedMs() const
{
    return (int) (juce::Time::getMillisecondCounterHiRes() - startMs);
}

int Step::failedParts()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return 0;

    int failed = 0;
    for (int i = 0; i < info->result()->total_part_count(); ++i)
        if (info->result()->GetTestPartResult (i).failed())
            ++failed;
    return failed;
}

} // namespace qve2e
