// The plug-in instrument built directly: its host state (byte for byte the
// engine's without a map, the map as the last child with one, loads that
// empty the map, and truncated, oversized and hostile states), preparation on
// its own large-stack thread, and the shared log of two instances.
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "vst3/TavrelDAWPluginInstrument.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
// Members are built in order, so the folder and the three variables are in place before the
// instrument's constructor runs. Moving instrument above them would let it start with the user's
// own folders.
struct InstrumentFixture : ::testing::Test
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };
    std::unique_ptr<TavrelDAWPluginInstrument> instrument = std::make_unique<TavrelDAWPluginInstrument>();

    // Destroys the instrument while the test folder and variables still stand. It calls through
    // the pointer without checking it, so a test that resets instrument must put another one back.
    void TearDown() override
    {
        instrument->releaseResources();
        instrument.reset();
    }

    juce::MemoryBlock engineState()
    {
        juce::MemoryBlock block;
        // The qualified name bypasses the override and gives the engine's state alone; pluginState
        // goes through the override, which adds the map. Most state tests rest on comparing the
        // two.
        instrument->TimbresProcessor::getStateInformation(block);
        return block;
    }

    juce::MemoryBlock pluginState()
    {
        juce::MemoryBlock block;
        instrument->getStateInformation(block);
        return block;
    }

    // Maps a source as a user would: learning on, a target chosen, then one event sent through the
    // map. The target is stored as (kind << 24) | target, so kind 1 with target 3 becomes
    // 16777219. A failed ASSERT leaves only this helper, though it marks the test as failed.
    void learn(int kind, int target, const juce::MidiMessage& source, const juce::String& name)
    {
        auto& map = instrument->midiMap;
        map.setLearnActive(true);
        ASSERT_TRUE(map.selectTarget(kind, target, name));
        juce::MidiBuffer midi;
        midi.addEvent(source, 0);
        map.applyToBuffer(midi, false);
        map.setLearnActive(false);
    }
};

TEST_F(InstrumentFixture, NameAndEditorAreThePluginsOwn)
{
    EXPECT_EQ(instrument->getName(), "TavrelDAW");
    EXPECT_TRUE(instrument->hasEditor());
}

TEST_F(InstrumentFixture, WithoutMappingsTheStateIsTheEnginesByteForByte)
{
    instrument->prepareToPlay(48000.0, 256);
    ASSERT_TRUE(instrument->loadOrganIntoChannel(2, 0, nullptr, true));
    const auto engine = engineState();
    // More than the 8 bytes of magic and length, so the equality below compares real content.
    ASSERT_GT(engine.getSize(), 8u);
    EXPECT_EQ(pluginState(), engine);
    // A plain engine in the same configuration writes the same bytes.
    TimbresProcessor plain;
    plain.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(plain.loadOrganIntoChannel(2, 0, nullptr, true));
    juce::MemoryBlock plainState;
    plain.getStateInformation(plainState);
    plain.releaseResources();
    // Two separate objects must agree, so nothing particular to an instance, such as a time or a
    // path of its own, may enter the state.
    EXPECT_EQ(pluginState(), plainState);
}

TEST_F(InstrumentFixture, MappingsTravelAsTheLastChildAndComeBack)
{
    learn(1, 3, juce::MidiMessage::controllerEvent(2, 7, 1), "Volume");
    // The accented name checks that the text survives the trip through UTF-8 and XML.
    learn(2, 1205, juce::MidiMessage::noteOn(1, 36, (juce::uint8) 100), juce::String::fromUTF8("Botão"));
    const auto engine = engineState();
    const auto saved = pluginState();
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    auto engineXml = juce::AudioProcessor::getXmlFromBinary(engine.getData(), (int) engine.getSize());
    ASSERT_NE(engineXml, nullptr);
    EXPECT_EQ(xml->getTagName(), engineXml->getTagName());
    // Exactly one child more than the engine's own: the map is added as a single element, whatever
    // the number of mappings.
    ASSERT_EQ(xml->getNumChildElements(), engineXml->getNumChildElements() + 1);
    auto* last = xml->getChildElement(xml->getNumChildElements() - 1);
    ASSERT_EQ(last->getTagName(), "PLUGINMIDIMAP");
    EXPECT_EQ(last->getNumChildElements(), 2);

    auto other = std::make_unique<TavrelDAWPluginInstrument>();
    other->setStateInformation(saved.getData(), (int) saved.getSize());
    // Every slot is compared, the empty ones too, so a mapping that landed in a wrong slot as well
    // as the right one would show.
    for (int s = 0; s < PluginMidiMap::numSlots; ++s)
        ASSERT_EQ(other->midiMap.getSlot(s), instrument->midiMap.getSlot(s)) << s;
    EXPECT_EQ(other->midiMap.getMappingCount(), 2);
    EXPECT_EQ(other->midiMap.getTargetName((1 << 24) | 3), "Volume");
    // The engine never saw the map: its own state has no such child.
    juce::MemoryBlock otherEngine;
    // Qualified again, to see what the engine part of other received and not what the plug-in
    // would add on saving.
    other->TimbresProcessor::getStateInformation(otherEngine);
    auto otherXml = juce::AudioProcessor::getXmlFromBinary(otherEngine.getData(), (int) otherEngine.getSize());
    ASSERT_NE(otherXml, nullptr);
    EXPECT_EQ(otherXml->getChildByName("PLUGINMIDIMAP"), nullptr);
    EXPECT_EQ(otherEngine, engine);
    other.reset();
}

TEST_F(InstrumentFixture, AStateWithoutAMapEmptiesTheMap)
{
    // Taken before the learning, so this state has no map child. Loading it must clear the
    // mapping, or a project without mappings would inherit those of the one before.
    const auto before = engineState();
    learn(1, 0, juce::MidiMessage::controllerEvent(1, 20, 1), "A");
    ASSERT_EQ(instrument->midiMap.getMappingCount(), 1);
    instrument->setStateInformation(before.getData(), (int) before.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 0);
    EXPECT_EQ(pluginState(), before);
}

TEST_F(InstrumentFixture, AStateThatIsNotBinaryXmlLeavesTheMapAsItWas)
{
    learn(1, 0, juce::MidiMessage::controllerEvent(1, 20, 1), "A");
    const char junk[] = "not a state at all";
    // The array's size counts the terminator, 19 bytes in all: long enough for an 8-byte header,
    // but with the wrong magic.
    instrument->setStateInformation(junk, (int) sizeof(junk));
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);
    // A null pointer with a positive size, then a real pointer with zero and negative sizes; each
    // has to be turned away before any byte is read.
    instrument->setStateInformation(nullptr, 100);
    instrument->setStateInformation(junk, 0);
    instrument->setStateInformation(junk, -5);
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);
}

TEST_F(InstrumentFixture, TruncatedAndDamagedStatesNeverCrash)
{
    learn(1, 2, juce::MidiMessage::controllerEvent(1, 20, 1), "A");
    instrument->prepareToPlay(48000.0, 256);
    ASSERT_TRUE(instrument->loadOrganIntoChannel(0, 1, nullptr, true));
    const auto saved = pluginState();
    std::mt19937 random(7);
    // About 37 cuts spread over the state, starting with an empty one: 3700 bytes give a step of
    // 100. jmax keeps the step at 1 or more, since a state under 37 bytes would otherwise loop
    // forever.
    for (int cut = 0; cut < (int) saved.getSize(); cut += juce::jmax(1, (int) saved.getSize() / 37))
        instrument->setStateInformation(saved.getData(), cut);
    for (int round = 0; round < 20; ++round)
    {
        // Each round damages a new copy of the good state, so at most eight bytes differ from it.
        // The instrument itself isn't reset, and each load meets whatever the last one left.
        juce::MemoryBlock damaged(saved);
        for (int k = 0; k < 8; ++k)
            static_cast<char*>(damaged.getData())[random() % damaged.getSize()] = (char) (random() & 0xff);
        instrument->setStateInformation(damaged.getData(), (int) damaged.getSize());
    }
    // A valid state still loads afterwards.
    instrument->setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);
}

TEST_F(InstrumentFixture, AnOversizedHostileMapIsBounded)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(engineState().getData(), (int) engineState().getSize());
    ASSERT_NE(xml, nullptr);
    auto* map = xml->createNewChildElement("PLUGINMIDIMAP");
    const auto huge = juce::String::repeatedString("y", 1 << 20);
    // 800 entries more than the loader's limit, so the list is longer than what it may read.
    for (int i = 0; i < PluginMidiMap::maxLoadedEntries + 800; ++i)
    {
        auto* m = map->createNewChildElement("M");
        m->setAttribute("ch", 1);
        // The numbers cycle through 1 to 31 (i = 31 gives 1 again), so thousands of entries share
        // 31 sources, and the count expected below is 31.
        m->setAttribute("nr", 1 + i % 31);
        m->setAttribute("kind", 1);
        m->setAttribute("idx", i);
        // Only every thousandth entry carries the name of 1048576 characters, which is enough to
        // make the block huge. The first is i = 0, the target whose name length is checked below.
        if (i % 1000 == 0)
            m->setAttribute("name", huge);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    instrument->setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 31);
    EXPECT_LE(instrument->midiMap.getTargetName((1 << 24) | 0).length(), PluginMidiMap::maxNameLength);
    // Saving again writes what the map kept, not what it was given, so one hostile state can't
    // swell the project each time it is saved.
    const auto again = pluginState();
    EXPECT_LT(again.getSize(), block.getSize() / 100) << "the saved map holds only the mapped sources";
}

// A host state over the cap is refused whole, before it is decoded: the map
// keeps what it holds. The same state one byte shorter, at the cap, loads.
TEST_F(InstrumentFixture, AHostStateOverTheCapIsRefusedWhole)
{
    learn(1, 3, juce::MidiMessage::controllerEvent(2, 7, 1), "Volume");
    learn(1, 4, juce::MidiMessage::controllerEvent(2, 8, 1), "Pan");
    const auto saved = pluginState();
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    // A child of adjustable length. It stands after the map, which therefore is no longer the last
    // child; the load at the cap still has to find it.
    auto* pad = xml->createNewChildElement("PAD");
    // Each "z" is one byte in UTF-8 and needs no escaping, so the block grows by exactly one byte
    // per character of padding.
    const auto blockOf = [&](int padding) {
        pad->setAttribute("v", juce::String::repeatedString("z", padding));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        return block;
    };
    // The size with an empty attribute is everything but the padding. With an overhead of 1000,
    // padding of the cap minus 1000 lands exactly on the cap, and one more goes over.
    const int overhead = (int) blockOf(0).getSize();
    const auto over = blockOf(TavrelDAWPluginInstrument::maxHostStateBytes + 1 - overhead);
    ASSERT_EQ((int) over.getSize(), TavrelDAWPluginInstrument::maxHostStateBytes + 1);

    // Empties the map first, so the counts speak clearly: 0 means the padded state was refused, 2
    // means it was read.
    instrument->setStateInformation(engineState().getData(), (int) engineState().getSize());
    ASSERT_EQ(instrument->midiMap.getMappingCount(), 0);
    instrument->setStateInformation(over.getData(), (int) over.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 0) << "a state over the cap was read";

    const auto at = blockOf(TavrelDAWPluginInstrument::maxHostStateBytes - overhead);
    // The two sizes differ by a single byte and are asserted exactly, so the pair pins the limit
    // as inclusive.
    ASSERT_EQ((int) at.getSize(), TavrelDAWPluginInstrument::maxHostStateBytes);
    instrument->setStateInformation(at.getData(), (int) at.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 2);
}

// The cap leaves a wide margin over the largest state the engine writes: every
// channel holding a sound with names and paths at their longest (345,008
// bytes when measured, under a fortieth of the cap).
TEST_F(InstrumentFixture, TheLargestEngineStateIsFarBelowTheCap)
{
    const auto longest = juce::String::repeatedString("x", 4000);
    auto xml = juce::AudioProcessor::getXmlFromBinary(engineState().getData(), (int) engineState().getSize());
    ASSERT_NE(xml, nullptr);
    int layers = 0;
    for (auto* layer : xml->getChildWithTagNameIterator("LAYER"))
    {
        ++layers;
        // Six attributes of 4000 characters in 14 layers make 336000 bytes, nearly all of the
        // measured size.
        for (const char* name : { "timbre", "lib", "sfPath", "nordPath", "nordSubpath", "vstId" })
            layer->setAttribute(name, longest);
    }
    // Without this count, a renamed tag would leave the loop with nothing to fill and the size
    // check below would pass on a small state.
    ASSERT_EQ(layers, 14);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    // Sixteen times the state must still fit under the cap: 345008 bytes give 5520128.
    EXPECT_LT((int) block.getSize() * 16, TavrelDAWPluginInstrument::maxHostStateBytes);
}

TEST_F(InstrumentFixture, PrepareRunsOnItsOwnLargeStackThread)
{
    struct SmallStackCaller : juce::Thread
    {
        TavrelDAWPluginInstrument& target;
        juce::Thread::ThreadID self = nullptr;
        // The second argument is the stack size, 64 KiB. A prepareToPlay that did its work on the
        // caller's stack would have only that much.
        explicit SmallStackCaller(TavrelDAWPluginInstrument& t)
            : juce::Thread("small stack caller", 64 * 1024), target(t)
        {}
        void run() override
        {
            // Written on the caller's thread and read by the test only after waitForThreadToExit,
            // so it needs no lock.
            self = juce::Thread::getCurrentThreadId();
            target.prepareToPlay(44100.0, 128);
        }
    } caller(*instrument);
    ASSERT_TRUE(caller.startThread());
    ASSERT_TRUE(caller.waitForThreadToExit(60000));
    EXPECT_TRUE(instrument->isPrepared());
    // Checked before the comparison, because a null id would also differ from the caller's and
    // pass for a separate thread.
    EXPECT_NE(instrument->getLastPrepareThread(), nullptr);
    EXPECT_NE(instrument->getLastPrepareThread(), caller.self);
    // The block size given by the caller must arrive at the engine, although another thread did
    // the preparing.
    EXPECT_EQ(instrument->getEngineBlockSize(), 128);
}

TEST_F(InstrumentFixture, TwoInstancesShareOneLogWithOneWelcomeLine)
{
    auto second = std::make_unique<TavrelDAWPluginInstrument>();
    juce::Logger::writeToLog("linha de teste");
    second.reset();
    // With both instances gone, a new one is made before the file is read, so the test line has to
    // survive a log being closed and opened again.
    instrument.reset();
    instrument = std::make_unique<TavrelDAWPluginInstrument>(); // for TearDown
    const auto text = PluginLog::logFile().loadFileAsString();
    // Shows that the data folder variable took effect and the log isn't written among the user's
    // files.
    EXPECT_TRUE(PluginLog::logFile().isAChildOf(data.file())) << PluginLog::logFile().getFullPathName();
    EXPECT_TRUE(text.contains("linha de teste"));
    EXPECT_TRUE(text.contains("TavrelDAW plugin 1.6.68 em "));
}

TEST_F(InstrumentFixture, TheWelcomeLineIsWrittenOncePerLivingLog)
{
    // The fixture's instrument already lives, so its welcome line may be in the file; only a
    // change in the count matters.
    const auto before = PluginLog::logFile().loadFileAsString();
    auto count = [](const juce::String& s) {
        int n = 0;
        // Each search starts one character after the last hit, and indexOf gives -1 when none is
        // left, which ends the loop.
        for (int i = s.indexOf("TavrelDAW plugin 1.6.68 em "); i >= 0;
             i = s.indexOf(i + 1, "TavrelDAW plugin 1.6.68 em "))
            ++n;
        return n;
    };
    auto second = std::make_unique<TavrelDAWPluginInstrument>();
    auto third = std::make_unique<TavrelDAWPluginInstrument>();
    EXPECT_EQ(count(PluginLog::logFile().loadFileAsString()), count(before));
    third.reset();
    second.reset();
}

TEST_F(InstrumentFixture, MappedParameterEventsReachTheParameterInTheServiceTick)
{
    // The first of the engine's parameters, driven by a controller.
    auto* p = instrument->getParameters()[0];
    ASSERT_NE(p, nullptr);
    // Kind 1 with target 0 leads to the first parameter, as the checks on p below show.
    learn(1, 0, juce::MidiMessage::controllerEvent(1, 20, 1), p->getName(40));
    instrument->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 0);
    instrument->processBlock(audio, midi);
    EXPECT_TRUE(midi.isEmpty()) << "the mapped controller never reaches the engine";
    // Called by hand, so the step from processBlock to the parameter is checked without waiting
    // for a timer: processBlock takes the event out of the buffer, and the tick sets the value.
    // Controller value 127 becomes 1.0.
    instrument->serviceTick();
    EXPECT_FLOAT_EQ(p->getValue(), 1.0f);
    midi.clear();
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 0), 0);
    instrument->processBlock(audio, midi);
    // No serviceTick call this time: only running messages can bring the value down. Controller
    // value 0 gives exactly 0, so the plain comparison is sound.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return p->getValue() == 0.0f; }, 2000)) << "the 15 ms tick runs by itself";
}
} // namespace

namespace
{
// A host state whose text runs into an element beside its map: the one-line
// writer the state is encoded with again fails on such a tree.
TEST_F(InstrumentFixture, AStateMixingTextAndElementsIsRefusedNotEncoded)
{
    learn(1, 0, juce::MidiMessage::controllerEvent(1, 20, 1), "A");
    const auto good = pluginState();
    auto xml = juce::AudioProcessor::getXmlFromBinary(good.getData(), (int) good.getSize());
    ASSERT_NE(xml, nullptr);
    auto* odd = new juce::XmlElement("X");
    odd->addTextElement("texto solto");
    auto* inner = odd->createNewChildElement("Y");
    inner->setAttribute("a", juce::String::repeatedString("z", 200));
    inner->createNewChildElement("Z");
    // insertChildElement makes xml the owner of odd, so the test doesn't delete it.
    xml->insertChildElement(odd, 0);
    // Written by hand as a host would hand it over (the framework's writer can't).
    const auto text = "<" + xml->getTagName() + "><X>texto solto<Y a=\"" + juce::String::repeatedString("z", 200)
                      + "\"><Z/></Y></X><PLUGINMIDIMAP><M ch=\"1\" nr=\"21\" kind=\"1\" idx=\"4\"/></PLUGINMIDIMAP></"
                      + xml->getTagName() + ">";
    juce::MemoryBlock block;
    // The layout is magic, length, text and a closing zero. The length leaves out the zero, while
    // the append below adds it with the + 1.
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.getNumBytesAsUTF8();
    block.append(&magic, 4);
    block.append(&length, 4);
    block.append(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    instrument->setStateInformation(block.getData(), (int) block.getSize());
    // One mapping existed before the load too, so the count alone can't tell the old map from the
    // new; the slot below can, since it must hold target 4 and the learned one was target 0.
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1) << "the map is still read";
    EXPECT_EQ(instrument->midiMap.getSlot(PluginMidiMap::slotIndex(false, 1, 21)), (1 << 24) | 4);
}
} // namespace

// A host's state of deep nesting, or of text that is not UTF-8, meets the
// bounded reader: the framework's recursive parser would overflow the stack
// on the first and read past the end of the second. The map and the engine
// stay as they were; the saved state still loads.
TEST_F(InstrumentFixture, DeepOrBrokenHostStatesAreRefusedWhole)
{
    learn(1, 0, juce::MidiMessage::controllerEvent(1, 20, 1), "A");
    const auto saved = pluginState();
    // Takes raw bytes and not a String, so that text which isn't valid UTF-8 arrives unchanged.
    // The length field counts the text only, not the byte after it.
    const auto wrap = [](const juce::MemoryBlock& text) {
        juce::MemoryBlock block;
        const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.getSize();
        block.append(&magic, 4);
        block.append(&length, 4);
        block.append(text.getData(), text.getSize());
        block.append("", 1);
        return block;
    };
    // 400000 levels come to about 2.8 million bytes. The cap is over 16 times a state of at least
    // 336000 bytes, more than 5.3 million, so this one is refused for its depth and not for its
    // size.
    const auto deepText = "<TIMBRES2>" + juce::String::repeatedString("<a>", 400000)
                          + juce::String::repeatedString("</a>", 400000) + "<PLUGINMIDIMAP/></TIMBRES2>";
    const auto deep = wrap(juce::MemoryBlock(deepText.toRawUTF8(), deepText.getNumBytesAsUTF8()));
    instrument->setStateInformation(deep.getData(), (int) deep.getSize());
    // The text carries an empty map, which would clear the mapping if it were read; a count of 1
    // shows that nothing of the state was taken.
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);

    // The byte 0xFD never occurs in valid UTF-8. One stands inside an attribute and one is the
    // very last byte, where a decoder that took it as the start of a longer sequence would look
    // beyond the text.
    static const char brokenText[] = "<TIMBRES2 n=\"a\xfd\"><PLUGINMIDIMAP/></TIMBRES2>\xfd";
    // sizeof counts the literal's terminator, so one is taken off; wrap adds its own closing byte.
    const auto broken = wrap(juce::MemoryBlock(brokenText, sizeof(brokenText) - 1));
    instrument->setStateInformation(broken.getData(), (int) broken.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);

    instrument->setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 1);
    // The count above covers only the map; equal bytes show that the engine's part, too, is back
    // where it was.
    EXPECT_EQ(pluginState(), saved);
}
