// FBX readers: the binary node-record format (32-bit records before version 7500, 64-bit from
// 7500, arrays raw or zlib-compressed) and the ASCII form. Only the "Vertices" and
// "PolygonVertexIndex" arrays are read; normals, UVs, materials and transforms are not.

#include "render/models/ModelAssetLoader.h"
#include "render/models/ModelLoaderText.h"

namespace kst
{

namespace
{
    constexpr int fbxHeaderSize = 27;
    constexpr int fbxWideRecordVersion = 7500;

    // Real files nest a handful of levels; the cap keeps a crafted file off the stack's end.
    constexpr int maxFbxNesting = 64;

    // All decoded array bytes of one file together: ample for tens of millions of triangles,
    // and a stop for compressed arrays that would inflate without end.
    constexpr juce::int64 maxFbxDecodedBytes = (juce::int64) 512 << 20;

    float toFiniteFloat (double d)
    {
        if (! std::isfinite (d))
            return 0.0f;

        constexpr double maxFloat = (double) std::numeric_limits<float>::max();
        return (float) juce::jlimit (-maxFloat, maxFloat, d);
    }

    int toVertexIndex (juce::int64 v)
    {
        return v >= 0 && v <= std::numeric_limits<int>::max() ? (int) v : -1; // out of range: skipped
    }

    // Polygon indices: f >= 0 adds vertex f, a negative f adds ~f and closes the polygon;
    // indices after the last negative value are dropped.
    void assemblePolygons (const std::vector<juce::int64>& indices, Mesh3D& mesh)
    {
        std::vector<int> polygon;

        for (auto f : indices)
        {
            if (f >= 0)
            {
                polygon.push_back (toVertexIndex (f));
                continue;
            }

            polygon.push_back (toVertexIndex (~f));
            ModelAssetLoader::addPolygon (mesh, polygon.data(), polygon.size());
            polygon.clear();
        }
    }

    /** Reads one binary FBX node tree, collecting positions and polygon indices. Every length
        and offset is checked against the real stream size before use; any damage found fails
        the whole read. */
    class FbxBinaryReader
    {
    public:
        FbxBinaryReader (juce::InputStream& s, juce::int64 size, bool wideRecords)
            : in (s), streamSize (size), wide (wideRecords) {}

        bool readFbxNodeList (juce::int64 listEnd, int depth)
        {
            if (depth > maxFbxNesting)
                return false;

            if (in.getPosition() >= listEnd)
                return true;

            const int recordHeaderSize = wide ? 25 : 13;

            for (;;)
            {
                if (in.isExhausted())
                    return true;

                const auto recordStart = in.getPosition();

                // A header cut off by the end of the file reads as the null record.
                if (streamSize - recordStart < recordHeaderSize)
                    return true;

                const auto endOffset = readField();
                const auto numProperties = readField();
                const auto propertyListLength = readField();
                const auto nameLength = (int) (juce::uint8) in.readByte();

                if (endOffset == 0 && nameLength == 0)
                    return true; // the null record that ends a list

                // A record must end beyond its own start, so no record is ever read twice.
                if (endOffset <= (juce::uint64) recordStart)
                    return true;

                if (endOffset > (juce::uint64) streamSize || (juce::int64) endOffset > listEnd)
                    return false;

                const auto nodeEnd = (juce::int64) endOffset;
                char name[256];

                if (in.getPosition() + nameLength > nodeEnd || in.read (name, nameLength) != nameLength)
                    return false;

                const auto propertiesStart = in.getPosition();

                if (propertyListLength > (juce::uint64) (nodeEnd - propertiesStart))
                    return false;

                const auto propertiesEnd = propertiesStart + (juce::int64) propertyListLength;
                if (numProperties != 0 && propertiesStart < propertiesEnd)
                {
                    if (isName (name, nameLength, "Vertices") && ! readVertices (propertiesEnd))
                        return false;

                    if (isName (name, nameLength, "PolygonVertexIndex") && ! readPolygonIndices (propertiesEnd))
                        return false;
                }

                in.setPosition (propertiesEnd);

                if (in.getPosition() < nodeEnd && ! readFbxNodeList (nodeEnd, depth + 1))
                    return false;

                in.setPosition (nodeEnd);

                if (in.getPosition() >= listEnd)
                    return true;
            }
        }

        std::vector<Vec3> positions;
        std::vector<juce::int64> indices;

    private:
        static bool isName (const char* name, int length, const char* wanted)
        {
            return (size_t) length == std::strlen (wanted) && std::memcmp (name, wanted, (size_t) length) == 0;
        }

        juce::uint64 readField()
        {
            return wide ? (juce::uint64) in.readInt64() : (juce::uint64) (juce::uint32) in.readInt();
        }

        // The raw element bytes of one array property, which must lie before limit.
        bool readFbxArrayProperty (char type, juce::int64 limit, juce::MemoryBlock& bytes)
        {
            if (limit - in.getPosition() < 12)
                return false;

            const auto count = (juce::int64) (juce::uint32) in.readInt();
            const auto encoding = (juce::uint32) in.readInt();
            const auto compressedLength = (juce::int64) (juce::uint32) in.readInt();
            const juce::int64 elementSize = (type == 'd' || type == 'l') ? 8 : 4;
            const auto rawLength = count * elementSize;
            const auto available = limit - in.getPosition();

            if (rawLength > maxFbxDecodedBytes - decodedBytes)
                return false;

            if (encoding != 1)
            {
                if (rawLength > available)
                    return false;

                bytes.setSize ((size_t) rawLength);
                if (in.read (bytes.getData(), (int) rawLength) != (int) rawLength)
                    return false;
            }
            else
            {
                if (compressedLength > available)
                    return false;

                juce::MemoryBlock compressed;
                compressed.setSize ((size_t) compressedLength);

                if (in.read (compressed.getData(), (int) compressedLength) != (int) compressedLength)
                    return false;

                inflate (compressed, juce::GZIPDecompressorInputStream::zlibFormat, rawLength, bytes);

                if (bytes.getSize() == 0)
                    inflate (compressed, juce::GZIPDecompressorInputStream::deflateFormat, rawLength, bytes);
            }

            decodedBytes += (juce::int64) bytes.getSize();
            return true;
        }

        // Inflates at most maxBytes, growing the output only as data really arrives, so a count
        // that promises more than the stream holds allocates nothing extra.
        static void inflate (const juce::MemoryBlock& compressed, juce::GZIPDecompressorInputStream::Format format,
                             juce::int64 maxBytes, juce::MemoryBlock& dest)
        {
            dest.reset();
            juce::MemoryInputStream source (compressed, false);
            juce::GZIPDecompressorInputStream inflater (&source, false, format);
            juce::MemoryOutputStream output;
            char chunk[65536];

            for (juce::int64 done = 0; done < maxBytes;)
            {
                const auto n = inflater.read (chunk, (int) std::min<juce::int64> (sizeof (chunk), maxBytes - done));

                if (n <= 0)
                    break;

                output.write (chunk, (size_t) n);
                done += n;
            }

            dest = output.getMemoryBlock();
        }

        bool readArray (juce::int64 limit, std::vector<double>* reals, std::vector<juce::int64>* ints)
        {
            const char type = in.readByte();

            // Only numeric arrays carry values; any other property type adds nothing.
            if (type != 'd' && type != 'f' && type != 'i' && type != 'l')
                return true;

            juce::MemoryBlock bytes;

            if (! readFbxArrayProperty (type, limit, bytes))
                return false;

            const auto* p = static_cast<const juce::uint8*> (bytes.getData());
            const size_t elementSize = (type == 'd' || type == 'l') ? 8 : 4;
            const size_t n = bytes.getSize() / elementSize;
            const bool isReal = type == 'd' || type == 'f';

            if (isReal && reals != nullptr)
            {
                reals->reserve (reals->size() + n);

                for (size_t k = 0; k < n; ++k, p += elementSize)
                {
                    if (type == 'd')
                    {
                        auto bits = juce::ByteOrder::littleEndianInt64 (p);
                        double d;
                        std::memcpy (&d, &bits, sizeof (d));
                        reals->push_back (d);
                    }
                    else
                    {
                        auto bits = juce::ByteOrder::littleEndianInt (p);
                        float f;
                        std::memcpy (&f, &bits, sizeof (f));
                        reals->push_back ((double) f);
                    }
                }
            }
            else if (! isReal && ints != nullptr)
            {
                ints->reserve (ints->size() + n);

                // 'l' keeps the low 32 bits of each value.
                for (size_t k = 0; k < n; ++k, p += elementSize)
                    ints->push_back ((juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (p));
            }

            return true;
        }

        bool readVertices (juce::int64 limit)
        {
            std::vector<double> values;
            vertexBase = (juce::int64) positions.size();

            if (! readArray (limit, &values, nullptr))
                return false;

            for (size_t k = 0; k + 2 < values.size(); k += 3)
                positions.push_back ({ toFiniteFloat (values[k]), toFiniteFloat (values[k + 1]),
                                       toFiniteFloat (values[k + 2]) });
            return true;
        }

        bool readPolygonIndices (juce::int64 limit)
        {
            const auto first = indices.size();

            if (! readArray (limit, nullptr, &indices))
                return false;

            // Each geometry's indices refer to its own vertices: shift them past the vertices of
            // the geometries before it, keeping the sign that closes a polygon.
            for (auto k = first; k < indices.size(); ++k)
            {
                auto& f = indices[k];
                f = f >= 0 ? f + vertexBase : ~((~f) + vertexBase);
            }

            return true;
        }

        juce::InputStream& in;
        const juce::int64 streamSize;
        const bool wide;
        juce::int64 decodedBytes = 0;
        juce::int64 vertexBase = 0;
    };

    // The text of the first "{ ... }" block after key, without anything up to an "a:" in it.
    bool findAsciiBlock (const std::string& text, const char* key, std::string& block)
    {
        const auto keyPos = text.find (key);

        if (keyPos == std::string::npos)
            return false;

        const auto open = text.find ('{', keyPos);

        if (open == std::string::npos)
            return false;

        const auto close = text.find ('}', open);

        if (close == std::string::npos)
            return false;

        block = text.substr (open + 1, close - open - 1);
        const auto a = block.find ("a:");

        if (a != std::string::npos)
            block.erase (0, a + 2);

        return true;
    }

    // Calls fn (begin, end) for every non-empty token, split at space, comma, CR, LF and tab and
    // trimmed of any other white space.
    template <typename Fn>
    void forEachAsciiToken (const std::string& block, Fn&& fn)
    {
        const char* p = block.data();
        const char* const end = p + block.size();

        while (p < end)
        {
            const char* b = p;
            while (p < end && *p != ' ' && *p != ',' && *p != '\r' && *p != '\n' && *p != '\t')
                ++p;

            const char* e = p;
            if (p < end)
                ++p;

            while (b < e && ModelLoaderText::isSpace (*b))
                ++b;
            while (e > b && ModelLoaderText::isSpace (e[-1]))
                --e;

            if (b < e)
                fn (b, e);
        }
    }
}

bool ModelAssetLoader::parseBinaryFBX (juce::InputStream& stream, Mesh3D& out)
{
    const auto streamSize = stream.getTotalLength();
    juce::uint8 header[fbxHeaderSize];

    if (streamSize < 0 || stream.read (header, fbxHeaderSize) != fbxHeaderSize)
        return false;

    const auto version = (juce::int64) juce::ByteOrder::littleEndianInt (header + 23);
    FbxBinaryReader reader (stream, streamSize, version >= fbxWideRecordVersion);

    if (! reader.readFbxNodeList (streamSize, 0) || reader.positions.empty())
        return false;

    Mesh3D mesh;
    mesh.positions = std::move (reader.positions);
    assemblePolygons (reader.indices, mesh);
    normaliseMesh (mesh, modelRadius);
    out = std::move (mesh);
    return true;
}

bool ModelAssetLoader::parseAsciiFBX (const juce::String& text, Mesh3D& out)
{
    const auto utf8 = text.toStdString();
    std::string block;

    if (! findAsciiBlock (utf8, "Vertices:", block))
        return false;

    std::vector<float> values;
    forEachAsciiToken (block, [&] (const char* b, const char* e) { values.push_back (ModelLoaderText::readFloat (b, e)); });

    Mesh3D mesh;

    for (size_t k = 0; k + 2 < values.size(); k += 3)
        mesh.positions.push_back ({ values[k], values[k + 1], values[k + 2] });

    if (mesh.positions.empty())
        return false;

    if (findAsciiBlock (utf8, "PolygonVertexIndex:", block))
    {
        std::vector<juce::int64> indices;
        forEachAsciiToken (block, [&] (const char* b, const char* e) { indices.push_back (ModelLoaderText::readInt (b, e)); });
        assemblePolygons (indices, mesh);
    }

    normaliseMesh (mesh, modelRadius);
    out = std::move (mesh);
    return true;
}

} // namespace kst
