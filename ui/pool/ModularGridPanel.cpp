// The effects pool: construction, layout, painting, the list model, stepping with preview, the
// grid buttons and the media import menu. Menus and prompts are in ModularGridPanel_Menus.cpp,
// the library file handling in ModularGridPanel_Library.cpp.

#include "ui/pool/ModularGridPanel.h"

#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

namespace
{
    // A drag description is this prefix followed by the mode in decimal, so dragging effect 12
    // yields "KST_MODE:12"; a drop target that parses it depends on this exact text.
    const juce::String modeDragPrefix ("KST_MODE:");

    // Shared by paint() and resized(), so the painted strip and the preview button placed on it
    // stay aligned.
    constexpr int titleStripHeight = 28;
    // Combo ids start at 1 because a ComboBox reserves id 0 for "nothing selected"; the real
    // categories follow from 2.
    constexpr int allCategoriesFilterId = 1;

    const juce::Colour captionColour (0xff9ca3af);
    const juce::Colour hintColour (0xff71717a);

    /** One entry of the media import menu: its combo id, its text and what it asks the editor for. */
    struct MediaImportItem
    {
        // Has to be non-zero and unique across all sections, since they share one combo box and
        // mediaImportChosen() tells the entries apart by id alone.
        int id;
        const char* text;
    };

    struct MediaImportSection
    {
        const char* heading;
        // An initializer_list only refers to its elements. The table below is brace-initialised at
        // namespace scope, which keeps the element arrays alive as long as the table; a section
        // assigned from a temporary list would be left dangling.
        std::initializer_list<MediaImportItem> items;
    };

    // Sections and entries appear in the menu in this order. A new entry also needs a row in
    // modelImportFilters or a case in mediaImportChosen(), otherwise choosing it does nothing.
    const MediaImportSection mediaImportSections[] {
        { "3D Models & Geometry",
          { { 1, "3D Model - glTF Binary (*.glb)" },
            { 2, "3D Model - glTF 2.0 (*.gltf)" },
            { 3, "3D Model - Autodesk Filmbox (*.fbx)" },
            { 4, "3D Model - Wavefront OBJ (*.obj)" },
            { 5, "All 3D Models (*.glb, *.gltf, *.fbx, *.obj)" } } },
        { "Video & Image Media (M Tracks)",
          { { 40, "Video or Image File (*.mp4, *.mov, *.webm, *.png, *.jpg, *.webp...)" },
            { 41, "Image File onto Media Track (*.png, *.jpg, *.jpeg, *.webp, *.bmp, *.gif)" } } },
        { "Audio Tracks",
          { { 10, "Audio Track (*.wav, *.mp3, *.flac, *.ogg, *.aiff)" } } },
        { "Visual Overlays & Shaders",
          { { 20, "Logo / Overlay Image (*.png, *.jpg, *.jpeg)" },
            { 30, "Custom GLSL Fragment Shader (*.frag, *.glsl)" } } },
    };

    /** The model file choices (ids 1 to 5): chooser patterns and title. */
    struct ModelImportFilter
    {
        // Matches the id of an entry in the first media import section; this is the only link
        // between the two tables.
        int id;
        const char* patterns;
        const char* title;
    };

    const ModelImportFilter modelImportFilters[] {
        { 1, "*.glb", "Load 3D Model - glTF Binary (.glb)" },
        { 2, "*.gltf", "Load 3D Model - glTF 2.0 (.gltf)" },
        { 3, "*.fbx", "Load 3D Model - Autodesk Filmbox (.fbx)" },
        { 4, "*.obj", "Load 3D Model - Wavefront OBJ (.obj)" },
        { 5, "*.glb;*.gltf;*.fbx;*.obj", "Load Custom 3D Model (GLB, GLTF, FBX, OBJ)" },
    };

    void setUpCaption (juce::Label& label)
    {
        label.setFont (juce::Font (10.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, captionColour);
    }

    // Calling an empty std::function throws std::bad_function_call, so a callback nobody has
    // assigned is skipped here.
    template <typename Function>
    void call (const Function& function)
    {
        if (function)
            function();
    }
}

//==============================================================================
ModularGridPanel::ModularGridPanel (juce::AudioProcessorValueTreeState& parameterTree, const juce::File& libraryLocation)
    : parameters (parameterTree),
      modeNames (KestruneProcessor::getVisualModeNames()),
      libraryFile (libraryLocation)
{
    // Comes before the first rebuildRows() below, which takes its favourites, categories and
    // collapse states from the library content.
    loadEffectsLibrary();

    // The on/off state lives in `previewEnabled`, and setPreviewEnabled() shows it through text
    // and colour. A self-toggling button would keep a second state that stepping or clicking an
    // effect does not update.
    previewButton.setClickingTogglesState (false);
    previewButton.onClick = [this] { setPreviewEnabled (! previewEnabled, true); };
    addAndMakeVisible (previewButton);
    // Sets the initial text and colours without reporting a toggle to the owner.
    setPreviewEnabled (true, false);

    // The count is part of the literal text, so it has to be edited by hand if the number of modes
    // changes.
    categoryFilter.addItem ("All Categories (80 Effects)", allCategoriesFilterId);
    // The cast gives null when the parameter is missing or is not a choice, which leaves "All
    // Categories" as the only entry. Choice i gets id i + 2, so choice 0 becomes 2 and choice 9
    // becomes 11, the ids EffectsPoolRows::build() expects.
    if (auto* categoryParameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("visual_category")))
        for (int i = 0; i < categoryParameter->choices.size(); ++i)
            categoryFilter.addItem (categoryParameter->choices[i], i + 2);
    categoryFilter.setSelectedId (allCategoriesFilterId, juce::dontSendNotification);
    categoryFilter.onChange = [this] { rebuildRows(); };
    addAndMakeVisible (categoryFilter);

    searchBox.setPlaceholder ("Search effects (right-click FX for Favorites/Categories)...", hintColour);
    searchBox.onTextChange = [this] { rebuildRows(); };
    addAndMakeVisible (searchBox);

    effectList.setRowHeight (26);
    effectList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff141417));
    effectList.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff27272e));
    effectList.setOutlineThickness (1);
    // A row takes a click when the button goes up without a drag: the press that starts dragging
    // an effect to the timeline or the canvas must not preview it, which would give the selected
    // scene clip its mode (or flip the preview when it is the current one).
    effectList.setRowSelectedOnMouseDown (false);
    effectList.onStepKey = [this] (int delta) { return selectAdjacentEffect (delta); };
    addAndMakeVisible (effectList);
    // Needs the filter, the search box and the list to be set up already, because it reads the
    // first two and fills the third.
    rebuildRows();

    setUpCaption (gridLabel);
    addAndMakeVisible (gridLabel);
    const std::pair<juce::TextButton*, int> gridButtons[] { { &grid1x1Button, 1 }, { &grid2x2Button, 2 }, { &grid3x3Button, 3 },
                                                            { &grid4x4Button, 4 }, { &grid6x6Button, 6 } };
    for (auto [button, size] : gridButtons)
    {
        // The init-capture copies the number into the callback: the binding is gone by the time
        // the button is clicked, and C++17 does not let a lambda capture a structured binding by
        // its plain name.
        button->onClick = [this, size = size] { setGridSize (size, size); };
        addAndMakeVisible (*button);
    }
    updateGridButtonStates();

    addAndMakeVisible (independentTilesToggle);
    // Keeps the toggle and the parameter in step in both directions. It refers to both, so it has
    // to be released while they still exist; see detachFromParameters().
    independentTilesAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        parameters, "grid_independent", independentTilesToggle);

    setUpCaption (mediaLabel);
    addAndMakeVisible (mediaLabel);

    mediaImportBox.setTextWhenNothingSelected ("+ Import Media Asset");
    mediaImportBox.setTextWhenNoChoicesAvailable ("+ Import Media Asset");
    mediaImportBox.setTooltip ("Select 3D Model (GLB, FBX, GLTF, OBJ), Audio Track, or Overlay to import");
    for (const auto& section : mediaImportSections)
    {
        // The box is empty only on the first pass, so every section except the first gets a
        // separator above it.
        if (mediaImportBox.getNumItems() > 0)
            mediaImportBox.addSeparator();
        mediaImportBox.addSectionHeading (section.heading);
        for (const auto& item : section.items)
            mediaImportBox.addItem (item.text, item.id);
    }
    mediaImportBox.onChange = [this] { mediaImportChosen(); };
    addAndMakeVisible (mediaImportBox);

    formatsLabel.setText ("Formats: MP4 | MOV | WebM | GLB | FBX | GLTF | OBJ | WAV | PNG", juce::dontSendNotification);
    formatsLabel.setFont (juce::Font (9.5f));
    formatsLabel.setColour (juce::Label::textColourId, hintColour);
    formatsLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (formatsLabel);

    libraryProblemLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    libraryProblemLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff87171));
    libraryProblemLabel.setJustificationType (juce::Justification::centredLeft);
    libraryProblemLabel.setMinimumHorizontalScale (0.8f);
    // Added hidden; resized() reserves a line for it only while it is visible, so showing or
    // hiding it has to be followed by a new layout.
    addChildComponent (libraryProblemLabel);

    // Host automation, scenes and loaded projects change these without the panel: follow them.
    const auto watch = [this] (const char* id, std::function<void (float)> onChange) -> std::unique_ptr<juce::ParameterAttachment>
    {
        if (auto* parameter = parameters.getParameter (id))
            return std::make_unique<juce::ParameterAttachment> (*parameter, std::move (onChange));
        // Without the parameter there is simply no watch, and the panel falls back to the default
        // values of getCurrentValue().
        return nullptr;
    };
    // A repaint is enough, since the rows do not depend on the current mode; paintListBoxItem()
    // reads it afresh for each row it draws.
    visualModeWatch = watch ("visual_mode", [this] (float) { effectList.repaint(); });
    gridRowsWatch = watch ("grid_rows", [this] (float) { updateGridButtonStates(); });
    gridColsWatch = watch ("grid_cols", [this] (float) { updateGridButtonStates(); });
}

ModularGridPanel::~ModularGridPanel()
{
    // The last chance to store library changes that are still pending; afterwards they are gone
    // with the panel.
    saveUnsavedLibraryChanges();
}

// Drops the attachments and watches so that the parameter tree can be destroyed before the panel.
// A second call has no further effect. The panel still refers to the tree, so once the tree is
// gone nothing may paint, resize or click the panel.
void ModularGridPanel::detachFromParameters()
{
    independentTilesAttachment.reset();
    visualModeWatch.reset();
    gridRowsWatch.reset();
    gridColsWatch.reset();
    categoryPrompt.reset();
}

//==============================================================================
void ModularGridPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1b1f));

    // In a panel lower than the strip, the dark divider still lands on the last visible row: at
    // height 20 the strip is 20 high and the line sits at y = 19.
    const int stripHeight = juce::jmin (getHeight(), titleStripHeight);
    g.setColour (juce::Colour (0xff232329));
    g.fillRect (0, 0, getWidth(), stripHeight);
    g.setColour (juce::Colour (0xff111114));
    g.fillRect (0, stripHeight - 1, getWidth(), 1);

    g.setColour (juce::Colour (0xffe4e4e7));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("EFFECTS & MEDIA POOL", 10, 0, getWidth() - 20, stripHeight, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff2a2a32));
    g.drawRect (getLocalBounds(), 1);
}

// Takes fixed blocks from the bottom and then the top, and the list gets what remains. Margins,
// blocks and gaps add up to 267 pixels, so a panel 600 high leaves 333 for the list when no
// problem line is shown. In a low panel the list is what shrinks first.
void ModularGridPanel::resized()
{
    updateGridButtonStates();

    auto area = getLocalBounds();
    auto titleStrip = area.removeFromTop (titleStripHeight);
    previewButton.setBounds (titleStrip.removeFromRight (92).reduced (4));

    auto content = area.reduced (8);

    // 76 is 16 for the caption, 4 gap, 28 for the box and 4 gap, which leaves 24 for the formats
    // text. Changing one part means changing the total.
    auto media = content.removeFromBottom (76);
    mediaLabel.setBounds (media.removeFromTop (16));
    media.removeFromTop (4);
    mediaImportBox.setBounds (media.removeFromTop (28));
    media.removeFromTop (4);
    formatsLabel.setBounds (media);   // the rest of the block: two lines, the list of formats whole

    content.removeFromBottom (8);
    // Exactly used up by the parts below: 16 + 4 + 24 + 4 + 20.
    auto grid = content.removeFromBottom (68);
    gridLabel.setBounds (grid.removeFromTop (16));
    grid.removeFromTop (4);
    auto buttonRow = grid.removeFromTop (24);
    grid.removeFromTop (4);
    independentTilesToggle.setBounds (grid.removeFromTop (20));

    // 16 is the four gaps of 4 between five buttons; jmax keeps the width from going negative in a
    // very narrow panel. A content width of 240 gives 224 / 5 = 44.
    const int buttonWidth = juce::jmax (0, (content.getWidth() - 16) / 5);
    for (auto* button : { &grid1x1Button, &grid2x2Button, &grid3x3Button, &grid4x4Button })
    {
        button->setBounds (buttonRow.removeFromLeft (buttonWidth));
        buttonRow.removeFromLeft (4);
    }
    // Takes the rest of the row, including what the division dropped: 48 instead of 44 at a
    // content width of 240, so the row ends flush with the list.
    grid6x6Button.setBounds (buttonRow);

    content.removeFromBottom (8);
    categoryFilter.setBounds (content.removeFromTop (26));
    content.removeFromTop (5);
    searchBox.setBounds (content.removeFromTop (26));
    content.removeFromTop (6);

    if (libraryProblemLabel.isVisible())
        libraryProblemLabel.setBounds (content.removeFromTop (getLibraryLineHeight (content.getWidth())));

    effectList.setBounds (content);
}

bool ModularGridPanel::keyPressed (const juce::KeyPress& key)
{
    // Handles arrow keys that reach the panel while the list does not have the focus. When no
    // effect lies further in that direction the result is false, and the key passes on to the
    // parent.
    if (const auto step = EffectsPoolListBox::stepForKey (key); step != 0)
        return selectAdjacentEffect (step);
    return false;
}

//==============================================================================
int ModularGridPanel::getNumRows()
{
    return (int) rows.size();
}

void ModularGridPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A ListBox may ask for rows past the end of the model to fill its empty space, so the index
    // has to be checked before `rows` is accessed.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    EffectsPoolRows::paint (g, rows[(size_t) rowNumber], modeNames, rowNumber, width, height, rowIsSelected,
                            { getCurrentMode(), previewEnabled });
}

void ModularGridPanel::listBoxItemClicked (int rowNumber, const juce::MouseEvent& event)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    // A copy rather than a reference, so it stays valid should one of the actions below lead to
    // rebuildRows(), which replaces the whole vector.
    const auto row = rows[(size_t) rowNumber];
    const bool rightClick = event.mods.isRightButtonDown();

    switch (row.kind)
    {
        case RowKind::FavoritesHeader:
            if (! rightClick)
            {
                // The target state is fixed now and captured by value. The change is applied to a
                // freshly read file and may be applied again after a failed write, so a "flip"
                // inside the lambda could undo itself or invert what another instance saved.
                const bool collapse = ! favoritesCollapsed;
                saveEffectsLibrary ([collapse] (EffectsLibraryContent& library) { library.favoritesCollapsed = collapse; });
            }
            break;

        case RowKind::AllEffectsHeader:
            if (! rightClick)
            {
                const bool collapse = ! allEffectsCollapsed;
                saveEffectsLibrary ([collapse] (EffectsLibraryContent& library) { library.allEffectsCollapsed = collapse; });
            }
            break;

        case RowKind::CategoryHeader:
            if (rightClick)
                showCategoryContextMenu (row.categoryIndex);
            else if (isValidCategory (row.categoryIndex))
                setCategoryCollapsed (row.categoryIndex, ! categories[(size_t) row.categoryIndex].collapsed);
            break;

        case RowKind::Effect:
            if (rightClick)
            {
                // The category index is -1 when the effect was clicked outside a category section.
                showEffectContextMenu (row.mode, row.categoryIndex);
            }
            else if (isValidMode (row.mode))
            {
                // Clicking the current effect switches the preview off or on again, while any
                // other effect becomes current with the preview on. If mode 12 is current and
                // previewing, a click on 12 stops the preview and a click on 13 shows 13.
                if (row.mode == getCurrentMode())
                    setPreviewEnabled (! previewEnabled, true);
                else
                    previewMode (row.mode);

                effectList.repaint();
            }
            break;
    }
}

void ModularGridPanel::selectedRowsChanged (int)
{
    // Must not start a preview: rebuildRows() and selectAdjacentEffect() change the selection as
    // well, so a mere search or collapse could then switch the current mode.
    effectList.repaint();
}

juce::String ModularGridPanel::modeDragDescription (int mode)
{
    return modeDragPrefix + juce::String (mode);
}

juce::var ModularGridPanel::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    // An empty var tells the ListBox not to start a drag. Headers return one too, and of several
    // rows only the first is described.
    if (rowsToDescribe.isEmpty())
        return {};

    const auto rowNumber = rowsToDescribe[0];
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return {};

    const auto& row = rows[(size_t) rowNumber];
    if (row.kind != RowKind::Effect || row.mode < 0)
        return {};

    return modeDragDescription (row.mode);
}

//==============================================================================
void ModularGridPanel::rebuildRows()
{
    // The selection follows its row through the rebuild: after a collapse, a search or a
    // library change the highlight stays on the same effect or header, or goes.
    const auto selected = effectList.getSelectedRow();
    // Copied before `rows` is replaced below. The range check covers both no selection (-1) and an
    // index beyond the current rows.
    const auto previous = selected >= 0 && selected < (int) rows.size() ? std::optional<Row> (rows[(size_t) selected])
                                                                        : std::nullopt;

    rows = EffectsPoolRows::build (modeNames, getLibraryContent(), categoryFilter.getSelectedId(), searchBox.getText());

    int reselect = -1;
    if (previous)
    {
        // Row numbers shift between builds, so the old row is found by its content, and the first
        // match ends the loop. `count` and `collapsed` are left out of the comparison, so a header
        // keeps its highlight when its own section is collapsed. A row that has been filtered out
        // leaves -1.
        for (size_t i = 0; i < rows.size() && reselect < 0; ++i)
            if (rows[i].kind == previous->kind && rows[i].mode == previous->mode && rows[i].categoryIndex == previous->categoryIndex
                && rows[i].text == previous->text)
                reselect = (int) i;
    }

    // The list has to learn the new row count before a row is selected, since it checks selections
    // against the count it knows.
    effectList.updateContent();
    if (reselect >= 0)
        effectList.selectRow (reselect, true, true);
    else
        effectList.deselectAllRows();
    effectList.repaint();
}

bool ModularGridPanel::selectAdjacentEffect (int delta)
{
    // A delta of 0 would keep the loop below on the same header forever.
    if (rows.empty() || delta == 0)
        return false;

    // Walks in the direction of delta and passes over headers; no selection counts as row 0. With
    // effects at rows 1, 2 and 4 and headers at 0 and 3, Down from 2 lands on 4, while Up from 1
    // meets only the header, changes nothing and returns false.
    for (int index = juce::jmax (effectList.getSelectedRow(), 0) + delta; index >= 0 && index < (int) rows.size(); index += delta)
    {
        if (rows[(size_t) index].kind != RowKind::Effect)
            continue;

        effectList.selectRow (index, false, true);
        effectList.scrollToEnsureRowIsOnscreen (index);

        if (const auto mode = rows[(size_t) index].mode; isValidMode (mode))
            previewMode (mode);

        return true;
    }

    return false;
}

void ModularGridPanel::previewMode (int mode)
{
    // Runs even when the preview is already on, so onPreviewToggled is called with true for each
    // effect previewed, not only on a real change.
    setPreviewEnabled (true, true);
    setParameterPlainValue (parameters, "visual_mode", (float) mode);

    // Called after the parameter has been set, so the receiver already finds the new mode there.
    if (onModeSelected)
        onModeSelected (mode);
}

int ModularGridPanel::getCurrentMode() const
{
    // -1 stands for a missing parameter and equals no valid mode, so no effect counts as current
    // then.
    return (int) getCurrentValue ("visual_mode", -1.0f);
}

float ModularGridPanel::getCurrentValue (const char* parameterID, float fallback) const
{
    // The parameter's own value rather than the tree's raw copy: a change listener of the
    // parameter can be called before the tree has updated that copy.
    if (auto* parameter = parameters.getParameter (parameterID))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

void ModularGridPanel::setPreviewEnabled (bool on, bool notify)
{
    previewEnabled = on;
    previewButton.setButtonText (on ? "Preview: ON" : "Preview: OFF");
    previewButton.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? 0xff059669 : 0xff27272e));
    previewButton.setColour (juce::TextButton::textColourOffId, on ? juce::Colours::white : juce::Colour (0xffa1a1aa));

    if (notify && onPreviewToggled)
        onPreviewToggled (on);

    // The rows are painted according to `previewEnabled`, so they have to be redrawn along with
    // the button.
    effectList.repaint();
    repaint();
}

//==============================================================================
void ModularGridPanel::setGridSize (int gridRows, int gridCols)
{
    // Rows and columns are separate parameters, so for a moment they can disagree: going from 1x1
    // to 3x3 passes through 3x1, for which no size button is lit.
    setParameterPlainValue (parameters, "grid_rows", (float) gridRows);
    setParameterPlainValue (parameters, "grid_cols", (float) gridCols);
    updateGridButtonStates();

    if (onGridChanged)
        onGridChanged (gridRows, gridCols);
}

void ModularGridPanel::updateGridButtonStates()
{
    // Read from the parameters instead of remembering the last click, so automation and loaded
    // projects show correctly. A size without a button, such as 2x3, leaves all five unlit.
    const auto r = (int) getCurrentValue ("grid_rows");
    const auto c = (int) getCurrentValue ("grid_cols");

    const std::pair<juce::TextButton*, int> gridButtons[] { { &grid1x1Button, 1 }, { &grid2x2Button, 2 }, { &grid3x3Button, 3 },
                                                            { &grid4x4Button, 4 }, { &grid6x6Button, 6 } };
    for (auto [button, size] : gridButtons)
        button->setToggleState (r == size && c == size, juce::dontSendNotification);
}

void ModularGridPanel::mediaImportChosen()
{
    const auto id = mediaImportBox.getSelectedId();
    // Id 0 means nothing is selected, which is also the state the box is put back into below.
    if (id == 0)
        return;

    // Back to "+ Import Media Asset", so the same choice can be made again.
    mediaImportBox.setSelectedId (0, juce::dontSendNotification);

    for (const auto& filter : modelImportFilters)
    {
        if (filter.id != id)
            continue;

        // The filtered callback takes precedence. The plain one receives no file patterns, so it
        // stands in only for "All 3D Models" (id 5); without the filtered callback, ids 1 to 4 do
        // nothing.
        if (onImportModelWithFilter)
            onImportModelWithFilter (filter.patterns, filter.title);
        else if (id == 5)
            call (onImportModel);
        return;
    }

    switch (id)
    {
        // Both entries use the same callback, which is not told which of them was chosen.
        case 40:
        case 41: call (onImportVideo); break;
        case 10: call (onImportAudio); break;
        case 20: call (onImportLogo); break;
        case 30: call (onImportShader); break;
        default: break;
    }
}

} // namespace kst
