// Hostile project files and host state blobs: each load ends in time (a watchdog ends the test
// program otherwise), fails cleanly leaving the production as it was, or loads with every
// parameter finite.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "TestHelpers.h"
#include "Watchdog.h"

#include <sys/stat.h>

#include <cmath>
#include <string>

namespace
{
// Holds for one load and not for a whole test, as each load gets a watchdog of its own.
constexpr int loadDeadlineMs = 20000;

std::string repeat (const std::string& s, int n)
{
    std::string out;
    // One allocation for the whole text instead of repeated growth. The cast makes the product a
    // size_t, so it is not limited to the range of int.
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A depth of 2 gives "<a><a></a></a>". The text is well formed, so a refusal is down to its depth
// and not to broken syntax.
std::string deep (int depth) { return repeat ("<a>", depth) + repeat ("</a>", depth); }

/** A state whose PARAM children all carry the given value text. */
std::string stateWithEveryValue (kst::KestruneProcessor& p, const std::string& value)
{
    // The ids come from the processor itself, so a parameter added later is covered without a
    // change here. The value goes in unescaped and must hold no quote, "&" or "<".
    std::string text = "<QuorvaneState>";
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            text += "<PARAM id=\"" + ranged->getParameterID().toStdString() + "\" value=\"" + value + "\"/>";
    return text + "</QuorvaneState>";
}

// Builds the layout JUCE uses for XML in a state blob: a four-byte marker, the length of the text
// in four bytes, the text and a closing zero. The length leaves out that zero.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

/** Everything a load could change, as the processor saves it. */
juce::MemoryBlock snapshotOf (kst::KestruneProcessor& p, const qvtest::ScratchFolder& dir)
{
    // One fixed file name, title and size for every snapshot, so any difference in the bytes comes
    // from the processor. This relies on equal states being saved as equal bytes.
    const auto file = dir / "snapshot.qvproj";
    EXPECT_TRUE (p.saveProject (file, "Snapshot", 1280, 720, 30));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void expectFiniteParameters (kst::KestruneProcessor& p, const char* name)
{
    // A range check would not do here in every form, since NaN makes each comparison false;
    // isfinite catches both NaN and the infinities.
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << name << ": " << parameter->getName (64);
}

/** A processor with a production of its own: parameters, a tile override, assets, a timeline. */
struct Production
{
    Production()
    {
        // These settings give a load something to damage: if it reset or half replaced any that
        // are saved, the snapshots would differ.
        kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 44.0f);
        kst::setParameterPlainValueAsSystem (processor.parameters, "color_saturation", 1.7f);
        processor.setTileOverride (12, true, 3, 4);
        processor.overlayTitleText = "Night Drive";
        processor.timeline.loadDemoTimeline();
        processor.currentProjectFile = dir / "current.qvproj";
    }

    // Declared before the processor and therefore destroyed after it, so the folder is there for
    // as long as the processor lives.
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor processor;
};
} // namespace

TEST (HostileInput, ProjectFilesEndInTimeAndFailCleanly)
{
    Production production;
    auto& p = production.processor;
    // Nobody opens the other end of this pipe, so a plain blocking open for reading would wait
    // without end.
    const auto fifo = production.dir / "pipe.qvproj";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // An empty path means that the bytes are written to a file and that file is loaded; otherwise
    // the path itself is loaded and the bytes are not used.
    struct Case { const char* name; std::string bytes; juce::File path; };
    // The entities grow tenfold at each step: a is 10 characters, b 100, c 1000, and the name
    // would be 10000. 0xff can never occur in UTF-8, and 0xc3 needs a continuation byte where a
    // quote follows. /dev/zero has no end, so it cannot be read whole.
    const Case cases[] = {
        { "100000 nested elements in the project", header + "<QuorvaneProject>" + deep (100000) + "</QuorvaneProject>", {} },
        { "100000 nested elements in the state", header + "<QuorvaneProject><QuorvaneState>" + deep (100000) + "</QuorvaneState></QuorvaneProject>", {} },
        { "100000 nested elements in the timeline", header + "<QuorvaneProject><Timeline><Tracks>" + deep (100000) + "</Tracks></Timeline></QuorvaneProject>", {} },
        { "invalid UTF-8 lead byte at the end", std::string ("<QuorvaneProject name=\"") + '\xff', {} },
        { "invalid UTF-8 inside a value", std::string ("<QuorvaneProject name=\"a") + '\xc3' + "\"/>", {} },
        { "unclosed project", "<QuorvaneProject><QuorvaneState><PARAM id=\"visual_mode\" value=\"3\"/>", {} },
        { "external entity naming /dev/zero", "<!DOCTYPE QuorvaneProject [<!ENTITY z SYSTEM \"/dev/zero\">]><QuorvaneProject name=\"&z;\"/>", {} },
        { "entities that expand without end",
          "<!DOCTYPE q [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
          "<QuorvaneProject name=\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"/>", {} },
        { "a FIFO as the project path", {}, fifo },
        { "/dev/zero as the project path", {}, juce::File ("/dev/zero") },
        { "a folder as the project path", {}, production.dir.get() },
    };

    const auto before = snapshotOf (p, production.dir);
    // Taken after the first snapshot, so anything that save does to the current file is already in
    // the value compared.
    const auto current = p.currentProjectFile;

    for (const auto& c : cases)
    {
        auto path = c.path;
        if (path == juce::File())
        {
            path = production.dir / "hostile.qvproj";
            ASSERT_TRUE (path.replaceWithData (c.bytes.data(), c.bytes.size()));
        }

        // These go in with known values, because a failed load must leave the caller's variables
        // alone.
        juce::String name = "unchanged";
        int width = 1280, height = 720, fps = 30;
        {
            // Its block ends right after the load, so the snapshot and the checks do not count
            // towards the deadline.
            qvtest::Watchdog watchdog (c.name, loadDeadlineMs);
            EXPECT_FALSE (p.loadProject (path, &name, &width, &height, &fps)) << c.name;
        }

        EXPECT_EQ (name, "unchanged") << c.name;
        EXPECT_EQ (p.currentProjectFile, current) << c.name;
        // Compared inside EXPECT_TRUE, so a failure prints the case's name and not two whole
        // project files.
        EXPECT_TRUE (snapshotOf (p, production.dir) == before) << c.name << ": the production changed";
    }
}

TEST (HostileInput, ProjectValuesOutOfReasonLoadAsSafeValues)
{
    Production production;
    auto& p = production.processor;
    const auto fifo = production.dir / "pipe.wav";
    const auto fifoStill = production.dir / "pipe.png";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (fifoStill.getFullPathName().toRawUTF8(), 0600), 0);

    auto* mode = p.parameters.getParameter ("visual_mode");
    // The default is stored on the 0 to 1 scale and converted here to the plain units the checks
    // use.
    const auto defaultMode = mode->convertFrom0to1 (mode->getDefaultValue());
    // A finite value above the range is brought down to this end, whereas a value that is not
    // finite gives the default.
    const auto lastMode = mode->getNormalisableRange().end;

    // A negative expectedMode means that the row does not check the mode.
    struct Case { const char* name; std::string bytes; float expectedMode; };
    // "1e99999999999" overflows a double to infinity and so gives the default, while "1e300" is
    // still a finite double, though too big for a float, and clamps to the end of the range. Both
    // must be told apart before the value is narrowed to float.
    const Case cases[] = {
        // The hang: a processing instruction followed by text inside an element.
        { "processing instruction before text", "<QuorvaneProject><?x?>text<QuorvaneState/></QuorvaneProject>", -1 },
        { "every value NaN", "<QuorvaneProject>" + stateWithEveryValue (p, "nan") + "</QuorvaneProject>", defaultMode },
        { "every value infinite", "<QuorvaneProject>" + stateWithEveryValue (p, "-inf") + "</QuorvaneProject>", defaultMode },
        { "every value beyond the double range", "<QuorvaneProject>" + stateWithEveryValue (p, "1e99999999999") + "</QuorvaneProject>", defaultMode },
        { "every value beyond the float range", "<QuorvaneProject>" + stateWithEveryValue (p, "1e300") + "</QuorvaneProject>", lastMode },
        { "bare state of NaN", stateWithEveryValue (p, "NaN"), defaultMode },
        { "sizes and times out of reason",
          "<QuorvaneProject width=\"99999999999\" height=\"-2147483648\" fps=\"99999999999999\"><Timeline>"
          "<Tracks><Track type=\"2147483647\" height=\"-2147483648\" targetRouteTrack=\"-2147483648\"/></Tracks>"
          "<SceneClips><SceneClip track=\"-2147483648\" start=\"nan\" duration=\"1e308\" visualMode=\"99999999999\" gridRows=\"-7\"/></SceneClips>"
          "<AutomationLanes><Lane paramID=\"visual_mode\"><Point time=\"inf\" val=\"1e99999\" tension=\"nan\"/></Lane></AutomationLanes>"
          "</Timeline></QuorvaneProject>", -1 },
        { "sizes that are no whole numbers in range", "<QuorvaneProject width=\"1e308\" height=\"1080.5\" fps=\"nan\"/>", -1 },
        { "FIFOs as a clip's audio and still",
          "<QuorvaneProject><Timeline><AudioClips><AudioClip track=\"0\" sourceFile=\"" + fifo.getFullPathName().toStdString() + "\" duration=\"4\"/></AudioClips>"
          "<MediaClips><MediaClip track=\"3\" sourceFile=\"" + fifoStill.getFullPathName().toStdString() + "\" isStaticImage=\"1\"/></MediaClips>"
          "<LogoClips><LogoClip sourceFile=\"" + fifoStill.getFullPathName().toStdString() + "\"/></LogoClips>"
          "</Timeline></QuorvaneProject>", -1 },
    };

    // The cases run on one processor, each loaded over the one before. The row with the FIFOs has
    // to stay last, because the checks after the loop look at the clips it leaves.
    for (const auto& c : cases)
    {
        const auto path = production.dir / "odd.qvproj";
        ASSERT_TRUE (path.replaceWithData (c.bytes.data(), c.bytes.size()));

        int width = 1280, height = 720, fps = 30;
        {
            qvtest::Watchdog watchdog (c.name, loadDeadlineMs);
            EXPECT_TRUE (p.loadProject (path, nullptr, &width, &height, &fps)) << c.name;
        }

        expectFiniteParameters (p, c.name);
        // A width of 99999999999 is not clamped to some largest size: a value that cannot be used
        // leaves the caller's own number in place. The same goes for "1080.5" as a height and
        // "nan" as a frame rate.
        EXPECT_EQ (width, 1280) << c.name;
        EXPECT_EQ (height, 720) << c.name;
        EXPECT_EQ (fps, 30) << c.name;
        if (c.expectedMode >= 0)
            EXPECT_EQ (kst::getParameterPlainValue (p.parameters, "visual_mode"), c.expectedMode) << c.name;

        // The loaded production saves and loads again.
        const auto again = production.dir / "again.qvproj";
        // Odd values that were let in must also come out in a form the loader accepts. The reload
        // passes null for the name and sizes, which a caller may do when it does not want them.
        ASSERT_TRUE (p.saveProject (again, "Again", width, height, fps)) << c.name;
        EXPECT_TRUE (p.loadProject (again, nullptr, nullptr, nullptr, nullptr)) << c.name;
        expectFiniteParameters (p, c.name);
    }

    // The clips that name FIFOs keep naming them, so the next save loses nothing.
    ASSERT_EQ (p.timeline.audioClips.size(), 1u);
    // By now the clips have also been through the save and reload at the end of the loop, so the
    // path has survived being written as well as read.
    EXPECT_EQ (p.timeline.audioClips.front().sourceFile, fifo.getFullPathName());
    ASSERT_EQ (p.timeline.mediaClips.size(), 1u);
    // The clip itself is kept although no picture could be read for it.
    EXPECT_FALSE (p.timeline.mediaClips.front().stillImage.isValid());
}

TEST (HostileInput, HostStateBlobsEndInTimeAndChangeNothingOrStayFinite)
{
    Production production;
    auto& p = production.processor;
    const auto before = p.parameters.copyState().toXmlString();

    struct Case { const char* name; juce::MemoryBlock blob; bool changes; };
    const auto deepState = "<QuorvaneState>" + deep (100000) + "</QuorvaneState>";
    const auto badUtf8 = std::string ("<QuorvaneState><PARAM id=\"visual_mode\" value=\"") + '\xff';
    auto lengthBeyondData = blobOf ("<QuorvaneState/>");
    // The blob is 25 bytes: 8 of header, 16 of text and the zero. Cutting 5 leaves 12 bytes of
    // text under a stated length of 16, so a reader that trusted the length would run past the
    // end.
    lengthBeyondData.setSize (lengthBeyondData.getSize() - 5);
    // The stated length is 0 and only the closing zero follows, so there is no document to parse.
    auto headerOnly = blobOf ("");
    // False marks a blob that must be refused without a trace; true marks one that is read, after
    // which the parameters need only be finite.
    const Case cases[] = {
        { "100000 nested elements", blobOf (deepState), false },
        { "invalid UTF-8 at the end", blobOf (badUtf8), false },
        { "stated length beyond the data", lengthBeyondData, false },
        { "header alone", headerOnly, false },
        { "document type", blobOf ("<!DOCTYPE QuorvaneState [<!ENTITY z SYSTEM \"/dev/zero\">]><QuorvaneState a=\"&z;\"/>"), false },
        { "another plug-in's state", blobOf ("<OtherState/>"), false },
        { "processing instruction before text", blobOf ("<QuorvaneState><?x?>text</QuorvaneState>"), true },
        { "every value NaN", blobOf (stateWithEveryValue (p, "nan")), true },
        { "every value beyond the double range", blobOf (stateWithEveryValue (p, "-1e99999999999")), true },
    };

    for (const auto& c : cases)
    {
        if (! c.changes)
        {
            {
                qvtest::Watchdog watchdog (c.name, loadDeadlineMs);
                // Refused blobs go to the processor that already has a production, since only
                // there can a reset be seen.
                p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
            }
            EXPECT_EQ (p.parameters.copyState().toXmlString(), before) << c.name;
            EXPECT_TRUE (p.getTileOverride (12).enabled) << c.name;
            continue;
        }

        // Accepted blobs go to an instance of their own, so the production stays comparable with
        // the state taken at the start whatever the order of the rows.
        kst::KestruneProcessor fresh;
        {
            qvtest::Watchdog watchdog (c.name, loadDeadlineMs);
            fresh.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        }
        expectFiniteParameters (fresh, c.name);

        // What was read travels on into another instance as finite values too.
        juce::MemoryBlock saved;
        // A bad value could be hidden by the first instance and still be in what it saves; loading
        // that into a second instance brings it out.
        fresh.getStateInformation (saved);
        kst::KestruneProcessor next;
        next.setStateInformation (saved.getData(), (int) saved.getSize());
        expectFiniteParameters (next, c.name);
    }
}

TEST (HostileInput, NonFiniteValuesKeepTheDefaultAndRangesClamp)
{
    kst::KestruneProcessor p;
    auto* saturation = p.parameters.getParameter ("color_saturation");
    ASSERT_NE (saturation, nullptr);
    const auto range = saturation->getNormalisableRange();
    const auto defaultPlain = saturation->convertFrom0to1 (saturation->getDefaultValue());

    struct Case { const char* value; float expected; };
    // The words for NaN and infinity, and a number too big for a double, give the default; finite
    // numbers outside the range give its nearer end, and 1.25 is taken as it is.
    const Case cases[] = {
        { "nan", defaultPlain }, { "-nan", defaultPlain }, { "inf", defaultPlain }, { "-infinity", defaultPlain },
        { "1e99999999999", defaultPlain }, { "1e300", range.end }, { "-1e300", range.start },
        { "1.25", 1.25f },
    };

    for (const auto& c : cases)
    {
        // Starts every case from the low end of the range, so a value left over from the case
        // before cannot pass for the expected one.
        kst::setParameterPlainValueAsSystem (p.parameters, "color_saturation", range.start);
        const auto blob = blobOf (std::string ("<QuorvaneState><PARAM id=\"color_saturation\" value=\"") + c.value + "\"/></QuorvaneState>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // Compared with a small tolerance, because a plain value may be rounded on its way through
        // the 0 to 1 scale and back.
        EXPECT_FLOAT_EQ (kst::getParameterPlainValue (p.parameters, "color_saturation"), c.expected) << c.value;
    }
}
