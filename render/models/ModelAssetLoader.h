#pragma once

#include <juce_core/juce_core.h>

#include "render/models/Mesh3D.h"

namespace kst
{

struct ModelAssetLoaderTestAccess;

/** Reads a user's 3D model file (Wavefront OBJ, glTF 2.0 JSON, GLB, binary or ASCII FBX) into a
    Mesh3D. Stateless: every function is static. Called on the message thread by Scene3D::loadModel;
    the file-type test is also used by the canvas's file drop.

    Every reader ends the same way: the mesh is recentred on its bounding box and scaled so that its
    largest half-extent is 1.2, and vertex normals are computed unless the file supplied exactly one
    per vertex. A reader that fails returns false and leaves the output mesh untouched.

    Files are untrusted input: every length, count and offset read from a file is checked against
    the bytes really there before it is used, nesting depths are capped, and a glTF file may read
    only data URIs and regular files inside its own folder.
*/
class ModelAssetLoader
{
public:
    /** True for the extensions obj, glb, gltf and fbx (any case). */
    static bool isSupportedModelFile (const juce::File& file);

    /** Reads the file with the reader its extension names (FBX: binary or ASCII by its magic). */
    static bool loadModel (const juce::File& file, Mesh3D& out);

    static bool parseOBJ (const juce::File& file, Mesh3D& out);

    /** The OBJ reader on text already in memory (the bytes of a file, UTF-8). */
    static bool parseOBJText (const char* data, size_t numBytes, Mesh3D& out);

    static bool loadGLB (const juce::File& file, Mesh3D& out);

    /** The GLB reader on a stream; modelFile is the file whose folder holds sibling buffers. */
    static bool parseGLB (juce::InputStream& stream, const juce::File& modelFile, Mesh3D& out);

    static bool parseGLTF (const juce::var& json, const juce::File& modelFile,
                           const juce::MemoryBlock* binChunk, Mesh3D& out);

    /** Parses glTF JSON text, refusing nesting too deep for the recursive JSON parser. */
    static bool parseGLTFText (const juce::String& text, const juce::File& modelFile, Mesh3D& out);

    static bool parseAsciiFBX (const juce::String& text, Mesh3D& out);

    /** Recentres the positions on their bounding box, scales the largest half-extent to radius,
        then computes the vertex normals. */
    static void normaliseMesh (Mesh3D& mesh, float radius);

    /** Area-weighted vertex normals, unless the mesh already has one normal per position. */
    static void computeVertexNormals (Mesh3D& mesh);

    /** Adds the fan triangles and the closed edge loop of one polygon (nothing below 3 vertices). */
    static void addPolygon (Mesh3D& mesh, const int* vertices, size_t count);

    /** The largest half-extent every reader scales to. */
    static constexpr float modelRadius = 1.2f;

private:
    friend struct ModelAssetLoaderTestAccess;

    static bool parseBinaryFBX (juce::InputStream& stream, Mesh3D& out);
};

} // namespace kst
