// Tile overrides, the host state blob, and the bus layouts the processor accepts.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"

namespace
{
// Turns the processor's host state back into XML. JUCE wraps the XML text in a small binary
// header, and getXmlFromBinary gives null when that header does not match, which is why the layout
// test asserts on the pointer before it reads the element.
std::unique_ptr<juce::XmlElement> stateXml (kst::KestruneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The inverse of stateXml: it wraps an element as a host's saved blob would be, so a test can edit
// the XML between the two calls and still go through the processor's real state reader.
void setState (kst::KestruneProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Takes the value in the parameter's own units. The host setter expects 0 to 1, so the value goes
// through the parameter's range first. The id must name an existing parameter.
void setPlain (kst::KestruneProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Compares mode and palette as well as the flag, so a cleared slot has to be back at the default
// values and not merely disabled.
bool sameSlot (const kst::TileOverride& a, const kst::TileOverride& b)
{
    return a.enabled == b.enabled && a.mode == b.mode && a.palette == b.palette;
}
} // namespace

TEST (TileOverrides, SetGetClampAndIgnoreBadIndices)
{
    kst::KestruneProcessor p;
    const kst::TileOverride cleared {};
    for (int i = 0; i < 36; ++i)
        EXPECT_TRUE (sameSlot (p.getTileOverride (i), cleared));

    // Out-of-range values are clamped, not refused: mode 99 is stored as 79 and palette -5 as -1.
    // With the next call (-4 to 0, 12 to 9) this fixes the stored ranges at 0 to 79 for the mode
    // and -1 to 9 for the palette.
    p.setTileOverride (0, true, 99, -5);
    EXPECT_TRUE (sameSlot (p.getTileOverride (0), { true, 79, -1 }));
    p.setTileOverride (35, true, -4, 12);
    EXPECT_TRUE (sameSlot (p.getTileOverride (35), { true, 0, 9 }));

    // Indices, unlike values, are not clamped. Valid slots run from 0 to 35, so these two writes
    // are dropped, and reading the same indices returns a cleared slot.
    p.setTileOverride (36, true, 5, 5);
    p.setTileOverride (-1, true, 5, 5);
    EXPECT_TRUE (sameSlot (p.getTileOverride (36), cleared));
    EXPECT_TRUE (sameSlot (p.getTileOverride (-1), cleared));

    p.clearTileOverrides();
    EXPECT_TRUE (sameSlot (p.getTileOverride (0), cleared));
    EXPECT_TRUE (sameSlot (p.getTileOverride (35), cleared));
}

TEST (HostState, BlobHoldsParametersThenTheOverridesAsLastChild)
{
    kst::KestruneProcessor p;
    auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneState"));
    // The overrides element sits at index 74, after 74 parameter entries. Adding or removing a
    // parameter moves both this count and the index below.
    EXPECT_EQ (xml->getNumChildElements(), 75);
    auto* last = xml->getChildElement (74);
    ASSERT_NE (last, nullptr);
    EXPECT_TRUE (last->hasTagName ("ModularTileOverrides"));
    EXPECT_EQ (last->getNumChildElements(), 0); // present even with no enabled tile

    p.setTileOverride (7, true, 40, 3);
    // Slot 7 is set before slot 2, yet the writer lists the slots by ascending index, so slot 2
    // comes out as the first child.
    p.setTileOverride (2, true, 12, -1);
    p.setTileOverride (9, false, 1, 1); // disabled slots are not written
    xml = stateXml (p);
    last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_TRUE (last->hasTagName ("ModularTileOverrides"));
    ASSERT_EQ (last->getNumChildElements(), 2);
    // Comparing the whole text fixes the attribute names and their order. No enabled flag is
    // written, because being listed is what marks a slot as enabled.
    EXPECT_EQ (last->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Tile index=\"2\" mode=\"12\" palette=\"-1\"/>");
    EXPECT_EQ (last->getChildElement (1)->getIntAttribute ("index"), 7);
}

TEST (HostState, RoundTripIntoASecondInstance)
{
    kst::KestruneProcessor source;
    setPlain (source, "visual_mode", 57.0f);
    setPlain (source, "cam_yaw", -33.3f);
    setPlain (source, "grid_rows", 4.0f);
    setPlain (source, "blackout", 1.0f);
    source.setTileOverride (5, true, 70, 8);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    kst::KestruneProcessor target;
    target.setTileOverride (1, true, 3, 3); // cleared by the load
    target.setStateInformation (block.getData(), (int) block.getSize());

    // Walks the full parameter list, not just the four values set above, so a default that is lost
    // on the way shows up too. Normalised values are compared with a float tolerance because the
    // plain values travel through text.
    for (auto* param : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_FLOAT_EQ (target.parameters.getParameter (ranged->getParameterID())->getValue(), ranged->getValue())
            << ranged->getParameterID();
    }
    EXPECT_TRUE (sameSlot (target.getTileOverride (5), { true, 70, 8 }));
    EXPECT_FALSE (target.getTileOverride (1).enabled);

    // The overrides never end up inside the parameter tree.
    EXPECT_FALSE (target.parameters.state.getChildWithName ("ModularTileOverrides").isValid());
}

TEST (HostState, TileReaderRules)
{
    kst::KestruneProcessor p;
    auto xml = stateXml (p);
    // The pointer refers to an element inside xml, which keeps ownership, so xml has to outlive
    // the lambda. The list starts empty because this processor has no enabled slot.
    auto* tiles = xml->getChildByName ("ModularTileOverrides");
    auto addTile = [tiles] (const char* attributes) {
        // addChildElement takes over the raw pointer and the parent deletes it later, hence the
        // release.
        tiles->addChildElement (juce::parseXML (juce::String ("<Tile ") + attributes + "/>").release());
    };
    addTile ("index=\"3\" mode=\"10\" palette=\"1\"");
    addTile ("index=\"3\" mode=\"11\" palette=\"2\""); // a later tile for the same slot wins
    // This tile and the next two name no valid slot: one index is past the end, one is negative
    // and one is absent. The reader skips them and carries on with the tiles that follow.
    addTile ("index=\"36\" mode=\"5\"");
    addTile ("index=\"-1\" mode=\"5\"");
    addTile ("mode=\"5\"");
    // The reader clamps as the setter does, giving 79 and -1. The next tile has only an index and
    // falls back to mode 0 and palette -1.
    addTile ("index=\"4\" mode=\"99\" palette=\"-5\"");
    addTile ("index=\"6\"");
    setState (p, *xml);

    EXPECT_TRUE (sameSlot (p.getTileOverride (3), { true, 11, 2 }));
    EXPECT_TRUE (sameSlot (p.getTileOverride (4), { true, 79, -1 }));
    EXPECT_TRUE (sameSlot (p.getTileOverride (6), { true, 0, -1 }));
    // The three are slots 3, 4 and 6. Had the tile without an index been read as slot 0, the count
    // would be 4.
    int enabled = 0;
    for (int i = 0; i < 36; ++i)
        enabled += p.getTileOverride (i).enabled ? 1 : 0;
    EXPECT_EQ (enabled, 3);

    // A state without the child clears every override.
    auto bare = stateXml (p);
    // Passing true deletes the element as it is detached. Slots 3, 4 and 6 are still enabled at
    // this point, so the load itself has to clear them.
    bare->removeChildElement (bare->getChildByName ("ModularTileOverrides"), true);
    setState (p, *bare);
    for (int i = 0; i < 36; ++i)
        EXPECT_FALSE (p.getTileOverride (i).enabled);
}

TEST (HostState, ForeignOrBrokenDataChangesNothing)
{
    kst::KestruneProcessor p;
    setPlain (p, "visual_mode", 12.0f);
    p.setTileOverride (0, true, 1, 1);
    const auto before = p.parameters.copyState().toXmlString();

    const char garbage[] = "definitely not a state blob";
    p.setStateInformation (garbage, (int) sizeof (garbage));
    p.setStateInformation (nullptr, 0);

    // This blob unwraps to well-formed XML, so the root tag is what must make the reader refuse
    // it. Its child carries a real parameter id, and the tree must still read the same.
    juce::XmlElement other ("SomeOtherPluginState");
    other.createNewChildElement ("PARAM")->setAttribute ("id", "visual_mode");
    setState (p, other);

    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
    EXPECT_TRUE (p.getTileOverride (0).enabled);
}

TEST (Buses, AcceptedLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row { Set input, output; bool accepted; };
    // The rule behind the rows: the output is mono or stereo, and the input is absent, mono or
    // equal to the output. Mono to stereo therefore passes, while stereo to mono does not.
    const Row table[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    kst::KestruneProcessor p;
    for (const auto& row : table)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.input);
        layout.outputBuses.add (row.output);
        // The check only asks about a layout and does not apply it, so one processor serves the
        // whole table and still has its declared buses for the assertions below.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), row.accepted)
            << row.input.getDescription() << " -> " << row.output.getDescription();
    }

    // The declared default: one stereo input named "Input", one stereo output named "Output".
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
}
