/*
 * Times how long ModelAssetLoader takes to turn a mesh of exactly 1,000,000 triangles into a
 * Mesh3D, from three encodings of it. Each benchmark hands its file to one shared timing routine,
 * and asking for the file is what writes it, so generation is over before the timed loop starts.
 * The text and binary writers walk the same grid with the same heights and extra triangles, so
 * their figures can be compared.
 */
#include <benchmark/benchmark.h>

#include "render/models/ModelAssetLoader.h"
#include "tests/support/ModelFixtures.h"

// Loading large models: a 1,000,000-triangle grid as OBJ text and as binary FBX (raw and
// zlib-compressed arrays). The files are generated once into the temporary folder.

namespace
{
constexpr int gridSide = 708; // 707 x 707 quads x 2 = 999,698 triangles (just under 1M) ...
constexpr int gridCells = gridSide - 1;

const juce::File& benchFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv-model-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

float heightAt (int x, int z) { return 0.1f * std::sin ((float) x * 0.05f) * std::cos ((float) z * 0.07f); }

// ... plus the triangles of one extra row to pass one million.
constexpr int extraTriangles = 1000000 - 2 * gridCells * gridCells;

const juce::File& objFile()
{
    static const juce::File file = [] {
        auto f = benchFolder().getChildFile ("grid-1m.obj");
        juce::MemoryOutputStream text;
        for (int z = 0; z < gridSide; ++z)
            for (int x = 0; x < gridSide; ++x)
                text << "v " << x * 0.01f << " " << heightAt (x, z) << " " << z * 0.01f << "\n";
        int triangles = 0;
        for (int z = 0; z < gridCells; ++z)
            for (int x = 0; x < gridCells; ++x)
            {
                // OBJ counts vertices from 1, hence the + 1: the cell at x = 0, z = 0 gets a = 1,
                // b = 2, c = 709 and d = 710.
                const int a = z * gridSide + x + 1, b = a + 1, c = a + gridSide, d = c + 1;
                // A cell's first triangle is written in the v/vt/vn form and its second with plain
                // vertex numbers, so the loader meets both kinds of face line.
                text << "f " << a << "/" << a << "/" << a << " " << b << "/" << b << "/" << b << " " << d << "/" << d << "/" << d << "\n";
                text << "f " << a << " " << d << " " << c << "\n";
                triangles += 2;
            }
        // The 302 extra faces join vertices 1 and 2 to 3 up to 304, all in the first row of 708,
        // so no index runs past the vertex list.
        for (int k = 0; k < extraTriangles; ++k, ++triangles)
            text << "f 1 2 " << (3 + k) << "\n";
        f.replaceWithData (text.getData(), text.getDataSize());
        return f;
    }();
    return file;
}

const juce::File& fbxFile (int encoding)
{
    auto make = [] (int enc, const char* name) {
        std::vector<double> positions;
        std::vector<int> indices;
        for (int z = 0; z < gridSide; ++z)
            for (int x = 0; x < gridSide; ++x)
            {
                positions.push_back (x * 0.01);
                positions.push_back (heightAt (x, z));
                positions.push_back (z * 0.01);
            }
        for (int z = 0; z < gridCells; ++z)
            for (int x = 0; x < gridCells; ++x)
            {
                const int a = z * gridSide + x, b = a + 1, c = a + gridSide, d = c + 1;
                // FBX marks a polygon's last corner by storing its bitwise complement; the first
                // cell gives 0, 1, -710, 0, 709, -709.
                indices.insert (indices.end(), { a, b, ~d, a, d, ~c });
            }
        for (int k = 0; k < extraTriangles; ++k)
            indices.insert (indices.end(), { 0, 1, ~(2 + k) });
        auto f = benchFolder().getChildFile (name);
        qvtest::writeBytes (f, qvtest::makeBinaryFbx (7500, { { positions, indices } }, enc));
        return f;
    };
    // The first call writes both files, whichever encoding it asks for.
    static const juce::File raw = make (0, "grid-1m.fbx");
    static const juce::File zipped = make (1, "grid-1m-zlib.fbx");
    return encoding == 0 ? raw : zipped;
}

void loadBenchmark (benchmark::State& state, const juce::File& file)
{
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
    for (auto _ : state)
    {
        kst::Mesh3D mesh;
        // The count must match exactly, so gridSide can't grow: 709 would already give 1,002,528
        // grid triangles and a negative extraTriangles.
        if (! kst::ModelAssetLoader::loadModel (file, mesh) || mesh.triangles.size() != 1000000)
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (mesh.normals.data());
    }
}
} // namespace

static void BM_LoadObj1MTriangles (benchmark::State& state) { loadBenchmark (state, objFile()); }
BENCHMARK (BM_LoadObj1MTriangles)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_LoadBinaryFbx1MTriangles (benchmark::State& state) { loadBenchmark (state, fbxFile (0)); }
BENCHMARK (BM_LoadBinaryFbx1MTriangles)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_LoadBinaryFbxZlib1MTriangles (benchmark::State& state) { loadBenchmark (state, fbxFile (1)); }
BENCHMARK (BM_LoadBinaryFbxZlib1MTriangles)->Unit (benchmark::kMillisecond)->Iterations (3);
