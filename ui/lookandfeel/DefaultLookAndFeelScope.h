#pragma once

#include "ui/lookandfeel/QuorvaneLookAndFeel.h"

namespace kst
{

/** Makes the program's look-and-feel the framework's default one while anybody holds it.

    Alert windows, questions, file choosers and pop-up menus are desktop windows of their own:
    they inherit no component's look-and-feel and draw with the default one. While this is held
    they draw in the program's colours too, in the standalone program and in the plug-in.

    Held through a juce::SharedResourcePointer by every editor, so there is one for the process
    (in a plug-in: for all its instances): the first holder makes its look-and-feel the default,
    and the last one's release puts back the default there was before (the framework's own when
    that has gone meanwhile) before the look-and-feel is deleted. So nothing is left drawing
    with a deleted look-and-feel when the last editor of a plug-in closes, whichever instance
    goes first.

    Thread: message thread only (the framework's default look-and-feel is the message thread's).
*/
class DefaultLookAndFeelScope
{
public:
    DefaultLookAndFeelScope();
    ~DefaultLookAndFeelScope();

    /** The look-and-feel that is the default while this exists. */
    QuorvaneLookAndFeel& getLookAndFeel() noexcept { return lookAndFeel; }

private:
    QuorvaneLookAndFeel lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeelScope)
};

} // namespace kst
