// The editor's keyboard map.
#include "ui/editor/KestruneEditor.h"

namespace kst
{

namespace
{
    bool isCommandKey (const juce::KeyPress& key, juce::juce_wchar letter)
    {
        // Ctrl (Cmd on a Mac) with the letter in either case; other modifiers may be held too.
        const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
        // With Ctrl held, the text character can be a control code instead of the letter, so the
        // key code is compared as well.
        const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        return key.getModifiers().isCommandDown() && (c == letter || code == letter);
    }

    bool hasNoModifier (const juce::KeyPress& key)
    {
        return ! key.getModifiers().isAnyModifierKeyDown();
    }
}

bool KestruneEditor::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (processorGone)
        return false;

    // Space toggles playback before the focused component sees it, except in a text box.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && hasNoModifier (key))
    {
        if (dynamic_cast<juce::TextEditor*> (originatingComponent) != nullptr)
            return false;

        togglePlayback();
        return true;
    }

    return false;
}

bool KestruneEditor::keyPressed (const juce::KeyPress& key)
{
    if (processorGone)
        return false;

    // Taken even while an export renders the production, when the two do nothing.
    if (isCommandKey (key, 's'))
    {
        saveProjectInteractive();
        return true;
    }

    if (isCommandKey (key, 'o'))
    {
        openProjectInteractive();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::F11Key && hasNoModifier (key))
    {
        toggleFullscreen();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey && hasNoModifier (key))
    {
        if (launcher.isVisible())
        {
            launcher.setVisible (false);
            return true;
        }

        // Escape also leaves the program's full screen, as F11 does.
        if (auto* window = dynamic_cast<FullScreenDocumentWindow*> (getTopLevelComponent()); window != nullptr && window->isFullScreen())
        {
            toggleFullscreen();
            return true;
        }
    }

    if ((key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
        && hasNoModifier (key) && ! isDeliveryJobRunning())
        return gridPanel.selectAdjacentEffect (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);

    return false;
}

void KestruneEditor::addKeyListenerRecursively (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Covers the component and the children it has now. A child added later needs its own call.
    component->addKeyListener (this);

    for (auto* child : component->getChildren())
        addKeyListenerRecursively (child);
}

void KestruneEditor::removeKeyListenerRecursively (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Components keep a plain pointer to their listener, so it must be taken off any component
    // that outlives the editor.
    component->removeKeyListener (this);

    for (auto* child : component->getChildren())
        removeKeyListenerRecursively (child);
}

} // namespace kst
