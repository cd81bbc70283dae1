#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>

namespace kst::timeline_palette
{

/*  The colours the timeline view paints with (ARGB). Thread: any; constants only. */

inline const juce::Colour accent { 0xffe15a3e };
inline const juce::Colour bright { 0xfff4f4f5 };
inline const juce::Colour dim    { 0xffa1a1aa };
inline const juce::Colour off    { 0xff52525b };

inline const juce::Colour background      { 0xff18181c };
inline const juce::Colour toolbar         { 0xff212126 };
inline const juce::Colour toolbarLine     { 0xff101013 };
inline const juce::Colour hoverFill       { 0xff2d2d35 };
inline const juce::Colour chipFill        { 0xff111114 };

/** Badge colour of a track type; types outside the named ones take the Logo colour. */
inline juce::Colour trackTypeColour (int type)
{
    switch (type)
    {
        case 0:  return juce::Colour (0xff1e6b54);  // Audio
        case 1:  return juce::Colour (0xff36588f);  // Scene
        case 2:  return juce::Colour (0xff854d0e);  // Lyric
        case 4:  return juce::Colour (0xff9333ea);  // Media
        case 5:  return juce::Colour (0xffd97706);  // FX
        default: return juce::Colour (0xff7c3aed);  // Logo
    }
}

/** The look of one clip kind: body, title strip and the outline when not selected. */
struct ClipColours
{
    juce::Colour body, strip, outline;
};

/** Indexed by SelectedClipKind - 1: Audio, Scene, Lyric, Logo, Media, snap filter. */
inline ClipColours clipColours (int kindIndex)
{
    switch (kindIndex)
    {
        case 0:  return { juce::Colour (0xff1a4d3e), juce::Colour (0xff13382d), juce::Colour (0xff34d399).withAlpha (0.6f) };
        case 1:  return { juce::Colour (0xff2c4875), juce::Colour (0xff1e3354), juce::Colour (0xff60a5fa).withAlpha (0.6f) };
        case 2:  return { juce::Colour (0xff6b4216), juce::Colour (0xff4d2e0d), juce::Colour (0xfff59e0b).withAlpha (0.6f) };
        case 3:  return { juce::Colour (0xff5b21b6), juce::Colour (0xff431687), juce::Colour (0xffc084fc).withAlpha (0.7f) };
        case 4:  return { juce::Colour (0xff3b0764), juce::Colour (0xff2e1065), juce::Colour (0xffc084fc).withAlpha (0.85f) };
        default: return { juce::Colour (0xff451a03), juce::Colour (0xff78350f), juce::Colour (0xfff59e0b).withAlpha (0.85f) };
    }
}

/** The few fonts a view paints with, each made once: making a font for every caption of every
    clip costs more than drawing it. Thread: the owner's (message thread).
*/
class FontSet
{
public:
    const juce::Font& get (float height, bool bold)
    {
        for (const auto& font : fonts)
            if (font.getHeight() == height && font.isBold() == bold)
                return font;

        fonts.emplace_back (height, bold ? juce::Font::bold : juce::Font::plain);
        return fonts.back();
    }

private:
    std::deque<juce::Font> fonts;   // references stay valid as fonts are added
};

} // namespace kst::timeline_palette
