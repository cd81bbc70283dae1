// Project files and bare state files as the processor writes and reads them, and the neutral reset.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/platform/ChildProcessRunner.h"
#include "WaitUntil.h"
#include "TestHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Projects are written to a scratch folder, read back and compared with what the processor held,
// including saves and loads that must fail. The tests share one pattern: put known values in the
// processor or in the out parameters, run one save or load, then check both what changed and what
// had to stay. File permissions, symbolic links and a killed helper process supply the failures.
// The last test leaves files aside and checks the neutral reset against a table of plain values.
void setPlain (kst::KestruneProcessor& p, const char* id, float value) { kst::setParameterPlainValueAsSystem (p.parameters, id, value); }
float raw (kst::KestruneProcessor& p, const char* id) { return kst::getParameterPlainValue (p.parameters, id); }
} // namespace

TEST (ProjectFile, RootStateAndAssetsRoundTrip)
{
    qvtest::ScratchFolder dir;
    const auto file = dir / "show.qvproj";

    kst::KestruneProcessor source;
    setPlain (source, "visual_mode", 44.0f);
    setPlain (source, "color_saturation", 1.7f);
    source.setTileOverride (12, true, 3, 4);
    source.overlayTitleText = "Night Drive";
    source.logoFile = dir / "logo.png";
    source.fragFile = dir / "look.frag";
    ASSERT_TRUE (source.saveProject (file, "Night Show", 1920, 1080, 30));
    EXPECT_EQ (source.currentProjectFile, file);

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));
    // Attribute positions are checked as well as values, because the order is part of the written
    // file: version comes first and fps fifth.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0");
    EXPECT_EQ (xml->getAttributeName (4), "fps");
    ASSERT_GE (xml->getNumChildElements(), 2);
    // Children are taken by position, so the state has to come before the assets, and the tile
    // overrides have to be the last child of the state.
    auto* state = xml->getChildElement (0);
    EXPECT_TRUE (state->hasTagName ("QuorvaneState"));
    EXPECT_TRUE (state->getChildElement (state->getNumChildElements() - 1)->hasTagName ("ModularTileOverrides"));
    auto* assets = xml->getChildElement (1);
    EXPECT_TRUE (assets->hasTagName ("CustomAssets"));
    // No object file was set, so the attribute is an empty string; loading it below gives an empty
    // juce::File.
    EXPECT_EQ (assets->getStringAttribute ("objFile"), "");

    kst::KestruneProcessor target;
    juce::String name;
    // The zeros differ from the saved sizes, so a value that was never filled in would show.
    int width = 0, height = 0, fps = 0;
    ASSERT_TRUE (target.loadProject (file, &name, &width, &height, &fps));
    EXPECT_EQ (name, "Night Show");
    EXPECT_EQ (width, 1920);
    EXPECT_EQ (height, 1080);
    EXPECT_EQ (fps, 30);
    EXPECT_EQ (raw (target, "visual_mode"), 44.0f);
    // 1.7 has no exact float form, so this is compared with a tolerance, whereas 44 is compared
    // exactly.
    EXPECT_NEAR (raw (target, "color_saturation"), 1.7f, 1e-5);
    EXPECT_TRUE (target.getTileOverride (12).enabled);
    EXPECT_EQ (target.overlayTitleText, "Night Drive");
    EXPECT_EQ (target.logoFile, dir / "logo.png");
    EXPECT_EQ (target.fragFile, dir / "look.frag");
    EXPECT_EQ (target.objFile, juce::File());
    EXPECT_EQ (target.currentProjectFile, file);
    // The loaded overrides are reached through getTileOverride and must not stay behind as a child
    // of the parameter tree.
    EXPECT_FALSE (target.parameters.state.getChildWithName ("ModularTileOverrides").isValid());
}

TEST (ProjectFile, MissingPartsKeepWhatWasThere)
{
    qvtest::ScratchFolder dir;
    const auto file = dir / "partial.qvproj";
    // This root has a name and a height but no width, no state and no assets.
    file.replaceWithText ("<QuorvaneProject name=\"P\" height=\"720\"/>");

    kst::KestruneProcessor p;
    setPlain (p, "visual_mode", 9.0f);
    p.setTileOverride (2, true, 5, 5);
    p.overlayTitleText = "Kept";
    p.objFile = dir / "model.obj";

    // 1234 stands for a size the caller already had. With no width attribute it must survive,
    // while height goes from 0 to 720.
    int width = 1234, height = 0;
    ASSERT_TRUE (p.loadProject (file, nullptr, &width, &height, nullptr));
    EXPECT_EQ (width, 1234);
    EXPECT_EQ (height, 720);
    EXPECT_EQ (raw (p, "visual_mode"), 9.0f);
    EXPECT_TRUE (p.getTileOverride (2).enabled);
    EXPECT_EQ (p.overlayTitleText, "Kept");
    EXPECT_EQ (p.objFile, dir / "model.obj");

    // Without a name attribute the file's name stands in.
    juce::String name;
    file.replaceWithText ("<QuorvaneProject/>");
    ASSERT_TRUE (p.loadProject (file, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ (name, "partial");
}

TEST (ProjectFile, PathsThatAreNotAbsoluteHereAreNoFiles)
{
    qvtest::ScratchFolder dir;
    const auto file = dir / "foreign.qvproj";
    // The first path is in Windows form and the second is relative, so neither is absolute on the
    // POSIX system this test needs. Only the third one names a file.
    file.replaceWithText ("<QuorvaneProject><CustomAssets overlayTitleText=\"T\" logoFile=\"C:\\Users\\me\\logo.png\" "
                          "objFile=\"models/ship.obj\" fragFile=\"" + (dir / "a.frag").getFullPathName() + "\"/></QuorvaneProject>");
    kst::KestruneProcessor p;
    ASSERT_TRUE (p.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (p.logoFile, juce::File());
    EXPECT_EQ (p.objFile, juce::File());
    EXPECT_EQ (p.fragFile, dir / "a.frag");
}

TEST (ProjectFile, FailuresChangeNothing)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    setPlain (p, "visual_mode", 21.0f);
    // The whole parameter state is kept as text, so one comparison at the end covers each value in
    // it.
    const auto before = p.parameters.copyState().toXmlString();

    const auto garbage = dir / "garbage.qvproj";
    garbage.replaceWithText ("this is << not xml");
    // This file is well-formed and even holds a state element, so only its root tag can be the
    // reason to refuse it.
    const auto wrongRoot = dir / "other.qvproj";
    wrongRoot.replaceWithText ("<SomethingElse><QuorvaneState/></SomethingElse>");

    // The cases are a path that does not exist, a folder, text that is not XML, and XML with a
    // foreign root.
    for (auto f : { dir / "missing.qvproj", dir.get(), garbage, wrongRoot })
    {
        juce::String name = "unchanged";
        EXPECT_FALSE (p.loadProject (f, &name, nullptr, nullptr, nullptr)) << f.getFullPathName();
        EXPECT_EQ (name, "unchanged");
    }
    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
    // Nothing was saved or loaded successfully, so there is still no current project.
    EXPECT_EQ (p.currentProjectFile, juce::File());
}

TEST (ProjectFile, FailedSaveKeepsTheOldFileAndTheCurrentProject)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    const auto good = dir / "good.qvproj";
    // A good save comes first, so that there is a current project and a file for the failed saves
    // to leave alone.
    ASSERT_TRUE (p.saveProject (good, "Good", 1280, 720, 30));
    const auto goodText = good.loadFileAsString();

    // A folder that cannot be written.
    const auto locked = dir / "locked";
    locked.createDirectory();
    const auto inLocked = locked.getChildFile ("show.qvproj");
    inLocked.replaceWithText ("previous contents");
    // The false keeps the change to the folder itself. The file inside stays writable, so a
    // refusal has to come from the folder.
    locked.setReadOnly (true, false);
    // Root is not bound by permission bits, so creating a probe file is the real test of whether
    // the lock holds. If it succeeds, the refusal below cannot be provoked and is skipped.
    const bool runningAsRoot = locked.hasWriteAccess() && locked.getChildFile ("probe").create().wasOk();
    locked.getChildFile ("probe").deleteFile();

    if (! runningAsRoot)
    {
        EXPECT_FALSE (p.saveProject (inLocked, "Nope", 1, 1, 1));
        EXPECT_EQ (inLocked.loadFileAsString(), "previous contents");
    }
    // Write access is given back so that the scratch folder can be emptied. The checks above use
    // EXPECT and not ASSERT, so this line is reached even after one fails.
    locked.setReadOnly (false, false);

    // A target whose folder does not exist fails on any account.
    EXPECT_FALSE (p.saveProject (dir.get().getChildFile ("no/such/folder/x.qvproj"), "Nope", 1, 1, 1));
    EXPECT_EQ (p.currentProjectFile, good);
    EXPECT_EQ (good.loadFileAsString(), goodText);
}

TEST (ProjectFile, ASaveThroughALinkWritesTheProjectItPointsToAndARefusalSaysWhy)
{
    // A project opened through a link (kept in a synced folder, say) is saved into the file the
    // link points to, with that file's mode; the link stays and stays the current project.
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor p;
    ASSERT_TRUE ((dir / "real").createDirectory().wasOk());
    const auto real = dir / "real/proj.qvproj";
    ASSERT_TRUE (p.saveProject (real, "Old", 1280, 720, 30));
    // Mode 0640 leaves out access for others, so a replacement file created with common default
    // permissions would be noticed.
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = dir / "link.qvproj";
    // The link text is relative, and the system resolves it from the folder that holds the link,
    // not from the working directory.
    ASSERT_EQ (::symlink ("real/proj.qvproj", link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (p.saveProject (link, "New", 1280, 720, 30));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (p.currentProjectFile, link);
    EXPECT_EQ (juce::parseXML (real)->getStringAttribute ("name"), "New");
    struct stat st {};
    // The mode is read from the real file, and the mask 0777 drops the file type bits that st_mode
    // also carries.
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0640u);

    // A link into a folder that is not there is refused, naming both.
    const auto dangling = dir / "dangling.qvproj";
    ASSERT_EQ (::symlink ("gone/proj.qvproj", dangling.getFullPathName().toRawUTF8()), 0);
    // The result is kept in a variable because its error message is checked as well as its
    // failure.
    const auto refused = p.saveProject (dangling, "Nope", 1280, 720, 30);
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (refused.getErrorMessage(), dangling.getFullPathName() + " is a link to "
                                              + (dir / "gone/proj.qvproj").getFullPathName() + ", whose folder does not exist");
    EXPECT_EQ (p.currentProjectFile, link);
    // The refused save must not create the folder it could not find.
    EXPECT_FALSE ((dir / "gone").exists());
}

TEST (ProjectFile, ASaveKilledHalfWayLeavesTheOldProjectAndNothingTheOpenChooserLists)
{
    qvtest::ScratchFolder dir;
    const auto target = dir / "big.qvproj";
    kst::KestruneProcessor p;
    ASSERT_TRUE (p.saveProject (target, "Old", 1280, 720, 30));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (target.loadFileAsData (oldBytes));

    // What the open chooser ("*.qvproj;*.xml") would list in the folder, hidden files included.
    const auto projectsListed = [&dir]
    {
        juce::StringArray names;
        for (const auto& f : dir.get().findChildFiles (juce::File::findFiles, false))
            if (f.hasFileExtension (".qvproj;.xml"))
                names.add (f.getFileName());
        return names;
    };

    // A helper program saves a large project over the old one and is killed (SIGKILL) while
    // it writes: as soon as something other than the old project grows in the folder.
    int killedWhileWriting = 0;
    // The kill races with the save, so up to five attempts are made and two hits are enough.
    for (int attempt = 0; attempt < 5 && killedWhileWriting < 2; ++attempt)
    {
        kst::ChildProcessRunner helper;
        ASSERT_TRUE (helper.start ({ QV_SAVE_LARGE_PROJECT_PATH, target.getFullPathName(), "48" }));
        const auto writing = [&]
        {
            // Only a file above 1,048,576 bytes counts, so one that has just been created does not
            // yet pass for a write in progress.
            for (const auto& f : dir.get().findChildFiles (juce::File::findFiles, false))
                if (f != target && f.getSize() > (1 << 20))
                    return true;
            return false;
        };
        // The wait ends when a write is seen or when the helper has exited. Asking writing() once
        // more tells the two apart.
        const bool caught = qvtest::waitUntil ([&] { return writing() || ! helper.isRunning(); }, 60000) && writing();
        helper.kill();
        // The helper may still finish between the check and the kill, so the exit status has to
        // confirm that the signal ended it.
        const auto status = helper.getExitStatus();
        if (! caught || status.state != kst::ProcessExitStatus::State::killedBySignal)
            continue; // the save was done before the kill: not the case looked for

        ++killedWhileWriting;
        juce::MemoryBlock now;
        ASSERT_TRUE (target.loadFileAsData (now));
        // The bytes are compared and not just the size, since a partly overwritten file can keep
        // its length.
        EXPECT_TRUE (now == oldBytes) << "the old project changed (" << now.getSize() << " bytes now)";
        EXPECT_EQ (projectsListed().joinIntoString (", "), "big.qvproj") << "a partial file looks like a project";
    }
    // Without at least one hit the checks in the loop never ran, and the test would pass without
    // proving anything.
    ASSERT_GT (killedWhileWriting, 0) << "no save was caught in the middle of its write";

    // The interrupted save's temporary is hidden, ends in no project extension, and goes with
    // the next save into the folder.
    const auto leftovers = dir.get().findChildFiles (juce::File::findFiles, false, ".*");
    ASSERT_FALSE (leftovers.isEmpty());
    EXPECT_TRUE (leftovers[0].getFileName().startsWith (".big.qvproj.qvtmp-")) << leftovers[0].getFileName();
    ASSERT_TRUE (p.saveProject (dir / "other.qvproj", "Other", 1280, 720, 30));
    EXPECT_TRUE (dir.get().findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
    // The two files left are big.qvproj and other.qvproj.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles), 2);

    juce::String name;
    ASSERT_TRUE (p.loadProject (target, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ (name, "Old");
}

TEST (NeutralReset, SetsExactlyItsFortyOneParameters)
{
    // A parameter below 0.5 in normalised form is moved to 0.8 and any other to 0.2. One at 0.75
    // goes to 0.2, one at 0 to 0.8, so each is asked to move by at least 0.3.
    kst::KestruneProcessor p;

    // Move every parameter away from its neutral value (and from its default).
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getValue() < 0.5f ? 0.8f : 0.2f);
    // ValueTree handles share their data, so the snapshot has to be a separate copy that the reset
    // cannot alter.
    const auto before = p.parameters.copyState().createCopy();

    p.resetToNeutral();

    // These are plain values and not normalised ones. Neutral is not zero everywhere: the gains,
    // the speed and the kaleidoscope rest at 1.
    const std::map<juce::String, float> neutral = {
        { "master_gain", 0 }, { "master_reactivity", 1 }, { "smoothing", 0.75f }, { "beat_sensitivity", 1 },
        { "av_sync_offset_ms", 0 }, { "anim_speed", 1 }, { "freeze_visuals", 0 }, { "blackout", 0 },
        { "band_sub_gain", 1 }, { "band_bass_gain", 1 }, { "band_lowmid_gain", 1 }, { "band_highmid_gain", 1 },
        { "band_air_gain", 1 }, { "cam_kick_zoom_punch", 0 }, { "cam_shake", 0 }, { "cam_auto_orbit", 0 },
        { "cam_depth_fog", 0 }, { "mesh_deform_amount", 0 }, { "fx_bloom", 0 }, { "fx_glitch", 0 },
        { "fx_chromatic", 0 }, { "fx_crt_scanlines", 0 }, { "fx_kaleidoscope", 1 }, { "fx_mirror_mode", 0 },
        { "fx_pixelate", 0 }, { "fx_feedback_trail", 0 }, { "fx_vignette", 0 }, { "overlay_enabled", 0 },
        { "overlay_show_emblem", 0 }, { "mod1_source", 0 }, { "mod1_target", 0 }, { "mod1_depth", 0 },
        { "mod2_source", 0 }, { "mod2_target", 0 }, { "mod2_depth", 0 }, { "mod3_source", 0 },
        { "mod3_target", 0 }, { "mod3_depth", 0 }, { "mod4_source", 0 }, { "mod4_target", 0 }, { "mod4_depth", 0 },
    };
    // A map drops a repeated key without a word, so the count catches an ID that was entered
    // twice.
    ASSERT_EQ (neutral.size(), 41u);

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        // Walking the parameters and not the table checks both sides: a listed one must be
        // neutral, and one that is not listed must keep its exact value from before the reset.
        const auto it = neutral.find (id);
        if (it != neutral.end())
            EXPECT_NEAR (raw (p, id.toRawUTF8()), it->second, 1e-5) << id;
        else
            EXPECT_EQ (p.parameters.state.getChildWithProperty ("id", id).getProperty ("value"),
                       before.getChildWithProperty ("id", id).getProperty ("value")) << id;
    }
}
