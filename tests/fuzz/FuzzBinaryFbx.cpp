/*
 * Passes the input undecoded to the binary FBX reader and checks accepted meshes.
 */
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/ModelFixtures.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kst::Mesh3D mesh;
    qvfuzz::checkMesh (kst::ModelAssetLoaderTestAccess::parseBinaryFBX (data, size, mesh), mesh);
    return 0;
}
