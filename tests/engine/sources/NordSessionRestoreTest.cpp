// A saved stage-keyboard session names its program file: relative to the Nord
// folder when the file lies inside it, so the session follows that folder when
// the data folder moves; a bundle's first program when no entry was saved; and
// the channels' own layer keys lay only what they hold over the loaded file.
#include "NordSoundFiles.h"
#include "../../editor/core/ReadStall.h"

#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

using namespace nordsound;

namespace
{
juce::MemoryBlock envelope(const juce::String& xmlText)
{
    auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> savedXml(TimbresProcessor& engine)
{
    juce::MemoryBlock state;
    engine.getStateInformation(state);
    return juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
}

const juce::XmlElement* layerOf(const juce::XmlElement& root, int channel)
{
    for (auto* layer : root.getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == channel)
            return layer;
    return nullptr;
}

// Channel 3 plays piano A of the program inside the bundle; the session names
// `container` (with `subpath`, when given) and binds piano A to channel 3.
juce::String sessionState(const juce::File& bundle, const juce::String& container, const juce::String& subpath)
{
    return "<TIMBRES2 transposeSchema=\"1\" nordB3Schema=\"1\" nordRackSchema=\"1\"><NORD_SESSION baseLayer=\"3\" "
           "name=\"Culto\" containerPath=\""
           + container + "\"" + (subpath.isNotEmpty() ? " baseSubpath=\"" + subpath + "\"" : juce::String())
           + " pno0Ch=\"3\"/><LAYER index=\"3\" nordEngine=\"1\" nordPath=\"" + bundle.getFullPathName()
           + "\" nordSubpath=\"Program/Culto.ns4p#PIANO=0\"/></TIMBRES2>";
}

bool writeSet(const juce::File& bundle, const juce::File& program)
{
    return write(program, pianoProgram(kGrandId).bytes())
           && writeBundle(bundle, { { "Piano\\Grand.npno", pianoBytes(kGrandId, "Grand") },
                                    { "Program\\Culto.ns4p", pianoProgram(kGrandId).bytes() } });
}
} // namespace

TEST(NordSessionRestore, AProgramInsideTheNordFolderFollowsTheFolderWhenItMoves)
{
    juce::MemoryBlock saved;
    auto moved = std::make_unique<tavreltest::TempDir>();
    {
        IsolatedHome first;
        const auto nord = NordProgramMemory::nordFolder();
        ASSERT_TRUE(nord.isAChildOf(first.home.file()));
        const auto program = nord.getChildFile("Programas/Culto.ns4p");
        const auto bundle = nord.getChildFile("Backup/Set.ns4b");
        ASSERT_TRUE(writeSet(bundle, program));

        TimbresProcessor engine;
        engine.prepareToPlay(48000.0, 256);
        const auto state = envelope(sessionState(bundle, program.getFullPathName(), {}));
        engine.setStateInformation(state.getData(), (int) state.getSize());
        const auto& r = engine.stageSession().record();
        ASSERT_TRUE(r.active);
        EXPECT_EQ(r.containerPath, program.getFullPathName());
        EXPECT_EQ(r.program.piano.layers[0].pianoId, kGrandId) << "read from the program file";
        EXPECT_EQ(r.sectionChannel[2], 3);

        const auto xml = savedXml(engine);
        ASSERT_NE(xml, nullptr);
        const auto* session = xml->getChildByName("NORD_SESSION");
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->getStringAttribute("containerPath"), "Programas/Culto.ns4p");
        EXPECT_EQ(layerOf(*xml, 3)->getStringAttribute("nordPath"), "Backup/Set.ns4b");
        juce::AudioProcessor::copyXmlToBinary(*xml, saved);
        engine.releaseResources();
        // The data folder moves, Nord folder and all.
        ASSERT_TRUE(first.data().moveFileTo(moved->file().getChildFile("data")));
    }
    tavreltest::ScopedEnv home { "HOME", moved->file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", (*moved / "data").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", (*moved / "settings").getFullPathName() };
    const auto program = NordProgramMemory::nordFolder().getChildFile("Programas/Culto.ns4p");
    ASSERT_TRUE(program.existsAsFile());

    TimbresProcessor restored;
    restored.prepareToPlay(48000.0, 256);
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    const auto& r = restored.stageSession().record();
    ASSERT_TRUE(r.active);
    EXPECT_EQ(r.containerPath, program.getFullPathName());
    EXPECT_EQ(r.program.piano.layers[0].pianoId, kGrandId);
    ASSERT_NE(restored.nordLayers().layer(3), nullptr);
    EXPECT_GT(tavreltest::rms(play(restored, 60, 0.3), 2400, 14400), 1e-3) << "the restored channel plays";
    restored.releaseResources();
}

TEST(NordSessionRestore, ABundleWithoutASavedEntryRestoresItsFirstProgram)
{
    IsolatedHome isolated;
    const auto nord = NordProgramMemory::nordFolder();
    const auto bundle = nord.getChildFile("Backup/Set.ns4b");
    ASSERT_TRUE(writeSet(bundle, nord.getChildFile("Programas/Outro.ns4p")));

    TimbresProcessor engine;
    const auto state = envelope(sessionState(bundle, "Backup/Set.ns4b", {}));
    engine.setStateInformation(state.getData(), (int) state.getSize());
    const auto& r = engine.stageSession().record();
    ASSERT_TRUE(r.active);
    EXPECT_EQ(r.baseSubpath, "Program/Culto.ns4p");
    EXPECT_EQ(r.program.piano.layers[0].pianoId, kGrandId) << "read from the bundle's program entry";
    EXPECT_EQ(r.program.name, "Culto") << "the saved name";

    const auto xml = savedXml(engine);
    const auto* session = xml->getChildByName("NORD_SESSION");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->getStringAttribute("containerPath"), "Backup/Set.ns4b");
    EXPECT_EQ(session->getStringAttribute("baseSubpath"), "Program/Culto.ns4p");
}

// A LAYER that does not name a voicing keeps the one the file gives; the keys
// it names are laid over.
TEST(NordSessionRestore, ALayerWithoutAVoicingKeepsTheFilesVoicing)
{
    IsolatedHome isolated;
    const auto bundle = NordProgramMemory::nordFolder().getChildFile("Backup/Voz.ns4b");
    auto program = pianoProgram(kGrandId);
    program.set(10, 61, 4, 2); // the grand piano's model selector: voicing 2
    ASSERT_TRUE(writeBundle(
        bundle, { { "Piano\\Grand.npno", pianoBytes(kGrandId, "Grand") }, { "Program\\Voz.ns4p", program.bytes() } }));
    TimbresProcessor engine;
    const auto state = envelope("<TIMBRES2 nordB3Schema=\"1\" nordRackSchema=\"1\"><LAYER index=\"2\" nordEngine=\"1\" "
                                "nordPath=\"Backup/Voz.ns4b\" nordSubpath=\"Program/Voz.ns4p#PIANO=0\" nordTouch=\"0\" "
                                "nordDynComp=\"3\"/></TIMBRES2>");
    engine.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_NE(engine.nordLayers().layer(2), nullptr);
    const auto settings = engine.nordLayers().layer(2)->getSettings();
    EXPECT_EQ(settings.voicing, 2);
    EXPECT_EQ(settings.touch, 0);
    EXPECT_EQ(settings.dynComp, 3);
}

// The player's round: a program picked onto channel 5 spreads over its
// channels as the session; the saved state, restored into a new engine, brings
// back the same session on the same channels, and they play; saved again, the
// session element is the same.
TEST(NordSessionRestore, ASavedProgramComesBackOnItsChannelsAndPlays)
{
    IsolatedHome isolated;
    const auto folder = NordProgramMemory::nordFolder().getChildFile("Culto");
    ASSERT_TRUE(write(folder.getChildFile("Grand.npno"), pianoBytes(kGrandId, "Grand")));
    ASSERT_TRUE(write(folder.getChildFile("Samp Lib/Pad.nsmp4"), sampleBytes()));
    const auto program = folder.getChildFile("Domingo.ns4p");
    ASSERT_TRUE(write(program, fullProgram(kGrandId, kPadId).bytes()));

    juce::MemoryBlock state;
    std::array<int, 7> channels {};
    juce::String savedSession;
    {
        TimbresProcessor first;
        first.prepareToPlay(48000.0, 256);
        ASSERT_TRUE(first.getNordSoundLoader().loadSoundFileIntoChannel(5, program, {}, true));
        ASSERT_TRUE(first.stageSession().isActive());
        channels = first.stageSession().record().sectionChannel;
        const auto xml = savedXml(first);
        ASSERT_NE(xml->getChildByName("NORD_SESSION"), nullptr);
        savedSession = xml->getChildByName("NORD_SESSION")->toString(juce::XmlElement::TextFormat().singleLine());
        juce::AudioProcessor::copyXmlToBinary(*xml, state);
        first.releaseResources();
    }
    int bound = 0;
    for (const int c : channels)
        bound += c >= 0 ? 1 : 0;
    ASSERT_EQ(bound, 3) << "organ, piano and synth";

    TimbresProcessor restored;
    restored.prepareToPlay(48000.0, 256);
    restored.setStateInformation(state.getData(), (int) state.getSize());
    const auto& r = restored.stageSession().record();
    ASSERT_TRUE(r.active);
    EXPECT_EQ(r.sectionChannel, channels);
    EXPECT_EQ(r.containerPath, program.getFullPathName());
    for (const int c : channels)
        if (c >= 0)
        {
            EXPECT_TRUE(restored.channelSources().holdsSound(c)) << "channel " << c;
            EXPECT_FALSE(restored.channelSources().hasLoadFailed(c)) << "channel " << c;
        }
    EXPECT_GT(tavreltest::rms(play(restored, 60, 0.4), 4800, 19200), 1e-3);

    const auto again = savedXml(restored);
    ASSERT_NE(again->getChildByName("NORD_SESSION"), nullptr);
    EXPECT_EQ(again->getChildByName("NORD_SESSION")->toString(juce::XmlElement::TextFormat().singleLine()),
              savedSession);
    restored.releaseResources();
}

// A channel's file from outside the Nord folder: restoring it offers its
// library folder among the user's folders, as picking it did.
TEST(NordSessionRestore, AFileOutsideTheNordFolderAddsItsLibraryFolder)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "Biblioteca/Pianos/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    ASSERT_TRUE(NordProgramMemory::loadUserFolders().isEmpty());
    TimbresProcessor engine;
    const auto state = envelope("<TIMBRES2 nordB3Schema=\"1\" nordRackSchema=\"1\"><LAYER index=\"1\" nordEngine=\"1\" "
                                "nordPath=\""
                                + grand.getFullPathName() + "\"/></TIMBRES2>");
    engine.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_NE(engine.nordLayers().layer(1), nullptr);
    const auto folders = NordProgramMemory::loadUserFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(grand.isAChildOf(juce::File(folders[0]))) << folders[0];
}

// A saved channel whose stage-keyboard file stopped answering (the checked
// door's read hook holds every read of it, as a stalled share does): the
// restore ends without waiting for it, the channel keeps its other saved
// settings and says which file did not answer, and a save keeps the file's
// keys. Once the file answers, the next restore plays it.
TEST(NordSessionRestore, AFileThatDoesNotAnswerLeavesTheRestOfTheStart)
{
    using stalltest::ReadStall;
    IsolatedHome isolated;
    const auto nord = NordProgramMemory::nordFolder();
    const auto program = nord.getChildFile("Programas/Culto.ns4p");
    const auto bundle = nord.getChildFile("Backup/Lenta.ns4b");
    ASSERT_TRUE(writeSet(bundle, program));
    auto xml = juce::parseXML(sessionState(bundle, bundle.getFullPathName(), "Program/Culto.ns4p"));
    ASSERT_NE(xml, nullptr);
    auto* layer = xml->getChildByName("LAYER");
    layer->setAttribute("midiCh", 1);
    layer->setAttribute("noteLo", 36);
    layer->setAttribute("noteHi", 72);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);

    stalltest::HookGuard guard;
    ReadStall::stall(bundle.getFileName());
    {
        TimbresProcessor engine;
        engine.prepareToPlay(48000.0, 256);
        engine.setStateInformation(state.getData(), (int) state.getSize());
        // The restore ended while the file's read is still held.
        EXPECT_TRUE(ReadStall::read([] { return ReadStall::holding >= 1 && !ReadStall::timedOut; }))
            << "the restore waited for the file";
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(3), juce::String());
        EXPECT_EQ(engine.nordLayers().layer(3), nullptr);
        const auto& routing = engine.getChannelRouting().routing(3);
        EXPECT_EQ(routing.midiChannel.load(), 1);
        EXPECT_EQ(routing.noteLow.load(), 36);
        EXPECT_EQ(routing.noteHigh.load(), 72);
        const auto failure = engine.channelSources().getLoadFailureText(3);
        EXPECT_TRUE(failure.contains("Lenta.ns4b")) << failure;
        EXPECT_TRUE(failure.contains(juce::String::fromUTF8("n\xc3\xa3o respondeu"))) << failure;
        EXPECT_LT(tavreltest::rms(play(engine, 60, 0.2), 0, 9600), 1e-4);
        // Nothing of the channel's source is lost for the next save.
        const auto saved = savedXml(engine);
        ASSERT_NE(saved, nullptr);
        const auto* again = layerOf(*saved, 3);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getStringAttribute("nordPath"), bundle.getFullPathName()) << "kept as it was read";
        EXPECT_EQ(again->getStringAttribute("nordSubpath"), "Program/Culto.ns4p#PIANO=0");
        engine.releaseResources();
    }

    // The share answers again: a start from then on plays the file (the held
    // read ends on its own thread; until its answer is in, a start still goes
    // on without the file).
    ReadStall::release();
    bool played = false;
    for (const auto deadline = juce::Time::getMillisecondCounter() + 5000;
         !played && juce::Time::getMillisecondCounter() < deadline;)
    {
        TimbresProcessor engine;
        engine.prepareToPlay(48000.0, 256);
        engine.setStateInformation(state.getData(), (int) state.getSize());
        if (engine.channelSources().getChannelSoundPath(3) == bundle.getFullPathName())
        {
            played = true;
            EXPECT_FALSE(engine.channelSources().hasLoadFailed(3));
            EXPECT_EQ(engine.getChannelRouting().routing(3).noteLow.load(), 36);
            EXPECT_GT(tavreltest::rms(play(engine, 60, 0.3), 2400, 14400), 1e-3);
        }
        engine.releaseResources();
        if (!played)
            juce::Thread::sleep(20);
    }
    EXPECT_TRUE(played) << "the file that answers again is not played after a restart";
    EXPECT_FALSE(ReadStall::read([] { return ReadStall::timedOut; }));
}
