#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/PlaceholderTextEditor.h"
#include "ui/pool/EffectsLibraryFile.h"
#include "ui/pool/EffectsPoolListBox.h"
#include "ui/pool/EffectsPoolRows.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kst
{

/** The "EFFECTS & MEDIA POOL" side panel: the 80 visual modes as effects in one list with a
    FAVORITES section, the user's own categories and an ALL EFFECTS section; a category filter
    and a search box above it; the grid-wall size buttons, the independent-tiles switch and the
    media import menu below it.

    Clicking an effect previews it (writes `visual_mode` and calls `onModeSelected`); dragging
    one starts a drag described as "KST_MODE:" + the mode, which the canvas and the timeline
    accept. The panel's parent chain must hold a juce::DragAndDropContainer (the editor).

    Favourites, categories and the collapse states live in the effects library file, shared by
    every running instance: the panel reads it when it opens and, for every change, reads it
    again and writes back that content with the change applied, so changes another instance
    saved meanwhile are kept. A write that fails is reported once, in a line above the list;
    the changes it could not store are kept and written with the next change (and when the
    panel goes), and the line goes once they all are stored. A library file that cannot be read
    is kept aside at once, and the same line says where.

    The panel reports to the editor only through its callbacks; an unset callback is skipped.

    Thread: message thread only.
*/
class ModularGridPanel : public juce::Component,
                         public juce::ListBoxModel
{
public:
    using Category = EffectsCategory;
    using Row = EffectsPoolRow;
    using RowKind = EffectsPoolRowKind;

    /** Builds the panel on the processor's parameter tree and reads the effects library from
        `libraryLocation` (the user's library unless a test names another file). */
    explicit ModularGridPanel (juce::AudioProcessorValueTreeState& parameters,
                               const juce::File& libraryLocation = EffectsLibraryFile::getDefaultLocation());
    ~ModularGridPanel() override;

    /** Lets go of the parameter tree before its processor is destroyed (the editor's host freed
        it first): the attachments and watches go and an open category prompt closes. */
    void detachFromParameters();

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    //==============================================================================
    /** Moves the selection to the next effect row in the direction of `delta` (-1 up, +1 down)
        and previews it; false when no effect row lies that way. The editor calls it for Up and
        Down, and so does the list when it has the focus. */
    bool selectAdjacentEffect (int delta);

    /** The drag description of a mode: "KST_MODE:" followed by the mode in decimal. */
    static juce::String modeDragDescription (int mode);

    //==============================================================================
    // Menus and prompts. The show... functions open them asynchronously; the result handlers
    // are what their callbacks call (tests call them directly, without a popup).
    juce::PopupMenu createEffectContextMenu (int mode, int categoryIndex) const;
    juce::PopupMenu createCategoryContextMenu (int categoryIndex) const;
    static juce::PopupMenu createBackgroundMenu();

    void handleEffectMenuResult (int result, int mode, int categoryIndex);
    void handleCategoryMenuResult (int result, int categoryIndex);
    void handleBackgroundMenuResult (int result);

    /** Result 1 with a name that is not blank appends a category (holding `mode` when valid). */
    void createCategoryFromPrompt (int result, const juce::String& enteredName, int mode);
    /** Result 1 with a name that is not blank renames the category, when it still exists. */
    void renameCategoryFromPrompt (int result, const juce::String& enteredName, int categoryIndex);

    void promptCreateCategory (int mode);
    void promptRenameCategory (int categoryIndex);

    /** The text of the library line shown in the panel (a write that failed, or a file that
        could not be read); empty while there is nothing to tell. */
    juce::String getLibraryProblem() const;

    /** Changes made since the library file was last written that it does not hold yet. */
    size_t getNumUnsavedLibraryChanges() const noexcept { return unsavedLibraryChanges.size(); }

    const EffectsLibraryFile& getLibraryFile() const noexcept { return libraryFile; }

    //==============================================================================
    std::function<void()> onImportVideo;
    std::function<void()> onImportAudio;
    std::function<void()> onImportModel;
    std::function<void (const juce::String& patterns, const juce::String& title)> onImportModelWithFilter;
    std::function<void()> onImportShader;
    std::function<void()> onImportLogo;
    std::function<void (int mode)> onModeSelected;
    std::function<void (bool on)> onPreviewToggled;
    std::function<void (int rows, int cols)> onGridChanged;

    juce::AudioProcessorValueTreeState& parameters;

    juce::TextButton previewButton { "Preview: ON" };
    bool previewEnabled = true;
    juce::ComboBox categoryFilter;
    PlaceholderTextEditor searchBox;
    EffectsPoolListBox effectList { "EffectsPoolDragList", this };
    juce::StringArray modeNames;
    std::set<int> favourites;
    bool favoritesCollapsed = false;
    bool allEffectsCollapsed = false;
    std::vector<Category> categories;
    std::vector<Row> rows;

    juce::Label gridLabel { {}, "MODULAR WALL LAYOUT" };
    juce::TextButton grid1x1Button { "1x1" }, grid2x2Button { "2x2" }, grid3x3Button { "3x3" },
                     grid4x4Button { "4x4" }, grid6x6Button { "6x6" };
    juce::ToggleButton independentTilesToggle { "Independent Tile Modes" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> independentTilesAttachment;

    juce::Label mediaLabel { {}, "MEDIA POOL ASSETS" };
    juce::ComboBox mediaImportBox;
    juce::Label formatsLabel;

    /** The line above the list that tells the user the library could not be saved or read. */
    juce::Label libraryProblemLabel;

    /** The library line's height range: it grows with the lines its text wraps into. */
    static constexpr int minLibraryLineHeight = 28, maxLibraryLineHeight = 84;

private:
    //==============================================================================
    void rebuildRows();
    void loadEffectsLibrary();

    /** Applies `change` to the library as the file holds it now, writes it, takes the merged
        result as the panel's state, reports the write's outcome and rebuilds the rows. */
    void saveEffectsLibrary (const EffectsLibraryFile::Change& change);

    /** One last try to store changes that could not be written (the panel is going). */
    void saveUnsavedLibraryChanges();

    EffectsLibraryContent getLibraryContent() const;
    void adoptLibraryContent (const EffectsLibraryContent& content);

    /** What the library line says. */
    enum class LibraryLine { none, notSaved, unreadable };

    void reportLibraryWrite (const juce::Result& result);
    void reportUnreadableLibrary (const juce::File& keptAside);
    void showLibraryLine (LibraryLine kind, const juce::String& text, const juce::String& tooltip);
    int getLibraryLineHeight (int width) const;
    static juce::String shortenHomePath (const juce::String& text);

    void setFavourite (int mode, bool shouldBeFavourite);
    void setCategoryCollapsed (int categoryIndex, bool shouldBeCollapsed);
    void toggleEffectInCategory (int categoryIndex, int mode);
    void deleteCategory (int categoryIndex);

    void setPreviewEnabled (bool on, bool notify);
    void previewMode (int mode);
    void setGridSize (int rows, int cols);
    void updateGridButtonStates();
    void mediaImportChosen();

    void showEffectContextMenu (int mode, int categoryIndex);
    void showCategoryContextMenu (int categoryIndex);
    void openCategoryPrompt (const juce::String& title, const juce::String& message,
                             const juce::String& initialName, const juce::String& confirmText,
                             std::function<void (int result, const juce::String& name)> onResult);

    bool isValidMode (int mode) const noexcept { return mode >= 0 && mode < modeNames.size(); }
    bool isValidCategory (int index) const noexcept { return index >= 0 && index < (int) categories.size(); }
    int getCurrentMode() const;
    float getCurrentValue (const char* parameterID, float fallback = 0.0f) const;

    //==============================================================================
    EffectsLibraryFile libraryFile;

    /** The library as the file held it when last read or written, and the changes made since
        that the file does not hold yet (a write failed); each later write applies them all
        again, in order, to the file as it is then. */
    EffectsLibraryContent storedLibrary;
    std::vector<EffectsLibraryFile::Change> unsavedLibraryChanges;
    LibraryLine libraryLine = LibraryLine::none;

    /** The open category prompt; owned here so that it goes with the panel. */
    std::unique_ptr<juce::AlertWindow> categoryPrompt;
    int categoryPromptNumber = 0;

    /** Keep the current-mode highlight and the grid buttons in step with changes made
        elsewhere (host automation, scenes, presets, a loaded project). */
    std::unique_ptr<juce::ParameterAttachment> visualModeWatch, gridRowsWatch, gridColsWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModularGridPanel)
};

} // namespace kst
