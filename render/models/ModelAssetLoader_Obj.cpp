// Wavefront OBJ reader: positions ("v "), optional per-vertex normals ("vn ") and polygon faces
// ("f "); everything else in the file is ignored.

#include "render/models/ModelAssetLoader.h"
#include "render/models/ModelFileAccess.h"
#include "render/models/ModelLoaderText.h"

namespace kst
{

namespace
{
    // A half-open range into the caller's text. Nothing is copied, so that text must outlive the
    // token.
    struct Token
    {
        const char* begin;
        const char* end;
    };

    // Splits a trimmed line at single spaces: two spaces in a row give an empty token.
    void splitAtSpaces (const char* begin, const char* end, std::vector<Token>& tokens)
    {
        tokens.clear();
        const char* start = begin;

        for (const char* p = begin; p < end; ++p)
        {
            if (*p == ' ')
            {
                tokens.push_back ({ start, p });
                start = p + 1;
            }
        }

        // The last token has no space after it, so it is added here. "v 1 2 3" gives four tokens
        // with the keyword first, and an empty range gives one empty token.
        tokens.push_back ({ start, end });
    }

    // The length is compared first, so memcmp never reads past the end of a line shorter than the
    // prefix.
    bool startsWith (const char* begin, const char* end, const char* prefix, size_t prefixLength)
    {
        return (size_t) (end - begin) >= prefixLength && std::memcmp (begin, prefix, prefixLength) == 0;
    }

    // t[0] is the keyword, so the caller must have checked that there are at least four tokens.
    // Later ones, such as a fourth coordinate, are ignored.
    Vec3 readVector (const std::vector<Token>& t)
    {
        return { ModelLoaderText::readFloat (t[1].begin, t[1].end),
                 ModelLoaderText::readFloat (t[2].begin, t[2].end),
                 ModelLoaderText::readFloat (t[3].begin, t[3].end) };
    }
}

bool ModelAssetLoader::parseOBJ (const juce::File& file, Mesh3D& out)
{
    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;

    if (! ModelFileAccess::readRegularFile (file, bytes, true))
        return false;

    return parseOBJText (static_cast<const char*> (bytes.getData()), bytes.getSize(), out);
}

bool ModelAssetLoader::parseOBJText (const char* data, size_t numBytes, Mesh3D& out)
{
    const char* p = data;
    const char* const end = data + numBytes;

    // A UTF-8 byte order mark would sit in front of the first line's keyword and keep it from
    // matching.
    if (numBytes >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
        p += 3;

    Mesh3D mesh;
    std::vector<Vec3> normals;
    std::vector<Token> tokens;
    std::vector<int> polygon;

    while (p < end)
    {
        // A line ends at LF, CR or CR LF.
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;

        const char* next = lineEnd;
        // The first increment steps over the line end itself, the second only over an LF right
        // after a CR, so CR LF does not count as two line ends.
        if (next < end && *next++ == '\r' && next < end && *next == '\n')
            ++next;

        const char* b = p;
        const char* e = lineEnd;
        p = next;

        while (b < e && ModelLoaderText::isSpace (*b))
            ++b;
        while (e > b && ModelLoaderText::isSpace (e[-1]))
            --e;

        if (e - b < 2)
            continue;

        if (startsWith (b, e, "v ", 2))
        {
            splitAtSpaces (b, e, tokens);
            if (tokens.size() > 3)
                mesh.positions.push_back (readVector (tokens));
        }
        else if (startsWith (b, e, "vn ", 3))
        {
            splitAtSpaces (b, e, tokens);
            if (tokens.size() > 3)
                normals.push_back (readVector (tokens));
        }
        else if (startsWith (b, e, "f ", 2))
        {
            splitAtSpaces (b, e, tokens);
            polygon.clear();

            for (size_t i = 1; i < tokens.size(); ++i)
            {
                // Only the part before the first slash is read: "7/2/5" gives 7, stored as index
                // 6.
                auto tokenEnd = tokens[i].begin;
                while (tokenEnd < tokens[i].end && *tokenEnd != '/')
                    ++tokenEnd;

                // 1-based; relative (negative) indices and 0 are dropped.
                const auto index = (juce::int64) ModelLoaderText::readInt (tokens[i].begin, tokenEnd) - 1;

                if (index >= 0)
                    polygon.push_back ((int) index);
            }

            addPolygon (mesh, polygon.data(), polygon.size());
        }
    }

    if (mesh.positions.empty())
        return false;

    // Normals are paired with positions by their order in the file, not by the numbers in the
    // faces, so they are kept only when both counts match.
    if (normals.size() == mesh.positions.size())
        mesh.normals = std::move (normals);

    normaliseMesh (mesh, modelRadius);
    // out is written only here, so a failed read leaves the caller's mesh untouched.
    out = std::move (mesh);
    return true;
}

} // namespace kst
