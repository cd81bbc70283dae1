/*
 * Turns the mode names, the user's library and the two filters into one flat vector of rows, and
 * paints one such row at a time. Each section gathers the modes that pass the filters, then adds a
 * header with their number, then the effects unless the section is collapsed. A mode can therefore
 * appear several times: as a favourite, in categories and in the full list. Nothing is kept
 * between calls, so the rows are a snapshot and must be built again after the library, filter or
 * search changes.
 */
#include "ui/pool/EffectsPoolRows.h"

#include "engine/parameters/ParameterLayout.h"

#include <algorithm>

namespace kst
{

namespace EffectsPoolRows
{

namespace
{
    using Kind = EffectsPoolRowKind;

    EffectsPoolRow headerRow (Kind kind, const juce::String& title, int categoryIndex, size_t count, bool collapsed)
    {
        EffectsPoolRow row;
        row.kind = kind;
        row.categoryIndex = categoryIndex;
        row.text = title;
        row.count = (int) count;
        row.collapsed = collapsed;
        return row;
    }

    // `kind` keeps its default of Effect and `text` stays empty; the name is looked up from the
    // mode when the row is painted.
    EffectsPoolRow effectRow (int mode, int categoryIndex, bool favourite)
    {
        EffectsPoolRow row;
        row.mode = mode;
        row.categoryIndex = categoryIndex;
        row.favourite = favourite;
        return row;
    }

    juce::Colour headerTriangleColour (Kind kind)
    {
        switch (kind)
        {
            case Kind::FavoritesHeader: return juce::Colour (0xfff59e0b);
            case Kind::CategoryHeader:  return juce::Colour (0xffe15a3e);
            case Kind::AllEffectsHeader:
            case Kind::Effect:          break;
        }
        return juce::Colour (0xff9ca3af);
    }

    void paintHeader (juce::Graphics& g, const EffectsPoolRow& row, int width, int height)
    {
        const bool favourites = row.kind == Kind::FavoritesHeader;
        const auto cy = (float) height * 0.5f;

        g.fillAll (juce::Colour (favourites ? 0xff25221a : 0xff212127));
        g.setColour (juce::Colour (0xff101014));
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);

        juce::Path triangle;
        // A collapsed section's triangle points right (tip at x 14.5), an open one's points down.
        // Both end by x 15, clear of the title at 22.
        if (row.collapsed)
            triangle.addTriangle (8.5f, cy - 4.0f, 8.5f, cy + 4.0f, 14.5f, cy);
        else
            triangle.addTriangle (7.0f, cy - 2.5f, 15.0f, cy - 2.5f, 11.0f, cy + 3.5f);
        g.setColour (headerTriangleColour (row.kind));
        g.fillPath (triangle);

        const auto title = juce::String (favourites ? "* " : "") + row.text + " (" + juce::String (row.count) + ")";
        g.setColour (juce::Colour (favourites ? 0xfffbbf24 : 0xffe4e4e7));
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        g.drawText (title, 22, 0, width - 28, height, juce::Justification::centredLeft, true);
    }

    void paintEffect (juce::Graphics& g, const EffectsPoolRow& row, const juce::StringArray& modeNames,
                      int rowNumber, int width, int height, bool rowIsSelected, Look look)
    {
        // The mode indexes the names further down, so a row outside them paints nothing.
        if (row.mode < 0 || row.mode >= modeNames.size())
            return;

        const bool current = row.mode == look.currentMode;
        const auto cy = (float) height * 0.5f;
        const auto pillY = (float) (height - 15) * 0.5f;

        // A selected row is filled even with previewing off, just in a duller colour; the current
        // effect is filled only while previewing is on. Even rows paint no background and let the
        // list's own show through.
        if (rowIsSelected || (current && look.previewEnabled))
            g.fillAll (juce::Colour (look.previewEnabled ? 0xff2b384e : 0xff232329));
        else if ((rowNumber % 2) != 0)
            g.fillAll (juce::Colour (0xff18181c));

        const bool indented = row.categoryIndex >= 0 || row.favourite;
        // The name starts 6 px after the 24 px badge: 12 + 24 + 6 = 42 when indented, 6 + 24 + 6 =
        // 36 otherwise.
        const int badgeX = indented ? 12 : 6;
        const int nameX = indented ? 42 : 36;

        const bool threeD = isThreeDMode (row.mode);
        const juce::Rectangle<float> badge ((float) badgeX, pillY, 24.0f, 15.0f);
        g.setColour (threeD ? juce::Colour (0xffe15a3e).withAlpha (0.85f) : juce::Colour (0xff3b82f6).withAlpha (0.75f));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText (threeD ? "3D" : "2D", badge, juce::Justification::centred, false);

        // Room kept at the right for the ON/OFF pill and the star.
        const int starReserve = row.favourite ? 22 : 6;
        // The pill takes 28 px plus a gap of 8. In a 300 px row for a current favourite the
        // reserve is 36 + 22 = 58, so an indented name ends at 242, the pill spans 250 to 278 and
        // the star is centred on 289. Changing one of these numbers means changing the others.
        const int reserve = (current ? 36 : 0) + starReserve;
        g.setColour (rowIsSelected || current ? juce::Colours::white : juce::Colour (0xffe4e4e7));
        g.setFont (juce::Font (11.5f));
        g.drawText (modeNames[row.mode], nameX, 0, width - reserve - nameX, height, juce::Justification::centredLeft, true);

        if (current)
        {
            const juce::Rectangle<float> pill ((float) (width - 28 - starReserve), pillY, 28.0f, 15.0f);
            g.setColour (juce::Colour (look.previewEnabled ? 0xff059669 : 0xff3f3f46));
            g.fillRoundedRectangle (pill, 3.0f);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (9.0f, juce::Font::bold));
            g.drawText (look.previewEnabled ? "ON" : "OFF", pill, juce::Justification::centred, false);
        }

        if (row.favourite)
        {
            juce::Path star;
            star.addStar ({ (float) width - 11.0f, cy }, 5, 2.3f, 5.5f, 0.0f);
            g.setColour (juce::Colour (0xfffbbf24));
            g.fillPath (star);
        }
    }
}

//==============================================================================
bool compareModesByName (const juce::StringArray& modeNames, int a, int b)
{
    // StringArray gives an empty string for an index it does not hold.
    const auto order = modeNames[a].compareNatural (modeNames[b], false);
    if (order != 0)
        return order < 0;
    // The tie-break gives modes with equal names a fixed order, and comparing a mode with itself
    // gives false, as std::sort requires.
    return a < b;
}

bool isThreeDMode (int mode)
{
    return (mode >= 32 && mode <= 63) || mode == 74 || mode == 75 || mode == 77;
}

std::vector<EffectsPoolRow> build (const juce::StringArray& modeNames, const EffectsLibraryContent& library,
                                   int filterId, const juce::String& searchText)
{
    std::vector<EffectsPoolRow> rows;
    // A search of blanks only counts as no search.
    const auto search = searchText.trim();
    const int numModes = modeNames.size();

    // The range test comes first because library entries need not match an existing mode. Ids 0
    // and 1 mean no category filter; otherwise the first `modesPerCategory` modes divide to 0 and
    // belong to id 2, the next group to id 3, and so on.
    const auto passes = [&] (int mode)
    {
        return mode >= 0 && mode < numModes
            && (filterId <= 1 || mode / modesPerCategory + 2 == filterId)
            && (search.isEmpty() || modeNames[mode].containsIgnoreCase (search));
    };
    const auto byName = [&] (int a, int b) { return compareModesByName (modeNames, a, b); };
    const auto isFavourite = [&] (int mode) { return library.favourites.count (mode) > 0; };
    // Judged on the library itself, not on what passes the filters: the ALL EFFECTS header stays
    // when a search hides every favourite.
    const bool libraryInUse = ! library.favourites.empty() || ! library.categories.empty();

    // FAVORITES
    std::vector<int> modes;
    for (const auto mode : library.favourites)
        if (passes (mode))
            modes.push_back (mode);

    if (! modes.empty())
    {
        std::sort (modes.begin(), modes.end(), byName);
        rows.push_back (headerRow (Kind::FavoritesHeader, "FAVORITES", -1, modes.size(), library.favoritesCollapsed));
        if (! library.favoritesCollapsed)
            for (const auto mode : modes)
                rows.push_back (effectRow (mode, -1, true));
    }

    // The user's categories, in their order.
    for (size_t i = 0; i < library.categories.size(); ++i)
    {
        const auto& category = library.categories[i];
        modes.clear();
        for (const auto mode : category.modes)
            if (passes (mode))
                modes.push_back (mode);

        // Only a search can hide a category, and only when neither its name nor a member matches.
        // Without one, an empty category keeps its header with a count of 0, so it can still be
        // clicked. A category found by name alone also shows 0.
        if (search.isNotEmpty() && modes.empty() && ! category.name.containsIgnoreCase (search))
            continue;

        std::sort (modes.begin(), modes.end(), byName);
        // `i` is the position in `library.categories`, not among the visible sections: if category
        // 1 is skipped, the next header still carries 2, so a click reaches the right category.
        rows.push_back (headerRow (Kind::CategoryHeader, category.name, (int) i, modes.size(), category.collapsed));
        if (! category.collapsed)
            for (const auto mode : modes)
                rows.push_back (effectRow (mode, (int) i, isFavourite (mode)));
    }

    // ALL EFFECTS, in mode order.
    modes.clear();
    for (int mode = 0; mode < numModes; ++mode)
        if (passes (mode))
            modes.push_back (mode);

    // The collapsed flag counts only when the header can exist. With an empty library there is no
    // header to click, and a flag left set would hide the effects with no way to open them.
    const bool listEffects = ! libraryInUse || ! library.allEffectsCollapsed;
    if (libraryInUse && ! modes.empty())
        rows.push_back (headerRow (Kind::AllEffectsHeader, "ALL EFFECTS", -1, modes.size(), library.allEffectsCollapsed));
    if (listEffects)
        for (const auto mode : modes)
            rows.push_back (effectRow (mode, -1, isFavourite (mode)));

    return rows;
}

void paint (juce::Graphics& g, const EffectsPoolRow& row, const juce::StringArray& modeNames,
            int rowNumber, int width, int height, bool rowIsSelected, Look look)
{
    if (row.isHeader())
        paintHeader (g, row, width, height);
    else
        paintEffect (g, row, modeNames, rowNumber, width, height, rowIsSelected, look);
}

} // namespace EffectsPoolRows

} // namespace kst
