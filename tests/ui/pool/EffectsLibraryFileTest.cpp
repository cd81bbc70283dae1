// The effects library file on its own: the exact text written, the reading rules for what other
// writers (older versions, hand edits, damage) leave in it, atomic writes, and damaged, foreign
// and special files that are never read as a library and are kept aside before a fresh write.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "ui/pool/EffectsLibraryFile.h"

#include <sys/stat.h>

using kst::EffectsLibraryContent;
using kst::EffectsLibraryFile;

namespace
{
    // googletest builds a new fixture for each test, so every test starts with its own scratch
    // folder, path and library object.
    struct LibraryFileFixture : public ::testing::Test
    {
        // The order of these members matters: they are initialised as declared, and location is
        // built from scratch, library from location.
        qvtest::ScratchFolder scratch;
        juce::File location = (scratch / "Quorvane Studio").getChildFile ("effects_library.xml");
        EffectsLibraryFile library { location };

        /** Writes `body` as a library document's children, with the given root attributes. */
        void writeLibrary (const juce::String& rootAttributes, const juce::String& body)
        {
            // Text cannot be written into a folder that does not exist; when the folder is already
            // there, this call changes nothing.
            location.getParentDirectory().createDirectory();
            // The whole file is replaced, so loops can call this repeatedly. Attributes and body
            // go in as raw XML without escaping, which lets a test write values the library itself
            // would not.
            location.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvaneEffectsLibrary "
                                      + rootAttributes + ">" + body + "</QuorvaneEffectsLibrary>\n");
        }

        juce::Array<juce::File> siblings() const
        {
            // Lists files and folders, hidden ones too, and the library itself, so a count of 1
            // means nothing was left beside it. Links are listed but not followed.
            return location.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        }
    };

    // Covers what the format has to preserve: favourites given out of order, a name with
    // characters XML must escape, a repeated mode, mode 0, and a category without modes.
    EffectsLibraryContent sampleContent()
    {
        EffectsLibraryContent content;
        content.allEffectsCollapsed = true;
        content.favourites = { 41, 3 };
        content.categories.push_back ({ "Live & \"Loud\"", true, { 7, 7, 0 } });
        content.categories.push_back ({ "Empty", false, {} });
        return content;
    }
}

//==============================================================================
TEST_F (LibraryFileFixture, WritesTheDocumentTextExactly)
{
    // Nothing has created the library's folder at this point, so the write has to do that as well.
    ASSERT_TRUE (library.write (sampleContent()).wasOk());

    // The framework's default text format: declaration, a blank line, two-space indents, CRLF.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<QuorvaneEffectsLibrary favoritesCollapsed=\"0\" allEffectsCollapsed=\"1\">\r\n"
        "  <Favorites>\r\n"
        "    <FX mode=\"3\"/>\r\n"
        "    <FX mode=\"41\"/>\r\n"
        "  </Favorites>\r\n"
        "  <CustomCategories>\r\n"
        "    <Category name=\"Live &amp; &quot;Loud&quot;\" collapsed=\"1\">\r\n"
        "      <FX mode=\"7\"/>\r\n"
        "      <FX mode=\"7\"/>\r\n"
        "      <FX mode=\"0\"/>\r\n"
        "    </Category>\r\n"
        "    <Category name=\"Empty\" collapsed=\"0\"/>\r\n"
        "  </CustomCategories>\r\n"
        "</QuorvaneEffectsLibrary>\r\n";
    // Compared as one string, so a change in indentation, attribute order or line ends also fails.
    // The favourites come out as 3, 41 because a set is sorted, while the category keeps 7, 7, 0
    // as given.
    EXPECT_EQ (location.loadFileAsString(), expected);

    // Reading back shows that the escaped name and the flags survive the round trip, which the
    // text comparison alone does not.
    const auto back = library.read();
    ASSERT_EQ (back.status, EffectsLibraryFile::ReadStatus::library);
    EXPECT_TRUE (back.content == sampleContent());

    // No temporary file is left beside it.
    EXPECT_EQ (siblings().size(), 1);
}

TEST_F (LibraryFileFixture, DefaultLocationIsTheApplicationDataFolder)
{
    // Only paths are compared; the user's real library is neither read nor written.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Quorvane Studio/effects_library.xml");
    EXPECT_EQ (EffectsLibraryFile::getDefaultLocation(), expected);
}

TEST_F (LibraryFileFixture, ReadsFlagsModesAndNamesByTheReadingRules)
{
    struct Case { const char* flag; bool expected; };
    // The first character after any blanks decides: 1, t or y in either case means true. The value
    // is not read as a number, so "2" is false.
    const Case flags[] { { "1", true }, { "yes", true }, { "t", true }, { "True", true }, { "  Y", true },
                         { "0", false }, { "no", false }, { "false", false }, { "", false }, { "2", false } };

    for (const auto& c : flags)
    {
        // The same flag goes on the root and on a category, so both places are held to one rule.
        writeLibrary ("favoritesCollapsed=\"" + juce::String (c.flag) + "\"",
                      "<CustomCategories><Category name=\"C\" collapsed=\"" + juce::String (c.flag) + "\"/></CustomCategories>");
        const auto read = library.read();
        // ASSERT, because the checks below would say nothing useful about a document that was not
        // accepted.
        ASSERT_EQ (read.status, EffectsLibraryFile::ReadStatus::library) << c.flag;
        EXPECT_EQ (read.content.favoritesCollapsed, c.expected) << "flag \"" << c.flag << "\"";
        EXPECT_FALSE (read.content.allEffectsCollapsed) << "a missing flag is false";
        ASSERT_EQ (read.content.categories.size(), 1u);
        EXPECT_EQ (read.content.categories[0].collapsed, c.expected) << "flag \"" << c.flag << "\"";
    }

    struct ModeCase { const char* attribute; int expectedMode; }; // -1: dropped
    // Leading digits count and the rest is ignored, so "12abc" is 12. Text without leading digits
    // reads as 0, which is a valid mode and is kept; "+5" falls under this too. Values outside 0
    // to 79 are dropped, not clamped: 79 stays, 80 goes.
    const ModeCase modes[] { { "mode=\"5\"", 5 }, { "mode=\"12abc\"", 12 }, { "mode=\" 9\"", 9 }, { "mode=\"abc\"", 0 },
                             { "mode=\"79\"", 79 }, { "mode=\"80\"", -1 }, { "mode=\"-1\"", -1 }, { "", -1 },
                             { "mode=\"99999999999999999999\"", -1 }, { "mode=\"-2147483648\"", -1 },
                             { "mode=\"+5\"", 0 } };

    for (const auto& c : modes)
    {
        // One element is put among the favourites and in a category, since both lists must accept
        // and drop the same modes.
        writeLibrary ({}, "<Favorites><FX " + juce::String (c.attribute) + "/></Favorites>"
                          "<CustomCategories><Category><FX " + juce::String (c.attribute) + "/></Category></CustomCategories>");
        const auto read = library.read();
        ASSERT_EQ (read.status, EffectsLibraryFile::ReadStatus::library) << c.attribute;
        // A dropped mode is expected as an empty list: the element disappears, while the rest of
        // the document is still read.
        const auto expected = c.expectedMode >= 0 ? std::vector<int> { c.expectedMode } : std::vector<int>();
        EXPECT_EQ (std::vector<int> (read.content.favourites.begin(), read.content.favourites.end()), expected) << c.attribute;
        ASSERT_EQ (read.content.categories.size(), 1u);
        EXPECT_EQ (read.content.categories[0].modes, expected) << c.attribute;
        EXPECT_EQ (read.content.categories[0].name, "Category") << "a missing name";
    }
}

TEST_F (LibraryFileFixture, KeepsRepeatsAndOrderAndSkipsElementsItDoesNotKnow)
{
    writeLibrary ("allEffectsCollapsed=\"1\"",
                  "<Note text=\"ignored\"/>"
                  "<Favorites><FX mode=\"9\"/><Star mode=\"10\"/><FX mode=\"2\"/><FX mode=\"9\"/></Favorites>"
                  "<Favorites><FX mode=\"33\"/></Favorites>" // only the first is read
                  "<CustomCategories>"
                  "  <Category name=\"B\"><FX mode=\"4\"/><FX mode=\"1\"/><FX mode=\"4\"/></Category>"
                  "  <Group name=\"not a category\"/>"
                  "  <Category name=\"A\"/>"
                  "</CustomCategories>");

    const auto read = library.read();
    ASSERT_EQ (read.status, EffectsLibraryFile::ReadStatus::library);
    EXPECT_TRUE (read.content.allEffectsCollapsed);
    // 9 appears twice but a set holds it once; 10 is missing because its element is not an FX, and
    // 33 because it sits in the second Favorites element.
    EXPECT_EQ (read.content.favourites, (std::set<int> { 2, 9 }));
    ASSERT_EQ (read.content.categories.size(), 2u);
    EXPECT_EQ (read.content.categories[0].name, "B");
    // Category modes are a list, so the repeated 4 and the order 4, 1, 4 survive, unlike the
    // favourites.
    EXPECT_EQ (read.content.categories[0].modes, (std::vector<int> { 4, 1, 4 }));
    EXPECT_EQ (read.content.categories[1].name, "A");
}

//==============================================================================
TEST_F (LibraryFileFixture, WhatIsNoLibraryReadsAsUnusableAndIsKeptAsideBeforeAFreshWrite)
{
    // Each case builds its own obstacle at the library's path, since not all of them can be
    // expressed as text.
    struct Case { const char* what; std::function<void (const juce::File&)> make; };
    const Case cases[] {
        { "damaged XML", [] (const juce::File& f) { f.replaceWithText ("<QuorvaneEffectsLibrary><Favorites><FX mode=\"3\""); } },
        { "cut short", [] (const juce::File& f) { f.replaceWithText ("<QuorvaneEffectsLibrary><Favorites><FX mode=\"3\"/></Favor"); } },
        { "nested too deep", [] (const juce::File& f)
          { f.replaceWithText ("<QuorvaneEffectsLibrary>" + juce::String::repeatedString ("<a>", 100000)); } },
        { "foreign root", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><Settings theme=\"dark\"/>"); } },
        { "not text", [] (const juce::File& f) { const char bytes[] { '<', 'Q', '\xff', '\xfe', '>' }; f.replaceWithData (bytes, sizeof (bytes)); } },
        { "too large", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              out.writeString ("<QuorvaneEffectsLibrary>");
              // Filling the limit with blanks makes the file larger than allowed by the length of
              // the two root tags. The document is otherwise well formed with the right root, so
              // size alone must rule it out.
              out.writeRepeatedByte (' ', (size_t) EffectsLibraryFile::maxFileBytes);
              out.writeString ("</QuorvaneEffectsLibrary>");
          } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Also removes the file kept aside by the previous case; otherwise the next one would get
        // a numbered name and the check on the file name would fail.
        location.getParentDirectory().deleteRecursively();
        location.getParentDirectory().createDirectory();
        c.make (location);
        // Taken before update runs, because afterwards this path holds the fresh library.
        const auto originalSize = location.getSize();

        EXPECT_EQ (library.read().status, EffectsLibraryFile::ReadStatus::unusable);

        // The change applies to what the caller had (the file offers nothing), the unusable
        // file moves aside untouched, and a fresh library takes its place.
        EffectsLibraryContent mine;
        mine.favourites = { 12 };
        // The change runs on the caller's content here, so 12 from the caller and 20 from the
        // change must both be in the new file.
        const auto outcome = library.update (mine, { [] (EffectsLibraryContent& content) { content.favourites.insert (20); } });

        EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
        EXPECT_EQ (outcome.keptAside.getFileName(), "effects_library.damaged.xml");
        // exists() is true for files and folders alike, which the folder case needs.
        EXPECT_TRUE (outcome.keptAside.exists());
        EXPECT_EQ (outcome.keptAside.getSize(), originalSize);

        const auto read = library.read();
        ASSERT_EQ (read.status, EffectsLibraryFile::ReadStatus::library);
        EXPECT_EQ (read.content.favourites, (std::set<int> { 12, 20 }));
    }

    // A second damaged file does not overwrite the first one kept.
    location.getParentDirectory().deleteRecursively();
    location.getParentDirectory().createDirectory();
    location.replaceWithText ("garbage one");
    // Even without any change to apply, an update moves the unusable file aside and writes a
    // library.
    ASSERT_TRUE (library.update ({}, {}).result.wasOk());
    // Overwrites the library just written, so the next update meets a damaged file while the first
    // kept name is already taken.
    location.replaceWithText ("garbage two");
    const auto second = library.update ({}, {});
    EXPECT_EQ (second.keptAside.getFileName(), "effects_library.damaged(2).xml");
    // Both texts are checked, as the names alone would not show whether the first file had been
    // overwritten or swapped with the second.
    EXPECT_EQ (location.getSiblingFile ("effects_library.damaged.xml").loadFileAsString(), "garbage one");
    EXPECT_EQ (second.keptAside.loadFileAsString(), "garbage two");
}

TEST_F (LibraryFileFixture, AFifoIsNeverOpenedAndAnEmptyFileIsSimplyReplaced)
{
    location.getParentDirectory().createDirectory();
    // mkfifo returns 0 on success. Without the FIFO in place the checks below would pass through
    // the ordinary missing-file path.
    ASSERT_EQ (::mkfifo (location.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a FIFO with no writer would block for ever; it is refused without opening it.
    EXPECT_EQ (library.read().status, EffectsLibraryFile::ReadStatus::unusable);
    // Moving the FIFO aside takes a rename, which does not open it, so the update cannot block
    // either.
    const auto outcome = library.update ({}, { [] (EffectsLibraryContent& content) { content.favourites.insert (1); } });
    EXPECT_TRUE (outcome.result.wasOk());
    EXPECT_EQ (library.read().content.favourites, (std::set<int> { 1 }));

    const auto keptFifo = outcome.keptAside;
    EXPECT_TRUE (keptFifo.exists());
    keptFifo.deleteFile();

    location.replaceWithText ({});
    // An empty file counts as missing rather than unusable: it holds nothing worth keeping.
    EXPECT_EQ (library.read().status, EffectsLibraryFile::ReadStatus::missing);
    // A default File means that nothing was moved aside.
    EXPECT_EQ (library.update ({}, {}).keptAside, juce::File());
}

TEST_F (LibraryFileFixture, UpdateAppliesTheChangeToWhatTheFileHoldsNow)
{
    EffectsLibraryContent onDisk;
    onDisk.favourites = { 1 };
    onDisk.categories.push_back ({ "Theirs", false, { 5 } });
    ASSERT_TRUE (library.write (onDisk).wasOk());

    // The caller's copy is stale: it never saw "Theirs".
    EffectsLibraryContent stale;
    // The file is readable, so the change is applied to its content and the caller's copy is not
    // used: {1} plus 2 gives {1, 2}. Starting from the stale copy would have lost both 1 and the
    // category.
    const auto outcome = library.update (stale, { [] (EffectsLibraryContent& content) { content.favourites.insert (2); } });

    ASSERT_TRUE (outcome.result.wasOk());
    EXPECT_EQ (outcome.content.favourites, (std::set<int> { 1, 2 }));
    ASSERT_EQ (outcome.content.categories.size(), 1u);
    EXPECT_EQ (outcome.content.categories[0].name, "Theirs");
    // The caller can carry on with the returned content, as it equals what is now on disk.
    EXPECT_TRUE (library.read().content == outcome.content);
}

TEST_F (LibraryFileFixture, ALibraryThatIsALinkIsWrittenWhereItPointsWithItsMode)
{
    // The library kept in a synced folder, linked from the application-data folder: a change
    // reaches the synced file, keeps its mode 600, and the link stays. A damaged synced file is
    // kept aside beside itself, and the fresh library goes through the link too.
    const auto synced = scratch / "Synced";
    ASSERT_TRUE (synced.createDirectory().wasOk());
    ASSERT_TRUE (location.getParentDirectory().createDirectory().wasOk());
    const auto real = synced.getChildFile ("library.xml");
    // Written at the usual path and then moved, so the synced file is a real library and the usual
    // path is free for the link.
    ASSERT_TRUE (library.write (sampleContent()).wasOk());
    ASSERT_TRUE (location.moveFileTo (real));
    // Set explicitly, so that the later check on the mode does not depend on the process's umask.
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
    // A relative target is resolved from the folder that holds the link, hence the step up from
    // the application-data folder and down into Synced.
    ASSERT_EQ (::symlink ("../Synced/library.xml", location.getFullPathName().toRawUTF8()), 0);

    const auto outcome = library.update ({}, { [] (EffectsLibraryContent& content) { content.favourites.insert (7); } });
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // Renaming a new file over the link's path would replace the link with a regular file and
    // leave the synced copy out of date.
    EXPECT_TRUE (location.isSymbolicLink());
    // Read through a second object placed directly on the synced file, so the result does not
    // depend on the link being followed.
    EXPECT_TRUE (kst::EffectsLibraryFile (real).read().content.favourites.count (7) > 0);
    struct stat st {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &st), 0);
    // The mask leaves only the permission bits; st_mode also carries the file type.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    EXPECT_EQ (siblings().size(), 1) << "nothing but the link in the application-data folder";

    // Cut off in the middle of a tag, so the synced file no longer parses as XML.
    ASSERT_TRUE (real.replaceWithText ("<QuorvaneEffectsLibrary><Favor"));
    const auto repaired = library.update ({}, {});
    ASSERT_TRUE (repaired.result.wasOk()) << repaired.result.getErrorMessage();
    // The kept file lies in the synced folder, not next to the link, and is called effects_library
    // although the damaged file's own name was library.xml.
    EXPECT_EQ (repaired.keptAside, synced.getChildFile ("effects_library.damaged.xml"));
    EXPECT_TRUE (location.isSymbolicLink());
    EXPECT_EQ (library.read().status, EffectsLibraryFile::ReadStatus::library);
    // Exactly the fresh library and the damaged one, so no temporary file stays behind in the
    // synced folder either.
    EXPECT_EQ (synced.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (LibraryFileFixture, AWriteThatCannotHappenFailsAndLeavesNoTemporaryFile)
{
    // The folder's name is taken by a file, so neither folder nor library can be made.
    location.getParentDirectory().replaceWithText ("in the way");
    const auto outcome = library.update ({}, { [] (EffectsLibraryContent& content) { content.favourites.insert (3); } });

    EXPECT_TRUE (outcome.result.failed());
    // The message has to name the path at fault, so that a user can find what is in the way.
    EXPECT_TRUE (outcome.result.getErrorMessage().contains ("Quorvane Studio")) << outcome.result.getErrorMessage();
    // A failed save does not lose the edit: the caller still gets the changed content to show or
    // to save again.
    EXPECT_EQ (outcome.content.favourites, (std::set<int> { 3 })) << "the change is still returned";
    EXPECT_EQ (location.getParentDirectory().loadFileAsString(), "in the way");
    // The search is recursive and finds only the file in the way, so the failed attempt left
    // nothing anywhere in the scratch folder.
    EXPECT_EQ (scratch.get().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
}

TEST_F (LibraryFileFixture, CategoryLookupFollowsTheNameWhenIndicesMoved)
{
    EffectsLibraryContent content;
    // Two categories share the name A, so a name alone is ambiguous and the index has to be tried
    // first: asking for index 2 must not return 0.
    content.categories = { { "A", false, {} }, { "B", false, {} }, { "A", false, {} } };

    EXPECT_EQ (content.findCategory (2, "A"), 2) << "the index still names it";
    EXPECT_EQ (content.findCategory (1, "A"), 0) << "moved: the first of that name";
    EXPECT_EQ (content.findCategory (0, "C"), -1) << "gone";
    // An index past the end is no error; the lookup falls back to the name and finds B at 1.
    EXPECT_EQ (content.findCategory (7, "B"), 1);

    // The tab and the 0x01 character are removed without a blank in their place. XML 1.0 cannot
    // hold 0x01 at all, so a name that contained it could not be read back.
    EXPECT_EQ (EffectsLibraryFile::storableCategoryName (juce::String ("Tab\there\x01")), "Tabhere");
}
