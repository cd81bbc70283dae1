#pragma once

#include <array>
#include <utility>
#include <vector>

namespace kst
{

/** A point or direction in model or world space. */
struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/** Positions, normals, edges and triangles of one mesh: a loaded 3D model or one of the 3D
    scene's built-in meshes. A plain value record; whoever owns it says which thread touches it.

    After a successful load the positions are not empty, there is one normal per position, and
    the positions are centred on the origin with a largest half-extent of 1.2. Edge and triangle
    indices are not checked by the readers: every consumer skips an index outside the position
    list.
*/
struct Mesh3D
{
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::array<int, 3>> triangles;
};

} // namespace kst
