// The effects pool's context menus and category prompts. Every popup runs asynchronously and
// reaches the panel only through a safe pointer; indices are checked again when a result comes.

#include "ui/pool/ModularGridPanel.h"

namespace kst
{

namespace
{
    // Effect menu ids.
    constexpr int toggleFavouriteId = 1;
    // Ids may repeat from one menu to another, since each menu's result goes to its own handler,
    // but none may be 0: that is the result of a menu dismissed without a choice.
    constexpr int removeFromThisCategoryId = 2;
    constexpr int newCategoryWithEffectId = 3;
    // Category items start well above the fixed ids 1 to 3, so handleEffectMenuResult can
    // recognise them by size alone. The category at index 2 gets id 102.
    constexpr int firstCategoryToggleId = 100; // + the category's index

    // Category menu ids.
    constexpr int toggleCollapseId = 1;
    constexpr int renameCategoryId = 2;
    constexpr int newCategoryId = 3;
    constexpr int deleteCategoryId = 4;

    // Background menu id.
    constexpr int newCategoryFromBackgroundId = 1;

    // The key under which openCategoryPrompt adds the text field and later reads it back; both
    // uses must agree.
    const char* const promptFieldName = "catName";
}

//==============================================================================
juce::PopupMenu ModularGridPanel::createEffectContextMenu (int mode, int categoryIndex) const
{
    juce::PopupMenu menu;
    // Leaves before modeNames is indexed with an invalid mode; the caller then gets an empty menu.
    if (! isValidMode (mode))
        return menu;

    menu.addSectionHeader (modeNames[mode]);
    menu.addItem (toggleFavouriteId, favourites.count (mode) > 0 ? "Remove from Favorites" : "Add to Favorites (Pin to Top)");
    menu.addSeparator();

    // With no categories the submenu is left out altogether instead of opening empty.
    if (! categories.empty())
    {
        juce::PopupMenu categoryMenu;
        for (size_t i = 0; i < categories.size(); ++i)
        {
            const auto& members = categories[i].modes;
            // The item stays enabled either way; the last argument ticks it when the effect is
            // already a member, so choosing a ticked entry removes the effect and an unticked one
            // adds it.
            categoryMenu.addItem (firstCategoryToggleId + (int) i, categories[i].name, true,
                                  std::find (members.begin(), members.end(), mode) != members.end());
        }
        menu.addSubMenu ("Add / Remove in Category", categoryMenu);
    }

    // Offered only when the menu was opened for a valid category; an index outside the list simply
    // leaves the item out.
    if (isValidCategory (categoryIndex))
        menu.addItem (removeFromThisCategoryId, "Remove from \"" + categories[(size_t) categoryIndex].name + "\"");

    menu.addItem (newCategoryWithEffectId, "New Category with this FX...");
    return menu;
}

void ModularGridPanel::showEffectContextMenu (int mode, int categoryIndex)
{
    if (! isValidMode (mode))
        return;

    juce::Component::SafePointer<ModularGridPanel> safeThis (this);
    createEffectContextMenu (mode, categoryIndex)
        .showMenuAsync ({}, [safeThis, mode, categoryIndex] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleEffectMenuResult (result, mode, categoryIndex);
                        });
}

// Receives the mode and category index captured when the menu opened, together with the chosen id.
// A dismissed menu gives 0, which matches no branch, so nothing changes.
void ModularGridPanel::handleEffectMenuResult (int result, int mode, int categoryIndex)
{
    if (result == toggleFavouriteId)
    {
        // Membership is looked up now, not when the menu was built, and goes on as an explicit
        // target state: setFavourite then inserts or erases instead of flipping what the file
        // holds.
        if (isValidMode (mode))
            setFavourite (mode, favourites.count (mode) == 0);
    }
    else if (result == removeFromThisCategoryId)
    {
        if (categoryIndex >= 0)
            toggleEffectInCategory (categoryIndex, mode);
    }
    else if (result == newCategoryWithEffectId)
    {
        // The mode travels through the prompt and becomes the new category's first member once the
        // user confirms.
        promptCreateCategory (mode);
    }
    else if (result >= firstCategoryToggleId)
    {
        // Undoes the offset added when the menu was built: result 103 means category index 3. No
        // upper bound is tested here because toggleEffectInCategory rejects an index that is no
        // longer valid.
        toggleEffectInCategory (result - firstCategoryToggleId, mode);
    }
}

//==============================================================================
juce::PopupMenu ModularGridPanel::createCategoryContextMenu (int categoryIndex) const
{
    juce::PopupMenu menu;
    if (! isValidCategory (categoryIndex))
        return menu;

    const auto& category = categories[(size_t) categoryIndex];
    menu.addSectionHeader ("Category: " + category.name);
    // The label follows the collapsed state at the time the menu is built;
    // handleCategoryMenuResult reads the state again before acting.
    menu.addItem (toggleCollapseId, category.collapsed ? "Expand Category" : "Collapse Category");
    menu.addItem (renameCategoryId, "Rename Category...");
    menu.addSeparator();
    menu.addItem (newCategoryId, "New Category...");
    menu.addItem (deleteCategoryId, "Delete Category");
    return menu;
}

void ModularGridPanel::showCategoryContextMenu (int categoryIndex)
{
    if (! isValidCategory (categoryIndex))
        return;

    juce::Component::SafePointer<ModularGridPanel> safeThis (this);
    createCategoryContextMenu (categoryIndex)
        .showMenuAsync ({}, [safeThis, categoryIndex] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleCategoryMenuResult (result, categoryIndex);
                        });
}

void ModularGridPanel::handleCategoryMenuResult (int result, int categoryIndex)
{
    // The list can shrink while the menu is open, and the collapse case below indexes it directly.
    if (! isValidCategory (categoryIndex))
        return;

    switch (result)
    {
        case toggleCollapseId: setCategoryCollapsed (categoryIndex, ! categories[(size_t) categoryIndex].collapsed); break;
        case renameCategoryId: promptRenameCategory (categoryIndex); break;
        // Passes -1 as the mode because no effect is involved; createCategoryFromPrompt adds a
        // member only for a mode that isValidMode accepts.
        case newCategoryId:    promptCreateCategory (-1); break;
        case deleteCategoryId: deleteCategory (categoryIndex); break;
        default: break;
    }
}

//==============================================================================
juce::PopupMenu ModularGridPanel::createBackgroundMenu()
{
    juce::PopupMenu menu;
    menu.addItem (newCategoryFromBackgroundId, "New FX Category...");
    return menu;
}

void ModularGridPanel::backgroundClicked (const juce::MouseEvent& event)
{
    // Other mouse buttons do nothing on the background.
    if (! event.mods.isRightButtonDown())
        return;

    juce::Component::SafePointer<ModularGridPanel> safeThis (this);
    createBackgroundMenu().showMenuAsync ({}, [safeThis] (int result)
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->handleBackgroundMenuResult (result);
                                          });
}

void ModularGridPanel::handleBackgroundMenuResult (int result)
{
    if (result == newCategoryFromBackgroundId)
        promptCreateCategory (-1);
}

//==============================================================================
void ModularGridPanel::openCategoryPrompt (const juce::String& title, const juce::String& message,
                                           const juce::String& initialName, const juce::String& confirmText,
                                           std::function<void (int result, const juce::String& name)> onResult)
{
    // A new prompt replaces an open one; the old one's late result is then ignored.
    const auto number = ++categoryPromptNumber;

    // Assigning deletes the window of a prompt that is still open. The number has to be raised
    // before this: if the old prompt captured 4 and this one 5, the old callback sees 5 and
    // returns without touching the new window.
    categoryPrompt = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    categoryPrompt->addTextEditor (promptFieldName, initialName, "Category Name:");
    // The button values are what the result handlers test: 1 confirms, and anything else, such as
    // 0 from Cancel or Escape, changes nothing.
    categoryPrompt->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    categoryPrompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<ModularGridPanel> safeThis (this);
    // The final argument, false, keeps the modal manager from deleting the window on dismissal.
    // categoryPrompt owns it, so true would lead to a second deletion.
    categoryPrompt->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, number, onResult] (int result)
    {
        // Nothing to do once the panel (and with it the window) is gone.
        if (safeThis == nullptr || safeThis->categoryPromptNumber != number || safeThis->categoryPrompt == nullptr)
            return;

        // The text must be read before the next line, which leaves categoryPrompt null.
        const auto name = safeThis->categoryPrompt->getTextEditorContents (promptFieldName);
        // With the member already empty, the handler may open another prompt without destroying
        // this window while its callback is still running.
        auto finished = std::move (safeThis->categoryPrompt); // deleted after the handler, whatever the result
        onResult (result, name);
    }), false);
}

void ModularGridPanel::promptCreateCategory (int mode)
{
    // Capturing the bare this works because openCategoryPrompt calls the handler only after its
    // safe pointer has shown that the panel still exists.
    openCategoryPrompt ("New FX Category", "Enter a name for the new collapsible FX category:", "My Category", "Create",
                        [this, mode] (int result, const juce::String& text) { createCategoryFromPrompt (result, text, mode); });
}

void ModularGridPanel::promptRenameCategory (int categoryIndex)
{
    // Needed before the current name is read from the list to prefill the field.
    if (! isValidCategory (categoryIndex))
        return;

    openCategoryPrompt ("Rename FX Category", "Edit the category name:", categories[(size_t) categoryIndex].name, "Save",
                        [this, categoryIndex] (int result, const juce::String& text)
                        { renameCategoryFromPrompt (result, text, categoryIndex); });
}

void ModularGridPanel::createCategoryFromPrompt (int result, const juce::String& enteredName, int mode)
{
    // The second trim makes sure that the test below judges the name as it will be stored, without
    // outer spaces, whatever storableCategoryName returned.
    const auto name = EffectsLibraryFile::storableCategoryName (enteredName.trim()).trim();
    if (result != 1 || name.isEmpty())
        return;

    // A valid mode 7 gives the list {7}; an invalid one gives an empty category.
    const auto firstMode = isValidMode (mode) ? std::vector<int> { mode } : std::vector<int>();
    // The category is appended expanded (false is its collapsed flag), behind whatever the merged
    // library already holds. An equal name does not prevent this.
    saveEffectsLibrary ([name, firstMode] (EffectsLibraryContent& library)
                        { library.categories.push_back ({ name, false, firstMode }); });
}

void ModularGridPanel::renameCategoryFromPrompt (int result, const juce::String& enteredName, int categoryIndex)
{
    const auto name = EffectsLibraryFile::storableCategoryName (enteredName.trim()).trim();
    if (result != 1 || name.isEmpty() || ! isValidCategory (categoryIndex))
        return;

    // The old name is kept alongside the index so that findCategory can identify the category in
    // the file's content, where another instance may have changed the list.
    const auto oldName = categories[(size_t) categoryIndex].name;
    saveEffectsLibrary ([name, oldName, categoryIndex] (EffectsLibraryContent& library)
                        {
                            // A negative index means the category was not found there; the library
                            // then stays as it is and no new category is created under the new
                            // name.
                            if (const auto index = library.findCategory (categoryIndex, oldName); index >= 0)
                                library.categories[(size_t) index].name = name;
                        });
}

} // namespace kst
