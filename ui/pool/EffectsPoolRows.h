#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/pool/EffectsLibraryFile.h"

#include <vector>

namespace kst
{

/** What a row of the effects pool's list shows. */
enum class EffectsPoolRowKind : int
{
    FavoritesHeader = 0,
    CategoryHeader = 1,
    AllEffectsHeader = 2,
    Effect = 3
};

/** One row of the effects pool's list: a section header or an effect. */
struct EffectsPoolRow
{
    EffectsPoolRowKind kind = EffectsPoolRowKind::Effect;
    int mode = -1;            // -1 on header rows
    int categoryIndex = -1;   // the category a category section's rows belong to, -1 elsewhere
    juce::String text;        // header title; empty on effect rows
    int count = 0;            // effects the header's section lists before collapsing
    bool collapsed = false;   // the header's section state
    bool favourite = false;   // the effect is a favourite

    bool isHeader() const noexcept { return kind != EffectsPoolRowKind::Effect; }
};

/** Building and painting the effects pool's rows, kept apart from the panel so the list's
    content and look can be checked without one.

    Thread: message thread.
*/
namespace EffectsPoolRows
{
    /** The rows for the library under a category filter (combo id: 1 = all, 2..11 = the ten
        categories) and a search text: FAVORITES, each user category, ALL EFFECTS. Favourites
        and category members are sorted by name, ALL EFFECTS stays in mode order; without
        favourites and categories the effects are listed with no header. */
    std::vector<EffectsPoolRow> build (const juce::StringArray& modeNames, const EffectsLibraryContent& library,
                                       int filterId, const juce::String& searchText);

    /** Natural, case-blind order of the modes' names (an invalid mode has an empty name); equal
        names put the smaller mode first. */
    bool compareModesByName (const juce::StringArray& modeNames, int a, int b);

    /** Modes drawn in 3D: 32..63 and the three 3D showcases 74, 75 and 77. */
    bool isThreeDMode (int mode);

    /** How a row looks now: the current `visual_mode` and whether previewing is on. */
    struct Look
    {
        int currentMode = -1;
        bool previewEnabled = true;
    };

    /** Paints one row of the given size; `rowNumber` picks the striping of effect rows. */
    void paint (juce::Graphics& g, const EffectsPoolRow& row, const juce::StringArray& modeNames,
                int rowNumber, int width, int height, bool rowIsSelected, Look look);
}

} // namespace kst
