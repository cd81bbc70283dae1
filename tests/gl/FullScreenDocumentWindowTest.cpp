// The full-screen window of the program and the stage on a real (virtual) display: what it
// keeps of its windowed self when it comes back from full screen.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "ui/platform/FullScreenDocumentWindow.h"

using qvgltest::pumpMessages;

TEST (FullScreenDocumentWindow, ComesBackWithTheTitleBarItHad)
{
    QV_NEED_DISPLAY();

    for (const bool native : { true, false })
    {
        SCOPED_TRACE (native ? "native title bar" : "the window's own title bar");
        kst::FullScreenDocumentWindow window ("Full screen", juce::Colours::black, juce::DocumentWindow::allButtons);
        window.setTitleBarHeight (31);
        window.setUsingNativeTitleBar (native);
        window.setBounds (100, 100, 400, 300);
        window.setVisible (true);
        pumpMessages (50);

        window.toggleFullScreen();
        pumpMessages (100);
        ASSERT_TRUE (window.isFullScreen());
        EXPECT_EQ (window.getTitleBarHeight(), 0) << "the content fills the display alone";

        window.toggleFullScreen();
        pumpMessages (100);
        ASSERT_FALSE (window.isFullScreen());
        EXPECT_EQ (window.isUsingNativeTitleBar(), native);

        // Its own title bar, drawn again, is as high as it was.
        window.setUsingNativeTitleBar (false);
        EXPECT_EQ (window.getTitleBarHeight(), 31);
    }
}
