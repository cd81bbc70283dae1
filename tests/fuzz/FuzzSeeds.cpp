// Writes the seed corpus of the fuzz targets, one folder per target under the folder given as
// the only argument: the small model fixtures of the loader tests, a project and a host state
// as the processor saves them, a lyric file and an ffprobe report.

#include "tests/support/ModelFixtures.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"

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

    {
        juce::ScopedJuceInitialiser_GUI gui;
        kst::KestruneProcessor processor;
        kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 12.0f);
        processor.setTileOverride (3, true, 7, 2);
        processor.overlayTitleText = "Seed";

        const auto scratch = root.getChildFile ("project-seed.qvproj");
        processor.saveProject (scratch, "Seed", 1280, 720, 30);
        juce::MemoryBlock project;
        scratch.loadFileAsData (project);
        scratch.deleteFile();
        seed ("project", "demo.qvproj", project);

        // The host state target takes a mode byte (0: wrap the text in the binary header) first.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        juce::MemoryBlock text ("\0", 1);
        text.append (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);
        seed ("host_state", "state.xml", text);
        seed ("project", "bare-state.xml", juce::MemoryBlock (static_cast<const char*> (text.getData()) + 1, text.getSize() - 1));
    }

    seed ("lyrics", "song.lrc", qvtest::toBlock ("[ar:Someone]\n[00:01.00]First\n[00:02.50][01:02,75] Chorus\r\n[00:04]Last\n"));
    seed ("ffprobe", "video.json", qvtest::toBlock (R"({
    "streams": [
        { "index": 0, "codec_type": "audio", "duration": "3.5" },
        { "index": 1, "codec_type": "video", "width": 640, "height": 360, "r_frame_rate": "30000/1001",
          "duration": "2.002000", "tags": { "rotate": "0" }, "disposition": { "default": 1 } }
    ],
    "format": { "filename": "clip.mp4", "nb_streams": 2, "duration": "3.500000", "bit_rate": "123456" }
}
)"));
    return 0;
}
