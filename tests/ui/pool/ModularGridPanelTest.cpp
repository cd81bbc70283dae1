// The effects pool on a processor, in a drag-and-drop container as in the editor, without a
// window: the rows for fresh and seeded libraries, search and filter, clicks, stepping, the drag
// payload, grid and media controls, menu and prompt results, and the library shared between
// panels (restart, two instances, damaged file, failed writes).
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "SmallDisk.h"
#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/lookandfeel/DefaultLookAndFeelScope.h"
#include "ui/pool/ModularGridPanel.h"

using kst::KestruneProcessor;
using kst::ModularGridPanel;
using RowKind = kst::ModularGridPanel::RowKind;

namespace
{
    // Both a component and a drag container, because findParentDragContainerFor walks up the
    // parents from the list and must find a container among them.
    struct DragContainer : public juce::Component, public juce::DragAndDropContainer {};

    /** A row as one short text: "FAVORITES (2)", "[Live] (1) collapsed", "ALL EFFECTS (80)" for
        headers; "7", "7*" (favourite), "7@0" (in category 0) for effects. */
    std::string describe (const ModularGridPanel::Row& row)
    {
        juce::String text;
        switch (row.kind)
        {
            // The count comes from the row itself, not from counting the effect rows below it, so
            // a comparison also catches a header whose number disagrees with its section.
            case RowKind::FavoritesHeader:  text << "FAVORITES (" << row.count << ")"; break;
            case RowKind::CategoryHeader:   text << "[" << row.text << "] (" << row.count << ")"; break;
            case RowKind::AllEffectsHeader: text << "ALL EFFECTS (" << row.count << ")"; break;
            case RowKind::Effect:
                // The star precedes the category suffix, so favourite mode 8 in category 0 reads
                // "8*@0".
                text << row.mode << (row.favourite ? "*" : "");
                // Only rows listed under a category carry an index of 0 or more. A favourite
                // therefore reads the same, for example "8*", under FAVORITES and under ALL
                // EFFECTS.
                if (row.categoryIndex >= 0)
                    text << "@" << row.categoryIndex;
                break;
        }
        if (row.isHeader() && row.collapsed)
            text << " collapsed";
        return text.toStdString();
    }

    // Turning rows into texts lets one EXPECT_EQ check kind, count, order and collapsed state
    // together, and print a readable difference on failure.
    std::vector<std::string> describe (const std::vector<ModularGridPanel::Row>& rows)
    {
        std::vector<std::string> texts;
        for (const auto& row : rows)
            texts.push_back (describe (row));
        return texts;
    }

    // Both ends are included: modeRange (0, 79) gives 80 texts. A first above last gives an empty
    // list.
    std::vector<std::string> modeRange (int first, int last, const char* suffix = "")
    {
        std::vector<std::string> texts;
        for (int mode = first; mode <= last; ++mode)
            texts.push_back (std::to_string (mode) + suffix);
        return texts;
    }

    // The left list is taken by value, so appending changes only the copy and several parts can be
    // chained into one expected list.
    std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    struct PoolFixture : public ::testing::Test
    {
        qvtest::ScratchFolder scratch;
        juce::File libraryLocation = (scratch / "Quorvane Studio").getChildFile ("effects_library.xml");
        KestruneProcessor processor;
        DragContainer container;
        std::unique_ptr<ModularGridPanel> pool;

        std::vector<int> modesSelected;
        std::vector<bool> previewReports;

        // The container is larger than the panel's 255 x 760, so the panel is laid out at full
        // size and its list has on-screen rows to hit.
        PoolFixture()
        {
            container.setSize (600, 800);
            openPool();
        }

        // Replaces the panel as if the editor were reopened. The old one is detached from the
        // container first, but destroyed only once the new one has been constructed. The callbacks
        // are attached after construction, and the recording vectors are not cleared, so a test
        // that reopens the panel midway keeps its earlier entries.
        void openPool()
        {
            container.removeAllChildren();
            pool = std::make_unique<ModularGridPanel> (processor.parameters, libraryLocation);
            pool->onModeSelected = [this] (int mode) { modesSelected.push_back (mode); };
            pool->onPreviewToggled = [this] (bool on) { previewReports.push_back (on); };
            container.addAndMakeVisible (*pool);
            pool->setBounds (0, 0, 255, 760);
        }

        // Writes a library file by hand, then reopens the panel so that it loads it. The body goes
        // inside the root element and rootAttributes into its opening tag. The panel built by the
        // fixture's constructor is discarded, so seed before doing anything to the pool.
        void seedLibrary (const juce::String& body, const juce::String& rootAttributes = {})
        {
            // The folder has to exist before the text can be written into it.
            libraryLocation.getParentDirectory().createDirectory();
            libraryLocation.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvaneEffectsLibrary "
                                             + rootAttributes + ">" + body + "</QuorvaneEffectsLibrary>\n");
            openPool();
        }

        void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }
        int getInt (const char* id) { return (int) kst::getParameterPlainValue (processor.parameters, id); }

        // Returns the first match from the top, or -1. A favourite is listed more than once, so
        // "7*" finds its row under FAVORITES before the one under ALL EFFECTS.
        int rowOf (const std::string& description) const
        {
            for (size_t i = 0; i < pool->rows.size(); ++i)
                if (describe (pool->rows[i]) == description)
                    return (int) i;
            return -1;
        }

        void click (const std::string& rowDescription, bool rightButton = false)
        {
            const auto row = rowOf (rowDescription);
            ASSERT_GE (row, 0) << rowDescription;
            pool->listBoxItemClicked (row, qvtest::clickOn (pool->effectList, rightButton));
        }

        void search (const juce::String& text)
        {
            // The editor tells its listeners asynchronously: deliver that message now.
            pool->searchBox.setText (text, false);
            // With false above, setText queues no change message of its own, so the handler runs
            // once, from this call.
            pool->searchBox.onTextChange();
        }
        // Ids count from 1 while item indices count from 0: id 1 is "All Categories" and id 6 is
        // the entry at index 5. The synchronous notification rebuilds the rows before the call
        // returns.
        void filter (int id) { pool->categoryFilter.setSelectedId (id, juce::sendNotificationSync); }

        // Reads the file again from disk, so a test sees what was written rather than what the
        // panel holds in memory.
        kst::EffectsLibraryFile::ReadResult stored() const { return pool->getLibraryFile().read(); }
    };
}

//==============================================================================
TEST_F (PoolFixture, AFreshLibraryListsTheEightyEffectsAndAFavouriteBringsUpBothHeaders)
{
    // With no favourites and no categories there is nothing to separate, so the effects stand
    // alone without even the ALL EFFECTS header.
    EXPECT_EQ (describe (pool->rows), modeRange (0, 79));
    EXPECT_EQ (pool->getNumRows(), 80);
    // The cast to the base type gives both sides the same pointer type, so the comparison is
    // between the same base subobject.
    EXPECT_EQ (pool->effectList.getModel(), static_cast<juce::ListBoxModel*> (pool.get()));
    EXPECT_FALSE (libraryLocation.exists()) << "nothing is written before a change";

    // Result 1 toggles the favourite, 12 is the mode, and -1 says that the row was not inside a
    // category.
    pool->handleEffectMenuResult (1, 12, -1);

    // The favourite is listed twice, under its header and starred at its usual place by mode, so
    // ALL EFFECTS still counts 80.
    const auto expected = std::vector<std::string> { "FAVORITES (1)", "12*", "ALL EFFECTS (80)" }
                        + modeRange (0, 11) + std::vector<std::string> { "12*" } + modeRange (13, 79);
    EXPECT_EQ (describe (pool->rows), expected);
    EXPECT_EQ (stored().content.favourites, (std::set<int> { 12 }));

    // And back: without favourites and categories the headers go again.
    pool->handleEffectMenuResult (1, 12, -1);
    // The same menu result toggles back, and the list returns to exactly its first state.
    EXPECT_EQ (describe (pool->rows), modeRange (0, 79));
    EXPECT_TRUE (stored().content.favourites.empty());
}

TEST_F (PoolFixture, ASeededLibraryShowsFavouritesAndCategoriesByNameAndAllEffectsByMode)
{
    // Mode 72 is "10.1 ...", mode 8 is "2.1 ...": natural order puts 8 first, plain text order 72.
    seedLibrary ("<Favorites><FX mode=\"72\"/><FX mode=\"8\"/></Favorites>"
                 "<CustomCategories>"
                 "  <Category name=\"Live\"><FX mode=\"72\"/><FX mode=\"5\"/><FX mode=\"8\"/><FX mode=\"5\"/></Category>"
                 "  <Category name=\"Later\" collapsed=\"yes\"><FX mode=\"1\"/></Category>"
                 "  <Category name=\"Empty\"/>"
                 "</CustomCategories>",
                 "allEffectsCollapsed=\"1\"");

    // "Live" is stored as 72, 5, 8, 5 but shown by name as 5, 5, 8, 72, with the repeat listed and
    // counted twice. Both "yes" and "1" are read as collapsed, and a collapsed header still shows
    // its full count. A category without effects keeps its header.
    EXPECT_EQ (describe (pool->rows),
               (std::vector<std::string> { "FAVORITES (2)", "8*", "72*",
                                           "[Live] (4)", "5@0", "5@0", "8*@0", "72*@0",
                                           "[Later] (1) collapsed",
                                           "[Empty] (0)",
                                           "ALL EFFECTS (80) collapsed" }));

    // Collapsing and expanding by clicks, saved to the file.
    click ("FAVORITES (2)");
    click ("ALL EFFECTS (80) collapsed");
    click ("[Later] (1) collapsed");
    // Category indices follow the position in the library, so the effect in "Later" is "1@1" even
    // though the rows are numbered from the top of the list.
    EXPECT_EQ (describe (pool->rows),
               (std::vector<std::string> { "FAVORITES (2) collapsed", "[Live] (4)", "5@0", "5@0", "8*@0", "72*@0",
                                           "[Later] (1)", "1@1", "[Empty] (0)", "ALL EFFECTS (80)" })
                   + modeRange (0, 7) + std::vector<std::string> { "8*" } + modeRange (9, 71)
                   + std::vector<std::string> { "72*" } + modeRange (73, 79));

    // Each click saved its change, so the flags on disk are the opposite of the seeded ones for
    // the three headers clicked.
    const auto file = stored();
    EXPECT_TRUE (file.content.favoritesCollapsed);
    EXPECT_FALSE (file.content.allEffectsCollapsed);
    EXPECT_FALSE (file.content.categories[1].collapsed);
    EXPECT_EQ (file.content.categories[0].modes, (std::vector<int> { 72, 5, 8, 5 })) << "stored order and repeats stay";

    // A right click on a header collapses nothing.
    click ("ALL EFFECTS (80)", true);
    // Row 9 follows from the list above: FAVORITES 0, "Live" 1 with its effects at 2 to 5, "Later"
    // 6 with its effect at 7, "Empty" 8. Had the right click collapsed the section, this text
    // would no longer be found.
    EXPECT_EQ (rowOf ("ALL EFFECTS (80)"), 9);
}

TEST_F (PoolFixture, NamesSortNaturallyIgnoringCaseWithTheModeAsTieBreak)
{
    // The index in this array plays the part of the mode, so mode 0 is "beta 10" and mode 3 is
    // "ALPHA".
    const juce::StringArray names { "beta 10", "Beta 9", "alpha", "ALPHA" };
    using kst::EffectsPoolRows::compareModesByName;
    EXPECT_TRUE (compareModesByName (names, 1, 0)) << "9 before 10";
    EXPECT_TRUE (compareModesByName (names, 2, 1));
    EXPECT_TRUE (compareModesByName (names, 2, 3)) << "same name ignoring case: smaller mode first";
    // The reverse of the comparison above must be false: sorting needs a strict order, and two
    // equal names may not each come before the other.
    EXPECT_FALSE (compareModesByName (names, 3, 2));
    // Mode 7 lies past the four names. Its empty name sorts before "alpha" instead of reading
    // outside the array.
    EXPECT_TRUE (compareModesByName (names, 7, 2)) << "an invalid mode has an empty name";
}

TEST_F (PoolFixture, FilterAndSearchChooseWhatEachSectionShows)
{
    seedLibrary ("<Favorites><FX mode=\"2\"/><FX mode=\"33\"/></Favorites>"
                 "<CustomCategories>"
                 "  <Category name=\"Meshes\"><FX mode=\"36\"/><FX mode=\"3\"/></Category>"
                 "  <Category name=\"Zyx Crew\"><FX mode=\"4\"/></Category>"
                 "</CustomCategories>");
    // The real names are used for the search below, so the test does not repeat one that could be
    // reworded.
    const auto names = KestruneProcessor::getVisualModeNames();

    // "5. 3D Reactive Meshes" (id 6): modes 32-39, and every category header without search.
    ASSERT_EQ (pool->categoryFilter.getItemText (5), "5. 3D Reactive Meshes");
    // The filter narrows every section, not just ALL EFFECTS.
    filter (6);
    // The counts are those of the effects shown: favourite 2 and category effect 3 lie outside
    // modes 32 to 39, so both headers say 1. "Zyx Crew" loses its only effect, mode 4, and stays
    // at 0.
    EXPECT_EQ (describe (pool->rows),
               (std::vector<std::string> { "FAVORITES (1)", "33*", "[Meshes] (1)", "36@0", "[Zyx Crew] (0)", "ALL EFFECTS (8)",
                                           "32", "33*" }) + modeRange (34, 39));

    // A search that matches a category's name but none of its effects keeps its header at 0.
    filter (1);
    // The blanks around the text and its lower case show that the search is trimmed and ignores
    // case, as "Zyx Crew" is still found.
    search ("  zyx ");
    // FAVORITES and ALL EFFECTS have no name of their own to match, so without matching effects
    // their headers disappear, unlike the category's.
    EXPECT_EQ (describe (pool->rows), (std::vector<std::string> { "[Zyx Crew] (0)" }));

    // Matching an effect's name (any case) shows it wherever it is listed.
    search (names[36].toUpperCase());
    // Neither favourite matches, so FAVORITES is gone, and so is "Zyx Crew", which matches neither
    // by name nor by effect. Mode 36 is shown in its category and again under ALL EFFECTS.
    EXPECT_EQ (describe (pool->rows), (std::vector<std::string> { "[Meshes] (1)", "36@0", "ALL EFFECTS (1)", "36" }));

    // A search that matches nothing hides every section.
    search ("no such effect");
    EXPECT_TRUE (pool->rows.empty());
    EXPECT_EQ (pool->getNumRows(), 0);
    // With no rows at all, stepping must report that it found nothing rather than index into an
    // empty list.
    EXPECT_FALSE (pool->selectAdjacentEffect (1));
}

TEST_F (PoolFixture, ControlsAreBuiltAsTheEditorExpects)
{
    EXPECT_EQ (pool->effectList.getName(), "EffectsPoolDragList");
    EXPECT_EQ (pool->effectList.getRowHeight(), 26);
    EXPECT_EQ (pool->previewButton.getButtonText(), "Preview: ON");
    EXPECT_FALSE (pool->previewButton.getClickingTogglesState());
    EXPECT_TRUE (previewReports.empty()) << "the start state is not reported";

    ASSERT_EQ (pool->categoryFilter.getNumItems(), 11);
    EXPECT_EQ (pool->categoryFilter.getSelectedId(), 1);
    EXPECT_EQ (pool->categoryFilter.getItemText (0), "All Categories (80 Effects)");
    EXPECT_EQ (pool->categoryFilter.getItemText (1), "1. 2D Spectrum Analyzers");
    EXPECT_EQ (pool->categoryFilter.getItemText (10), "10. Custom GLSL & .OBJ 3D Loader");
    EXPECT_EQ (pool->searchBox.getTextToShowWhenEmpty(), "Search effects (right-click FX for Favorites/Categories)...");

    EXPECT_EQ (pool->mediaImportBox.getTextWhenNothingSelected(), "+ Import Media Asset");
    EXPECT_EQ (pool->mediaImportBox.getNumItems(), 10);
    EXPECT_EQ (pool->formatsLabel.getText(), "Formats: MP4 | MOV | WebM | GLB | FBX | GLTF | OBJ | WAV | PNG");

    // Layout of a 255 x 760 panel.
    EXPECT_EQ (pool->previewButton.getBounds(), juce::Rectangle<int> (167, 4, 84, 20));
    EXPECT_EQ (pool->categoryFilter.getBounds(), juce::Rectangle<int> (8, 36, 239, 26));
    EXPECT_EQ (pool->searchBox.getBounds(), juce::Rectangle<int> (8, 67, 239, 26));
    EXPECT_EQ (pool->effectList.getBounds(), juce::Rectangle<int> (8, 99, 239, 493));
    EXPECT_EQ (pool->grid1x1Button.getBounds(), juce::Rectangle<int> (8, 620, 44, 24));
    EXPECT_EQ (pool->grid6x6Button.getBounds(), juce::Rectangle<int> (200, 620, 47, 24));
    EXPECT_EQ (pool->independentTilesToggle.getBounds(), juce::Rectangle<int> (8, 648, 239, 20));
    EXPECT_EQ (pool->mediaImportBox.getBounds(), juce::Rectangle<int> (8, 696, 239, 28));
    EXPECT_EQ (pool->formatsLabel.getBounds(), juce::Rectangle<int> (8, 728, 239, 24));
}

TEST_F (PoolFixture, ItsTextsAreReadableAndWholeAtTheEditorsFirstAndSmallestSizes)
{
    juce::SharedResourcePointer<kst::DefaultLookAndFeelScope> look;   // the editor's, as in the program
    const juce::String placeholder ("Search effects (right-click FX for Favorites/Categories)...");

    // The pool's height in the editor's first size (1340 x 840) and in its smallest (1024 x 620).
    for (int height : { 488, 306 })
    {
        SCOPED_TRACE (juce::String (height) + " px high");
        pool->setBounds (0, 0, 255, height);

        // Nothing below 8.5 px, squeezed, crossing or cut; the list's rows scroll under its edges.
        const auto runs = qvtest::paintAndMeasureText (*pool);
        EXPECT_TRUE (qvtest::isReadable (runs, { pool->effectList.getBounds().toFloat() }));

        // The search box's placeholder and the formats whole, not cut in the middle of a word
        // ("... right-click FX for Fav...").
        for (auto [component, text] : { std::pair<juce::Component*, juce::String> { &pool->searchBox, placeholder },
                                        { &pool->formatsLabel, pool->formatsLabel.getText() } })
        {
            juce::String drawn;
            for (const auto& run : qvtest::runsInside (runs, component->getBounds().toFloat()))
                drawn << run.text;
            EXPECT_EQ (drawn.removeCharacters (" "), text.removeCharacters (" "));
        }
    }
}

//==============================================================================
TEST_F (PoolFixture, ClickingAnEffectPreviewsItAndClickingTheCurrentOneFlipsPreview)
{
    set ("visual_mode", 4.0f);

    click ("9");
    EXPECT_EQ (getInt ("visual_mode"), 9);
    EXPECT_EQ (modesSelected, (std::vector<int> { 9 }));
    EXPECT_EQ (previewReports, (std::vector<bool> { true }));

    // The current mode: only the preview switch flips; no mode is selected.
    click ("9");
    EXPECT_FALSE (pool->previewEnabled);
    EXPECT_EQ (pool->previewButton.getButtonText(), "Preview: OFF");
    EXPECT_EQ (pool->previewButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff27272e));
    EXPECT_EQ (modesSelected, (std::vector<int> { 9 }));
    EXPECT_EQ (previewReports, (std::vector<bool> { true, false }));

    // Another effect switches preview back on.
    click ("10");
    EXPECT_TRUE (pool->previewEnabled);
    EXPECT_EQ (modesSelected, (std::vector<int> { 9, 10 }));
    EXPECT_EQ (previewReports, (std::vector<bool> { true, false, true }));

    // The preview button does the same as clicking the current effect.
    pool->previewButton.triggerClick();
    ASSERT_TRUE (qvtest::deliverPostedMessages());
    EXPECT_FALSE (pool->previewEnabled);
    EXPECT_EQ (previewReports.back(), false);
}

TEST_F (PoolFixture, PressingAnEffectToDragItPreviewsNothingWhileAPressAndReleaseInPlaceIsAClick)
{
    // A person drags an effect to the timeline to make a new clip of it: the press that starts
    // the drag must not count as a click, which would preview the effect and so give the
    // selected scene clip its mode, or flip the preview when it is the current effect.
    set ("visual_mode", 4.0f);
    // The same time serves as press time and event time; what separates a drag from a click here
    // is the position and the dragged flag.
    const auto now = juce::Time::getCurrentTime();
    // The press position is fixed at (20, 13) for every event, so an event at (60, 13) lies 40
    // pixels from where the button went down.
    auto event = [&] (juce::Component& row, juce::Point<float> at, bool buttonDown, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 buttonDown ? juce::ModifierKeys::leftButtonModifier : 0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &row, &row, now, { 20.0f, 13.0f }, now, 1, dragged);
    };

    // The expectations hold after the gesture. The selected list is cumulative, because
    // modesSelected is not cleared between gestures.
    struct Gesture { const char* row; bool drag; std::vector<int> selected; bool previewOn; };
    // The order matters, since all four run on the same panel: the third makes 9 the current
    // effect, and only that turns the same gesture into a preview flip in the fourth.
    const Gesture gestures[] = {
        { "9", true, {}, true },       // dragged away: nothing
        { "4", true, {}, true },       // the current effect dragged: the preview stays on
        { "9", false, { 9 }, true },   // pressed and released in place: the click previews it
        { "9", false, { 9 }, false },  // clicked again, it is current: the preview flips
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (std::string (g.row) + (g.drag ? " dragged" : " clicked"));
        // The list's own row component under the row's centre receives the mouse.
        auto* row = pool->effectList.getComponentAt (pool->effectList.getRowPosition (rowOf (g.row), true).getCentre());
        ASSERT_NE (row, nullptr);
        // Makes sure that the component found is the right list row. Rows 4 and 9 are within the
        // 493 pixels of the list, about 18 rows of 26, so both have a component on screen.
        ASSERT_EQ (pool->effectList.getRowNumberOfComponent (row), rowOf (g.row));

        // The press alone must do nothing yet, since at this point it may still become a drag.
        row->mouseDown (event (*row, { 20.0f, 13.0f }, true, false));
        if (g.drag)
            row->mouseDrag (event (*row, { 60.0f, 13.0f }, true, true));
        // The release comes where the gesture ended, with no button held, and carries the dragged
        // flag so that the row can tell the two cases apart.
        row->mouseUp (event (*row, g.drag ? juce::Point<float> (60.0f, 13.0f) : juce::Point<float> (20.0f, 13.0f), false, g.drag));

        EXPECT_EQ (modesSelected, g.selected);
        EXPECT_EQ (pool->previewEnabled, g.previewOn);
    }
}

TEST_F (PoolFixture, UpAndDownStepThroughEffectRowsWithPreviewFromTheEditorAndFromTheFocusedList)
{
    // This gives FAVORITES at row 0, "20*" at 1, ALL EFFECTS at 2, and mode m at row 3 + m.
    seedLibrary ("<Favorites><FX mode=\"20\"/></Favorites>");
    set ("visual_mode", 0.0f);

    // No selection: Up finds nothing, Down starts at row 1 (the FAVORITES header is row 0).
    EXPECT_FALSE (pool->selectAdjacentEffect (-1));
    EXPECT_TRUE (pool->selectAdjacentEffect (1));
    EXPECT_EQ (pool->effectList.getSelectedRow(), 1);
    EXPECT_EQ (getInt ("visual_mode"), 20);

    // Down skips the ALL EFFECTS header.
    EXPECT_TRUE (pool->selectAdjacentEffect (1));
    // From row 1 the step goes over the header at row 2 to row 3, which is mode 0.
    EXPECT_EQ (pool->effectList.getSelectedRow(), 3);
    EXPECT_EQ (getInt ("visual_mode"), 0);
    EXPECT_EQ (modesSelected, (std::vector<int> { 20, 0 }));

    // With the list focused, its arrow keys do the same stepping (they used to move the
    // selection without previewing).
    EXPECT_TRUE (pool->effectList.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (pool->effectList.getSelectedRow(), 4);
    EXPECT_EQ (getInt ("visual_mode"), 1);
    EXPECT_TRUE (pool->effectList.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // The first Up goes from row 4 to 3, the second over the header to row 1.
    EXPECT_TRUE (pool->effectList.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (pool->effectList.getSelectedRow(), 1) << "the header is passed over";
    EXPECT_EQ (getInt ("visual_mode"), 20);
    // Each step is one selection, in order, so the list shows both that no step was skipped and
    // that none was previewed twice.
    EXPECT_EQ (modesSelected, (std::vector<int> { 20, 0, 1, 0, 20 }));
    EXPECT_FALSE (pool->effectList.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "nothing above: left to others";

    // The panel's own keys; modifiers are never the pool's.
    EXPECT_TRUE (pool->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (getInt ("visual_mode"), 0);
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // The key is refused and the mode unchanged, so a shortcut such as Ctrl with Down can
        // still be handled elsewhere.
        EXPECT_FALSE (pool->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys (mods), 0)));
        EXPECT_EQ (getInt ("visual_mode"), 0);
    }
    EXPECT_FALSE (pool->keyPressed (juce::KeyPress ('a')));

    // At the end of the list there is no further effect.
    pool->effectList.selectRow (pool->getNumRows() - 1);
    EXPECT_FALSE (pool->selectAdjacentEffect (1));
}

TEST_F (PoolFixture, TheSelectionStaysOnItsEffectWhenRowsAreRebuilt)
{
    seedLibrary ("<Favorites><FX mode=\"3\"/></Favorites>");
    // Mode 40 is at row 43, below FAVORITES, its one effect and ALL EFFECTS.
    const auto row = rowOf ("40");
    pool->effectList.selectRow (row);

    click ("FAVORITES (1)"); // the rows below move up by one
    // The effect is now at row 42. Keeping the old row number would leave the selection on mode
    // 41, and the next arrow key would start from the wrong effect.
    EXPECT_EQ (describe (pool->rows[(size_t) pool->effectList.getSelectedRow()]), "40");

    search ("no match");
    // The selected effect is no longer listed, so the selection is cleared instead of pointing at
    // a row that does not exist.
    EXPECT_EQ (pool->effectList.getSelectedRow(), -1);
}

//==============================================================================
TEST_F (PoolFixture, EffectRowsDescribeTheirDragAndTheCanvasTakesTheDrop)
{
    seedLibrary ("<Favorites><FX mode=\"7\"/></Favorites>");
    ASSERT_NE (juce::DragAndDropContainer::findParentDragContainerFor (&pool->effectList), nullptr);

    juce::SparseSet<int> rows;
    // JUCE ranges leave out their end, so { n, n + 1 } is one row. "7*" finds the row under
    // FAVORITES, which is above that of "30".
    rows.addRange ({ rowOf ("7*"), rowOf ("7*") + 1 });
    rows.addRange ({ rowOf ("30"), rowOf ("30") + 1 });
    const auto description = pool->getDragSourceDescription (rows);
    EXPECT_EQ (description.toString(), "KST_MODE:7") << "the lowest row describes the drag";

    juce::SparseSet<int> header;
    header.addRange ({ 0, 1 });
    // A void description tells the list box not to start a drag, so headers, an empty set and rows
    // past the end cannot be dragged.
    EXPECT_TRUE (pool->getDragSourceDescription (header).isVoid());
    EXPECT_TRUE (pool->getDragSourceDescription ({}).isVoid());
    juce::SparseSet<int> outside;
    // The library gives 83 rows here, so row 500 is well outside and must be checked before the
    // rows are indexed.
    outside.addRange ({ 500, 501 });
    EXPECT_TRUE (pool->getDragSourceDescription (outside).isVoid());

    // Covers both ends of the valid modes, 0 and 79, and a value between them.
    for (const auto mode : { 0, 9, 79 })
        EXPECT_EQ (ModularGridPanel::modeDragDescription (mode), "KST_MODE:" + juce::String (mode));

    // The canvas accepts the payload as it comes from the list.
    kst::VisualizerCanvas canvas (processor);
    // The canvas gets a size so that the drop position (100, 100) is inside it.
    canvas.setSize (640, 360);
    const juce::DragAndDropTarget::SourceDetails details (description, &pool->effectList, { 100, 100 });
    ASSERT_TRUE (canvas.isInterestedInDragSource (details));
    canvas.itemDropped (details);

    // The drop does two things: it changes the current mode, and it leaves a scene clip with that
    // mode on the timeline, checked below.
    EXPECT_EQ (getInt ("visual_mode"), 7);
    bool sceneWithMode = false;
    for (const auto& clip : processor.timeline.sceneClips)
        sceneWithMode = sceneWithMode || clip.visualMode == 7;
    EXPECT_TRUE (sceneWithMode);
}

TEST_F (PoolFixture, GridButtonsSetSquareGridsAndLightOnlyForTheirSize)
{
    std::vector<std::pair<int, int>> reported;
    pool->onGridChanged = [&] (int r, int c) { reported.emplace_back (r, c); };
    juce::TextButton* buttons[] { &pool->grid1x1Button, &pool->grid2x2Button, &pool->grid3x3Button,
                                  &pool->grid4x4Button, &pool->grid6x6Button };
    const auto lit = [&]
    {
        std::string s;
        for (auto* b : buttons)
            s += b->getToggleState() ? '1' : '0';
        return s;
    };

    // Changes made elsewhere (a host, a scene) reach the buttons.
    set ("grid_rows", 2.0f);
    set ("grid_cols", 3.0f);
    EXPECT_EQ (lit(), "00000");
    set ("grid_cols", 2.0f);
    EXPECT_EQ (lit(), "01000");
    set ("grid_rows", 5.0f);
    set ("grid_cols", 5.0f);
    EXPECT_EQ (lit(), "00000");

    pool->grid6x6Button.triggerClick();
    ASSERT_TRUE (qvtest::deliverPostedMessages());
    EXPECT_EQ (getInt ("grid_rows"), 6);
    EXPECT_EQ (getInt ("grid_cols"), 6);
    EXPECT_EQ (lit(), "00001");
    EXPECT_EQ (reported, (std::vector<std::pair<int, int>> { { 6, 6 } }));

    // The independent-tiles switch is bound to its parameter both ways.
    pool->independentTilesToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (getInt ("grid_independent"), 1);
    set ("grid_independent", 0.0f);
    EXPECT_TRUE (qvtest::pumpMessagesUntil ([&] { return ! pool->independentTilesToggle.getToggleState(); }))
        << "the switch did not follow its parameter";
}

TEST_F (PoolFixture, MediaImportChoicesCallTheirCallbacksAndTheMenuResets)
{
    juce::StringArray calls;
    pool->onImportVideo = [&] { calls.add ("video"); };
    pool->onImportAudio = [&] { calls.add ("audio"); };
    pool->onImportModel = [&] { calls.add ("model"); };
    pool->onImportShader = [&] { calls.add ("shader"); };
    pool->onImportLogo = [&] { calls.add ("logo"); };

    // Makes one choice and returns the callbacks it caused as one text; an empty text means that
    // none was called.
    const auto choose = [&] (int id)
    {
        calls.clear();
        pool->mediaImportBox.setSelectedId (id, juce::sendNotificationSync);
        // The selection goes back to none after each choice. A combo box reports only a change of
        // selection, so otherwise choosing the same entry again would do nothing.
        EXPECT_EQ (pool->mediaImportBox.getSelectedId(), 0) << "id " << id;
        EXPECT_EQ (pool->mediaImportBox.getText(), "") << "id " << id;
        return calls.joinIntoString (",");
    };

    // Without the filtered model callback only "all models" falls back to the plain one.
    EXPECT_EQ (choose (1), "");
    EXPECT_EQ (choose (4), "");
    // The plain callback cannot limit the file type, so it stands in only for the choice that
    // accepts all of them. Ids 1 and 4, each for one format, do nothing without the filtered
    // callback.
    EXPECT_EQ (choose (5), "model");

    // Joins both arguments into one text, so each case below checks the patterns and the dialog
    // title together.
    pool->onImportModelWithFilter = [&] (const juce::String& patterns, const juce::String& title) { calls.add (patterns + "|" + title); };

    struct Case { int id; const char* expected; };
    // Id 5 now reaches the filtered callback as well and no longer "model", so that one takes
    // precedence when both are set.
    const Case cases[] {
        { 1, "*.glb|Load 3D Model - glTF Binary (.glb)" },
        { 2, "*.gltf|Load 3D Model - glTF 2.0 (.gltf)" },
        { 3, "*.fbx|Load 3D Model - Autodesk Filmbox (.fbx)" },
        { 4, "*.obj|Load 3D Model - Wavefront OBJ (.obj)" },
        { 5, "*.glb;*.gltf;*.fbx;*.obj|Load Custom 3D Model (GLB, GLTF, FBX, OBJ)" },
        { 40, "video" }, { 41, "video" }, { 10, "audio" }, { 20, "logo" }, { 30, "shader" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (choose (c.id), c.expected) << "id " << c.id;

    // The same choice twice calls twice.
    EXPECT_EQ (choose (10), "audio");
}

//==============================================================================
TEST_F (PoolFixture, ContextMenusOfferWhatTheEffectAndCategoryAllow)
{
    seedLibrary ("<Favorites><FX mode=\"3\"/></Favorites>"
                 "<CustomCategories><Category name=\"Live\"><FX mode=\"3\"/></Category><Category name=\"Other\"/></CustomCategories>");

    // A copy of the few fields checked, so that they can still be read after the temporary menu is
    // gone.
    struct Item { int id; juce::String text; bool ticked; bool isHeader; };
    const auto items = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> found;
        // The second argument makes the iterator go into submenus, so the category entries are
        // found wherever the menu puts them.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Separators and the entries that merely open a submenu are left out; section headers
            // stay in and count towards the sizes below.
            if (! item.isSeparator && item.subMenu == nullptr)
                found.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader });
        }
        return found;
    };
    const auto names = KestruneProcessor::getVisualModeNames();

    const auto inCategory = items (pool->createEffectContextMenu (3, 0));
    // The title, the favourite entry, one entry for each of the two categories, the removal from
    // this category, and the new category.
    ASSERT_EQ (inCategory.size(), 6u);
    EXPECT_TRUE (inCategory[0].isHeader);
    EXPECT_EQ (inCategory[0].text, names[3]);
    EXPECT_EQ (inCategory[1].text, "Remove from Favorites");
    // Category entries have the id 100 + category index, and the tick shows that the effect is
    // already in it.
    EXPECT_EQ (inCategory[2].id, 100);
    EXPECT_TRUE (inCategory[2].ticked);
    EXPECT_EQ (inCategory[3].id, 101);
    EXPECT_FALSE (inCategory[3].ticked);
    EXPECT_EQ (inCategory[4].id, 2);
    EXPECT_EQ (inCategory[4].text, "Remove from \"Live\"");
    EXPECT_EQ (inCategory[5].text, "New Category with this FX...");

    const auto plain = items (pool->createEffectContextMenu (4, -1));
    // Without a category there is no removal entry, so the new-category entry with id 3 moves up
    // to index 4.
    ASSERT_EQ (plain.size(), 5u);
    EXPECT_EQ (plain[1].text, "Add to Favorites (Pin to Top)");
    EXPECT_EQ (plain[4].id, 3);
    // The modes are 0 to 79, so 80 gives an empty menu instead of a title read past the names.
    EXPECT_EQ (pool->createEffectContextMenu (80, -1).getNumItems(), 0);

    const auto category = items (pool->createCategoryContextMenu (1));
    ASSERT_EQ (category.size(), 5u);
    EXPECT_EQ (category[0].text, "Category: Other");
    EXPECT_EQ (category[1].text, "Collapse Category");
    EXPECT_EQ (category[2].text, "Rename Category...");
    EXPECT_EQ (category[3].text, "New Category...");
    EXPECT_EQ (category[4].text, "Delete Category");
    // There are two categories, so index 2 is the first one past the end.
    EXPECT_EQ (pool->createCategoryContextMenu (2).getNumItems(), 0);
    EXPECT_EQ (items (ModularGridPanel::createBackgroundMenu())[0].text, "New FX Category...");
}

TEST_F (PoolFixture, MenuAndPromptResultsEditTheLibraryAndIgnoreWhatIsGone)
{
    // The arguments are the prompt's result (1 accepts, 0 cancels), the typed name, which is
    // trimmed, and an effect to put into the new category, or -1 for none.
    pool->createCategoryFromPrompt (1, "  Live Set  ", 5);
    pool->createCategoryFromPrompt (1, "Empty", -1);
    pool->createCategoryFromPrompt (1, "   ", 6);   // blank: nothing
    pool->createCategoryFromPrompt (0, "Cancelled", 6);
    pool->createCategoryFromPrompt (1, "Live Set", 80); // names need not be unique; invalid mode left out
    // Of five calls three made a category. The last was given mode 80, so it exists but is empty,
    // and both "Live Set" entries are kept apart by their index.
    EXPECT_EQ (describe (pool->rows), (std::vector<std::string> { "[Live Set] (1)", "5@0", "[Empty] (0)", "[Live Set] (0)",
                                                                  "ALL EFFECTS (80)" }) + modeRange (0, 79));

    // 101 is 100 + index 1. The index counts categories, not rows.
    pool->handleEffectMenuResult (101, 9, -1);  // add 9 to "Empty"
    pool->handleEffectMenuResult (100, 5, -1);  // toggle 5 out of "Live Set"
    // The third argument, the category of the row clicked, decides where result 2 removes from;
    // that is why the same result with -1 below does nothing.
    pool->handleEffectMenuResult (2, 9, 1);     // remove 9 from "Empty" (its own row's category)
    pool->handleEffectMenuResult (2, 9, -1);    // no category: nothing
    pool->handleEffectMenuResult (107, 9, -1);  // no such category: nothing
    pool->handleEffectMenuResult (0, 9, -1);    // dismissed
    // The edits cancel out: 5 was toggled out of category 0, while 9 was added to category 1 and
    // then removed. The ignored results left no trace.
    EXPECT_TRUE (pool->categories[0].modes.empty());
    EXPECT_TRUE (pool->categories[1].modes.empty());

    // Here the last argument is the category's index. The three calls below are ignored, being a
    // blank name, a cancelled prompt and an index out of range.
    pool->renameCategoryFromPrompt (1, " Renamed ", 1);
    pool->renameCategoryFromPrompt (1, "", 1);
    pool->renameCategoryFromPrompt (0, "Cancelled", 1);
    pool->renameCategoryFromPrompt (1, "Nowhere", 9);
    EXPECT_EQ (pool->categories[1].name, "Renamed");

    pool->handleCategoryMenuResult (1, 1);  // collapse
    EXPECT_TRUE (pool->categories[1].collapsed);
    // After this, "Renamed" is index 0 and the second "Live Set" is index 1, so an index kept from
    // before a deletion may mean another category.
    pool->handleCategoryMenuResult (4, 0);  // delete: later ones move up
    ASSERT_EQ (pool->categories.size(), 2u);
    EXPECT_EQ (pool->categories[0].name, "Renamed");
    pool->handleCategoryMenuResult (4, 5);  // gone: nothing
    EXPECT_EQ (pool->categories.size(), 2u);

    // The file has to agree with the panel after the whole series, including the collapsed flag,
    // which moved along with its category.
    const auto file = stored();
    ASSERT_EQ (file.content.categories.size(), 2u);
    EXPECT_EQ (file.content.categories[0].name, "Renamed");
    EXPECT_TRUE (file.content.categories[0].collapsed);
    EXPECT_EQ (file.content.categories[1].name, "Live Set");
}

//==============================================================================
TEST_F (PoolFixture, TheLibraryOutlivesTheEditorAndTheProcessor)
{
    pool->handleEffectMenuResult (1, 44, -1);
    pool->createCategoryFromPrompt (1, "Encore", 44);
    click ("ALL EFFECTS (80)");

    pool.reset();
    // A new processor has its own parameters, so the library file is the only thing that the
    // reopened panel shares with the first.
    KestruneProcessor freshProcessor;
    ModularGridPanel reopened (freshProcessor.parameters, libraryLocation);

    // The favourite, the category and the collapsed flag all come back. Mode 44 is starred in the
    // category too, because the star belongs to the effect and not to the row.
    EXPECT_EQ (describe (reopened.rows),
               (std::vector<std::string> { "FAVORITES (1)", "44*", "[Encore] (1)", "44*@0", "ALL EFFECTS (80) collapsed" }));
}

TEST_F (PoolFixture, TwoInstancesWritingInTurnKeepBothChanges)
{
    // A second program or plug-in instance with the same library open.
    KestruneProcessor otherProcessor;
    // Opened before any change, so this panel starts from an empty library and learns of the
    // other's changes only when it makes its own.
    ModularGridPanel other (otherProcessor.parameters, libraryLocation);

    pool->handleEffectMenuResult (1, 10, -1);            // here: a favourite
    other.createCategoryFromPrompt (1, "Theirs", 20);    // there: a category (it never saw the favourite)
    pool->handleEffectMenuResult (1, 11, -1);            // here: another favourite; now it knows "Theirs"
    // Row 3 comes after the header and the favourites 10 and 11. The category appears here because
    // saving a change also took in what was stored.
    EXPECT_EQ (rowOf ("[Theirs] (1)"), 3);
    // Index 0 is "Theirs" in this panel too, now that it has been taken in.
    pool->handleEffectMenuResult (100, 21, -1);          // here: into "Theirs"
    // This panel has not yet seen favourite 11 or mode 21. Writing its own memory over the file
    // would lose both, so the change has to be applied to the stored content.
    other.handleEffectMenuResult (1, 12, -1);            // there: a third favourite

    const auto file = stored();
    EXPECT_EQ (file.content.favourites, (std::set<int> { 10, 11, 12 }));
    ASSERT_EQ (file.content.categories.size(), 1u);
    EXPECT_EQ (file.content.categories[0].name, "Theirs");
    EXPECT_EQ (file.content.categories[0].modes, (std::vector<int> { 20, 21 }));
    // The panel that wrote last also shows the merged result, not just its own change.
    EXPECT_TRUE (other.favourites == file.content.favourites);
    EXPECT_TRUE (other.getLibraryProblem().isEmpty());

    // A category the other instance deleted meanwhile is not brought back by a stale change.
    other.handleCategoryMenuResult (4, 0);
    // This panel still lists "Theirs" at index 0 when the menu result arrives. The change finds no
    // such category in the stored library and is dropped, and the panel then loses the category as
    // well.
    pool->handleEffectMenuResult (100, 30, -1);
    EXPECT_TRUE (stored().content.categories.empty());
    EXPECT_TRUE (pool->categories.empty());
}

TEST_F (PoolFixture, ADamagedLibraryIsKeptAsideAndAFailedWriteIsReportedOnce)
{
    libraryLocation.getParentDirectory().createDirectory();
    libraryLocation.replaceWithText ("<QuorvaneEffectsLibrary><Favorites><FX mode=\"5");
    openPool();
    EXPECT_EQ (describe (pool->rows), modeRange (0, 79)) << "a damaged file reads as an empty library";

    // The pool says at once why it is empty, and where the old file went.
    const auto kept = libraryLocation.getSiblingFile ("effects_library.damaged.xml");
    EXPECT_EQ (kept.loadFileAsString(), "<QuorvaneEffectsLibrary><Favorites><FX mode=\"5");
    EXPECT_EQ (pool->getLibraryProblem(), "The effects library could not be read.\nThe old file was kept as "
                                              + kept.getFullPathName());
    EXPECT_TRUE (pool->libraryProblemLabel.isVisible());

    pool->handleEffectMenuResult (1, 6, -1);
    EXPECT_EQ (kept.loadFileAsString(), "<QuorvaneEffectsLibrary><Favorites><FX mode=\"5");
    EXPECT_EQ (stored().content.favourites, (std::set<int> { 6 }));
    EXPECT_TRUE (pool->getLibraryProblem().isEmpty());

    // Now the folder cannot hold the library: the change stays in the panel, the problem is
    // told once in the panel, and the list makes room for it.
    const auto listTop = pool->effectList.getY();
    libraryLocation.getParentDirectory().deleteRecursively();
    libraryLocation.getParentDirectory().replaceWithText ("a file where the folder should be");

    pool->handleEffectMenuResult (1, 7, -1);
    const auto problem = pool->getLibraryProblem();
    EXPECT_TRUE (problem.startsWith ("Favorites & categories not saved")) << problem;
    EXPECT_TRUE (pool->libraryProblemLabel.isVisible());
    EXPECT_GT (pool->effectList.getY(), listTop);
    EXPECT_EQ (pool->favourites, (std::set<int> { 6, 7 }));
    EXPECT_EQ (rowOf ("FAVORITES (2)"), 0);

    pool->handleEffectMenuResult (1, 8, -1);
    EXPECT_EQ (pool->getLibraryProblem(), problem) << "reported once, not again for every change";

    // Once writing works again, everything kept in the panel is saved and the line goes.
    libraryLocation.getParentDirectory().deleteFile();
    pool->handleEffectMenuResult (1, 9, -1);
    EXPECT_TRUE (pool->getLibraryProblem().isEmpty());
    EXPECT_FALSE (pool->libraryProblemLabel.isVisible());
    EXPECT_EQ (pool->effectList.getY(), listTop);
    EXPECT_EQ (stored().content.favourites, (std::set<int> { 6, 7, 8, 9 }));
}

TEST_F (PoolFixture, AWriteThatKeepsADamagedFileAsideSaysWhereInsteadOfTheEarlierLine)
{
    const auto listTop = pool->effectList.getY();

    // A failed write first, so that the line the write replaces is there.
    libraryLocation.getParentDirectory().deleteRecursively();
    libraryLocation.getParentDirectory().replaceWithText ("a file where the folder should be");
    pool->handleEffectMenuResult (1, 4, -1);
    ASSERT_TRUE (pool->getLibraryProblem().startsWith ("Favorites & categories not saved"));

    // Meanwhile something else leaves a damaged library there: the next write keeps it aside,
    // stores both changes and tells where the old file went.
    libraryLocation.getParentDirectory().deleteFile();
    libraryLocation.getParentDirectory().createDirectory();
    libraryLocation.replaceWithText ("not a library");
    pool->handleEffectMenuResult (1, 5, -1);

    const auto kept = libraryLocation.getSiblingFile ("effects_library.damaged.xml");
    EXPECT_EQ (kept.loadFileAsString(), "not a library");
    EXPECT_EQ (stored().content.favourites, (std::set<int> { 4, 5 }));
    EXPECT_EQ (pool->getLibraryProblem(), "The effects library could not be read.\nThe old file was kept as "
                                              + kept.getFullPathName());
    EXPECT_TRUE (pool->libraryProblemLabel.isVisible());
    EXPECT_GT (pool->effectList.getY(), listTop);

    // The next write has nothing to keep aside: the line goes and the list takes its room back.
    pool->handleEffectMenuResult (1, 6, -1);
    EXPECT_TRUE (pool->getLibraryProblem().isEmpty());
    EXPECT_EQ (pool->effectList.getY(), listTop);
}

TEST_F (PoolFixture, ChangesMadeWhileTheLibraryCannotBeWrittenAreAllStoredByTheNextWriteThatCan)
{
    // A read-only disk under the library's folder: it binds root too, as a full or locked one
    // does for a user.
    qvtest::SmallDisk disk (libraryLocation.getParentDirectory(), 256);
    if (! disk.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.problem << ")";

    pool->handleEffectMenuResult (1, 3, -1);
    ASSERT_EQ (stored().content.favourites, (std::set<int> { 3 }));
    const auto listTop = pool->effectList.getY();
    ASSERT_TRUE (disk.setReadOnly (true));

    // Two changes that cannot be written: the panel shows them, and tells why, once.
    pool->handleEffectMenuResult (1, 6, -1);
    pool->createCategoryFromPrompt (1, "Live", 7);
    EXPECT_EQ (describe (pool->rows)[0], "FAVORITES (2)");
    EXPECT_GE (rowOf ("[Live] (1)"), 0);
    EXPECT_EQ (pool->getNumUnsavedLibraryChanges(), 2u);
    EXPECT_EQ (stored().content.favourites, (std::set<int> { 3 }));

    const auto problem = pool->getLibraryProblem();
    EXPECT_TRUE (problem.startsWith ("Favorites & categories not saved:\n")) << problem;
    EXPECT_TRUE (problem.contains ("Read-only file system")) << problem;

    // The line is tall enough for every line its text wraps into, so the reason is not cut off
    // at the panel's edge.
    auto& line = pool->libraryProblemLabel;
    juce::GlyphArrangement wrapped;
    wrapped.addJustifiedText (line.getFont(), line.getText(), 0.0f, 0.0f,
                              (float) (line.getWidth() - line.getBorderSize().getLeftAndRight()), juce::Justification::left);
    EXPECT_GE (line.getHeight() - line.getBorderSize().getTopAndBottom(), wrapped.getBoundingBox (0, -1, true).getHeight());
    EXPECT_GT (line.getHeight(), ModularGridPanel::minLibraryLineHeight) << "the reason needs more than two lines here";
    EXPECT_EQ (pool->effectList.getY(), line.getBottom());
    EXPECT_GT (pool->effectList.getY(), listTop);

    // Writable again: the next change (a collapse) stores itself and both kept changes, merged
    // with the file as it is then, and only then the line goes.
    ASSERT_TRUE (disk.setReadOnly (false));
    click ("ALL EFFECTS (80)");
    const auto file = stored();
    EXPECT_EQ (file.content.favourites, (std::set<int> { 3, 6 }));
    ASSERT_EQ (file.content.categories.size(), 1u) << "each kept change is written once";
    EXPECT_EQ (file.content.categories[0].name, "Live");
    EXPECT_EQ (file.content.categories[0].modes, (std::vector<int> { 7 }));
    EXPECT_TRUE (file.content.allEffectsCollapsed);
    EXPECT_EQ (pool->getNumUnsavedLibraryChanges(), 0u);
    EXPECT_TRUE (pool->getLibraryProblem().isEmpty());
    EXPECT_EQ (pool->effectList.getY(), listTop);
    EXPECT_EQ (describe (pool->rows)[0], "FAVORITES (2)");

    // A change the file still cannot take when the panel goes is written then, if it can be.
    ASSERT_TRUE (disk.setReadOnly (true));
    pool->handleEffectMenuResult (1, 9, -1);
    ASSERT_TRUE (disk.setReadOnly (false));
    pool.reset();
    EXPECT_EQ (kst::EffectsLibraryFile (libraryLocation).read().content.favourites, (std::set<int> { 3, 6, 9 }));
}

//==============================================================================
TEST_F (PoolFixture, RowsPaintTheirBadgePillAndStar)
{
    seedLibrary ("<Favorites><FX mode=\"40\"/></Favorites>");
    set ("visual_mode", 40.0f);

    // Paints one row into a transparent image as large as a real row, 239 x 26, with the selected
    // flag false, so that the colours come from the row's own state.
    const auto paintRow = [&] (const std::string& description)
    {
        juce::Image image (juce::Image::ARGB, 239, 26, true);
        juce::Graphics g (image);
        pool->paintListBoxItem (rowOf (description), g, 239, 26, false);
        return image;
    };

    // The current favourite 3D effect while previewing: blue-grey background, red 3D badge,
    // green ON pill left of the star.
    const auto current = paintRow ("40*");
    // The point is near the top edge, above the text, so it shows the plain background.
    EXPECT_EQ (current.getPixelAt (100, 2), juce::Colour (0xff2b384e));
    EXPECT_GT (current.getPixelAt (14, 8).getRed(), 150) << "3D badge";
    // The star takes the rightmost 22 pixels and the pill the 28 before it, so x = 239 - 22 - 28 +
    // 2 = 191 is just inside the pill's left edge.
    EXPECT_EQ (current.getPixelAt (239 - 22 - 28 + 2, 7).getGreen(), juce::Colour (0xff059669).getGreen());
    // x = 228 is the middle of the star's 22 pixels, and y = 13 is half the row height.
    EXPECT_EQ (current.getPixelAt (239 - 11, 13), juce::Colour (0xfffbbf24));

    // A plain 2D effect on an odd row: striped background, blue badge, no pill.
    const auto plainRow = rowOf ("2");
    // Mode 2 is at row 3 + 2 = 5. The stripe depends on the row number, so this guards the
    // background colours checked below against a change in the seeded rows.
    ASSERT_EQ (plainRow % 2, 1);
    const auto plain = paintRow ("2");
    EXPECT_EQ (plain.getPixelAt (150, 2), juce::Colour (0xff18181c));
    EXPECT_GT (plain.getPixelAt (8, 8).getBlue(), 150) << "2D badge";
    // The same pixel that was the star's colour above now shows the stripe, so nothing is drawn
    // there for an effect that is not a favourite.
    EXPECT_EQ (plain.getPixelAt (239 - 11, 13), juce::Colour (0xff18181c)) << "no star";

    // Header rows.
    EXPECT_EQ (paintRow ("FAVORITES (1)").getPixelAt (200, 3), juce::Colour (0xff25221a));
    EXPECT_EQ (paintRow ("ALL EFFECTS (80)").getPixelAt (200, 3), juce::Colour (0xff212127));

    // Being 3D does not begin at one number and go on to the end: 32 is, 64 and 76 are not, and 77
    // is again.
    EXPECT_TRUE (kst::EffectsPoolRows::isThreeDMode (32));
    EXPECT_TRUE (kst::EffectsPoolRows::isThreeDMode (77));
    EXPECT_FALSE (kst::EffectsPoolRows::isThreeDMode (76));
    EXPECT_FALSE (kst::EffectsPoolRows::isThreeDMode (64));
}
