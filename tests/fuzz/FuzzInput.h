#pragma once

// Shared by the model readers' libFuzzer targets.

#include <juce_core/juce_core.h>

#include "render/models/ModelAssetLoader.h"

namespace qvfuzz
{

/** The input as text, decoded the way the loader decodes a model file (a zero byte after the
    data stops the decoder at a broken UTF-8 sequence at the end). */
inline juce::String textOf (const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes (data, size);
    bytes.append ("\0", 1);
    return juce::String::createStringFromData (bytes.getData(), (int) size);
}

/** A loaded mesh must keep the loader's promises. */
inline void checkMesh (bool loaded, const kst::Mesh3D& mesh)
{
    if (! loaded)
        return;

    if (mesh.positions.empty() || mesh.normals.size() != mesh.positions.size())
        __builtin_trap();

    for (const auto& p : mesh.positions)
        if (! (std::abs (p.x) <= 1.3f && std::abs (p.y) <= 1.3f && std::abs (p.z) <= 1.3f))
            __builtin_trap();
}

} // namespace qvfuzz
