// Guards the exact pixels of every built-in 3D mode (categories 4..7 and category 9 without a
// model) so that speed work on the software 3D scene cannot change a look by accident.
//
// Each mode is drawn by a fresh canvas at 320 x 180 and 1280 x 720 with the synthetic analysis
// frame, the default camera with deform 1, palette 0 and time 1.25 s, and the image's pixel bytes
// are hashed. The expected hashes are of this renderer's output with this platform's JUCE (the
// software rasteriser, premultiplied ARGB in memory order); when a look changes on purpose, or
// JUCE changes, print the new table with QV_PRINT_PIXEL_HASHES=1 and paste it in.
//
// With QV_PIXEL_DUMP_DIR set, the raw pixel bytes of every image are also written there
// ("mode<m>_<w>x<h>.raw"), for a byte-by-byte comparison of two builds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>

#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "SyntheticAnalysis.h"

namespace
{
struct ModeHashes
{
    int mode;
    std::uint64_t small; // 320 x 180
    std::uint64_t large; // 1280 x 720
};

// clang-format off
const ModeHashes expectedHashes[] = {
    { 32, 0x1e6ab0e43a6f8fb4ull, 0x682b4d7571c5a6c0ull },
    { 33, 0xcd84830baec1af5bull, 0xd0eb205f1a90bea9ull },
    { 34, 0x09d2238c7ff4de37ull, 0x74d608b72499cb72ull },
    { 35, 0xcac692b6e584a2caull, 0xfaaf17e12e3999cfull },
    { 36, 0x43127d54f485e8beull, 0xe70042dd8426d560ull },
    { 37, 0x2e7feb5e3d849a24ull, 0x4d13d48d78d6300full },
    { 38, 0x126b66155078a60cull, 0x5043d9b19107a129ull },
    { 39, 0xaa219f71af0bb82full, 0x7dc2a67a9ea3b804ull },
    { 40, 0x00f2b12e6e22ca50ull, 0x313e10c1729216b7ull },
    { 41, 0xa6833176b8a9b58aull, 0xfb99ae25dc7478ceull },
    { 42, 0xad87ecd588a3b79dull, 0x1f75ee21add4d16full },
    { 43, 0x7f8aa5a668afda3eull, 0x9e8afc41ef8ae969ull },
    { 44, 0x7a91d0ea984010e6ull, 0x32ea58f219dd89a4ull },
    { 45, 0x0e859325b9486513ull, 0xc9e90dc924a9606cull },
    { 46, 0x1c61ce90fca381e7ull, 0x3e80c9ce80c164dbull },
    { 47, 0x19f90b5c40dd90eaull, 0x684a8c8e7a211157ull },
    { 48, 0x299590a08bf060e2ull, 0x0bc594fb3f932206ull },
    { 49, 0x12b368ecb9fcdcdbull, 0xcdeb42bedfb572bcull },
    { 50, 0x5caf64b3978b04acull, 0x35a127e05d0ed349ull },
    { 51, 0xf4e4e5e74fdf8e05ull, 0x4cfac025f1c5b269ull },
    { 52, 0xf8a1b09a5c8a5cc7ull, 0x509e5df9b69d359bull },
    { 53, 0xd2b0c7fd8782b6fbull, 0xf7554e89ecae5fadull },
    { 54, 0x82d4a17f553aaacaull, 0xa266bd1f3110e820ull },
    { 55, 0x59a987c9166c4500ull, 0xe4dbb926cc945bdaull },
    { 56, 0xb8411f67a05fea1full, 0xb25c24350e2defdeull },
    { 57, 0x1c96be4109203e0eull, 0xfa395de020d22501ull },
    { 58, 0x9a52f10f8a13e9f6ull, 0xa37baa9eb6ca5982ull },
    { 59, 0x628ec98fb6618f74ull, 0xeb40a6a732ae339cull },
    { 60, 0xc123189d4d07ccd5ull, 0x1f979199facc209cull },
    { 61, 0x540936a2ebdd0845ull, 0x48df6f1892fa5003ull },
    { 62, 0x7140d2c37e59da69ull, 0x2fdaac64fce9dd14ull },
    { 63, 0x575c321257d12518ull, 0xd45c8152f993cb07ull },
    { 72, 0xb8411f67a05fea1full, 0xb25c24350e2defdeull },
    { 73, 0x1c96be4109203e0eull, 0xfa395de020d22501ull },
    { 74, 0x1b240b5f8277ed8aull, 0x1df45e2f060c8f0bull },
    { 75, 0xcac692b6e584a2caull, 0xfaaf17e12e3999cfull },
    { 76, 0xc123189d4d07ccd5ull, 0x1f979199facc209cull },
    { 77, 0x40814cf8d2982878ull, 0x420ccd6238f6003full },
    { 78, 0x7140d2c37e59da69ull, 0x2fdaac64fce9dd14ull },
    { 79, 0x5916672ff7b37da0ull, 0xd56800c24e97157full },
};
// clang-format on

std::uint64_t hashPixels (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::uint64_t h = 1469598103934665603ull; // FNV-1a

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* row = data.getLinePointer (y);

        for (int i = 0; i < image.getWidth() * data.pixelStride; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }

    return h;
}

juce::Image renderMode (kst::KestruneProcessor& processor, int mode, int width, int height)
{
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
    kst::CameraState camera;
    camera.deform = 1.0f;
    // A fresh canvas for every mode, so particle motion always starts from the seeded swarm.
    kst::VisualizerCanvas canvas (processor);

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (palette.background);
        canvas.drawMode (g, image.getBounds().toFloat(), mode, analysis, camera, palette, 1.25);
    }
    return image;
}

void dumpRaw (const juce::Image& image, const juce::File& file)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::MemoryBlock bytes;

    for (int y = 0; y < image.getHeight(); ++y)
        bytes.append (data.getLinePointer (y), (size_t) (image.getWidth() * data.pixelStride));

    file.replaceWithData (bytes.getData(), bytes.getSize());
}

std::vector<int> builtIn3DModes()
{
    std::vector<int> modes;
    for (int m = 32; m <= 63; ++m)
        modes.push_back (m);
    for (int m = 72; m <= 79; ++m)
        modes.push_back (m);
    return modes;
}
} // namespace

TEST (Scene3DPixelStability, EveryBuiltIn3DModeDrawsTheSamePixels)
{
    const auto* dumpDir = std::getenv ("QV_PIXEL_DUMP_DIR");
    const bool print = std::getenv ("QV_PRINT_PIXEL_HASHES") != nullptr;

    kst::KestruneProcessor processor;
    std::map<int, ModeHashes> expected;
    for (const auto& e : expectedHashes)
        expected[e.mode] = e;

    for (const int mode : builtIn3DModes())
    {
        ModeHashes actual { mode, 0, 0 };

        for (const auto [w, h] : { std::pair { 320, 180 }, std::pair { 1280, 720 } })
        {
            const auto image = renderMode (processor, mode, w, h);
            (w == 320 ? actual.small : actual.large) = hashPixels (image);

            if (dumpDir != nullptr)
                dumpRaw (image, juce::File (dumpDir).getChildFile ("mode" + juce::String (mode) + "_" + juce::String (w)
                                                                   + "x" + juce::String (h) + ".raw"));
        }

        if (print)
            std::printf ("    { %d, 0x%016llxull, 0x%016llxull },\n", mode, (unsigned long long) actual.small,
                         (unsigned long long) actual.large);

        const auto found = expected.find (mode);
        if (found == expected.end())
        {
            ADD_FAILURE() << "no expected hashes for mode " << mode;
            continue;
        }

        EXPECT_EQ (found->second.small, actual.small) << "mode " << mode << " at 320x180 draws different pixels";
        EXPECT_EQ (found->second.large, actual.large) << "mode " << mode << " at 1280x720 draws different pixels";
    }
}
