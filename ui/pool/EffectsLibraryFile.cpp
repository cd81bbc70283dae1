/*
 * Loads and saves the effects library (favourite modes, named categories, collapsed flags) as one
 * XML file per user. update() is the full path: it reads the file afresh, runs the caller's
 * changes on what it found, moves an unusable file aside and writes the result. read() reports
 * whether a library was there, and that status decides both the starting content and whether
 * anything must be kept aside before write() replaces the file. toXml() and fromXml() are the two
 * halves of the format, so element and attribute names have to match between them.
 */
#include "ui/pool/EffectsLibraryFile.h"

#include "engine/parameters/ParameterLayout.h"
#include "engine/platform/FileReplacement.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/OutsideXml.h"
#include "engine/platform/RegularFileAccess.h"

namespace kst
{

namespace
{
    const char* const libraryFolderName = "Quorvane Studio";
    const char* const libraryFileName = "effects_library.xml";
    const char* const keptAsideFileName = "effects_library.damaged.xml";

    bool isValidMode (int mode) { return mode >= 0 && mode < numVisualModes; }
}

//==============================================================================
int EffectsLibraryContent::findCategory (int likelyIndex, const juce::String& name) const
{
    // The hint is tried first because names may repeat: with categories A, B, A, a hint of 2 for
    // "A" gives 2, while the search below would give 0. A stale or out-of-range hint just falls
    // through to that search.
    if (likelyIndex >= 0 && likelyIndex < (int) categories.size() && categories[(size_t) likelyIndex].name == name)
        return likelyIndex;

    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i].name == name)
            return (int) i;

    return -1;
}

//==============================================================================
juce::File EffectsLibraryFile::getDefaultLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile (libraryFolderName)
               .getChildFile (libraryFileName);
}

EffectsLibraryFile::EffectsLibraryFile (juce::File location) : file (std::move (location)) {}

EffectsLibraryFile::ReadResult EffectsLibraryFile::read() const
{
    ReadResult result;

    if (! file.exists())
        return result;

    // Only a regular file is looked at: a FIFO would block the reader in open() for ever, a
    // device could be read without end. An empty file holds nothing to keep.
    result.status = ReadStatus::unusable;
    // The status is already unusable here, so each return from now on reports that unless a later
    // step replaces it.
    if (! RegularFileAccess::isRegularFile (file))
        return result;

    // Counting an empty file as missing lets update() write over it without keeping a copy.
    if (file.getSize() == 0)
    {
        result.status = ReadStatus::missing;
        return result;
    }

    // The checked parse: bad UTF-8, deep nesting and malformed documents are refused before
    // the framework's parser sees them.
    const auto xml = OutsideXml::parseFile (file, maxFileBytes);
    // Both the parse and the root tag must pass. A refused document leaves the content as it was
    // constructed, as fromXml() clears it only after the tag check.
    if (xml != nullptr && fromXml (*xml, result.content))
        result.status = ReadStatus::library;

    return result;
}

//==============================================================================
EffectsLibraryFile::UpdateResult EffectsLibraryFile::update (const EffectsLibraryContent& fallback,
                                                             const std::vector<Change>& changes) const
{
    UpdateResult outcome;
    auto current = read();
    // The fallback serves for a missing file as well as an unusable one. Only the content is moved
    // out of current; its status is still needed below.
    outcome.content = current.status == ReadStatus::library ? std::move (current.content) : fallback;

    for (const auto& change : changes)
        if (change)
            change (outcome.content);

    // This has to come before the write, which would otherwise replace the damaged file. If the
    // move fails nothing is written, though the outcome still carries the changed content.
    if (current.status == ReadStatus::unusable)
    {
        outcome.keptAside = keepAside();
        if (outcome.keptAside == juce::File())
        {
            outcome.result = juce::Result::fail ("cannot move the unreadable " + file.getFullPathName() + " aside");
            return outcome;
        }
    }

    outcome.result = write (outcome.content);
    return outcome;
}

juce::Result EffectsLibraryFile::write (const EffectsLibraryContent& content) const
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName());

    // One rename: a reader in another instance sees the old file or the new one, never a part,
    // and a write that cannot finish leaves the file as it was.
    const auto xml = toXml (content);
    // The lambda borrows the XML tree, which lives only until this method returns, so it has to
    // run within this call.
    return FileReplacement::write (file, [&xml] (juce::OutputStream& out) { xml->writeTo (out); });
}

juce::File EffectsLibraryFile::keepAside() const
{
    // An empty File means nothing was moved, and update() then stops before writing.
    if (! file.exists())
        return {};

    // A damaged library that a link points to is kept aside beside itself, and the link stays
    // for the fresh file to be written through; anything else (the file itself, or a link to
    // something that is no file) is moved aside as it is.
    juce::File linked;
    const auto damaged = FileReplacement::followLinks (file, linked).wasOk() && RegularFileAccess::isRegularFile (linked)
                           ? linked
                           : file;
    // The copy lands in the damaged file's own folder, which for a link is the target's folder. A
    // number is added if the name is taken, so earlier copies survive.
    const auto destination = damaged.getSiblingFile (keptAsideFileName).getNonexistentSibling();
    return damaged.moveFileTo (destination) ? destination : juce::File();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> EffectsLibraryFile::toXml (const EffectsLibraryContent& content)
{
    auto root = std::make_unique<juce::XmlElement> ("QuorvaneEffectsLibrary");
    root->setAttribute ("favoritesCollapsed", content.favoritesCollapsed ? 1 : 0);
    root->setAttribute ("allEffectsCollapsed", content.allEffectsCollapsed ? 1 : 0);

    auto* favourites = root->createNewChildElement ("Favorites");
    // Modes are written without a range check; fromXml() drops those out of range when the file is
    // next read.
    for (const auto mode : content.favourites)
        favourites->createNewChildElement ("FX")->setAttribute ("mode", mode);

    auto* categories = root->createNewChildElement ("CustomCategories");
    for (const auto& category : content.categories)
    {
        auto* element = categories->createNewChildElement ("Category");
        element->setAttribute ("name", storableCategoryName (category.name));
        element->setAttribute ("collapsed", category.collapsed ? 1 : 0);

        for (const auto mode : category.modes)
            element->createNewChildElement ("FX")->setAttribute ("mode", mode);
    }

    return root;
}

// Returns false, with the content untouched, only for a wrong root tag. Otherwise the content is
// replaced whole: absent sections give empty lists and absent flags read as false.
bool EffectsLibraryFile::fromXml (const juce::XmlElement& root, EffectsLibraryContent& content)
{
    if (! root.hasTagName ("QuorvaneEffectsLibrary"))
        return false;

    content = {};
    content.favoritesCollapsed = root.getBoolAttribute ("favoritesCollapsed");
    content.allEffectsCollapsed = root.getBoolAttribute ("allEffectsCollapsed");

    // A mode of -1 fails isValidMode(), so an entry without a usable number is skipped and the
    // rest of the library still loads.
    if (const auto* favourites = root.getChildByName ("Favorites"))
        for (const auto* fx : favourites->getChildWithTagNameIterator ("FX"))
            if (const auto mode = OutsideNumbers::intAttribute (*fx, "mode", -1); isValidMode (mode))
                content.favourites.insert (mode);

    if (const auto* categories = root.getChildByName ("CustomCategories"))
    {
        for (const auto* element : categories->getChildWithTagNameIterator ("Category"))
        {
            EffectsCategory category;
            // The default applies only when the attribute is absent; an empty name stays empty.
            category.name = element->getStringAttribute ("name", "Category");
            category.collapsed = element->getBoolAttribute ("collapsed");

            for (const auto* fx : element->getChildWithTagNameIterator ("FX"))
                if (const auto mode = OutsideNumbers::intAttribute (*fx, "mode", -1); isValidMode (mode))
                    category.modes.push_back (mode);

            content.categories.push_back (std::move (category));
        }
    }

    return true;
}

// Drops control characters, most of which XML 1.0 does not allow: "Fast", a tab and "Cuts" become
// "FastCuts". It steps by whole characters, so accented letters and other scripts pass unchanged.
juce::String EffectsLibraryFile::storableCategoryName (const juce::String& name)
{
    juce::String result;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            result += juce::String::charToString (*p);
    return result;
}

} // namespace kst
