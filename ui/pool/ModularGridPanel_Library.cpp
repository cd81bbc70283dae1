// The effects pool's library: reading it at start, and every change applied to the file's
// current content (so that other instances' changes survive), written back and reported.

#include "ui/pool/ModularGridPanel.h"

#include <algorithm>
#include <cmath>

namespace kst
{

void ModularGridPanel::loadEffectsLibrary()
{
    const auto stored = libraryFile.read();
    if (stored.status == EffectsLibraryFile::ReadStatus::library)
    {
        adoptLibraryContent (stored.content);
        storedLibrary = stored.content;
        return;
    }

    // A file that is there but cannot be used would otherwise leave the pool empty without a
    // word: it is kept aside at once, and the pool says where.
    if (stored.status == EffectsLibraryFile::ReadStatus::unusable)
        reportUnreadableLibrary (libraryFile.keepAside());
}

void ModularGridPanel::saveEffectsLibrary (const EffectsLibraryFile::Change& change)
{
    // Every change that has not reached the file yet goes again with this one, applied to the
    // file as it is now: a change made while the folder could not be written is not lost to
    // the next change that can be.
    unsavedLibraryChanges.push_back (change);
    const auto outcome = libraryFile.update (storedLibrary, unsavedLibraryChanges);

    // The merged state is the panel's state even when it could not be written.
    adoptLibraryContent (outcome.content);
    if (outcome.result.wasOk())
    {
        storedLibrary = outcome.content;
        unsavedLibraryChanges.clear();
    }

    // A write that had to keep an unreadable file aside says where; it replaces any other line.
    if (outcome.result.wasOk() && outcome.keptAside != juce::File())
        reportUnreadableLibrary (outcome.keptAside);
    else
        reportLibraryWrite (outcome.result);
    rebuildRows();
}

void ModularGridPanel::saveUnsavedLibraryChanges()
{
    if (! unsavedLibraryChanges.empty())
        libraryFile.update (storedLibrary, unsavedLibraryChanges);
}

EffectsLibraryContent ModularGridPanel::getLibraryContent() const
{
    EffectsLibraryContent content;
    content.favoritesCollapsed = favoritesCollapsed;
    content.allEffectsCollapsed = allEffectsCollapsed;
    content.favourites = favourites;
    content.categories = categories;
    return content;
}

void ModularGridPanel::adoptLibraryContent (const EffectsLibraryContent& content)
{
    favoritesCollapsed = content.favoritesCollapsed;
    allEffectsCollapsed = content.allEffectsCollapsed;
    favourites = content.favourites;
    categories = content.categories;
}

void ModularGridPanel::reportLibraryWrite (const juce::Result& result)
{
    if (result.wasOk())
    {
        // Everything is stored now: the line goes, whatever it said.
        showLibraryLine (LibraryLine::none, {}, {});
        return;
    }

    // Told once: while the problem lasts, further failed writes leave the line as it is.
    if (libraryLine == LibraryLine::notSaved)
        return;

    showLibraryLine (LibraryLine::notSaved, "Favorites & categories not saved:\n" + shortenHomePath (result.getErrorMessage()),
                     result.getErrorMessage());
}

void ModularGridPanel::reportUnreadableLibrary (const juce::File& keptAside)
{
    const auto text = keptAside != juce::File()
                        ? "The effects library could not be read.\nThe old file was kept as "
                              + shortenHomePath (keptAside.getFullPathName())
                        : "The effects library " + shortenHomePath (libraryFile.getFile().getFullPathName())
                              + " could not be read,\nnor moved aside; it is left as it is.";
    showLibraryLine (LibraryLine::unreadable, text, text);
}

void ModularGridPanel::showLibraryLine (LibraryLine kind, const juce::String& text, const juce::String& tooltip)
{
    if (kind == libraryLine && text == libraryProblemLabel.getText())
        return;

    libraryLine = kind;
    libraryProblemLabel.setText (text, juce::dontSendNotification);
    libraryProblemLabel.setTooltip (tooltip);
    libraryProblemLabel.setVisible (kind != LibraryLine::none);
    resized();
}

juce::String ModularGridPanel::shortenHomePath (const juce::String& text)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    if (home.length() <= 1)
        return text;
    return text.replace (home + "/", "~/");
}

int ModularGridPanel::getLibraryLineHeight (int width) const
{
    // The line wraps (at its line break and between words) instead of running off the panel's
    // edge, so the reason can always be read; it takes the height its lines need.
    const auto border = libraryProblemLabel.getBorderSize();
    juce::GlyphArrangement lines;
    lines.addJustifiedText (libraryProblemLabel.getFont(), libraryProblemLabel.getText(), 0.0f, 0.0f,
                            (float) juce::jmax (1, width - border.getLeftAndRight()), juce::Justification::left);
    const auto textHeight = (int) std::ceil (lines.getBoundingBox (0, -1, true).getHeight());
    return juce::jlimit (minLibraryLineHeight, maxLibraryLineHeight, textHeight + border.getTopAndBottom() + 2);
}

juce::String ModularGridPanel::getLibraryProblem() const
{
    return libraryProblemLabel.isVisible() ? libraryProblemLabel.getText() : juce::String();
}

//==============================================================================
// Each change says what the user asked for (add, remove, collapse, ...) rather than "flip", so
// applied to a file that another instance changed meanwhile it still does what the user saw.

void ModularGridPanel::setFavourite (int mode, bool shouldBeFavourite)
{
    saveEffectsLibrary ([mode, shouldBeFavourite] (EffectsLibraryContent& library)
                        {
                            if (shouldBeFavourite)
                                library.favourites.insert (mode);
                            else
                                library.favourites.erase (mode);
                        });
}

void ModularGridPanel::setCategoryCollapsed (int categoryIndex, bool shouldBeCollapsed)
{
    if (! isValidCategory (categoryIndex))
        return;

    const auto name = categories[(size_t) categoryIndex].name;
    saveEffectsLibrary ([categoryIndex, name, shouldBeCollapsed] (EffectsLibraryContent& library)
                        {
                            if (const auto index = library.findCategory (categoryIndex, name); index >= 0)
                                library.categories[(size_t) index].collapsed = shouldBeCollapsed;
                        });
}

void ModularGridPanel::toggleEffectInCategory (int categoryIndex, int mode)
{
    if (! isValidCategory (categoryIndex) || ! isValidMode (mode))
        return;

    const auto& category = categories[(size_t) categoryIndex];
    const bool add = std::find (category.modes.begin(), category.modes.end(), mode) == category.modes.end();
    const auto name = category.name;

    saveEffectsLibrary ([categoryIndex, name, mode, add] (EffectsLibraryContent& library)
                        {
                            const auto index = library.findCategory (categoryIndex, name);
                            if (index < 0)
                                return;

                            auto& modes = library.categories[(size_t) index].modes;
                            const auto found = std::find (modes.begin(), modes.end(), mode);
                            if (add && found == modes.end())
                                modes.push_back (mode);
                            else if (! add && found != modes.end())
                                modes.erase (found);
                        });
}

void ModularGridPanel::deleteCategory (int categoryIndex)
{
    if (! isValidCategory (categoryIndex))
        return;

    const auto name = categories[(size_t) categoryIndex].name;
    saveEffectsLibrary ([categoryIndex, name] (EffectsLibraryContent& library)
                        {
                            if (const auto index = library.findCategory (categoryIndex, name); index >= 0)
                                library.categories.erase (library.categories.begin() + index);
                        });
}

} // namespace kst
