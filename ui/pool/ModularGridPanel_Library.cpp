// The effects pool's library: reading it at start, and every change applied to the file's
// current content (so that other instances' changes survive), written back and reported.

#include "ui/pool/ModularGridPanel.h"

#include <algorithm>

namespace kst
{

void ModularGridPanel::loadEffectsLibrary()
{
    const auto stored = libraryFile.read();
    if (stored.status == EffectsLibraryFile::ReadStatus::library)
        adoptLibraryContent (stored.content);
}

void ModularGridPanel::saveEffectsLibrary (const EffectsLibraryFile::Change& change)
{
    const auto outcome = libraryFile.update (getLibraryContent(), change);

    // The merged state is the panel's state even when it could not be written: the change is
    // kept for this session and the next successful write stores it.
    adoptLibraryContent (outcome.content);
    reportLibraryWrite (outcome.result);
    rebuildRows();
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
    const bool shown = libraryProblemLabel.isVisible();

    if (result.wasOk())
    {
        if (shown)
        {
            libraryProblemLabel.setVisible (false);
            resized();
        }
        return;
    }

    // Told once: while the problem lasts, further failed writes leave the line as it is.
    if (shown)
        return;

    libraryProblemLabel.setText ("Favorites & categories not saved:\n" + result.getErrorMessage(), juce::dontSendNotification);
    libraryProblemLabel.setTooltip (result.getErrorMessage());
    libraryProblemLabel.setVisible (true);
    resized();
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
