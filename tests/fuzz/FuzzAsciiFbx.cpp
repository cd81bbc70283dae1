/*
 * Decodes the input as text for the ASCII FBX parser and checks accepted meshes.
 */
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kst::Mesh3D mesh;
    qvfuzz::checkMesh (kst::ModelAssetLoader::parseAsciiFBX (qvfuzz::textOf (data, size), mesh), mesh);
    return 0;
}
