#pragma once

// Small model files made in code, shared by the loader tests, the benchmarks and the fuzz
// targets' seed corpus. Header-only so every one of those targets can use it.

#include <juce_core/juce_core.h>

#include "render/models/ModelAssetLoader.h"

#include <functional>

namespace kst
{
/** Reaches the loader's private binary FBX reader for tests and fuzz targets. */
struct ModelAssetLoaderTestAccess
{
    static bool parseBinaryFBX (juce::InputStream& in, Mesh3D& out) { return ModelAssetLoader::parseBinaryFBX (in, out); }

    static bool parseBinaryFBX (const void* data, size_t size, Mesh3D& out)
    {
        juce::MemoryInputStream in (data, size, false);
        return parseBinaryFBX (in, out);
    }
};
} // namespace kst

namespace qvtest
{

inline juce::MemoryBlock toBlock (const juce::String& s) { return { s.toRawUTF8(), s.getNumBytesAsUTF8() }; }

inline void writeBytes (const juce::File& f, const juce::MemoryBlock& b) { f.replaceWithData (b.getData(), b.getSize()); }

// ---------------------------------------------------------------------------------------------
// Binary FBX

/** Writes binary FBX node records (32-bit fields below version 7500, 64-bit from 7500). */
class FbxBinaryBuilder
{
public:
    explicit FbxBinaryBuilder (int versionIn = 7400) : version (versionIn)
    {
        out.write ("Kaydara FBX Binary  ", 20);
        out.writeByte (0);
        out.writeByte (0x1A);
        out.writeByte (0);
        out.writeInt (version);
    }

    bool wide() const { return version >= 7500; }

    /** Opens a node with already encoded properties; children follow until endNode. */
    void beginNode (const char* name, int numProperties = 0, const juce::MemoryBlock& properties = {})
    {
        open.push_back ((juce::int64) out.getPosition());
        writeField (0);
        writeField ((juce::uint64) numProperties);
        writeField (properties.getSize());
        out.writeByte ((char) std::strlen (name));
        out.write (name, std::strlen (name));
        out.write (properties.getData(), properties.getSize());
        childCount.push_back (0);
    }

    void endNode()
    {
        if (childCount.back() > 0)
            writeNullRecord();

        const auto start = open.back();
        open.pop_back();
        childCount.pop_back();
        if (! childCount.empty())
            ++childCount.back();

        patchField (start, (juce::uint64) out.getPosition());
    }

    /** A leaf node holding one array property. */
    void arrayNode (const char* name, const juce::MemoryBlock& arrayProperty)
    {
        beginNode (name, 1, arrayProperty);
        endNode();
    }

    juce::MemoryBlock finish()
    {
        writeNullRecord();
        out.write ("footer-padding-bytes", 20);
        return out.getMemoryBlock();
    }

    /** An array property: type code, count, encoding (1 = zlib, -1 = raw deflate stored with
        encoding 1), compressed length, data. */
    static juce::MemoryBlock arrayProperty (char type, const void* values, int count, int encoding = 0)
    {
        const int elementSize = (type == 'd' || type == 'l') ? 8 : 4;
        juce::MemoryBlock raw (values, (size_t) (count * elementSize));
        juce::MemoryOutputStream data;

        if (encoding != 0)
        {
            juce::GZIPCompressorOutputStream z (data, 9, encoding < 0 ? -15 : 0);
            z.write (raw.getData(), raw.getSize());
            z.flush();
        }
        else
        {
            data.write (raw.getData(), raw.getSize());
        }

        juce::MemoryOutputStream p;
        p.writeByte (type);
        p.writeInt (count);
        p.writeInt (encoding != 0 ? 1 : 0);
        p.writeInt ((int) data.getDataSize());
        p.write (data.getData(), data.getDataSize());
        return p.getMemoryBlock();
    }

    static juce::MemoryBlock doubles (const std::vector<double>& v, int encoding = 0)
    {
        return arrayProperty ('d', v.data(), (int) v.size(), encoding);
    }

    static juce::MemoryBlock ints (const std::vector<int>& v, int encoding = 0)
    {
        return arrayProperty ('i', v.data(), (int) v.size(), encoding);
    }

    /** Objects > Geometry > Vertices + PolygonVertexIndex, once per geometry. */
    void geometries (const std::vector<std::pair<std::vector<double>, std::vector<int>>>& list, int encoding = 0)
    {
        beginNode ("Objects");
        for (const auto& geometry : list)
        {
            beginNode ("Geometry");
            arrayNode ("Vertices", doubles (geometry.first, encoding));
            arrayNode ("PolygonVertexIndex", ints (geometry.second, encoding));
            endNode();
        }
        endNode();
    }

private:
    void writeField (juce::uint64 v)
    {
        if (wide()) out.writeInt64 ((juce::int64) v);
        else        out.writeInt ((int) (juce::uint32) v);
    }

    void patchField (juce::int64 at, juce::uint64 v)
    {
        auto* bytes = static_cast<juce::uint8*> (const_cast<void*> (out.getData())) + at;
        for (int i = 0; i < (wide() ? 8 : 4); ++i)
            bytes[i] = (juce::uint8) (v >> (8 * i));
    }

    void writeNullRecord()
    {
        for (int i = 0; i < (wide() ? 25 : 13); ++i)
            out.writeByte (0);
    }

    int version;
    juce::MemoryOutputStream out;
    std::vector<juce::int64> open;
    std::vector<int> childCount;
};

inline juce::MemoryBlock makeBinaryFbx (int version, const std::vector<std::pair<std::vector<double>, std::vector<int>>>& geometries,
                                        int encoding = 0)
{
    FbxBinaryBuilder b (version);
    b.geometries (geometries, encoding);
    return b.finish();
}

// ---------------------------------------------------------------------------------------------
// glTF and GLB

/** Little-endian bytes of floats and u16 indices, as a glTF buffer holds them. */
inline juce::MemoryBlock floatBytes (const std::vector<float>& v) { return { v.data(), v.size() * sizeof (float) }; }

inline juce::MemoryBlock u16Bytes (const std::vector<juce::uint16>& v) { return { v.data(), v.size() * 2 }; }

inline juce::String dataUri (const juce::MemoryBlock& b)
{
    return "data:application/octet-stream;base64," + juce::Base64::toBase64 (b.getData(), b.getSize());
}

/** A glTF document with one buffer (uri, or none for a GLB BIN chunk) holding positions then
    u16 indices, and one primitive per entry of `primitives`: {vertex count, index count}, laid
    out one after the other. */
inline juce::String makeGltfJson (const juce::String& bufferUri, juce::int64 bufferLength,
                                  const std::vector<std::pair<int, int>>& primitives, int positionsBytes)
{
    juce::String views, accessors, prims;
    int viewIndex = 0, positionOffset = 0, indexOffset = positionsBytes;

    for (size_t p = 0; p < primitives.size(); ++p)
    {
        const auto [numVertices, numIndices] = primitives[p];
        if (viewIndex > 0) { views << ","; accessors << ","; prims << ","; }

        views << "{\"buffer\":0,\"byteOffset\":" << positionOffset << ",\"byteLength\":" << numVertices * 12 << "}";
        accessors << "{\"bufferView\":" << viewIndex << ",\"componentType\":5126,\"count\":" << numVertices << ",\"type\":\"VEC3\"}";
        prims << "{\"attributes\":{\"POSITION\":" << viewIndex << "}";
        ++viewIndex;

        if (numIndices > 0)
        {
            views << ",{\"buffer\":0,\"byteOffset\":" << indexOffset << ",\"byteLength\":" << numIndices * 2 << "}";
            accessors << ",{\"bufferView\":" << viewIndex << ",\"componentType\":5123,\"count\":" << numIndices << ",\"type\":\"SCALAR\"}";
            prims << ",\"indices\":" << viewIndex;
            ++viewIndex;
            indexOffset += numIndices * 2;
        }

        prims << "}";
        positionOffset += numVertices * 12;
    }

    juce::String buffer = "{\"byteLength\":" + juce::String (bufferLength);
    if (bufferUri.isNotEmpty())
        buffer << ",\"uri\":\"" << bufferUri << "\"";
    buffer << "}";

    return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[" + buffer + "],\"bufferViews\":[" + views
         + "],\"accessors\":[" + accessors + "],\"meshes\":[{\"primitives\":[" + prims + "]}]}";
}

/** A GLB container: header, JSON chunk padded with spaces, and a BIN chunk when bin is not null. */
inline juce::MemoryBlock makeGlb (const juce::String& json, const juce::MemoryBlock* bin)
{
    auto jsonBytes = toBlock (json);
    while (jsonBytes.getSize() % 4 != 0)
        jsonBytes.append (" ", 1);

    juce::MemoryOutputStream out;
    const auto binSize = bin != nullptr ? (bin->getSize() + 3) / 4 * 4 : 0;
    out.writeInt (0x46546C67);
    out.writeInt (2);
    out.writeInt ((int) (12 + 8 + jsonBytes.getSize() + (bin != nullptr ? 8 + binSize : 0)));
    out.writeInt ((int) jsonBytes.getSize());
    out.writeInt (0x4E4F534A);
    out << jsonBytes;

    if (bin != nullptr)
    {
        out.writeInt ((int) binSize);
        out.writeInt (0x004E4942);
        out << *bin;
        for (auto i = bin->getSize(); i < binSize; ++i)
            out.writeByte (0);
    }

    return out.getMemoryBlock();
}

// ---------------------------------------------------------------------------------------------
// One small model in every format: a unit square (two triangles) at an offset, so that every
// reader's result can be compared with every other's.

inline const std::vector<double>& squarePositions()
{
    static const std::vector<double> p { 10, 20, 30, 12, 20, 30, 12, 22, 30, 10, 22, 30 };
    return p;
}

inline juce::String squareObj()
{
    return "# square\nv 10 20 30\nv 12 20 30\nv 12 22 30\nv 10 22 30\nf 1 2 3 4\n";
}

inline juce::String squareAsciiFbx()
{
    return "; FBX 7.4.0 project file\nObjects:  {\n\tGeometry: 1, \"Geometry::\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: 10,20,30,12,20,30,12,22,30,10,22,30\n\t\t}\n"
           "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n\t}\n}\n";
}

inline juce::MemoryBlock squareGltfBuffer()
{
    std::vector<float> pos;
    for (auto v : squarePositions())
        pos.push_back ((float) v);
    auto b = floatBytes (pos);
    b.append (u16Bytes ({ 0, 1, 2, 0, 2, 3 }).getData(), 12);
    return b;
}

inline juce::String squareGltf()
{
    const auto buffer = squareGltfBuffer();
    return makeGltfJson (dataUri (buffer), (juce::int64) buffer.getSize(), { { 4, 6 } }, 48);
}

inline juce::MemoryBlock squareGlb()
{
    const auto buffer = squareGltfBuffer();
    return makeGlb (makeGltfJson ({}, (juce::int64) buffer.getSize(), { { 4, 6 } }, 48), &buffer);
}

inline juce::MemoryBlock squareFbx (int version, int encoding = 0)
{
    return makeBinaryFbx (version, { { squarePositions(), { 0, 1, 2, -4 } } }, encoding);
}

} // namespace qvtest
