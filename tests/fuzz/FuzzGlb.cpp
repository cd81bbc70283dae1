/*
 * Parses the input as GLB through a stream that borrows the bytes without copying.
 */
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kst::Mesh3D mesh;
    juce::MemoryInputStream in (data, size, false);
    qvfuzz::checkMesh (kst::ModelAssetLoader::parseGLB (in, {}, mesh), mesh);
    return 0;
}
