#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <vector>

namespace kst
{

/** One user-made category of the effects pool: a name, a collapse state and its member modes in
    the order they were added (a file may hold a mode twice; the pool never adds one twice). */
struct EffectsCategory
{
    juce::String name;
    bool collapsed = false;
    std::vector<int> modes;

    bool operator== (const EffectsCategory& other) const
    {
        return name == other.name && collapsed == other.collapsed && modes == other.modes;
    }
};

/** Everything the effects library file holds: favourites, categories and the collapse state of
    the two fixed sections. Modes are always valid (0..79) once read. */
struct EffectsLibraryContent
{
    bool favoritesCollapsed = false;
    bool allEffectsCollapsed = false;
    std::set<int> favourites;
    std::vector<EffectsCategory> categories;

    /** The index of a category that the caller knew as `name` at `likelyIndex`: that index when
        the name still matches there, else the first category of that name, else -1. Used to
        apply a change to a freshly read file in which another instance may have added or
        removed categories. */
    int findCategory (int likelyIndex, const juce::String& name) const;

    bool operator== (const EffectsLibraryContent& other) const
    {
        return favoritesCollapsed == other.favoritesCollapsed && allEffectsCollapsed == other.allEffectsCollapsed
            && favourites == other.favourites && categories == other.categories;
    }
};

//==============================================================================
/** The effects library file, "effects_library.xml", shared by every editor of every running
    program and plug-in instance of the user.

    Reading never trusts the file: only a regular file of a sane size goes through the checked
    XML parse, and anything that is not a library ("QuorvaneEffectsLibrary" root) reads as
    unusable.

    A change is never written from a stale copy: `update` reads the file again, applies the
    change to what it holds now (so what another instance saved meanwhile survives), and writes
    the result to a temporary file beside it that then replaces the file in one rename, so no
    reader ever sees half a file. A file that exists but cannot be used (damaged, foreign,
    unreadable) is moved aside to a sibling name before a fresh file takes its place, so nothing
    a user may want back is overwritten.

    Thread: message thread (the effects pool); the class holds no state besides its location.
*/
class EffectsLibraryFile
{
public:
    /** "effects_library.xml" in the folder "Quorvane Studio" of the user's application-data
        folder. */
    static juce::File getDefaultLocation();

    explicit EffectsLibraryFile (juce::File location = getDefaultLocation());

    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    enum class ReadStatus
    {
        missing,  // no file, or an empty one: nothing to keep
        library,  // a library; `content` holds it
        unusable  // something is there but it is no library (damaged, foreign, unreadable, not a file)
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::missing;
        EffectsLibraryContent content;
    };

    ReadResult read() const;

    //==============================================================================
    using Change = std::function<void (EffectsLibraryContent&)>;

    struct UpdateResult
    {
        EffectsLibraryContent content;            // the merged state, whether or not it was written
        juce::Result result = juce::Result::ok(); // the write's outcome
        juce::File keptAside;                     // where an unusable file was moved, if one was
    };

    /** Re-reads the file, applies `changes` in order to its content (or to `fallback` when the
        file holds no library), keeps an unusable file aside and writes the result atomically.
        Changes that could not be written before are passed again with the next one, so every
        change reaches the file once a write succeeds. */
    UpdateResult update (const EffectsLibraryContent& fallback, const std::vector<Change>& changes) const;

    /** Writes `content` over the file atomically (temporary file beside it, then rename). */
    juce::Result write (const EffectsLibraryContent& content) const;

    //==============================================================================
    /** The document as written: root "QuorvaneEffectsLibrary" with "Favorites" and
        "CustomCategories". */
    static std::unique_ptr<juce::XmlElement> toXml (const EffectsLibraryContent& content);

    /** Reads a library document; false when the root is not "QuorvaneEffectsLibrary". Invalid
        modes are dropped, a missing category name reads as "Category". */
    static bool fromXml (const juce::XmlElement& root, EffectsLibraryContent& content);

    /** A category name as it can be stored: control characters removed (XML cannot hold them). */
    static juce::String storableCategoryName (const juce::String& name);

    /** Files larger than this are not libraries (a full one is a few kilobytes). */
    static constexpr juce::int64 maxFileBytes = 4 << 20;

    /** Moves a file that is there but unusable aside, to "effects_library.damaged.xml" (or a
        numbered sibling of it, so no file kept before is overwritten); the sibling it went to,
        or an invalid File when there is no file or it could not be moved. */
    juce::File keepAside() const;

private:
    juce::File file;
};

} // namespace kst
