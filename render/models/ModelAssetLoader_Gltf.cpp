// glTF 2.0 reader (JSON with data-URI or sibling-file buffers) and the GLB container around it.
// Only mesh primitives are read: positions, normals and triangle indices, placed as stored.

#include "render/models/ModelAssetLoader.h"
#include "engine/platform/OutsideJson.h"
#include "render/models/ModelFileAccess.h"
#include "render/models/ModelLoaderText.h"

#include <deque>

namespace kst
{

namespace
{
    constexpr juce::uint32 glbMagic = 0x46546C67;     // "glTF"
    constexpr juce::uint32 glbJsonChunk = 0x4E4F534A; // "JSON"
    constexpr juce::uint32 glbBinChunk = 0x004E4942;  // "BIN\0"

    // glTF needs about six levels of nesting; the shared JSON guard refuses deeper text.
    constexpr int maxJsonNesting = 256;

    // References let a small file repeat one large accessor many times: the mesh is capped.
    constexpr size_t maxGltfVertices = (size_t) 1 << 25;
    constexpr size_t maxGltfTriangles = (size_t) 1 << 26;

    struct BufferRef
    {
        const juce::uint8* data = nullptr;
        size_t size = 0;
    };

    int intMember (const juce::var& object, const char* name)
    {
        return ModelLoaderText::readJsonInt (object.getProperty (juce::Identifier (name), {}));
    }

    int arraySize (const juce::var& v)
    {
        auto* a = v.getArray();
        return a != nullptr ? a->size() : 0;
    }

    float readLittleEndianFloat (const juce::uint8* p)
    {
        auto bits = juce::ByteOrder::littleEndianInt (p);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return std::isfinite (f) ? f : 0.0f; // a NaN or infinity would poison the normalisation
    }

    /** An accessor resolved to its bytes: element j starts at start + j * stride. */
    struct AccessorData
    {
        BufferRef buffer;
        juce::int64 start = 0;
        int count = 0;
        int stride = 0;
        int componentType = 0;
    };

    class GltfReader
    {
    public:
        GltfReader (const juce::var& jsonIn, std::vector<BufferRef> buffersIn)
            : json (jsonIn), buffers (std::move (buffersIn)),
              views (json.getProperty ("bufferViews", {})),
              accessors (json.getProperty ("accessors", {}))
        {
        }

        /** Reads every primitive of every mesh; false when the mesh grows past its cap. */
        bool read (const juce::var& meshes, Mesh3D& mesh)
        {
            for (const auto& m : *meshes.getArray())
            {
                auto primitives = m.getProperty ("primitives", {});

                if (auto* list = primitives.getArray())
                    for (const auto& primitive : *list)
                        if (! readPrimitive (primitive, mesh))
                            return false;
            }

            return true;
        }

    private:
        // The tests every accessor reference must pass: a valid accessor, view and buffer,
        // non-negative offsets whose sum lies inside the buffer, and a positive count.
        bool resolve (const juce::var& indexValue, AccessorData& a) const
        {
            const int m = ModelLoaderText::readJsonInt (indexValue);

            if (m < 0 || m >= arraySize (accessors))
                return false;

            const auto& accessor = (*accessors.getArray())[m];
            const int v = intMember (accessor, "bufferView");

            if (v < 0 || v >= arraySize (views))
                return false;

            const auto& view = (*views.getArray())[v];
            const int b = intMember (view, "buffer");

            if (b < 0 || (size_t) b >= buffers.size())
                return false;

            const auto accessorOffset = (juce::int64) intMember (accessor, "byteOffset");
            const auto viewOffset = (juce::int64) intMember (view, "byteOffset");
            a.buffer = buffers[(size_t) b];
            a.start = accessorOffset + viewOffset;
            a.count = intMember (accessor, "count");
            a.stride = intMember (view, "byteStride");
            a.componentType = intMember (accessor, "componentType");

            return accessorOffset >= 0 && viewOffset >= 0
                && a.start < (juce::int64) a.buffer.size && a.count > 0;
        }

        // Three floats per element; false when the last element would end past the buffer.
        static bool readVectors (const AccessorData& a, std::vector<Vec3>& dest)
        {
            const juce::int64 stride = a.stride >= 1 ? a.stride : 12;

            if (a.start + (juce::int64) (a.count - 1) * stride + 12 > (juce::int64) a.buffer.size)
                return false;

            for (int j = 0; j < a.count; ++j)
            {
                const auto* p = a.buffer.data + a.start + (juce::int64) j * stride;
                dest.push_back ({ readLittleEndianFloat (p), readLittleEndianFloat (p + 4),
                                  readLittleEndianFloat (p + 8) });
            }

            return true;
        }

        static int componentSize (int componentType)
        {
            switch (componentType)
            {
                case 5121: return 1;
                case 5122:
                case 5123: return 2;
                case 5125: return 4;
                default:   return 0;
            }
        }

        static juce::int64 readIndex (const AccessorData& a, int size, int k)
        {
            const auto* p = a.buffer.data + a.start + (juce::int64) k * size;

            switch (size)
            {
                case 1:  return *p;
                case 2:  return juce::ByteOrder::littleEndianShort (p);
                case 4:  return (juce::int64) juce::ByteOrder::littleEndianInt (p);
                default: return 0;
            }
        }

        static int vertexIndex (juce::int64 base, juce::int64 index)
        {
            const auto v = base + index;
            return v <= std::numeric_limits<int>::max() ? (int) v : -1; // out of range: skipped
        }

        static void addTriangle (Mesh3D& mesh, int a, int b, int c)
        {
            mesh.triangles.push_back ({ a, b, c });
            mesh.edges.emplace_back (a, b);
            mesh.edges.emplace_back (b, c);
            mesh.edges.emplace_back (c, a);
        }

        bool readPrimitive (const juce::var& primitive, Mesh3D& mesh)
        {
            auto attributes = primitive.getProperty ("attributes", {});

            if (! attributes.isObject())
                return true;

            const auto base = (juce::int64) mesh.positions.size();
            AccessorData pos;

            if (! resolve (attributes.getProperty ("POSITION", {}), pos))
                return true;

            if (base + pos.count > (juce::int64) maxGltfVertices)
                return false;

            if (! readVectors (pos, mesh.positions))
                return true;

            AccessorData nrm;

            if (attributes.hasProperty ("NORMAL") && resolve (attributes.getProperty ("NORMAL", {}), nrm)
                && nrm.count == pos.count)
                readVectors (nrm, mesh.normals);

            if (primitive.hasProperty ("indices"))
            {
                AccessorData idx;

                // Indices that fail the tests leave the primitive with its positions only.
                if (! resolve (primitive.getProperty ("indices", {}), idx) || idx.count < 3)
                    return true;

                const int size = componentSize (idx.componentType);

                // An unknown component type reads as zeros; it is still bounded as if each index
                // took one byte, so a tiny file cannot ask for billions of triangles.
                if (idx.start + (juce::int64) idx.count * std::max (size, 1) > (juce::int64) idx.buffer.size)
                    return true;

                if (mesh.triangles.size() + (size_t) idx.count / 3 > maxGltfTriangles)
                    return false;

                for (int k = 0; k + 2 < idx.count; k += 3)
                    addTriangle (mesh, vertexIndex (base, readIndex (idx, size, k)),
                                 vertexIndex (base, readIndex (idx, size, k + 1)),
                                 vertexIndex (base, readIndex (idx, size, k + 2)));
                return true;
            }

            if (mesh.triangles.size() + (size_t) pos.count / 3 > maxGltfTriangles)
                return false;

            for (int o = 0; o + 2 < pos.count; o += 3)
                addTriangle (mesh, vertexIndex (base, o), vertexIndex (base, o + 1), vertexIndex (base, o + 2));

            return true;
        }

        const juce::var& json;
        std::vector<BufferRef> buffers;
        juce::var views, accessors;
    };

    // A "data:" URI's payload: the base64 text after the first comma, all of it or nothing.
    juce::MemoryBlock decodeDataUri (const juce::String& uri)
    {
        const int comma = uri.indexOfChar (',');

        if (comma < 0)
            return {};

        juce::MemoryOutputStream decoded;

        if (! juce::Base64::convertFromBase64 (decoded, uri.substring (comma + 1)))
            return {};

        return decoded.getMemoryBlock();
    }

    // A buffer file named by a relative URI: only a regular file inside the model's own folder,
    // never an absolute path, a ".." component, another scheme, a link, a device or a FIFO.
    juce::MemoryBlock readSiblingBuffer (const juce::String& uri, const juce::File& modelFile)
    {
        juce::MemoryBlock bytes;

        if (uri.isEmpty() || ! modelFile.existsAsFile())
            return bytes;

        const auto folder = modelFile.getParentDirectory();

        if (! ModelFileAccess::isSafeRelativePath (folder, uri))
            return bytes;

        if (! ModelFileAccess::readRegularFile (folder.getChildFile (uri), bytes, false))
            bytes.reset();

        return bytes;
    }
}

bool ModelAssetLoader::parseGLTFText (const juce::String& text, const juce::File& modelFile, Mesh3D& out)
{
    return parseGLTF (OutsideJson::parse (text, maxJsonNesting), modelFile, nullptr, out);
}

bool ModelAssetLoader::parseGLTF (const juce::var& json, const juce::File& modelFile,
                                  const juce::MemoryBlock* binChunk, Mesh3D& out)
{
    if (! json.isObject())
        return false;

    const bool haveBin = binChunk != nullptr && binChunk->getSize() > 0;
    std::deque<juce::MemoryBlock> owned; // stable addresses while the views below point into it
    std::vector<BufferRef> buffers;

    auto buffersVar = json.getProperty ("buffers", {});

    if (auto* list = buffersVar.getArray(); list != nullptr && ! list->isEmpty())
    {
        for (int i = 0; i < list->size(); ++i)
        {
            if (i == 0 && haveBin)
            {
                buffers.push_back ({ static_cast<const juce::uint8*> (binChunk->getData()), binChunk->getSize() });
                continue;
            }

            const auto uri = (*list)[i].getProperty ("uri", {}).toString();
            owned.push_back (uri.startsWith ("data:") ? decodeDataUri (uri) : readSiblingBuffer (uri, modelFile));
            buffers.push_back ({ static_cast<const juce::uint8*> (owned.back().getData()), owned.back().getSize() });
        }
    }
    else if (! buffersVar.isArray() && haveBin)
    {
        buffers.push_back ({ static_cast<const juce::uint8*> (binChunk->getData()), binChunk->getSize() });
    }

    if (buffers.empty())
        return false;

    auto meshes = json.getProperty ("meshes", {});

    if (arraySize (meshes) == 0)
        return false;

    Mesh3D mesh;
    GltfReader reader (json, std::move (buffers));

    if (! reader.read (meshes, mesh) || mesh.positions.empty())
        return false;

    normaliseMesh (mesh, modelRadius);
    out = std::move (mesh);
    return true;
}

bool ModelAssetLoader::loadGLB (const juce::File& file, Mesh3D& out)
{
    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;

    if (! ModelFileAccess::readRegularFile (file, bytes, true))
        return false;

    juce::MemoryInputStream stream (bytes, false);
    return parseGLB (stream, file, out);
}

bool ModelAssetLoader::parseGLB (juce::InputStream& stream, const juce::File& modelFile, Mesh3D& out)
{
    const auto streamSize = stream.getTotalLength();

    if (streamSize < 0)
        return false;

    auto remaining = [&] { return streamSize - stream.getPosition(); };

    if (remaining() < 20)
        return false;

    const auto magic = (juce::uint32) stream.readInt();
    stream.readInt(); // version: any value is accepted
    const auto totalLength = (juce::int64) (juce::uint32) stream.readInt();

    if (magic != glbMagic || totalLength < 20)
        return false;

    const auto jsonLength = (juce::int64) (juce::uint32) stream.readInt();
    const auto jsonType = (juce::uint32) stream.readInt();

    // Every chunk length is checked against the bytes really left before anything is allocated.
    if (jsonType != glbJsonChunk || jsonLength > remaining() || jsonLength > std::numeric_limits<int>::max())
        return false;

    juce::HeapBlock<char> jsonText ((size_t) jsonLength + 1, true);

    if (stream.read (jsonText.get(), (int) jsonLength) != (int) jsonLength)
        return false;

    // The chunk is padded to four bytes, with spaces by the format, with zeros by some writers.
    auto textLength = (size_t) jsonLength;

    while (textLength > 0 && jsonText[textLength - 1] == 0)
        --textLength;

    const auto json = OutsideJson::parse (jsonText.get(), textLength, maxJsonNesting);

    if (! json.isObject())
        return false;

    juce::MemoryBlock binChunk;

    if (! stream.isExhausted() && stream.getPosition() < totalLength && remaining() >= 8)
    {
        const auto binLength = (juce::int64) (juce::uint32) stream.readInt();
        const auto binType = (juce::uint32) stream.readInt();

        if (binType == glbBinChunk)
        {
            if (binLength > remaining() || binLength > std::numeric_limits<int>::max())
                return false;

            binChunk.setSize ((size_t) binLength);

            if (stream.read (binChunk.getData(), (int) binLength) != (int) binLength)
                return false;
        }
    }

    return parseGLTF (json, modelFile, binChunk.getSize() > 0 ? &binChunk : nullptr, out);
}

} // namespace kst
