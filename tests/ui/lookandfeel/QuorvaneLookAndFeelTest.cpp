// The editor's look-and-feel: its colour table and the pixels its own drawing produces for text
// buttons, combo boxes and linear sliders, painted into images without a window.
#include <gtest/gtest.h>
#include "TestHelpers.h"
#include "ui/lookandfeel/DefaultLookAndFeelScope.h"
#include "ui/lookandfeel/QuorvaneLookAndFeel.h"

using juce::Colour;

namespace
{
    // The colour arithmetic the buttons use: darker multiplies each channel by 1 / (1 + amount),
    // brighter moves it towards 255 by the same factor; alpha stays.
    Colour darkenedBy (Colour c, float amount)
    {
        // The channels are cut to whole numbers, not rounded. Example: red 0x26 = 38 darkened by
        // 0.15 gives k = 0.8696 and 33.04, stored as 33.
        const float k = 1.0f / (1.0f + amount);
        return Colour ((juce::uint8) (c.getRed() * k), (juce::uint8) (c.getGreen() * k),
                       (juce::uint8) (c.getBlue() * k), c.getAlpha());
    }

    Colour brightenedBy (Colour c, float amount)
    {
        // The distance to 255 shrinks by k, so no channel can pass 255. Example: 38 brightened by
        // 0.12 has k = 0.8929; the distance 217 becomes 193.75 and the channel 61.
        const float k = 1.0f / (1.0f + amount);
        return Colour ((juce::uint8) (255 - k * (255 - c.getRed())), (juce::uint8) (255 - k * (255 - c.getGreen())),
                       (juce::uint8) (255 - k * (255 - c.getBlue())), c.getAlpha());
    }

    ::testing::AssertionResult isNear (Colour actual, Colour expected, int tolerance = 2)
    {
        // The channel getters return unsigned bytes, which are promoted to int before the
        // subtraction, so differences can go negative and abs works. The worst of the four
        // channels decides, alpha included.
        const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()),
                                  std::abs (actual.getGreen() - expected.getGreen()),
                                  std::abs (actual.getBlue() - expected.getBlue()),
                                  std::abs (actual.getAlpha() - expected.getAlpha()) });
        // The default tolerance of 2 absorbs the difference between the cut-off arithmetic above
        // and the renderer's own rounding when it blends.
        if (d <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }

    // A colour drawn at its alpha over opaque black.
    Colour overBlack (Colour c)
    {
        // The colour is made opaque first and its alpha used only as the mixing proportion, so the
        // result is opaque like the painted pixel it is compared with. Example: channel 38 at
        // alpha 0.45 ends up near 17.
        return Colour::fromRGB (0, 0, 0).interpolatedWith (c.withAlpha (1.0f), c.getFloatAlpha());
    }

    juce::Image blankImage (int w, int h, Colour background)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        // The temporary Graphics ends with this statement, so the fill is finished before the
        // image is handed back. An opaque background leaves every pixel opaque.
        juce::Graphics (image).fillAll (background);
        return image;
    }

    juce::Image paintButton (kst::QuorvaneLookAndFeel& lnf, juce::TextButton& button, bool highlighted, bool down)
    {
        // Black behind the button is what overBlack assumes; another background would make the
        // expected values of translucent fills wrong.
        auto image = blankImage (button.getWidth(), button.getHeight(), Colour::fromRGB (0, 0, 0));
        juce::Graphics g (image);
        // The mouse states are passed as arguments, so no mouse event is needed. The colour passed
        // is the off colour even for a toggled button: toggle state, on-colour and enabled state
        // have to be taken from the button itself.
        lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
        return image;
    }

    juce::Image paintSlider (kst::QuorvaneLookAndFeel& lnf, juce::Slider& slider, float sliderPos,
                             juce::Slider::SliderStyle style)
    {
        // The slider occupies x = 10 to 110 of a 120 pixel wide image, so ten white columns remain
        // at either end, where anything drawn outside the slider shows up.
        auto image = blankImage (120, 20, Colour::fromRGB (255, 255, 255));
        juce::Graphics g (image);
        // sliderPos is a pixel position between 10 and 110, not a slider value. The slider object
        // supplies the colours; its range and value play no part in the position.
        lnf.drawLinearSlider (g, 10, 0, 100, 20, sliderPos, 10.0f, 110.0f, style, slider);
        return image;
    }
}

TEST (QuorvaneLookAndFeel, SetsItsColourTable)
{
    // The name is there for the failure message, since a bare colour id would not tell which entry
    // is wrong.
    struct Entry { int id; const char* name; juce::uint32 argb; };
    const Entry table[] {
        { juce::ResizableWindow::backgroundColourId, "ResizableWindow::background", 0xff111114 },
        { juce::TextButton::buttonColourId, "TextButton::button", 0xff26262c },
        { juce::TextButton::buttonOnColourId, "TextButton::buttonOn", 0xffe15a3e },
        { juce::TextButton::textColourOffId, "TextButton::textOff", 0xffd4d4d8 },
        { juce::TextButton::textColourOnId, "TextButton::textOn", 0xffffffff },
        { juce::ComboBox::backgroundColourId, "ComboBox::background", 0xff16161a },
        { juce::ComboBox::outlineColourId, "ComboBox::outline", 0xff2e2e36 },
        { juce::ComboBox::textColourId, "ComboBox::text", 0xffe4e4e7 },
        { juce::ComboBox::arrowColourId, "ComboBox::arrow", 0xff9ca3af },
        { juce::PopupMenu::backgroundColourId, "PopupMenu::background", 0xff1c1c21 },
        { juce::PopupMenu::textColourId, "PopupMenu::text", 0xffe4e4e7 },
        { juce::PopupMenu::highlightedBackgroundColourId, "PopupMenu::highlightedBackground", 0xff3b82f6 },
        { juce::PopupMenu::highlightedTextColourId, "PopupMenu::highlightedText", 0xffffffff },
        { juce::TextEditor::backgroundColourId, "TextEditor::background", 0xff141417 },
        { juce::TextEditor::outlineColourId, "TextEditor::outline", 0xff2e2e36 },
        { juce::TextEditor::focusedOutlineColourId, "TextEditor::focusedOutline", 0xff3b82f6 },
        { juce::TextEditor::textColourId, "TextEditor::text", 0xffe4e4e7 },
        { juce::Slider::backgroundColourId, "Slider::background", 0xff121215 },
        { juce::Slider::trackColourId, "Slider::track", 0xff3b82f6 },
        { juce::Slider::thumbColourId, "Slider::thumb", 0xffe4e4e7 },
        { juce::Slider::textBoxTextColourId, "Slider::textBoxText", 0xffd4d4d8 },
        { juce::Slider::textBoxBackgroundColourId, "Slider::textBoxBackground", 0xff141417 },
        { juce::Slider::textBoxOutlineColourId, "Slider::textBoxOutline", 0xff27272e },
        { juce::Label::textColourId, "Label::text", 0xffa1a1aa },
        // Alert windows, file choosers and their lists and text boxes: dark neutral greys.
        { juce::AlertWindow::backgroundColourId, "AlertWindow::background", 0xff1c1c21 },
        { juce::AlertWindow::textColourId, "AlertWindow::text", 0xffe4e4e7 },
        { juce::AlertWindow::outlineColourId, "AlertWindow::outline", 0xff2e2e36 },
        { juce::FileChooserDialogBox::titleTextColourId, "FileChooserDialogBox::titleText", 0xffe4e4e7 },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, "FileBrowserComponent::currentPathBoxBackground", 0xff16161a },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, "FileBrowserComponent::currentPathBoxText", 0xffe4e4e7 },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, "FileBrowserComponent::currentPathBoxArrow", 0xff9ca3af },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, "FileBrowserComponent::filenameBoxBackground", 0xff141417 },
        { juce::FileBrowserComponent::filenameBoxTextColourId, "FileBrowserComponent::filenameBoxText", 0xffe4e4e7 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, "DirectoryContentsDisplayComponent::highlight", 0xff3b82f6 },
        { juce::DirectoryContentsDisplayComponent::textColourId, "DirectoryContentsDisplayComponent::text", 0xffe4e4e7 },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, "DirectoryContentsDisplayComponent::highlightedText", 0xffffffff },
        { juce::ListBox::backgroundColourId, "ListBox::background", 0xff141417 },
        { juce::ListBox::outlineColourId, "ListBox::outline", 0xff2e2e36 },
        { juce::ListBox::textColourId, "ListBox::text", 0xffe4e4e7 },
    };

    kst::QuorvaneLookAndFeel lnf;
    // EXPECT rather than ASSERT lets the loop run on, so one run reports every entry that differs.
    for (const auto& e : table)
        EXPECT_EQ (lnf.findColour (e.id).getARGB(), e.argb) << e.name;

    // A component using it sees the same colours, unless it sets its own.
    juce::Label label;
    label.setLookAndFeel (&lnf);
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffa1a1aau);
    // A colour set on the component takes precedence over the look-and-feel's, which is how single
    // widgets can be recoloured without touching the table.
    label.setColour (juce::Label::textColourId, Colour (0xff00ff00));
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xff00ff00u);
    // Detached before the two objects go out of scope: JUCE asserts in debug builds when a
    // look-and-feel is destroyed while something still refers to it.
    label.setLookAndFeel (nullptr);
}

TEST (QuorvaneLookAndFeel, ButtonFillFollowsStateAndToggle)
{
    kst::QuorvaneLookAndFeel lnf;
    // outlineOff is expected for the untoggled buttons; a toggled one is outlined in its own
    // on-colour brightened by 0.25. For 0xffe15a3e that turns red 225 into 231 and green 90 into
    // 123.
    const Colour normal (0xff26262c), on (0xffe15a3e), dialogOn (0xff22aa55), outlineOff (0xff34343d);

    struct Case
    {
        const char* name;
        // ownOnColour gives the button itself an on-colour, which must then replace the
        // look-and-feel's in both the fill and the outline.
        bool toggled, enabled, highlighted, down, ownOnColour;
        Colour fill, outline;
    };

    // The "down" row is highlighted as well, yet expects only the darkened fill: pressing wins
    // over hovering, the two are not combined. In the last row the darkening comes before the
    // alpha of 0.45, and the outline stays at full strength in both disabled rows.
    const Case cases[] {
        { "normal", false, true, false, false, false, normal, outlineOff },
        { "over", false, true, true, false, false, brightenedBy (normal, 0.12f), outlineOff },
        { "down", false, true, true, true, false, darkenedBy (normal, 0.15f), outlineOff },
        { "toggled on", true, true, false, false, false, on, brightenedBy (on, 0.25f) },
        { "toggled, own on-colour", true, true, false, false, true, dialogOn, brightenedBy (dialogOn, 0.25f) },
        { "disabled", false, false, false, false, false, normal.withAlpha (0.45f), outlineOff },
        { "disabled and pressed", false, false, false, true, false, darkenedBy (normal, 0.15f).withAlpha (0.45f), outlineOff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new button for each case, so that no toggle state or colour override carries over to
        // the next one.
        juce::TextButton button ("B");
        button.setLookAndFeel (&lnf);
        button.setBounds (0, 0, 40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        if (c.ownOnColour)
            button.setColour (juce::TextButton::buttonOnColourId, dialogOn);

        const auto image = paintButton (lnf, button, c.highlighted, c.down);
        // The centre pixel shows the plain fill because only the background is drawn here, not the
        // button's text, which would lie in the same place.
        EXPECT_TRUE (isNear (image.getPixelAt (20, 10), overBlack (c.fill)));
        // Compared without overBlack, so the outline must be opaque even when the fill is
        // translucent. x = 20 is the middle of the edge, clear of the rounded corners.
        EXPECT_TRUE (isNear (image.getPixelAt (20, 0), c.outline)) << "top edge";
        // The tolerance of 40 admits a trace of antialiasing but not a square corner: that would
        // show the outline, whose blue channel of at least 0x3d = 61 is over the limit for the
        // untoggled colour.
        EXPECT_TRUE (isNear (image.getPixelAt (0, 0), Colour::fromRGB (0, 0, 0), 40)) << "rounded corner";
        button.setLookAndFeel (nullptr);
    }
}

TEST (QuorvaneLookAndFeel, TextButtonPaintsItsOwnColourThroughTheLookAndFeel)
{
    kst::QuorvaneLookAndFeel lnf;
    juce::TextButton button ("Go");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 60, 24);
    button.setColour (juce::TextButton::buttonColourId, Colour (0xff804020));

    // Unlike paintButton, this goes through the component's own painting, so it also checks that
    // the button passes its colour on to the look-and-feel.
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    // x = 4 lies inside the outline and left of the centred text, so the pixel is pure fill.
    EXPECT_TRUE (isNear (image.getPixelAt (4, 12), Colour (0xff804020)));
    button.setLookAndFeel (nullptr);
}

TEST (QuorvaneLookAndFeel, ComboBoxDrawsBoxOutlineAndChevronInItsOwnColours)
{
    kst::QuorvaneLookAndFeel lnf;
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setBounds (0, 0, 120, 24);

    // The box is captured by reference, so a later call paints with whatever colours have been set
    // on it by then.
    const auto paint = [&]
    {
        auto image = blankImage (120, 24, Colour::fromRGB (255, 255, 255));
        juce::Graphics g (image);
        // The arguments after the size say that the button is down and takes the rightmost 30
        // pixels, x = 90 to 120.
        lnf.drawComboBox (g, 120, 24, true, 90, 0, 30, 24, box);
        return image;
    };

    auto image = paint();
    EXPECT_TRUE (isNear (image.getPixelAt (40, 12), Colour (0xff16161a)));
    EXPECT_TRUE (isNear (image.getPixelAt (60, 0), Colour (0xff2e2e36))) << "outline";
    EXPECT_TRUE (isNear (image.getPixelAt (0, 12), Colour (0xff2e2e36))) << "outline";

    // Chevron centred at x = width - 15, from y = height / 2 - 2 down to 4 pixels lower.
    EXPECT_TRUE (isNear (image.getPixelAt (103, 12), Colour (0xff9ca3af), 50)) << "left arm";
    // With a width of 120 the centre is x = 105, and the arms run from y = 10 to 14. Pixels 103
    // and 106 have their middles at 103.5 and 106.5, mirrored about 105, and row 12 is halfway
    // down. The tolerance of 50 allows for a thin antialiased stroke.
    EXPECT_TRUE (isNear (image.getPixelAt (106, 12), Colour (0xff9ca3af), 50)) << "right arm";
    EXPECT_TRUE (isNear (image.getPixelAt (105, 8), Colour (0xff16161a))) << "above the chevron";
    EXPECT_TRUE (isNear (image.getPixelAt (95, 12), Colour (0xff16161a))) << "left of the chevron";

    box.setColour (juce::ComboBox::backgroundColourId, Colour (0xff400000));
    box.setColour (juce::ComboBox::arrowColourId, Colour (0xff00ff00));
    image = paint();
    EXPECT_TRUE (isNear (image.getPixelAt (40, 12), Colour (0xff400000)));
    // The new background has no green, so the green channel measures how much of the pixel the
    // arrow covers; an exact match would fail on antialiasing.
    EXPECT_GT (image.getPixelAt (103, 12).getGreen(), 180);
    box.setLookAndFeel (nullptr);
}

TEST (QuorvaneLookAndFeel, LinearSliderBarFillAndThumb)
{
    kst::QuorvaneLookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setBounds (0, 0, 120, 20);

    // The same bar, track and thumb values as in the colour table, so this test has to change
    // along with it.
    const Colour bar (0xff121215), track (0xff3b82f6), thumb (0xffe4e4e7), white (0xffffffff);

    // Halfway: filled up to the position, thumb on it, bar after it, nothing outside the bar.
    // At x = 60.5 the ring (diameter 13) covers pixel column 54 alone; the thumb starts at 55.
    auto image = paintSlider (lnf, slider, 60.5f, juce::Slider::LinearHorizontal);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 9), track));
    EXPECT_TRUE (isNear (image.getPixelAt (90, 9), bar));
    EXPECT_TRUE (isNear (image.getPixelAt (60, 10), thumb));
    EXPECT_TRUE (isNear (image.getPixelAt (30, 5), white)) << "above the bar";
    // The blue track would have a brightness of 246 / 255, about 0.96, so a value below 0.2 can
    // only come from something dark drawn over it.
    EXPECT_LT (image.getPixelAt (54, 10).getBrightness(), 0.2f) << "dark ring round the thumb";

    // Minimum: no filled part, thumb held at x + 5.5.
    image = paintSlider (lnf, slider, 10.0f, juce::Slider::LinearHorizontal);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 9), bar)) << "no filled part at the minimum";
    // Held at 15.5, the 11 pixel thumb covers x = 10 to 21. Centred on 10 instead, its 13 pixel
    // ring would begin at 3.5 and darken pixel 4, which the next check would notice.
    EXPECT_TRUE (isNear (image.getPixelAt (15, 10), thumb));
    EXPECT_TRUE (isNear (image.getPixelAt (4, 10), white)) << "thumb does not reach past the left end";

    // Maximum: thumb stops at x + width - 5.5.
    image = paintSlider (lnf, slider, 110.0f, juce::Slider::LinearHorizontal);
    // The thumb's centre is 110 - 5.5 = 104.5, so the ring ends at 111 and pixel 113 stays white;
    // without the limit the ring would reach 116.5.
    EXPECT_TRUE (isNear (image.getPixelAt (104, 10), thumb));
    EXPECT_TRUE (isNear (image.getPixelAt (90, 9), track));
    EXPECT_TRUE (isNear (image.getPixelAt (113, 10), white)) << "thumb does not reach past the right end";

    // Per-instance colours win.
    slider.setColour (juce::Slider::trackColourId, Colour (0xffff0000));
    image = paintSlider (lnf, slider, 60.0f, juce::Slider::LinearHorizontal);
    EXPECT_TRUE (isNear (image.getPixelAt (30, 9), Colour (0xffff0000)));
    slider.setLookAndFeel (nullptr);
}

TEST (QuorvaneLookAndFeel, VerticalSliderIsDrawnAsTheSameHorizontalBar)
{
    kst::QuorvaneLookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);

    // Both calls get the same slider, area and position, and differ only in the style argument.
    // The slider needs no bounds, as paintSlider passes the area itself.
    const auto horizontal = paintSlider (lnf, slider, 47.0f, juce::Slider::LinearHorizontal);
    const auto vertical = paintSlider (lnf, slider, 47.0f, juce::Slider::LinearVertical);

    // Exact equality, without a tolerance, as both pictures must come from the same drawing.
    // ASSERT stops at the first difference instead of reporting up to 2400 pixels.
    for (int y = 0; y < horizontal.getHeight(); ++y)
        for (int x = 0; x < horizontal.getWidth(); ++x)
            ASSERT_EQ (horizontal.getPixelAt (x, y), vertical.getPixelAt (x, y)) << x << ", " << y;

    slider.setLookAndFeel (nullptr);
}

// A few themed widgets side by side, written as a picture to look at.
TEST (QuorvaneLookAndFeel, WritesAGalleryOfThemedWidgets)
{
    struct Gallery : juce::Component
    {
        // findColour asks the look-and-feel set on the gallery, so the background is themed as
        // well.
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    };

    kst::QuorvaneLookAndFeel lnf;
    // Declared after the look-and-feel and before the widgets: objects are destroyed in reverse
    // order, so the widgets remove themselves from a gallery that still exists.
    Gallery gallery;
    juce::TextButton normal ("Normal"), toggled ("Toggled"), disabled ("Disabled");
    juce::ComboBox combo;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    juce::Label label ({}, "Label text");

    gallery.setSize (360, 140);
    for (auto* c : std::initializer_list<juce::Component*> { &normal, &toggled, &disabled, &combo, &slider, &label })
        gallery.addAndMakeVisible (c);

    // Set after the children are added, as the editor does: a slider builds its text box with
    // the colours of the look-and-feel it has when it is told of a change.
    gallery.setLookAndFeel (&lnf);

    toggled.setToggleState (true, juce::dontSendNotification);
    disabled.setEnabled (false);
    combo.addItem ("Combo item", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.4, juce::dontSendNotification);

    normal.setBounds (10, 10, 100, 26);
    toggled.setBounds (125, 10, 100, 26);
    disabled.setBounds (240, 10, 100, 26);
    combo.setBounds (10, 50, 160, 26);
    label.setBounds (185, 50, 160, 26);
    slider.setBounds (10, 95, 330, 26);

    // The scale of 2 makes the image 720 by 280, so pixel (4, 4) checked below is point (2, 2) of
    // the gallery, in the margin outside the widgets.
    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (isNear (image.getPixelAt (4, 4), Colour (0xff111114)));

    const auto file = qvtest::getTestOutputDirectory().getChildFile ("lookandfeel_gallery.png");
    // A JUCE file output stream appends to an existing file, so a picture from an earlier run has
    // to go first.
    file.deleteFile();
    {
        // The inner block closes the stream, which flushes it, before the file's size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 0);

    gallery.setLookAndFeel (nullptr);
}

TEST (DefaultLookAndFeelScope, PutsTheFrameworksOwnBackWhenThePreviousDefaultHasGone)
{
    // Held by a unique_ptr so the test can delete it at a chosen moment, while it is still the
    // default to go back to.
    auto previous = std::make_unique<juce::LookAndFeel_V4>();
    juce::LookAndFeel::setDefaultLookAndFeel (previous.get());

    {
        // The shared object is created with its first holder and destroyed with its last, here at
        // the end of the block; that is when the default is put back.
        juce::SharedResourcePointer<kst::DefaultLookAndFeelScope> held;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &held->getLookAndFeel());
        // From here on the look-and-feel that was the default before the scope no longer exists,
        // so leaving the block must not reinstall it.
        previous.reset();
    }

    // Not the deleted one, nor ours: the framework's own default, with its own colours.
    auto& now = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (dynamic_cast<kst::QuorvaneLookAndFeel*> (&now), nullptr);
    // The editor's own table has 0xff1c1c21 for this id, so the value also tells the two
    // look-and-feels apart.
    EXPECT_EQ (now.findColour (juce::AlertWindow::backgroundColourId), Colour (0xff263238));
    // The default is global to the process; clearing it keeps this test from affecting those that
    // run after it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
