/*
 * Gives the controls their dark colours and draws buttons, toggles, labels, combo boxes and linear
 * sliders. The constructor fills the colour table; the draw methods then mostly ask the control
 * for a colour, which falls back to that table when the control has none of its own. Texts go
 * through FittedText, with mayShrink where the size comes from a look-and-feel and fixed for a
 * label that stands alone; a label with its own line breaks is left to the framework. The draw
 * methods keep nothing between calls.
 */
#include "ui/lookandfeel/QuorvaneLookAndFeel.h"
#include "ui/lookandfeel/FittedText.h"

namespace kst
{

namespace
{
    constexpr float cornerSize = 3.5f;
    constexpr float downDarken = 0.15f;
    constexpr float highlightBrighten = 0.12f;
    constexpr float disabledAlpha = 0.45f;
    constexpr float toggledOutlineBrighten = 0.25f;
    const juce::Colour buttonOutline { 0xff34343d };

    constexpr float chevronInsetFromRight = 15.0f;
    constexpr float chevronHalfWidth = 3.5f;
    constexpr float chevronDepth = 4.0f;

    constexpr float sliderBarHeight = 4.0f;
    constexpr float sliderBarCorner = 2.0f;
    // Half of thumbDiameter, so at either end the thumb touches the bar's edge and the ring
    // reaches 1 px past it. Change them together.
    constexpr float thumbInset = 5.5f;             // the thumb's centre never comes nearer the ends
    constexpr float thumbRingDiameter = 13.0f;
    constexpr float thumbDiameter = 11.0f;
    const juce::Colour thumbRing { 0xff111114 };   // the window background: a dark ring round the thumb

    void fillCircle (juce::Graphics& g, float cx, float cy, float diameter)
    {
        g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
    }
}

QuorvaneLookAndFeel::QuorvaneLookAndFeel()
{
    using juce::Colour;

    // thumbRing repeats this value as a constant of its own, so a new background needs both
    // changed.
    setColour (juce::ResizableWindow::backgroundColourId, Colour (0xff111114));

    // drawButtonBackground gets the off colour as its argument and looks up the on colour itself;
    // drawButtonText picks between the two text colours by the toggle state.
    setColour (juce::TextButton::buttonColourId, Colour (0xff26262c));
    setColour (juce::TextButton::buttonOnColourId, Colour (0xffe15a3e));
    setColour (juce::TextButton::textColourOffId, Colour (0xffd4d4d8));
    setColour (juce::TextButton::textColourOnId, Colour (0xffffffff));

    setColour (juce::ComboBox::backgroundColourId, Colour (0xff16161a));
    setColour (juce::ComboBox::outlineColourId, Colour (0xff2e2e36));
    setColour (juce::ComboBox::textColourId, Colour (0xffe4e4e7));
    setColour (juce::ComboBox::arrowColourId, Colour (0xff9ca3af));

    setColour (juce::PopupMenu::backgroundColourId, Colour (0xff1c1c21));
    setColour (juce::PopupMenu::textColourId, Colour (0xffe4e4e7));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (0xff3b82f6));
    setColour (juce::PopupMenu::highlightedTextColourId, Colour (0xffffffff));

    setColour (juce::TextEditor::backgroundColourId, Colour (0xff141417));
    setColour (juce::TextEditor::outlineColourId, Colour (0xff2e2e36));
    setColour (juce::TextEditor::focusedOutlineColourId, Colour (0xff3b82f6));
    setColour (juce::TextEditor::textColourId, Colour (0xffe4e4e7));

    // In drawLinearSlider the background colour fills the whole bar and the track colour the part
    // left of the value.
    setColour (juce::Slider::backgroundColourId, Colour (0xff121215));
    setColour (juce::Slider::trackColourId, Colour (0xff3b82f6));
    setColour (juce::Slider::thumbColourId, Colour (0xffe4e4e7));
    setColour (juce::Slider::textBoxTextColourId, Colour (0xffd4d4d8));
    setColour (juce::Slider::textBoxBackgroundColourId, Colour (0xff141417));
    setColour (juce::Slider::textBoxOutlineColourId, Colour (0xff27272e));

    setColour (juce::Label::textColourId, Colour (0xffa1a1aa));

    // Alert windows, questions and file choosers (the framework's own dialog on Linux), in
    // the greys above: the pop-up menus' surface, the boxes' outline and text, the text boxes'
    // field and the highlight blue.
    setColour (juce::AlertWindow::backgroundColourId, Colour (0xff1c1c21));
    setColour (juce::AlertWindow::textColourId, Colour (0xffe4e4e7));
    setColour (juce::AlertWindow::outlineColourId, Colour (0xff2e2e36));

    setColour (juce::FileChooserDialogBox::titleTextColourId, Colour (0xffe4e4e7));
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, Colour (0xff16161a));
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, Colour (0xffe4e4e7));
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, Colour (0xff9ca3af));
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, Colour (0xff141417));
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, Colour (0xffe4e4e7));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, Colour (0xff3b82f6));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, Colour (0xffe4e4e7));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, Colour (0xffffffff));
    setColour (juce::ListBox::backgroundColourId, Colour (0xff141417));
    setColour (juce::ListBox::outlineColourId, Colour (0xff2e2e36));
    setColour (juce::ListBox::textColourId, Colour (0xffe4e4e7));
}

QuorvaneLookAndFeel::~QuorvaneLookAndFeel() = default;

//==============================================================================
void QuorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool toggled = button.getToggleState();
    // The steps below work on whichever colour is chosen here. Pressed wins over highlighted, and
    // the fade of a disabled button comes last so that it applies to either.
    auto colour = toggled ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;

    if (shouldDrawButtonAsDown)
        colour = colour.darker (downDarken);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (highlightBrighten);

    if (! button.isEnabled())
        colour = colour.withAlpha (disabledAlpha);

    const auto area = button.getLocalBounds().toFloat();
    // Half a pixel in on each side, so that the 1 px outline centred on this edge covers whole
    // pixels and stays inside the button. The clamps keep a button under 1 px from getting a
    // negative size.
    const juce::Rectangle<float> bounds (area.getX() + 0.5f, area.getY() + 0.5f,
                                         juce::jmax (0.0f, area.getWidth() - 1.0f),
                                         juce::jmax (0.0f, area.getHeight() - 1.0f));

    g.setColour (colour);
    g.fillRoundedRectangle (bounds, cornerSize);

    // The toggled outline starts from the adjusted fill, so it darkens and fades with it; the
    // other outline is the same in every state.
    g.setColour (toggled ? colour.brighter (toggledOutlineBrighten) : buttonOutline);
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
}

void QuorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                          bool /*shouldDrawButtonAsHighlighted*/, bool /*shouldDrawButtonAsDown*/)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The framework's indents at the sides; above and below only the outline, so that two lines
    // have the button's height.
    const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    // A 14 px font gives 8 here. In an 80 x 24 button corner is 12, so a free side is indented by
    // min (8, 2 + 12 / 2) = 8 and one joined to a neighbour by min (8, 2 + 12 / 4) = 5.
    const int fontIndent = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontIndent, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontIndent, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    // In that 24 px high button 22 px remain, so a text too long for one line at 14 px can take
    // two lines from 11 px down.
    const juce::Rectangle<float> area ((float) leftIndent, 1.0f, (float) (button.getWidth() - leftIndent - rightIndent),
                                       (float) button.getHeight() - 2.0f);

    if (area.getWidth() > 0.0f)
        FittedText::draw (g, button.getButtonText(), area, font, juce::Justification::centred, FittedText::Size::mayShrink);
}

void QuorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The framework's tick box and sizes; the text fitted instead of squeezed.
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The 10 covers the tick box's 4 px left margin and a gap of about 6. A 16 px high button has
    // 12 px text and a 13.2 px box ending at 17.2, and its text starts at 23.
    const auto area = button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2).toFloat();
    FittedText::draw (g, button.getButtonText(), area, juce::Font (fontSize), juce::Justification::centredLeft,
                      FittedText::Size::mayShrink);
}

void QuorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its editor shows the text, so only the background and the
    // outline are drawn.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));

        // A text with line breaks of its own keeps them, as the framework lays it out.
        if (label.getText().containsAnyOf ("\r\n"))
        {
            // FittedText breaks at spaces only and would leave the line breaks inside a line. Here
            // the height decides the number of lines, one at the least: 40 px at a 15 px font
            // gives 2. The scale of 1 keeps the glyphs at full width.
            g.setFont (font);
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), 1.0f);
        }
        else
        {
            // A combo box's or a slider's own label has the look-and-feel's size, not a Part's.
            const auto* owner = label.getParentComponent();
            // Told by the direct parent. A label without a parent gives null in both casts and so
            // keeps its fixed size.
            const bool ownedByAControl = dynamic_cast<const juce::ComboBox*> (owner) != nullptr
                                      || dynamic_cast<const juce::Slider*> (owner) != nullptr;
            FittedText::draw (g, label.getText(), area.toFloat(), font, label.getJustificationType(),
                              ownedByAControl ? FittedText::Size::mayShrink : FittedText::Size::fixed);
        }

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void QuorvaneLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Looked up in this look-and-feel, not in the box, so a text colour set on one box does not
    // reach this text.
    g.setColour (findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));
    // The label's bounds within the box, not its local ones, because the painting is done in the
    // box's coordinates.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds());
    FittedText::draw (g, box.getTextWhenNothingSelected(), area.toFloat(), label.getLookAndFeel().getLabelFont (label),
                      label.getJustificationType(), FittedText::Size::mayShrink);
}

void QuorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                        int /*buttonX*/, int /*buttonY*/, int /*buttonW*/, int /*buttonH*/,
                                        juce::ComboBox& box)
{
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);

    // Placed from the right edge, without the button rectangle passed in. In a 100 x 24 box the
    // chevron runs from 81.5 to 88.5, with its top at 10 and its tip at 14, so it is centred on
    // 12.
    const float cx = (float) width - chevronInsetFromRight;
    const float cy = (float) height * 0.5f - 2.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - chevronHalfWidth, cy);
    chevron.lineTo (cx, cy + chevronDepth);
    chevron.lineTo (cx + chevronHalfWidth, cy);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

void QuorvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float /*minSliderPos*/, float /*maxSliderPos*/,
                                            juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float left = (float) x;
    const float barWidth = (float) juce::jmax (0, width);
    const float cy = (float) y + (float) height * 0.5f;
    const float barTop = cy - sliderBarHeight * 0.5f;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (left, barTop, barWidth, sliderBarHeight, sliderBarCorner);

    // The length from the left end to the value: with x 10, width 100 and sliderPos 60 it is 50
    // px. The limit keeps the fill on the bar when the position lies outside it.
    const float filled = juce::jlimit (0.0f, barWidth, sliderPos - left);

    if (filled > 1.0f)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle (left, barTop, filled, sliderBarHeight, sliderBarCorner);
    }

    // The thumb's centre stays thumbInset inside both ends: on that bar it goes from 15.5 to 104.5
    // while sliderPos goes from 10 to 110. On a bar under 11 px wide the two limits cross, which
    // jlimit asserts against; these comparisons take that case too.
    const float lowestThumb = left + thumbInset;
    const float tx = lowestThumb > sliderPos ? lowestThumb
                                             : juce::jmin (left + barWidth - thumbInset, sliderPos);

    g.setColour (thumbRing);
    // The ring goes first and the thumb on top of it, which leaves 1 px of the ring visible all
    // round.
    fillCircle (g, tx, cy, thumbRingDiameter);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    fillCircle (g, tx, cy, thumbDiameter);
}

} // namespace kst
