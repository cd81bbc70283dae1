#include "tests/fuzz/FuzzInput.h"

// The model file does not exist, so no buffer file is ever read: only data URIs.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kst::Mesh3D mesh;
    qvfuzz::checkMesh (kst::ModelAssetLoader::parseGLTFText (qvfuzz::textOf (data, size), {}, mesh), mesh);
    return 0;
}
