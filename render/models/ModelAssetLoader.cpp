/*
 * Chooses a model reader by file extension and holds the geometry steps for turning parsed
 * polygons into a finished mesh. addPolygon fills triangles and edges from a polygon's vertex
 * indices, normaliseMesh then fits the positions to a radius, and computeVertexNormals runs last
 * because it needs both the triangles and the final positions. Nothing is kept between calls: all
 * results go into the mesh passed in.
 */
#include "render/models/ModelAssetLoader.h"
#include "render/models/ModelFileAccess.h"

#include <cmath>

namespace kst
{

namespace
{
    const char binaryFbxMagic[] = "Kaydara FBX Binary  "; // followed by a zero byte: 21 bytes
    // The literal has 20 characters and its own terminating zero supplies the last byte, so
    // comparing 21 bytes stays inside the array.
    constexpr size_t binaryFbxMagicSize = 21;

    juce::String lowerExtension (const juce::File& file)
    {
        return file.getFileExtension().toLowerCase();
    }

    // The framework's text decoding may look up to three bytes past a broken UTF-8 sequence at
    // the end of the data: a zero byte after the text stops it there.
    juce::String textFromBytes (juce::MemoryBlock& bytes)
    {
        // Measured before the append, so the added zero stays out of the text. The data pointer is
        // fetched after it, since growing the block may move it. The caller's block is left one
        // byte longer.
        const auto size = bytes.getSize();
        bytes.append ("\0", 1);
        return juce::String::createStringFromData (bytes.getData(), (int) size);
    }
}

bool ModelAssetLoader::isSupportedModelFile (const juce::File& file)
{
    auto ext = lowerExtension (file);
    return ext == ".obj" || ext == ".glb" || ext == ".gltf" || ext == ".fbx"
        || ext == "obj" || ext == "glb" || ext == "gltf" || ext == "fbx";
}

bool ModelAssetLoader::loadModel (const juce::File& file, Mesh3D& out)
{
    if (! file.existsAsFile())
        return false;

    auto ext = lowerExtension (file);

    if (ext == ".obj")
        return parseOBJ (file, out);

    if (ext == ".glb")
        return loadGLB (file, out);

    if (ext == ".gltf")
    {
        juce::MemoryBlock bytes;

        if (! ModelFileAccess::readRegularFile (file, bytes, true))
            return false;

        return parseGLTFText (textFromBytes (bytes), file, out);
    }

    if (ext == ".fbx")
    {
        juce::MemoryBlock bytes;

        if (! ModelFileAccess::readRegularFile (file, bytes, true))
            return false;

        // The length test must come first: a shorter file would make memcmp read past the block.
        if (bytes.getSize() >= binaryFbxMagicSize
            && std::memcmp (bytes.getData(), binaryFbxMagic, binaryFbxMagicSize) == 0)
        {
            // Passing false makes the stream read from bytes without copying, so the block must
            // outlive it; parsing ends before either goes out of scope.
            juce::MemoryInputStream stream (bytes, false);
            return parseBinaryFBX (stream, out);
        }

        return parseAsciiFBX (textFromBytes (bytes), out);
    }

    return false;
}

// A polygon of five gives the triangles (0,1,2), (0,2,3), (0,3,4) and five edges. The fan covers
// the right area for convex polygons. Indices are stored unchecked, and an edge shared by two
// polygons is added once for each.
void ModelAssetLoader::addPolygon (Mesh3D& mesh, const int* v, size_t count)
{
    if (count < 3)
        return;

    for (size_t k = 1; k + 1 < count; ++k)
        mesh.triangles.push_back ({ v[0], v[k], v[k + 1] });

    for (size_t j = 0; j < count; ++j)
        mesh.edges.emplace_back (v[j], v[(j + 1) % count]);
}

void ModelAssetLoader::normaliseMesh (Mesh3D& mesh, float radius)
{
    if (mesh.positions.empty())
        return;

    // The box is taken in double, so even coordinates near the float limit give a finite extent.
    double lo[3] = { mesh.positions[0].x, mesh.positions[0].y, mesh.positions[0].z };
    double hi[3] = { lo[0], lo[1], lo[2] };

    for (const auto& p : mesh.positions)
    {
        const double c[3] = { p.x, p.y, p.z };

        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min (lo[a], c[a]);
            hi[a] = std::max (hi[a], c[a]);
        }
    }

    double centre[3], halfExtent = 0.0;

    for (int a = 0; a < 3; ++a)
    {
        centre[a] = 0.5 * (lo[a] + hi[a]);
        halfExtent = std::max (halfExtent, 0.5 * (hi[a] - lo[a]));
    }

    // The floor avoids dividing by zero when all points coincide. Otherwise the box sets the
    // scale: a half-extent of 5 with radius 1.2 gives 0.24. Meshes below the floor stay smaller
    // than the radius: 0.00001 ends at 0.12.
    const double scale = (double) radius / std::max (halfExtent, 1.0e-4);

    for (auto& p : mesh.positions)
        p = { (float) ((p.x - centre[0]) * scale),
              (float) ((p.y - centre[1]) * scale),
              (float) ((p.z - centre[2]) * scale) };

    // Done after scaling, because the fallback normal points away from the origin, now the box
    // centre, and the length limits are absolute. Normals from the file stay valid, as moving and
    // uniform scaling keep directions.
    computeVertexNormals (mesh);
}

void ModelAssetLoader::computeVertexNormals (Mesh3D& mesh)
{
    const auto n = mesh.positions.size();

    // A normal count that differs from the position count discards the supplied normals and
    // rebuilds the whole list.
    if (n == 0 || mesh.normals.size() == n)
        return;

    mesh.normals.assign (n, Vec3 {});
    const auto& pos = mesh.positions;

    for (const auto& t : mesh.triangles)
    {
        // One bad index drops the whole triangle, before any position is read through it.
        if (t[0] < 0 || t[1] < 0 || t[2] < 0
            || (size_t) t[0] >= n || (size_t) t[1] >= n || (size_t) t[2] >= n)
            continue;

        const auto& a = pos[(size_t) t[0]];
        const auto& b = pos[(size_t) t[1]];
        const auto& c = pos[(size_t) t[2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        // Not normalised: a larger face weighs more in the vertex normal.
        const Vec3 face { uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx };

        for (auto index : t)
        {
            auto& nrm = mesh.normals[(size_t) index];
            nrm.x += face.x;
            nrm.y += face.y;
            nrm.z += face.z;
        }
    }

    for (size_t i = 0; i < n; ++i)
    {
        auto& nrm = mesh.normals[i];
        const float len = std::sqrt (nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);

        // Fails for vertices without a usable face, for faces that cancel out and for tiny ones: a
        // lone right triangle with legs of 0.003 sums to 0.000009. Such a vertex points away from
        // the origin, or straight up if it lies there, so no zero-length normal is left.
        if (len > 1.0e-5f)
        {
            nrm = { nrm.x / len, nrm.y / len, nrm.z / len };
            continue;
        }

        const auto& p = pos[i];
        const float plen = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        nrm = plen > 1.0e-6f ? Vec3 { p.x / plen, p.y / plen, p.z / plen } : Vec3 { 0.0f, 1.0f, 0.0f };
    }
}

} // namespace kst
