/*
 * Feeds OBJ, glTF, GLB and both kinds of FBX data to the model loader and compares the resulting
 * positions, normals, triangles and edges with values worked out by hand. Tests either write a
 * fixture into a scratch folder and call loadModel, which picks the reader by extension, or hand
 * text or bytes straight to one parser. Loaded meshes come out centred and scaled to a largest
 * half-extent of 1.2, so expected positions are given after that step. Damaged input must give
 * false or a mesh without the damaged part, and the last test repeats this on cut and altered
 * copies of the fixtures.
 */
#include <gtest/gtest.h>

#include "render/models/ModelAssetLoader.h"
#include "ModelFixtures.h"
#include "TestHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

using kst::Mesh3D;
using kst::ModelAssetLoader;
using kst::Vec3;
using Tri = std::array<int, 3>;
using Edge = std::pair<int, int>;

namespace
{
// Skips the file and the choice by extension, but the result is still centred and scaled. The
// length comes from strlen, so the text cannot hold a zero byte.
bool parseObj (const char* text, Mesh3D& out) { return ModelAssetLoader::parseOBJText (text, std::strlen (text), out); }

// The extension in name decides which reader gets the text, so the same text can be tried under a
// wrong extension. Using a name again replaces the earlier file.
bool loadText (const qvtest::ScratchFolder& dir, const juce::String& name, const juce::String& text, Mesh3D& out)
{
    auto f = dir / name;
    f.replaceWithText (text);
    return ModelAssetLoader::loadModel (f, out);
}

// For binary fixtures, which may contain zero bytes and must reach the disk unchanged.
bool loadBytes (const qvtest::ScratchFolder& dir, const juce::String& name, const juce::MemoryBlock& bytes, Mesh3D& out)
{
    auto f = dir / name;
    qvtest::writeBytes (f, bytes);
    return ModelAssetLoader::loadModel (f, out);
}

// Holds only for meshes whose normals were computed or given at unit length: the loader keeps a
// complete set of OBJ normals at the length it was given.
void expectNormalised (const Mesh3D& m, const std::string& what)
{
    SCOPED_TRACE (what);
    ASSERT_FALSE (m.positions.empty());
    ASSERT_EQ (m.normals.size(), m.positions.size());
    // Starts as an inside-out box, so the first position sets both ends of each axis.
    float lo[3] = { 1e9f, 1e9f, 1e9f }, hi[3] = { -1e9f, -1e9f, -1e9f };

    for (const auto& p : m.positions)
    {
        const float c[3] = { p.x, p.y, p.z };
        for (int a = 0; a < 3; ++a) { lo[a] = std::min (lo[a], c[a]); hi[a] = std::max (hi[a], c[a]); }
    }

    float largest = 0;
    for (int a = 0; a < 3; ++a)
    {
        // The sum of the two ends is twice the centre, so it is 0 on a centred axis, even on one
        // with no thickness such as z for a flat square.
        EXPECT_NEAR (lo[a] + hi[a], 0.0f, 1e-5f) << "axis " << a;
        largest = std::max (largest, (hi[a] - lo[a]) / 2);
    }
    // Only the longest axis reaches 1.2, as one scale is used for all three and the proportions
    // are kept.
    EXPECT_NEAR (largest, 1.2f, 1e-5f);

    for (const auto& n : m.normals)
        EXPECT_NEAR (std::sqrt (n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f);
}

void expectVec (Vec3 v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR (v.x, x, tol);
    EXPECT_NEAR (v.y, y, tol);
    EXPECT_NEAR (v.z, z, tol);
}
} // namespace

// The same square in every format gives the same normalised mesh: centred, half-extent 1.2,
// facing +z, split into the fan triangles (0, 1, 2) and (0, 2, 3).
TEST (ModelAssetLoader, EveryFormatNormalisesTheSameSquare)
{
    qvtest::ScratchFolder dir;
    struct Case { const char* name; std::function<bool (Mesh3D&)> load; };
    // The second argument of squareFbx chooses how arrays are stored: left out for plain data, 1
    // for the zlib case, -1 for the deflate case. The name b.FBX also checks that the case of the
    // extension does not matter.
    const Case cases[] = {
        { "obj",       [&] (Mesh3D& m) { return loadText (dir, "a.obj", qvtest::squareObj(), m); } },
        { "gltf",      [&] (Mesh3D& m) { return loadText (dir, "a.gltf", qvtest::squareGltf(), m); } },
        { "glb",       [&] (Mesh3D& m) { return loadBytes (dir, "a.glb", qvtest::squareGlb(), m); } },
        { "fbx 7400",  [&] (Mesh3D& m) { return loadBytes (dir, "a.fbx", qvtest::squareFbx (7400), m); } },
        { "fbx 7500",  [&] (Mesh3D& m) { return loadBytes (dir, "b.FBX", qvtest::squareFbx (7500), m); } },
        { "fbx zlib",  [&] (Mesh3D& m) { return loadBytes (dir, "c.fbx", qvtest::squareFbx (7500, 1), m); } },
        { "fbx deflate", [&] (Mesh3D& m) { return loadBytes (dir, "d.fbx", qvtest::squareFbx (7400, -1), m); } },
        { "fbx ascii", [&] (Mesh3D& m) { return loadText (dir, "e.fbx", qvtest::squareAsciiFbx(), m); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Mesh3D m;
        ASSERT_TRUE (c.load (m));
        expectNormalised (m, c.name);
        ASSERT_EQ (m.positions.size(), 4u);
        // Vertices 0 and 2 are opposite corners. Together with the triangle order and the +z
        // normal they show that no reader mirrors the square or reverses its winding.
        expectVec (m.positions[0], -1.2f, -1.2f, 0.0f);
        expectVec (m.positions[2], 1.2f, 1.2f, 0.0f);
        EXPECT_EQ (m.triangles, (std::vector<Tri> { { 0, 1, 2 }, { 0, 2, 3 } }));
        for (const auto& n : m.normals)
            expectVec (n, 0, 0, 1);
    }
}

TEST (ModelAssetLoader, ExtensionDispatchAndFileTests)
{
    // Only the last extension counts, in any case: a.obj.txt is a txt file, and a file called just
    // obj has no extension at all.
    const std::pair<const char*, bool> names[] = { { "a.obj", true }, { "a.OBJ", true }, { "a.glb", true }, { "a.gltf", true },
                                                   { "a.Fbx", true }, { "a.stl", false }, { "obj", false }, { "a.obj.txt", false } };
    for (const auto& [name, supported] : names)
        EXPECT_EQ (ModelAssetLoader::isSupportedModelFile (juce::File ("/tmp").getChildFile (name)), supported) << name;

    qvtest::ScratchFolder dir;
    Mesh3D m;
    // A marker that no fixture here contains, so any write to the mesh by a failing load shows up
    // at the end.
    m.positions.push_back ({ 7, 7, 7 });
    EXPECT_FALSE (ModelAssetLoader::loadModel (dir / "missing.obj", m));
    EXPECT_FALSE (loadText (dir, "a.stl", qvtest::squareObj(), m));
    EXPECT_FALSE (loadText (dir, "empty.obj", "# nothing\n", m));
    // Seven bytes are only the beginning of the binary magic.
    EXPECT_FALSE (loadText (dir, "short.fbx", "Kaydara", m));
    (dir / "folder.obj").createDirectory();
    EXPECT_FALSE (ModelAssetLoader::loadModel (dir / "folder.obj", m));
    // A failed load leaves the output untouched.
    ASSERT_EQ (m.positions.size(), 1u);
    expectVec (m.positions[0], 7, 7, 7);

    // An FBX file is binary only when it starts with the full 21-byte magic.
    auto fbx = qvtest::squareFbx (7400);
    // Byte 20 is the last of the 21, so a check on a shorter prefix would still take this file for
    // a binary one.
    static_cast<char*> (fbx.getData())[20] = 'x';
    EXPECT_FALSE (loadBytes (dir, "bad.fbx", fbx, m));
}

TEST (ModelAssetLoader, ObjFacesAndWhitespace)
{
    // Expected indices count from 0 while OBJ counts from 1. Edges follow the outline of the
    // polygon and leave out the diagonals the fan adds: a quad has two triangles but four edges.
    struct Case { const char* what; const char* text; std::vector<Tri> triangles; std::vector<Edge> edges; };
    // Unusable indices are removed before the fan is built, so "f -1 1 2 3" becomes the triangle
    // (0, 1, 2), while "f 0 1 2" keeps two corners and gives neither a triangle nor an edge. The
    // empty token in "f 1  2 3 4" is dropped in the same way and all four corners remain.
    const Case cases[] = {
        { "quad fan and edge loop", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n",
          { { 0, 1, 2 }, { 0, 2, 3 } }, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } } },
        { "v/t/n triples read the vertex only", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3//1\n",
          { { 0, 1, 2 } }, { { 0, 1 }, { 1, 2 }, { 2, 0 } } },
        { "index 0 is dropped, leaving two", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", {}, {} },
        { "negative indices are dropped", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf -1 1 2 3\n",
          { { 0, 1, 2 } }, { { 0, 1 }, { 1, 2 }, { 2, 0 } } },
        { "two spaces give an empty index", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1  2 3 4\n",
          { { 0, 1, 2 }, { 0, 2, 3 } }, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } } },
        { "CR LF, CR and surrounding blanks", "v 0 0 0\r\nv 1 0 0\rv 1 1 0\n  \t f 1 2 3 \t\r\n",
          { { 0, 1, 2 } }, { { 0, 1 }, { 1, 2 }, { 2, 0 } } },
        { "a tab after the keyword hides the line", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf\t1 2 3\n", {}, {} },
    };

    qvtest::ScratchFolder dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mesh3D m;
        // The load must succeed even in the cases without triangles, because positions alone make
        // a valid mesh.
        ASSERT_TRUE (loadText (dir, "m.obj", c.text, m));
        EXPECT_EQ (m.triangles, c.triangles);
        EXPECT_EQ (m.edges, c.edges);
    }
}

TEST (ModelAssetLoader, ObjPositionTokens)
{
    // "v  1 2 3": the empty token after "v" reads as 0, so the position is (0, 1, 2). A position
    // line with a tab keyword, too few tokens or no numbers behaves as the reader's rules say.
    Mesh3D m;
    // Five lines give three positions. The line with a tab after v and the one with only two
    // numbers are dropped, while x, y and nan read as 0.
    ASSERT_TRUE (parseObj ("v  1 2 3\nv\t9 9 9\nv 5 5\nv x 4 y\nv 1e400 -1e400 nan\n", m));
    ASSERT_EQ (m.positions.size(), 3u);

    // Before normalisation: (0, 1, 2), (0, 4, 0), (FLT_MAX clamp, -FLT_MAX clamp, 0). The clamp
    // keeps the box finite: check the raw reading on a mesh that is not dominated by it.
    Mesh3D small;
    ASSERT_TRUE (parseObj ("v  1 2 3\nv x 4 y\n", small));
    ASSERT_EQ (small.positions.size(), 2u);
    // Box x 0..0, y 1..4, z 0..2: centre (0, 2.5, 1), half-extent 1.5, scale 0.8.
    expectVec (small.positions[0], 0.0f, -1.2f, 0.8f);
    // Traced from (0, 4, 0): y is (4 - 2.5) * 0.8 = 1.2 and z is (0 - 1) * 0.8 = -0.8.
    expectVec (small.positions[1], 0.0f, 1.2f, -0.8f);

    // An infinite coordinate would make the box centre infinite too, and infinity minus infinity
    // is NaN, which would spoil the whole mesh.
    for (const auto& p : m.positions)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z));
}

TEST (ModelAssetLoader, ObjNormalsKeptOnlyWhenComplete)
{
    qvtest::ScratchFolder dir;
    Mesh3D m;
    // One normal per vertex: kept as given, not renormalised.
    ASSERT_TRUE (loadText (dir, "n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 2\nvn 0 0 2\nvn 0 0 2\nf 1 2 3\n", m));
    // The length of 2 shows that neither the scaling of the positions nor the computing of normals
    // touched it.
    expectVec (m.normals[1], 0, 0, 2);

    // Normals for only some vertices: all are computed.
    ASSERT_TRUE (loadText (dir, "p.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0 0\nf 1 3 2\n", m));
    // The face runs 1, 3, 2, so its normal points to -z. That differs both from the given (1, 0,
    // 0) and from the +z of the usual order, so neither can pass by accident.
    for (const auto& n : m.normals)
        expectVec (n, 0, 0, -1);
}

TEST (ModelAssetLoader, NormalsAreAreaWeightedWithFallbacks)
{
    // Vertex 0 is shared by a large face in the xy plane and a small one in the xz plane.
    Mesh3D m;
    // computeVertexNormals is called directly, so these positions are neither centred nor scaled
    // and the cross products stay easy to work out.
    m.positions = { { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, { 0, 0, -1 }, { 3, 3, 3 }, { 0, 0, 0 } };
    m.triangles = { { 0, 1, 2 }, { 0, 3, 1 }, { 0, 1, 99 }, { -1, 0, 1 } }; // out-of-range faces are skipped
    ModelAssetLoader::computeVertexNormals (m);
    // There is one normal per position, including the two positions that no face uses.
    ASSERT_EQ (m.normals.size(), 6u);
    // Face normals (0, 0, 16) and (0, -4, 0), summed then normalised.
    const float len = std::sqrt (16.0f * 16.0f + 4.0f * 4.0f);
    // The length of a cross product is twice the triangle's area, so adding the raw products
    // weights them by area. Here len is about 16.49 and the normal about (0, -0.243, 0.970), close
    // to that of the large face.
    expectVec (m.normals[0], 0, -4 / len, 16 / len);
    // Vertex 3 belongs to the small face alone, so it takes that direction whole.
    expectVec (m.normals[3], 0, -1, 0);
    // Unused vertices: the normalised position, or (0, 1, 0) at the origin.
    const float r3 = 1.0f / std::sqrt (3.0f);
    expectVec (m.normals[4], r3, r3, r3);
    expectVec (m.normals[5], 0, 1, 0);

    // A single point is centred and stays a point, its normal (0, 1, 0).
    Mesh3D point;
    // The box of a single point has no size, so a scale of 1.2 divided by its half-extent cannot
    // be used.
    ASSERT_TRUE (parseObj ("v 5 6 7\n", point));
    ASSERT_EQ (point.positions.size(), 1u);
    expectVec (point.positions[0], 0, 0, 0);
    // The fallback works on the centred position. Taken from the original (5, 6, 7), the normal
    // would point along that vector instead.
    expectVec (point.normals[0], 0, 1, 0);
}

TEST (ModelAssetLoader, GltfPrimitivesAndBuffers)
{
    qvtest::ScratchFolder dir;

    // Two primitives of three vertices, both with the indices 0, 1, 2.
    std::vector<float> pos { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1 };
    // 18 floats take 72 bytes and six 16-bit indices add 12, so the indices start at byte 72 of an
    // 84-byte buffer.
    auto buffer = qvtest::floatBytes (pos);
    buffer.append (qvtest::u16Bytes ({ 0, 1, 2, 0, 1, 2 }).getData(), 12);
    const auto twoPrimitives = [&] (const juce::String& uri) {
        // Each pair is a primitive's vertex count and index count. The last argument is the byte
        // where the indices start.
        return qvtest::makeGltfJson (uri, (juce::int64) buffer.getSize(), { { 3, 3 }, { 3, 3 } }, 72);
    };

    Mesh3D m;
    ASSERT_TRUE (loadText (dir, "two.gltf", twoPrimitives (qvtest::dataUri (buffer)), m));
    // The indices of the second primitive are moved up by the 3 positions already in the mesh.
    // Without that both triangles would use the first three.
    EXPECT_EQ (m.triangles, (std::vector<Tri> { { 0, 1, 2 }, { 3, 4, 5 } }));
    // Three outline edges for each triangle.
    EXPECT_EQ (m.edges.size(), 6u);

    // The same buffer as a sibling file, and inside a sub-folder.
    qvtest::writeBytes (dir / "two.bin", buffer);
    // Relative URIs start from the folder of the model file, so the buffer has to lie beside it
    // before the load.
    Mesh3D sibling;
    ASSERT_TRUE (loadText (dir, "sib.gltf", twoPrimitives ("two.bin"), sibling));
    EXPECT_EQ (sibling.triangles, m.triangles);
    (dir / "buffers").createDirectory();
    qvtest::writeBytes (dir / "buffers/two.bin", buffer);
    ASSERT_TRUE (loadText (dir, "sub.gltf", twoPrimitives ("buffers/two.bin"), sibling));

    // GLB whose JSON chunk is followed by no BIN chunk: data URIs still load.
    ASSERT_TRUE (loadBytes (dir, "nobin.glb", qvtest::makeGlb (twoPrimitives (qvtest::dataUri (buffer)), nullptr), sibling));
    EXPECT_EQ (sibling.triangles, m.triangles);

    // Without indices the positions are taken three by three.
    const auto noIndices = qvtest::makeGltfJson (qvtest::dataUri (buffer), 72, { { 6, 0 } }, 72);
    // One primitive of six vertices and no indices must give the same two triangles as the indexed
    // pair.
    ASSERT_TRUE (loadText (dir, "flat.gltf", noIndices, sibling));
    EXPECT_EQ (sibling.triangles, m.triangles);
}

TEST (ModelAssetLoader, GltfDamagedReferencesAreSkipped)
{
    // A first primitive whose accessor runs past its buffer adds nothing; the second still loads.
    std::vector<float> pos { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    const auto buffer = qvtest::floatBytes (pos);
    const auto uri = qvtest::dataUri (buffer);
    // View 0 covers the whole buffer. View 1 starts at byte 24 and has room for one position only,
    // view 2 names a buffer that does not exist, and view 3 starts 12 bytes before the data.
    const juce::String head = "{\"buffers\":[{\"uri\":\"" + uri + "\"}],\"bufferViews\":[{\"buffer\":0},{\"buffer\":0,\"byteOffset\":24},"
                              "{\"buffer\":5},{\"buffer\":0,\"byteOffset\":-12}],";
    struct Case { const char* what; const char* accessors; const char* primitives; size_t positions; size_t triangles; };
    // Four positions need 48 of the 36 bytes, so that primitive is skipped whole, not shortened.
    // View 3 starts at -12 and its accessor adds 12: the sum is 0 and looks valid, so the negative
    // part must be refused by itself. Unusable indices leave no triangles, without falling back to
    // taking positions three by three. For the huge values, 2147483647 * 12 does not fit in 32
    // bits, and 1e300 fits no integer type.
    const Case cases[] = {
        { "good", "[{\"bufferView\":0,\"count\":3}]", "[{\"attributes\":{\"POSITION\":0}}]", 3, 1 },
        { "elements past the buffer end", "[{\"bufferView\":0,\"count\":4},{\"bufferView\":0,\"count\":3}]",
          "[{\"attributes\":{\"POSITION\":0}},{\"attributes\":{\"POSITION\":1}}]", 3, 1 },
        { "offset past the end", "[{\"bufferView\":1,\"count\":3},{\"bufferView\":0,\"count\":3}]",
          "[{\"attributes\":{\"POSITION\":0}},{\"attributes\":{\"POSITION\":1}}]", 3, 1 },
        { "bad buffer, bad view, bad accessor, negative offset",
          "[{\"bufferView\":2,\"count\":3},{\"bufferView\":9,\"count\":3},{\"bufferView\":3,\"count\":3,\"byteOffset\":12},{\"bufferView\":0,\"count\":3}]",
          "[{\"attributes\":{\"POSITION\":0}},{\"attributes\":{\"POSITION\":1}},{\"attributes\":{\"POSITION\":7}},"
          "{\"attributes\":{\"POSITION\":2}},{\"attributes\":{\"POSITION\":3}}]", 3, 1 },
        { "indices past the end keep the positions", "[{\"bufferView\":0,\"count\":3},{\"bufferView\":0,\"count\":300,\"componentType\":5125}]",
          "[{\"attributes\":{\"POSITION\":0},\"indices\":1}]", 3, 0 },
        { "huge counts and offsets", "[{\"bufferView\":0,\"count\":1e300,\"byteOffset\":-1e300},{\"bufferView\":0,\"count\":2147483647}]",
          "[{\"attributes\":{\"POSITION\":0}},{\"attributes\":{\"POSITION\":1}}]", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mesh3D m;
        const bool ok = ModelAssetLoader::parseGLTFText (head + "\"accessors\":" + c.accessors + ",\"meshes\":[{\"primitives\":"
                                                         + c.primitives + "}]}", {}, m);
        // The result depends on positions alone, so the case with damaged indices still counts as
        // loaded.
        EXPECT_EQ (ok, c.positions > 0);
        EXPECT_EQ (m.positions.size(), c.positions);
        EXPECT_EQ (m.triangles.size(), c.triangles);
    }

    Mesh3D m;
    // Valid JSON whose root is not an object, then two documents without geometry. A usable buffer
    // does not make the last one a model.
    EXPECT_FALSE (ModelAssetLoader::parseGLTFText ("[1,2]", {}, m));
    EXPECT_FALSE (ModelAssetLoader::parseGLTFText ("{\"meshes\":[]}", {}, m));
    EXPECT_FALSE (ModelAssetLoader::parseGLTFText ("{\"buffers\":[{\"uri\":\"" + uri + "\"}],\"meshes\":[]}", {}, m));
    // Nesting deep enough to exhaust the stack of a recursive parser is refused, and so are
    // numbers too long for the JSON parser's integer and exponent accumulators.
    EXPECT_FALSE (ModelAssetLoader::parseGLTFText (juce::String::repeatedString ("[", 200000), {}, m));
    const auto good = qvtest::squareGltf();
    ASSERT_TRUE (ModelAssetLoader::parseGLTFText (good, {}, m));
    // Whole numbers pass with 18 digits and fail with 19, even -9223372036854775808, which a
    // 64-bit integer could hold. Digits after the point are not limited this way. Exponents pass
    // with 9 digits and fail with 10.
    const std::pair<const char*, bool> numbers[] = { { "123456789012345678", true }, { "1234567890123456789", false },
                                                     { "-9223372036854775808", false }, { "0.12345678901234567890123", true },
                                                     { "1.5e-123456789", true }, { "1.5e+1234567890", false }, { "2E12345678901", false },
                                                     // A '-' that starts no number used to slip past the guard.
                                                     { "-\"662662222662662662222\"", false }, { "- 5", false }, { "-", false } };
    // The number goes into an extra member in front of the asset key of a document that loads, so
    // the outcome depends on the number alone.
    for (const auto& [number, accepted] : numbers)
        EXPECT_EQ (ModelAssetLoader::parseGLTFText (good.replace ("\"asset\"", "\"extra\":" + juce::String (number) + ",\"asset\""), {}, m),
                   accepted) << number;
}

TEST (ModelAssetLoader, GltfBufferUrisStayInsideTheModelFolder)
{
    qvtest::ScratchFolder dir;
    const auto buffer = qvtest::squareGltfBuffer();
    auto inner = dir / "model";
    inner.createDirectory();
    qvtest::writeBytes (dir / "outside.bin", buffer);
    qvtest::writeBytes (inner.getChildFile ("good.bin"), buffer);
    // Two ways out of the folder that the URI text does not show: a link to a file outside, and a
    // link called up to the parent folder.
    ASSERT_EQ (::symlink ((dir / "outside.bin").getFullPathName().toRawUTF8(), inner.getChildFile ("link.bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (dir.get().getFullPathName().toRawUTF8(), inner.getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    // Opening a FIFO for reading waits until something writes to it, so the loader must look at
    // the kind of file first or this test would hang.
    ASSERT_EQ (::mkfifo (inner.getChildFile ("fifo.bin").getFullPathName().toRawUTF8(), 0600), 0);
    inner.getChildFile ("dir.bin").createDirectory();

    // Only a plain relative name of a regular file inside the folder loads. The name ./good.bin is
    // refused although it leads to the same file as the first entry, and /dev/zero would have no
    // end if it were read.
    const std::pair<juce::String, bool> uris[] = {
        { "good.bin", true },
        { "./good.bin", false },
        { "../outside.bin", false },
        { (dir / "outside.bin").getFullPathName(), false },
        { "file://" + (dir / "outside.bin").getFullPathName(), false },
        { "http:good.bin", false },
        { "link.bin", false },
        { "up/outside.bin", false },
        { "fifo.bin", false },
        { "dir.bin", false },
        { "/dev/zero", false },
        { "missing.bin", false },
    };

    for (const auto& [uri, loads] : uris)
    {
        SCOPED_TRACE (uri.toStdString());
        Mesh3D m;
        auto model = inner.getChildFile ("m.gltf");
        // Four positions take 48 bytes and six indices 12, which makes the 60 bytes of good.bin.
        // The model is rewritten in place, so only the URI changes between rounds.
        model.replaceWithText (qvtest::makeGltfJson (uri, 60, { { 4, 6 } }, 48));
        EXPECT_EQ (ModelAssetLoader::loadModel (model, m), loads);
    }

    // A buffer named by a file URI of a model that is not on disk is never read.
    Mesh3D m;
    // The buffer good.bin does exist in that folder, so the refusal comes from the absent model
    // file.
    EXPECT_FALSE (ModelAssetLoader::parseGLTFText (qvtest::makeGltfJson ("good.bin", 60, { { 4, 6 } }, 48),
                                                   inner.getChildFile ("not-there.gltf"), m));
}

TEST (ModelAssetLoader, GlbChunks)
{
    qvtest::ScratchFolder dir;
    Mesh3D m;
    const auto good = qvtest::squareGlb();
    ASSERT_TRUE (loadBytes (dir, "ok.glb", good, m));

    // Each case overwrites one 32-bit field of a valid file. A GLB file has its magic at byte 0,
    // total length at 8, length of the first chunk at 12, the type of that chunk at 16 and its
    // data from 20.
    struct Case { const char* what; int offset; juce::uint32 value; };
    const Case cases[] = {
        { "wrong magic", 0, 0x12345678 },
        { "total length below 20", 8, 19 },
        { "first chunk not JSON", 16, 0x004E4942 },
        { "JSON length near 2^32", 12, 0xFFFFFFF0 },
        { "JSON length past the end", 12, 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh copy each time, so the damage of one case does not carry over into the next.
        auto bytes = good;
        juce::ByteOrder::littleEndianInt (&c.value);
        std::memcpy (static_cast<char*> (bytes.getData()) + c.offset, &c.value, 4);
        EXPECT_FALSE (loadBytes (dir, "bad.glb", bytes, m));
    }

    // A BIN chunk claiming nearly 4 GiB.
    auto bytes = good;
    // The second chunk begins at byte 20 plus this length, and its first field is its own length.
    const auto jsonLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (good.getData()) + 12);
    // Adding a header size to this in 32 bits wraps round: 0xFFFFFFFF + 8 gives 7, which would
    // pass a simple check against the file size.
    const juce::uint32 huge = 0xFFFFFFFF;
    std::memcpy (static_cast<char*> (bytes.getData()) + 20 + jsonLength, &huge, 4);
    EXPECT_FALSE (loadBytes (dir, "huge.glb", bytes, m));

    // JSON that is not valid UTF-8 is refused.
    auto broken = qvtest::makeGlb ("{\"meshes\":\"\xC3\"}", nullptr);
    // The byte C3 opens a two-byte UTF-8 character, but a quotation mark follows it.
    EXPECT_FALSE (loadBytes (dir, "utf.glb", broken, m));
}

TEST (ModelAssetLoader, BinaryFbxGeometries)
{
    // In FBX the last index of a polygon is stored as its bitwise complement, so -4 ends the
    // polygon with vertex 3.
    const std::vector<double> quad { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
    const std::vector<double> quad2 { 0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5 };

    for (int version : { 7400, 7500 })
    {
        for (int encoding : { 0, 1, -1 })
        {
            SCOPED_TRACE (juce::String (version) + " encoding " + juce::String (encoding));
            Mesh3D m;
            const auto file = qvtest::makeBinaryFbx (version, { { quad, { 0, 1, 2, -4 } }, { quad2, { 0, 1, 2, -4 } } }, encoding);
            ASSERT_TRUE (kst::ModelAssetLoaderTestAccess::parseBinaryFBX (file.getData(), file.getSize(), m));
            EXPECT_EQ (m.positions.size(), 8u);
            // The second geometry's indices are moved up by the four positions of the first, as
            // with glTF primitives.
            EXPECT_EQ (m.triangles, (std::vector<Tri> { { 0, 1, 2 }, { 0, 2, 3 }, { 4, 5, 6 }, { 4, 6, 7 } }));
            EXPECT_EQ (m.edges.size(), 8u);
            expectNormalised (m, "two quads");
        }
    }

    // An index array ending without a negative value drops its unfinished polygon; a trailing
    // coordinate is ignored.
    Mesh3D m;
    // Thirteen coordinates give four positions and leave the 9 over. The index -3 ends the polygon
    // (0, 1, 2), and 1, 2, 3 then lack an end.
    auto file = qvtest::makeBinaryFbx (7400, { { { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 9 }, { 0, 1, -3, 1, 2, 3 } } });
    ASSERT_TRUE (kst::ModelAssetLoaderTestAccess::parseBinaryFBX (file.getData(), file.getSize(), m));
    EXPECT_EQ (m.positions.size(), 4u);
    EXPECT_EQ (m.triangles, (std::vector<Tri> { { 0, 1, 2 } }));

    // The 7500 reader must not accept 32-bit records, nor the reverse.
    auto narrow = qvtest::squareFbx (7400);
    // Bytes 23 to 26 hold the version, low byte first: 0x1D4C is 7500. From that version on the
    // node records use 64-bit fields, so the 32-bit records that follow no longer fit.
    std::memcpy (static_cast<char*> (narrow.getData()) + 23, "\x4c\x1d\x00\x00", 4); // 7500
    EXPECT_FALSE (kst::ModelAssetLoaderTestAccess::parseBinaryFBX (narrow.getData(), narrow.getSize(), m));
}

TEST (ModelAssetLoader, BinaryFbxDamageFailsCleanly)
{
    using B = qvtest::FbxBinaryBuilder;
    // Builds the smallest useful file, with one Vertices array inside an Objects node. There are
    // no indices, so positions alone must be enough for it to load.
    auto build = [] (const juce::MemoryBlock& vertices) {
        B b (7400);
        b.beginNode ("Objects");
        b.arrayNode ("Vertices", vertices);
        b.endNode();
        return b.finish();
    };
    // An array property has its type at byte 0, element count at 1, encoding at 5 and stored
    // length at 9, with the data from byte 13. Only the three numbers are replaced, so they can
    // contradict the data.
    auto withCounts = [] (const juce::MemoryBlock& prop, juce::uint32 count, juce::uint32 encoding, juce::uint32 compressed) {
        auto p = prop;
        auto* d = static_cast<char*> (p.getData());
        std::memcpy (d + 1, &count, 4);
        std::memcpy (d + 5, &encoding, 4);
        std::memcpy (d + 9, &compressed, 4);
        return p;
    };
    const auto vertices = B::doubles ({ 0, 0, 0, 1, 1, 1 });
    const auto zipped = B::doubles ({ 0, 0, 0, 1, 1, 1 }, 1);
    // Leaves out the 13 bytes in front of the data. Cases that damage the count alone keep this
    // true length.
    const auto zippedLength = (juce::uint32) (zipped.getSize() - 13);

    struct Case { const char* what; juce::MemoryBlock file; bool loads; };
    std::vector<Case> cases;
    // Six doubles take 48 bytes. A count of 2^32 - 1 times 8 overflows 32 bits, and 0x10000000
    // elements would need 2 GiB, so counts must be checked before memory is reserved. The count of
    // 1000 is also too high but small enough to try, and what unpacks is used.
    cases.push_back ({ "good", build (vertices), true });
    cases.push_back ({ "raw count beyond the file", build (withCounts (vertices, 0x40000000, 0, 48)), false });
    cases.push_back ({ "raw count of 2^32 - 1", build (withCounts (vertices, 0xFFFFFFFF, 0, 48)), false });
    cases.push_back ({ "compressed length beyond the file", build (withCounts (zipped, 6, 1, 0xFFFFFFF0)), false });
    cases.push_back ({ "compressed count far above the data", build (withCounts (zipped, 0x10000000, 1, zippedLength)), false });
    cases.push_back ({ "count above the data, within the cap", build (withCounts (zipped, 1000, 1, zippedLength)), true });
    cases.push_back ({ "garbage compressed data", build (withCounts (vertices, 6, 1, 48)), false });

    // Nesting deeper than any real file.
    {
        B b (7500);
        // Each level is opened and closed properly, so the depth is the only reason to refuse the
        // file.
        for (int i = 0; i < 100; ++i) b.beginNode ("N");
        b.arrayNode ("Vertices", vertices);
        for (int i = 0; i < 100; ++i) b.endNode();
        cases.push_back ({ "nesting of 100", b.finish(), false });
    }
    // A node whose end offset points past the file.
    {
        auto f = build (vertices);
        const juce::uint32 end = 0x7FFFFFFF;
        // Byte 27 follows the 23-byte start and the 4-byte version. It is where the first node
        // begins, and its first field is the node's end offset.
        std::memcpy (static_cast<char*> (f.getData()) + 27, &end, 4);
        cases.push_back ({ "end offset past the file", f, false });
    }
    // A node whose end offset points back at itself ends the list: nothing read.
    {
        auto f = build (vertices);
        // Moving on to this offset would come back to the same node, so a reader that did not stop
        // here would loop without end.
        const juce::uint32 end = 27;
        std::memcpy (static_cast<char*> (f.getData()) + 27, &end, 4);
        cases.push_back ({ "end offset at its own start", f, false });
    }
    {
        // The text with its zero and 0x1A has 22 bytes, and the literal's own terminator is the
        // 23rd. The version that should follow is absent.
        juce::MemoryBlock header ("Kaydara FBX Binary  \0\x1a", 23);
        cases.push_back ({ "header shorter than 27 bytes", header, false });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mesh3D m;
        // Called with the exact size of the block, so reading past a claimed length means reading
        // outside this memory.
        EXPECT_EQ (kst::ModelAssetLoaderTestAccess::parseBinaryFBX (c.file.getData(), c.file.getSize(), m), c.loads);
    }
}

TEST (ModelAssetLoader, AsciiFbx)
{
    Mesh3D m;
    ASSERT_TRUE (ModelAssetLoader::parseAsciiFBX (qvtest::squareAsciiFbx(), m));
    EXPECT_EQ (m.triangles.size(), 2u);

    // Without "a:" the whole block is read; only the first geometry counts; no index block gives
    // positions only; a trailing coordinate is ignored.
    ASSERT_TRUE (ModelAssetLoader::parseAsciiFBX ("Vertices: {0 0 0,1,0,0\t0,1,0 7}\nVertices: {5,5,5,6,6,6,7,7,7}", m));
    // Blanks, tabs and commas all separate numbers: ten are read, nine make three positions and
    // the 7 is left over.
    EXPECT_EQ (m.positions.size(), 3u);
    EXPECT_TRUE (m.triangles.empty());

    // The index block may come before the vertices. It announces six values and holds five, so the
    // announced count is not relied on. The final 0, 2 has no closing negative index and is
    // dropped.
    ASSERT_TRUE (ModelAssetLoader::parseAsciiFBX ("PolygonVertexIndex: *6 { a: 0,1,-3,0,2 }\nVertices: { a: 0,0,0,1,0,0,0,1,0 }", m));
    EXPECT_EQ (m.triangles, (std::vector<Tri> { { 0, 1, 2 } }));

    // In turn: no text, no braces, too few numbers for one position, an empty list, and a block
    // that is not closed.
    for (const char* bad : { "", "Vertices: 1,2,3", "Vertices: { 1, 2 }", "Vertices: { a: }", "Vertices: { 1 2 3" })
        EXPECT_FALSE (ModelAssetLoader::parseAsciiFBX (bad, m)) << bad;
}

// Every fixture, cut at many lengths and with bits flipped, is read without a crash or a hang:
// each call just returns (true or false). Run under the sanitizers this also proves no read
// outside the buffers.
TEST (ModelAssetLoader, DamagedFilesNeverCrash)
{
    qvtest::ScratchFolder dir;
    // The extension picks the reader, and the three binary FBX entries cover plain, zlib and
    // deflate arrays.
    const std::vector<std::pair<juce::String, juce::MemoryBlock>> fixtures = {
        { "f.obj", qvtest::toBlock (qvtest::squareObj()) },
        { "f.gltf", qvtest::toBlock (qvtest::squareGltf()) },
        { "f.glb", qvtest::squareGlb() },
        { "a.fbx", qvtest::squareFbx (7400) },
        { "b.fbx", qvtest::squareFbx (7500, 1) },
        { "c.fbx", qvtest::squareFbx (7400, -1) },
        { "d.fbx", qvtest::toBlock (qvtest::squareAsciiFbx()) },
    };

    // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
    juce::Random random (7);
    int calls = 0;

    for (const auto& [name, bytes] : fixtures)
    {
        auto file = dir / name;
        const auto size = bytes.getSize();
        // The result of the load is ignored, since a changed file may still be valid. Only
        // returning matters.
        auto run = [&] (const juce::MemoryBlock& b) {
            qvtest::writeBytes (file, b);
            Mesh3D m;
            ModelAssetLoader::loadModel (file, m);
            ++calls;
        };

        // About a hundred cuts for a large fixture and each length for a small one, beginning with
        // an empty file. A size of 1000 gives steps of 10 and so 100 cuts.
        for (size_t cut = 0; cut < size; cut += std::max<size_t> (1, size / 97))
            run (juce::MemoryBlock (bytes.getData(), cut));

        for (int k = 0; k < 300; ++k)
        {
            auto b = bytes;
            // Flips one to four bits, each in a byte picked at random.
            for (int flips = 1 + random.nextInt (4); flips > 0; --flips)
                static_cast<juce::uint8*> (b.getData())[random.nextInt ((int) size)] ^= (juce::uint8) (1 << random.nextInt (8));
            run (b);
        }
    }

    // The seven fixtures with 300 altered copies each make 2100 calls before the cuts are counted,
    // so a lower number means that a loop did not run in full.
    EXPECT_GT (calls, 2000);
}
