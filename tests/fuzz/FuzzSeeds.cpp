// Writes the seed corpus of the fuzz targets: the small model fixtures of the loader tests,
// one folder per target under the folder given as the only argument.

#include "tests/support/ModelFixtures.h"

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto seed = [&] (const char* target, const char* name, const juce::MemoryBlock& bytes) {
        auto dir = root.getChildFile (target);
        dir.createDirectory();
        qvtest::writeBytes (dir.getChildFile (name), bytes);
    };

    seed ("obj", "square.obj", qvtest::toBlock (qvtest::squareObj()));
    seed ("obj", "faces.obj", qvtest::toBlock ("v  1 2 3\r\nv 0 1 0\nvn 0 0 1\nf 1/1/1 2//1 3\nf -1 0 2\n"));
    seed ("gltf_json", "square.gltf", qvtest::toBlock (qvtest::squareGltf()));
    seed ("glb", "square.glb", qvtest::squareGlb());
    seed ("glb", "nobin.glb", qvtest::makeGlb (qvtest::squareGltf(), nullptr));
    seed ("binary_fbx", "square7400.fbx", qvtest::squareFbx (7400));
    seed ("binary_fbx", "square7500zlib.fbx", qvtest::squareFbx (7500, 1));
    seed ("binary_fbx", "square7400deflate.fbx", qvtest::squareFbx (7400, -1));
    seed ("ascii_fbx", "square.fbx", qvtest::toBlock (qvtest::squareAsciiFbx()));
    return 0;
}
