// Project files with their timeline, as the processor writes and reads them; host state and
// project files together; bare parameter-state files.
#include <gtest/gtest.h>
#include "engine/platform/ChildProcessRunner.h"
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "TestHelpers.h"
#include "TimelineFixtures.h"

namespace
{
// Whole projects go through save and load, and the timelines are compared as XML text. The usual
// path is to fill a source processor, save it, load the file into a second processor and compare
// the two. Some tests save again from the loaded one, since a loss may only show in the second
// file. A project file wraps state, assets and timeline in one root, while a bare state file holds
// the parameter state alone and so leads to different rules for the timeline.
float raw (kst::KestruneProcessor& p, const char* id) { return kst::getParameterPlainValue (p.parameters, id); }

// Comparing the text covers whatever createXml writes in one step, so the tests need no field by
// field list.
juce::String timelineText (const kst::KestruneProcessor& p) { return p.timeline.createXml()->toString(); }

/** Runs xmllint with the arguments and the file; returns its exit code and what it printed. */
std::pair<int, juce::String> xmllint (juce::StringArray arguments, const juce::File& file)
{
    // The array was passed by value, so adding the program in front and the file at the end leaves
    // the caller's list as it was.
    arguments.insert (0, "xmllint");
    arguments.add (file.getFullPathName());
    const auto r = kst::ChildProcessRunner::run (arguments, 20000);
    // If xmllint is not installed, the test fails here and is not skipped.
    EXPECT_TRUE (r.started);
    // Any ending other than a normal exit with 0 is returned as 1. The output is trimmed because
    // the tool ends its answer with a newline.
    return { r.status.exitedWith (0) ? 0 : 1, r.output.toString().trim() };
}
} // namespace

TEST (ProjectTimeline, SaveLoadSaveGivesTheSameBytes)
{
    qvtest::ScratchFolder dir;

    // The demo runs first and then the full timeline; the second round writes over the files of
    // the first.
    for (const bool everyKind : { false, true })
    {
        SCOPED_TRACE (everyKind ? "every kind" : "demo");
        kst::KestruneProcessor source;
        if (everyKind)
        {
            qvtest::fillEveryKind (source.timeline, dir.get());
            source.setTileOverride (4, true, 12, 3);
            // The second override uses -1, so a negative number has to survive the round trip too.
            source.setTileOverride (35, true, 79, -1);
            kst::setParameterPlainValueAsSystem (source.parameters, "visual_mode", 33.0f);
            source.overlayTitleText = "Title & \"quotes\"";
            source.logoFile = dir / "brand.png";
        }

        const auto first = dir / "first.qvproj";
        const auto second = dir / "second.qvproj";
        ASSERT_TRUE (source.saveProject (first, "Show", 1920, 1080, 60));

        kst::KestruneProcessor target;
        // These three show what a load does to transport and selection: looping stays false,
        // selectedTrack stays 2, and playing goes from true to false.
        target.timeline.looping = false;
        target.timeline.selectedTrack = 2;
        target.timeline.playing = true;
        ASSERT_TRUE (target.loadProject (first, nullptr, nullptr, nullptr, nullptr));
        // With nothing to undo after a load, a user cannot step back into the timeline of the
        // previous project.
        EXPECT_FALSE (target.timeline.undo());
        EXPECT_FALSE (target.timeline.playing.load());
        EXPECT_FALSE (target.timeline.looping.load());
        EXPECT_EQ (target.timeline.selectedTrack, 2);
        EXPECT_EQ (timelineText (target), timelineText (source));

        ASSERT_TRUE (target.saveProject (second, "Show", 1920, 1080, 60));
        // Equal text means the load lost nothing that a save writes, and that the order of
        // elements and attributes is stable.
        EXPECT_EQ (second.loadFileAsString(), first.loadFileAsString());
        EXPECT_EQ (target.currentProjectFile, second);
    }
}

TEST (ProjectTimeline, WrittenFilesAreWellFormedForAnXmlTool)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    qvtest::fillEveryKind (p.timeline, dir.get());
    p.setTileOverride (0, true, 1, 2);
    const auto file = dir / "tool.qvproj";
    // The angle brackets in the name must be escaped in the attribute; the last query reads them
    // back unescaped.
    ASSERT_TRUE (p.saveProject (file, "Tool <check>", 1280, 720, 30));

    // With noout the tool only parses the file, so the exit code alone says whether it is
    // well-formed.
    EXPECT_EQ (xmllint ({ "--noout" }, file).first, 0);

    struct Query { const char* xpath; const char* expected; };
    // XPath counts from 1, so the first three queries fix the order of the root's children and the
    // fourth shows there is no further one.
    const Query queries[] = {
        { "name(/QuorvaneProject/*[1])", "QuorvaneState" },
        { "name(/QuorvaneProject/*[2])", "CustomAssets" },
        { "name(/QuorvaneProject/*[3])", "Timeline" },
        { "count(/QuorvaneProject/*)", "3" },
        { "name(/QuorvaneProject/QuorvaneState/*[last()])", "ModularTileOverrides" },
        { "count(/QuorvaneProject/Timeline/*)", "8" },
        { "name(/QuorvaneProject/Timeline/*[8])", "AutomationLanes" },
        { "count(//Track)", "7" },
        { "string(//LyricClip[1]/@text)", "Line one \xe2\x80\x94 \"quoted\" & <tagged>" },
        { "string(//AudioClip[3]/@sourceFile)", nullptr },   // filled in below
        { "string(/QuorvaneProject/@name)", "Tool <check>" },
    };
    for (const auto& q : queries)
    {
        // The null entry stands for a path inside the scratch folder, which is known only at run
        // time and so cannot be in the table.
        const juce::String expected = q.expected != nullptr ? juce::String::fromUTF8 (q.expected)
                                                            : (dir / "gone/vocal.flac").getFullPathName();
        const auto [code, text] = xmllint ({ "--xpath", q.xpath }, file);
        EXPECT_EQ (code, 0) << q.xpath;
        EXPECT_EQ (text, expected) << q.xpath;
    }
}

TEST (ProjectTimeline, TileOverridesStayOutOfTheParameterTree)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    // Mode 20, palette 5 and the enabled flag are each checked after a different step: project
    // load, host state and bare state file.
    p.setTileOverride (7, true, 20, 5);

    const auto file = dir / "tiles.qvproj";
    ASSERT_TRUE (p.saveProject (file, "Tiles", 1, 1, 1));

    // Project load, then host state and a project save made from the loaded state.
    kst::KestruneProcessor q;
    ASSERT_TRUE (q.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (q.parameters.state.getChildWithName ("ModularTileOverrides").isValid());
    EXPECT_EQ (q.getTileOverride (7).mode, 20);

    juce::MemoryBlock blob;
    // The host state is made from a processor that was itself loaded, so a list left in its tree
    // would be passed on here.
    q.getStateInformation (blob);
    kst::KestruneProcessor r;
    r.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FALSE (r.parameters.state.getChildWithName ("ModularTileOverrides").isValid());
    EXPECT_EQ (r.getTileOverride (7).palette, 5);

    const auto again = dir / "again.qvproj";
    ASSERT_TRUE (r.saveProject (again, "Tiles", 1, 1, 1));
    const auto xml = juce::parseXML (again);
    auto* state = xml->getChildByName ("QuorvaneState");
    ASSERT_NE (state, nullptr);
    // Exactly one list is expected. If a load had left the overrides in the parameter tree, the
    // next save could write that child and its own list, giving two.
    int lists = 0;
    for (auto* child : state->getChildIterator())
        lists += child->hasTagName ("ModularTileOverrides") ? 1 : 0;
    EXPECT_EQ (lists, 1);
    EXPECT_TRUE (state->getChildElement (state->getNumChildElements() - 1)->hasTagName ("ModularTileOverrides"));

    // A bare state file (the state element alone) loads its tiles the same way.
    const auto bare = dir / "bare.xml";
    // Only the state element is written, so this file has no project root, assets or timeline.
    ASSERT_TRUE (state->writeTo (bare));
    kst::KestruneProcessor s;
    ASSERT_TRUE (s.loadProject (bare, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (s.parameters.state.getChildWithName ("ModularTileOverrides").isValid());
    EXPECT_TRUE (s.getTileOverride (7).enabled);
}

TEST (ProjectTimeline, LogoComesFromTheFirstLogoClipWhenTheProjectNamesNone)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor source;
    qvtest::fillEveryKind (source.timeline, dir.get());
    const auto file = dir / "logo.qvproj";

    ASSERT_TRUE (source.saveProject (file, "Logo", 1, 1, 1));
    kst::KestruneProcessor target;
    ASSERT_TRUE (target.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    // The source had no logo file of its own, so the path of its first logo clip is used.
    EXPECT_EQ (target.logoFile, juce::File (source.timeline.logoClips[0].sourceFile));

    // A logo named by the project wins over the clip. The target still holds the clip's logo from
    // the first load, so this also shows that the old one is replaced.
    source.logoFile = dir / "chosen.png";
    ASSERT_TRUE (source.saveProject (file, "Logo", 1, 1, 1));
    ASSERT_TRUE (target.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (target.logoFile, dir / "chosen.png");

    // A first logo clip whose path is not absolute here gives no logo file.
    source.logoFile = juce::File();
    // A backslash does not separate folders here, so this text is a relative name and gives no
    // file.
    source.timeline.logoClips[0].sourceFile = "logos\\brand.png";
    ASSERT_TRUE (source.saveProject (file, "Logo", 1, 1, 1));
    ASSERT_TRUE (target.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    // The target held chosen.png until now, so the load must clear the logo and not merely leave
    // it alone.
    EXPECT_EQ (target.logoFile, juce::File());
    // The clip keeps its text unchanged, so saving on this system does not destroy a path written
    // on another one.
    EXPECT_EQ (target.timeline.logoClips[0].sourceFile, "logos\\brand.png");
}

TEST (ProjectTimeline, AudioThatWentMissingIsStillNamedAfterTheNextSave)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor source;
    qvtest::fillEveryKind (source.timeline, dir.get());
    const auto file = dir / "moved.qvproj";
    ASSERT_TRUE (source.saveProject (file, "Moved", 1, 1, 1));

    const auto wav = dir / "beat.wav";
    const auto away = dir / "beat.away";
    // The file is renamed and not deleted, so the same audio can be put back later.
    ASSERT_TRUE (wav.moveFileTo (away));

    kst::KestruneProcessor p;
    ASSERT_TRUE (p.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE (p.timeline.audioClips[0].buffer, nullptr);          // the placeholder plays
    // The rate tells the two apart: 48000 belongs to the placeholder and 44100 to the decoded
    // file.
    EXPECT_EQ (p.timeline.audioClips[0].sampleRate, 48000.0);
    // This save overwrites the project while the audio is away. If the load had dropped the path,
    // it would be lost for good at this point.
    ASSERT_TRUE (p.saveProject (file, "Moved", 1, 1, 1));

    ASSERT_TRUE (away.moveFileTo (wav));
    kst::KestruneProcessor q;
    ASSERT_TRUE (q.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (q.timeline.audioClips[0].sourceFile, wav.getFullPathName());
    EXPECT_EQ (q.timeline.audioClips[0].sampleRate, 44100.0);       // decoded again
    EXPECT_EQ (q.timeline.audioClips[0].name, "Beat");
}

TEST (ProjectTimeline, FailedLoadsChangeNeitherTimelineNorTilesNorAssets)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    qvtest::fillEveryKind (p.timeline, dir.get());
    p.setTileOverride (3, true, 9, 9);
    p.overlayTitleText = "Kept";
    const auto good = dir / "good.qvproj";
    ASSERT_TRUE (p.saveProject (good, "Good", 1, 1, 1));
    // The snapshot is taken once the timeline is filled, and it serves both the failed loads and
    // the project without a timeline.
    const auto before = timelineText (p);

    // The second root differs from the right one by a single letter, and the third has the right
    // element one level too deep. Both are well-formed, so only a check of the root itself can
    // refuse them.
    const std::pair<const char*, const char*> files[] = {
        { "garbage.qvproj", "<<< not xml" },
        { "wrong.qvproj", "<QuorvaneProjects><Timeline/></QuorvaneProjects>" },
        { "nested.qvproj", "<Wrapper><QuorvaneProject><Timeline/></QuorvaneProject></Wrapper>" },
        { "empty.qvproj", "" },
    };
    for (const auto& [name, text] : files)
    {
        const auto f = dir / name;
        f.replaceWithText (text);
        EXPECT_FALSE (p.loadProject (f, nullptr, nullptr, nullptr, nullptr)) << name;
    }
    EXPECT_EQ (timelineText (p), before);
    EXPECT_TRUE (p.getTileOverride (3).enabled);
    EXPECT_EQ (p.overlayTitleText, "Kept");
    // The last good save remains the current project, so a later save would not go to a file that
    // failed to load.
    EXPECT_EQ (p.currentProjectFile, good);

    // A project without a timeline element keeps the timeline.
    const auto noTimeline = dir / "none.qvproj";
    noTimeline.replaceWithText ("<QuorvaneProject name=\"N\"/>");
    // Unlike the files above, this one loads successfully; an absent timeline means no change, not
    // an empty timeline.
    ASSERT_TRUE (p.loadProject (noTimeline, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (timelineText (p), before);
}

// These need TimelineModel::replaceScenesWithVisualMode, which comes with the clip-editing
// operations; enable them once the processor calls it.
TEST (ProjectTimeline, BareStateKeepsAudioAndReplacesTheScenes)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor maker;
    kst::setParameterPlainValueAsSystem (maker.parameters, "visual_mode", 40.0f);
    kst::setParameterPlainValueAsSystem (maker.parameters, "grid_rows", 2.0f);
    kst::setParameterPlainValueAsSystem (maker.parameters, "grid_cols", 3.0f);
    const auto bare = dir / "look.xml";
    // The parameter state is written directly and not through saveProject, so the file has no
    // project root.
    ASSERT_TRUE (maker.parameters.copyState().createXml()->writeTo (bare));

    kst::KestruneProcessor p;
    qvtest::fillEveryKind (p.timeline, dir.get());
    const auto audioBefore = p.timeline.audioClips.size();
    juce::String name;
    int width = 640;
    ASSERT_TRUE (p.loadProject (bare, &name, &width, nullptr, nullptr));
    // A bare state carries no name or size, so the name comes from look.xml and the width stays at
    // the caller's 640.
    EXPECT_EQ (name, "look");
    EXPECT_EQ (width, 640);
    EXPECT_EQ (p.currentProjectFile, bare);
    EXPECT_EQ (p.timeline.audioClips.size(), audioBefore);
    // The count is asserted first because the next line takes element 0, which an empty list does
    // not have.
    ASSERT_EQ (p.timeline.sceneClips.size(), 1u);
    const auto& scene = p.timeline.sceneClips[0];
    EXPECT_EQ (scene.visualMode, 40);
    // The scene takes its mode and grid from the loaded parameters, and -1 says that no factory
    // preset is behind it.
    EXPECT_EQ (scene.factoryPreset, -1);
    EXPECT_EQ (scene.gridRows, 2);
    EXPECT_EQ (scene.gridCols, 3);
    EXPECT_EQ (scene.start, 0.0);
    EXPECT_EQ (raw (p, "visual_mode"), 40.0f);
    EXPECT_FALSE (p.timeline.undo());
}

TEST (ProjectTimeline, BareStateWithoutAudioStartsFromTheDemo)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor maker;
    kst::setParameterPlainValueAsSystem (maker.parameters, "visual_mode", 40.0f);
    kst::setParameterPlainValueAsSystem (maker.parameters, "grid_rows", 2.0f);
    kst::setParameterPlainValueAsSystem (maker.parameters, "grid_cols", 3.0f);
    const auto bare = dir / "look.xml";
    ASSERT_TRUE (maker.parameters.copyState().createXml()->writeTo (bare));

    kst::KestruneProcessor p;
    p.timeline.resetToDefault();
    // This makes sure the starting point is right: with any audio present, the load would follow
    // the rule of the test above and keep it.
    ASSERT_TRUE (p.timeline.audioClips.empty());
    ASSERT_TRUE (p.loadProject (bare, nullptr, nullptr, nullptr, nullptr));

    // The one clip comes from the demo, while the scene below comes from the loaded parameters.
    ASSERT_EQ (p.timeline.audioClips.size(), 1u);
    EXPECT_EQ (p.timeline.audioClips[0].name, "Synthwave Loop (128 BPM)");
    ASSERT_EQ (p.timeline.sceneClips.size(), 1u);
    EXPECT_EQ (p.timeline.sceneClips[0].visualMode, 40);
    EXPECT_EQ (p.timeline.sceneClips[0].duration, 16.0);
    // Rows and columns are packed into one number: 2 * 10 + 3 is 23, while a swapped grid would
    // give 32.
    EXPECT_EQ (p.timeline.sceneClips[0].gridRows * 10 + p.timeline.sceneClips[0].gridCols, 23);
    EXPECT_EQ (raw (p, "grid_rows"), 2.0f);
}
