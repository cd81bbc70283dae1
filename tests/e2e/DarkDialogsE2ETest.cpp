// Pop-up menus, alert windows with their text boxes and the file chooser of the real program
// are desktop windows of their own, which inherit no look from the editor: they are drawn in the
// program's dark neutral greys, not in the framework's default blue-greys.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"
#include "ProgramLayout.h"

namespace
{
const juce::Colour surface (0xff1c1c21);    // menus, alerts and the chooser's window
const juce::Colour field (0xff141417);      // text boxes and the chooser's file list

/** The framework's own default greys: its alert and widget background and its window and
    menu background. */
bool isFrameworkBlueGrey (juce::Colour c)
{
    return qve2e::near (c, juce::Colour (0xff263238), 2) || qve2e::near (c, juce::Colour (0xff323e44), 2);
}

/** What a window shows on the screen: the share of its pixels in `colour`, and whether any of
    them is one of the framework's blue-greys. */
struct WindowColours
{
    double shareOfColour = 0.0;
    int blueGreyPixels = 0;
};

WindowColours measure (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    WindowColours m;
    const int all = juce::jmax (1, area.getIntersection (shot.getBounds()).getWidth() * area.getIntersection (shot.getBounds()).getHeight());
    m.shareOfColour = qve2e::countPixels (shot, area, [&] (juce::Colour c) { return qve2e::near (c, colour, 2); }) / (double) all;
    m.blueGreyPixels = qve2e::countPixels (shot, area, isFrameworkBlueGrey);
    return m;
}
} // namespace

TEST (DarkDialogsE2E, MenusAlertsWithTheirTextBoxesAndTheFileChooserAreDrawnInTheProgramsGreys)
{
    qve2e::E2ESession s ("dark_dialogs");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    const auto [program, window] = s.startProgramWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);
    ASSERT_TRUE (s.key ("Escape"));     // past the hub, onto the demo timeline

    // A window on the screen: at least these shares of its pixels in the surface grey and in
    // the field grey, none in the framework's blue-greys, and (where asked) its background at
    // a point inside its top-right corner.
    auto expectDrawnInTheGreys = [&] (const juce::String& shotName, const juce::String& windowId,
                                      double minSurface, double minField, bool checkCorner)
    {
        const auto area = s.windowGeometry (windowId);
        const juce::Point<int> corner (area.getRight() - 8, area.getY() + 8);
        WindowColours m;
        double fields = 0.0;
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen (shotName, [&] (const juce::Image& i)
        {
            m = measure (i, area, surface);
            fields = measure (i, area, field).shareOfColour;
            return m.shareOfColour >= minSurface && fields >= minField && m.blueGreyPixels == 0
                && (! checkCorner || qve2e::near (qve2e::pixelAt (i, corner.x, corner.y), surface));
        }, qve2e::hangMs, shot)) << shotName << " " << area.toString() << ": background pixel "
                         << qve2e::pixelAt (shot, corner.x, corner.y).toDisplayString (false) << ", "
                         << m.shareOfColour << " in the surface grey, " << fields << " in the field grey, "
                         << m.blueGreyPixels << " framework blue-grey";
    };

    // A track header's menu (a pop-up of the timeline view, which sets no look of its own).
    const auto header = qve2e::layout::lanePoint (0.0, 3).withX (qve2e::layout::timelineViewX + 60);
    ASSERT_TRUE (s.click (window, header.x, header.y, 3));
    const auto menu = s.waitForMenu();
    ASSERT_TRUE (menu.isNotEmpty()) << "no menu on the track header";
    expectDrawnInTheGreys ("track-menu", menu, 0.5, 0.0, false);

    // Its first item asks for the track's new name: an alert window with a text box.
    ASSERT_TRUE (s.chooseInMenu ({ "Down", "Return" }));
    const auto alert = s.activateWindowNamed ("^Rename Track$", qve2e::hangMs);
    ASSERT_TRUE (alert.isNotEmpty()) << "no rename prompt";
    expectDrawnInTheGreys ("rename-alert", alert, 0.4, 0.03, true);
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows ("^Rename Track$").isEmpty(); }, qve2e::hangMs));

    // The open chooser: its window, its file list and its name box.
    ASSERT_TRUE (s.activate (window));
    ASSERT_TRUE (s.key ("ctrl+o"));
    const auto chooser = s.activateWindowNamed ("^Open Quorvane Project \\(\\.qvproj\\)$", qve2e::hangMs);
    ASSERT_TRUE (chooser.isNotEmpty()) << "no open chooser";
    expectDrawnInTheGreys ("open-chooser", chooser, 0.1, 0.3, true);
    ASSERT_TRUE (s.key ("Escape"));      // its Cancel
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows ("^Open Quorvane Project").isEmpty(); }, qve2e::hangMs));

    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, qve2e::hangMs), 0) << s.programLog (program);
}
