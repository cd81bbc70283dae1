// Tile overrides and the host state blob.
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/ParameterStateGuard.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/OutsideXml.h"

#include <cstring>

namespace kst
{

void KestruneProcessor::clearTileOverrides()
{
    const juce::ScopedLock sl (tileOverrideLock);
    for (auto& slot : tileOverrides)
        storeTileOverride (slot, TileOverride());
}

TileOverride KestruneProcessor::getTileOverride (int index) const
{
    if (! juce::isPositiveAndBelow (index, numTileOverrides))
        return {};

    const juce::ScopedLock sl (tileOverrideLock);
    return tileOverrides[index];
}

void KestruneProcessor::setTileOverride (int index, bool enabled, int mode, int palette)
{
    if (! juce::isPositiveAndBelow (index, numTileOverrides))
        return;

    const juce::ScopedLock sl (tileOverrideLock);
    storeTileOverride (tileOverrides[index], { enabled, juce::jlimit (0, numVisualModes - 1, mode), juce::jlimit (-1, 9, palette) });
}

void KestruneProcessor::storeTileOverride (TileOverride& slot, const TileOverride& value)
{
    // The project file stores the slots: a slot the user changed is a change of the production;
    // the loaders and the host's state replace them as the system's own writes.
    const bool changed = slot.enabled != value.enabled || slot.mode != value.mode || slot.palette != value.palette;
    slot = value;

    if (changed && ! ScopedSystemParameterWrite::isActive())
        changedSinceSave = true;
}

void KestruneProcessor::writeTileOverrides (juce::XmlElement& stateElement) const
{
    auto* list = stateElement.createNewChildElement ("ModularTileOverrides");

    for (int i = 0; i < numTileOverrides; ++i)
    {
        const auto& slot = tileOverrides[i];
        if (! slot.enabled)
            continue;

        auto* tile = list->createNewChildElement ("Tile");
        tile->setAttribute ("index", i);
        tile->setAttribute ("mode", slot.mode);
        tile->setAttribute ("palette", slot.palette);
    }
}

void KestruneProcessor::readTileOverrides (juce::XmlElement& stateElement)
{
    clearTileOverrides();

    if (auto* list = stateElement.getChildByName ("ModularTileOverrides"))
        for (auto* tile : list->getChildWithTagNameIterator ("Tile"))
            setTileOverride (OutsideNumbers::intAttribute (*tile, "index", -1), true,
                             OutsideNumbers::intAttribute (*tile, "mode", 0), OutsideNumbers::intAttribute (*tile, "palette", -1));

    // Every copy goes, so none can reach the parameter tree.
    while (auto* list = stateElement.getChildByName ("ModularTileOverrides"))
        stateElement.removeChildElement (list, true);
}

void KestruneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const juce::ScopedLock sl (tileOverrideLock);
    writeTileOverrides (*xml);
    copyXmlToBinary (*xml, destData);
}

void KestruneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The blob is the framework's binary XML (a magic number, the text's length, the text); a
    // host may hand over one from another machine or a damaged session, so the text is checked
    // before the framework's parser sees it, and nothing escapes into the host.
    constexpr juce::uint32 xmlBlobMagic = 0x21324356;
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != xmlBlobMagic)
        return;

    const auto storedLength = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    auto* text = static_cast<const char*> (data) + headerBytes;
    auto length = (size_t) juce::jmin ((juce::int64) sizeInBytes - headerBytes, storedLength);

    // The text ends at its terminating zero, as the framework's string would.
    if (auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    try
    {
        auto xml = OutsideXml::parse (text, length);

        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
            return;

        const ScopedSystemParameterWrite restoring; // the host's own state, not a change of the user's
        readTileOverrides (*xml);
        guardParameterState (parameters, *xml);
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }
    catch (...)
    {
        // Out of memory in a host's session: the state stays as it was.
    }
}

} // namespace kst
