// The stage-keyboard parts of the saved engine state: the text form of an
// effect state (its field count, characters and ranges), and the session
// element read back with its own ranges, written in its fixed key order and
// surviving a save and a restore unchanged, whatever a damaged file holds.
#include "StateTestSupport.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordFxText.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::String joined(int count, const juce::String& value = "0")
{
    juce::StringArray fields;
    for (int i = 0; i < count; ++i)
        fields.add(value);
    return "1:" + fields.joinIntoString(",");
}

TEST(NordFxText, DefaultStateIsOneColonAndSixtyTwoFields)
{
    const auto text = encodeNordFxState(NordLayerFxState {});
    ASSERT_TRUE(text.startsWith("1:"));
    juce::StringArray fields;
    fields.addTokens(text.substring(2), ",", {});
    ASSERT_EQ(fields.size(), 62);
    for (int i = 0; i < fields.size(); ++i)
    {
        const int field = i + 1; // counted from one
        const int expected = field == 4 ? 56 : field == 13 ? 4 : field == 14 ? 48 : field == 26 ? 64 : 0;
        EXPECT_EQ(fields[i], juce::String(expected)) << "field " << field;
    }
}

struct FxTextCase
{
    const char* name;
    juce::String text;
    bool accepted;
};

class NordFxTextForms : public ::testing::TestWithParam<FxTextCase>
{};

TEST_P(NordFxTextForms, AcceptedOrLeaveTheTargetUnchanged)
{
    const auto& c = GetParam();
    NordLayerFxState target;
    target.reverbAmount = 99; // a value no text of the table writes
    const auto before = target.toValues();
    EXPECT_EQ(decodeNordFxState(c.text, target), c.accepted) << c.name;
    if (c.accepted)
        EXPECT_EQ(target.reverbAmount, 7) << c.name;
    else
        EXPECT_EQ(target.toValues(), before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NordFxTextForms,
    ::testing::Values(FxTextCase { "sixty-one fields", joined(61, "7"), false },
                      FxTextCase { "sixty-two fields", joined(62, "7"), true },
                      FxTextCase { "sixty-three fields, the last ignored", joined(62, "7") + ",-99999", true },
                      FxTextCase { "126 fields", joined(126, "7"), true },
                      FxTextCase { "127 fields", joined(127, "7"), false },
                      FxTextCase { "eight characters", joined(61, "7") + ",12345678", false },
                      FxTextCase { "a decimal point", joined(61, "7") + ",1.5", false },
                      FxTextCase { "an empty field", joined(30, "7") + "," + joined(31, "7").substring(2) + ",",
                                   false },
                      FxTextCase { "a space", joined(61, "7") + ", 7", false },
                      FxTextCase { "another version", "2:" + joined(62, "7").substring(2), false },
                      FxTextCase { "empty", "", false }),
    [](const auto& info) {
        auto name = juce::String(info.param.name).upToFirstOccurrenceOf(",", false, false);
        for (const auto c : juce::String(" -"))
            name = name.replaceCharacter(c, '_');
        return name.toStdString();
    });

// The ranges of the fields (numbered from one), checked at both ends.
TEST(NordFxText, FieldsAreClampedToTheirRangesOnReading)
{
    struct Range
    {
        int field, lo, hi;
    };
    const Range ranges[] = { { 1, 0, 1 },           { 2, 0, 1 },     { 3, 0, 15 },      { 4, 0, 127 },
                             { 5, -127, 128 },      { 12, 0, 1 },    { 13, 0, 15 },     { 22, 0, 1 },
                             { 23, -60, 60 },       { 25, -60, 60 }, { 26, 0, 127 },    { 34, 0, 9 },
                             { 37, 0, 1 },          { 38, 0, 1 },    { 40, 0, 16383 },  { 41, -16383, 16384 },
                             { 43, -16383, 16384 }, { 44, 0, 127 },  { 50, 0, 3 },      { 55, 0, 15 },
                             { 56, 0, 1 },          { 57, 0, 127 },  { 60, -127, 128 }, { 61, 0, 3 },
                             { 62, 0, 15 } };
    for (const auto& r : ranges)
        for (const int sign : { -1, 1 })
        {
            juce::StringArray fields;
            for (int i = 1; i <= 62; ++i)
                fields.add(i == r.field ? juce::String(sign * 999999) : "0");
            NordLayerFxState target;
            ASSERT_TRUE(decodeNordFxState("1:" + fields.joinIntoString(","), target)) << r.field;
            EXPECT_EQ(target.toValues()[(size_t) (r.field - 1)], sign < 0 ? r.lo : r.hi) << "field " << r.field;
        }
}

TEST(NordFxText, AnyStateInRangeReadsBackAsWritten)
{
    NordLayerFxState state;
    state.mod1On = 1;
    state.mod1Type = 11;
    state.mod1AmountMorph = { -127, 5, 128 };
    state.eqTreble = -60;
    state.ampType = 9;
    state.delayTime = 16383;
    state.delayTimeMorph = { -16383, 0, 16384 };
    state.reverbOn = 1;
    state.reverbAmount = 64;
    state.reverbType = 4;
    NordLayerFxState read;
    ASSERT_TRUE(decodeNordFxState(encodeNordFxState(state), read));
    EXPECT_EQ(read.toValues(), state.toValues());
}

//==============================================================================
// The session element

struct SessionState : ::testing::Test
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };

    // A state whose channel 3 names a program layer whose file is gone: the
    // channel keeps its saved keys, so the session section bound to it stays.
    static juce::String stateWith(const juce::String& sessionAttributes, const juce::String& content = {})
    {
        return "<TIMBRES2 transposeSchema=\"1\" nordB3Schema=\"1\" nordRackSchema=\"1\"><NORD_SESSION "
               + sessionAttributes + ">" + content
               + "</NORD_SESSION><LAYER index=\"3\" nordEngine=\"1\" nordPath=\"Programas/Sumiu.ns4p\" "
                 "nordSubpath=\"#PIANO=0\"/></TIMBRES2>";
    }
};

TEST_F(SessionState, MasterClockAndCarrierGainKeepTheirSavedRanges)
{
    TimbresProcessor engine;
    statetest::restoreText(engine, stateWith("mstClk=\"260\" primarySubGain=\"2.0\" pno0Ch=\"3\""));
    const auto& r = engine.stageSession().record();
    ASSERT_TRUE(r.active);
    EXPECT_EQ(r.program.tempo, 260) << "the panel's clock setter stops at 240; a saved clock does not";
    EXPECT_FLOAT_EQ(r.carrierGain, 1.5f);
    EXPECT_FALSE(r.exclusive);
    EXPECT_EQ(r.sectionChannel[2], 3);
    EXPECT_EQ(r.channelMask, 1u << 3);
    EXPECT_EQ(r.program.name, "Nord Stage 4") << "no name saved, no program file read";
}

// The keys in the order every save writes them, each once.
TEST_F(SessionState, WrittenInItsKeyOrderAndReadBackByteForByte)
{
    const juce::String fx = "1:1,0,3,90,0,0,0,20,0,0,0,1,5,60,0,0,0,30,0,0,0,1,-12,6,0,50,0,0,0,40,0,0,0,2,1,70,0,1,1,"
                            "1000,-5,0,5,64,0,0,0,1,0,2,80,0,0,0,3,1,50,0,10,0,1,2";
    TimbresProcessor first;
    statetest::restoreText(first,
                           stateWith("name=\"Culto de domingo\" baseLayer=\"3\" activeScene=\"1\" progTranspOn=\"1\" "
                                     "progTranspSemi=\"-3\" mstClk=\"96\" orgFx=\""
                                     + fx + "\" syn2RawFx=\"" + fx
                                     + "\" containerPath=\"Programas/Sumiu.ns4p\" "
                                       "baseSubpath=\"Program/A.ns4p\" pnoSecS1=\"1\" pno0Ch=\"3\" pno0S1=\"1\" "
                                       "pno0Lvl=\"88\" pno0Hash=\"-1091633908\" syn1Osc=\"1\" syn1OscBank=\"4\""));
    const auto xml = statetest::saveXml(first);
    const auto* session = xml->getChildByName("NORD_SESSION");
    ASSERT_NE(session, nullptr);

    juce::StringArray order { "baseLayer",      "primarySubGain", "name",  "activeScene", "progTranspOn",
                              "progTranspSemi", "mstClk",         "orgFx", "orgRawFx" };
    for (int n = 0; n < 2; ++n)
        order.addArray({ "pno" + juce::String(n) + "Fx", "pno" + juce::String(n) + "RawFx" });
    for (int n = 0; n < 3; ++n)
        order.addArray({ "syn" + juce::String(n) + "Fx", "syn" + juce::String(n) + "RawFx" });
    order.addArray(
        { "containerPath", "baseSubpath", "orgSecS1", "orgSecS2", "pnoSecS1", "pnoSecS2", "synSecS1", "synSecS2" });
    for (int n = 0; n < 2; ++n)
        for (const char* k : { "Ch", "S1", "S2", "Lvl" })
            order.add("org" + juce::String(n) + k);
    for (int n = 0; n < 2; ++n)
        for (const char* k : { "Ch", "S1", "S2", "Lvl", "Hash" })
            order.add("pno" + juce::String(n) + k);
    for (int n = 0; n < 3; ++n)
        for (const char* k : { "Ch", "S1", "S2", "Lvl", "Osc", "OscBank", "Hash" })
            order.add("syn" + juce::String(n) + k);
    ASSERT_EQ(session->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(session->getAttributeName(i), order[i]) << i;

    EXPECT_EQ(session->getStringAttribute("name"), "Culto de domingo");
    EXPECT_EQ(session->getStringAttribute("orgFx"), fx);
    EXPECT_EQ(session->getStringAttribute("syn2RawFx"), fx);
    EXPECT_EQ(session->getStringAttribute("pno0Fx"), encodeNordFxState({}));
    EXPECT_EQ(session->getStringAttribute("containerPath"), "Programas/Sumiu.ns4p");
    EXPECT_EQ(session->getStringAttribute("baseSubpath"), "Program/A.ns4p");
    EXPECT_EQ(session->getStringAttribute("progTranspSemi"), "-3");
    EXPECT_EQ(session->getStringAttribute("pno0Hash"), "-1091633908");
    EXPECT_EQ(session->getStringAttribute("syn1OscBank"), "4");

    // Write, read, write: the same bytes.
    const auto once = statetest::save(first);
    TimbresProcessor second;
    second.setStateInformation(once.getData(), (int) once.getSize());
    EXPECT_EQ(statetest::text(statetest::save(second)), statetest::text(once));
}

// What a damaged or hand-edited file may hold: channels outside the engine,
// out-of-range and non-finite numbers, text and elements inside the session.
TEST_F(SessionState, DamagedValuesRestoreToASafeSession)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    statetest::restoreText(
        engine, stateWith("baseLayer=\"-4\" primarySubGain=\"nan\" activeScene=\"7\" progTranspSemi=\"-99\" "
                          "mstClk=\"99999999999\" org0Ch=\"99\" org1Ch=\"-7\" pno0Ch=\"3\" pno1Ch=\"14\" syn0Ch=\"x\" "
                          "pno0Lvl=\"99999\" syn1OscBank=\"-3\" orgFx=\"1:5,5,5\"",
                          "texto<B><C/></B>"));
    const auto& r = engine.stageSession().record();
    ASSERT_TRUE(r.active);
    EXPECT_EQ(r.carrierChannel, 0);
    EXPECT_TRUE(std::isfinite(r.carrierGain));
    EXPECT_FLOAT_EQ(r.carrierGain, 1.0f);
    EXPECT_EQ(r.program.activePanel, 1);
    EXPECT_EQ(r.program.transpose, -6);
    EXPECT_EQ(r.program.tempo, 285);
    EXPECT_EQ(r.program.piano.layers[0].level, 127);
    EXPECT_EQ(r.program.synth.layers[1].oscKind, 0);
    EXPECT_EQ(r.program.organ.fx, NordLayerFxState {}) << "a malformed effect text leaves the default state";
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ(r.sectionChannel[(size_t) slot], slot == 2 ? 3 : -1) << slot;
    EXPECT_EQ(r.channelMask, 1u << 3);

    // The engine plays on: a chord held and let go leaves nothing sounding.
    juce::AudioBuffer<float> buffer(2, 256);
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : { 60, 64, 67 })
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        if (b == 4)
            for (int note : { 60, 64, 67 })
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        buffer.clear();
        engine.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    EXPECT_LT(buffer.getMagnitude(0, 256), 1e-4f);

    // And what it saves is a stable state.
    const auto once = statetest::save(engine);
    TimbresProcessor again;
    again.setStateInformation(once.getData(), (int) once.getSize());
    EXPECT_EQ(statetest::text(statetest::save(again)), statetest::text(once));
    engine.releaseResources();
}

// A channel's effect state goes to its effects chain and comes back in the
// next save as read (values clamped to their ranges, tempo too).
TEST_F(SessionState, AChannelsEffectStateIsGivenToItAndSavedAgain)
{
    const juce::String fx = "1:1,0,3,90,0,0,0,20,0,0,0,1,5,60,0,0,0,30,0,0,0,1,-12,6,0,50,0,0,0,40,0,0,0,2,1,70,0,1,1,"
                            "1000,-5,0,5,64,0,0,0,1,0,2,80,0,0,0,3,1,50,0,10,0,1,2";
    TimbresProcessor engine;
    statetest::restoreText(engine, "<TIMBRES2 nordRackSchema=\"1\"><LAYER index=\"4\" nordFx=\"" + fx
                                       + ",77\" nordFxBpm=\"400\"/><LAYER index=\"5\" nordFx=\"1:1,2\"/></TIMBRES2>");
    ASSERT_TRUE(engine.stageSession().hasChannelFxState(4));
    EXPECT_EQ(engine.stageSession().channelFxTempo(4), 285);
    EXPECT_FALSE(engine.stageSession().hasChannelFxState(5)) << "a malformed text gives no effect state";
    const auto xml = statetest::saveXml(engine);
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
    {
        const int index = l->getIntAttribute("index");
        EXPECT_EQ(l->getStringAttribute("nordFx"), index == 4 ? fx : juce::String()) << index;
        EXPECT_EQ(l->getStringAttribute("nordFxBpm"), index == 4 ? "285" : "") << index;
    }
}

// A library sound this machine lacks empties its channel; the effects the
// channel was saved with are written back with the sound's name.
TEST_F(SessionState, EffectsOfAMissingSoundAreWrittenBack)
{
    const juce::String fx = "1:1,0,3,90,0,0,0,20,0,0,0,1,5,60,0,0,0,30,0,0,0,1,-12,6,0,50,0,0,0,40,0,0,0,2,1,70,0,1,1,"
                            "1000,-5,0,5,64,0,0,0,1,0,2,80,0,0,0,3,1,50,0,10,0,1,2";
    TimbresProcessor engine;
    statetest::restoreText(engine, "<TIMBRES2 nordRackSchema=\"1\"><LAYER index=\"2\" timbre=\"Piano Ausente\" "
                                   "lib=\"LibFaltando\" nordFx=\""
                                       + fx + "\" nordFxBpm=\"90\"/></TIMBRES2>");
    statetest::pumpUntil([] { return false; }, 50);
    const auto xml = statetest::saveXml(engine);
    const juce::XmlElement* layer = nullptr;
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
        if (l->getIntAttribute("index") == 2)
            layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getStringAttribute("timbre"), "Piano Ausente");
    EXPECT_EQ(layer->getStringAttribute("nordFx"), fx);
    EXPECT_EQ(layer->getStringAttribute("nordFxBpm"), "90");
}

// A session none of whose sections keeps a channel is no session: nothing of
// it is written back.
TEST_F(SessionState, ASessionWithoutChannelsIsNotKept)
{
    TimbresProcessor engine;
    statetest::restoreText(engine, "<TIMBRES2><NORD_SESSION name=\"Culto\" baseLayer=\"2\" pno0Ch=\"5\"/></TIMBRES2>");
    EXPECT_FALSE(engine.stageSession().isActive());
    EXPECT_EQ(statetest::saveXml(engine)->getChildByName("NORD_SESSION"), nullptr);
}
// A session's organ section placed on an empty channel by the restore is saved
// under the program's organ name; restoring that state again keeps the name
// (the organ loader names a restored organ after its family), so the state is
// stable: save, restore, save gives the same text.
TEST_F(SessionState, ARestoredOrganSectionKeepsItsNameThroughTheNextRestore)
{
    TimbresProcessor engine;
    statetest::restoreText(engine, "<TIMBRES2 nordB3Schema=\"1\" nordRackSchema=\"1\"><NORD_SESSION "
                                   "baseLayer=\"13\" org0Ch=\"3\"/><LAYER index=\"3\" vol=\"0.25\"/></TIMBRES2>");
    ASSERT_TRUE(engine.stageSession().isActive());
    ASSERT_TRUE(engine.isChannelOrgan(3));
    EXPECT_EQ(engine.getChannelSoundName(3), "Nord Stage 4 (Organ A)");
    const auto first = statetest::saveXml(engine)->toString();
    TimbresProcessor again;
    statetest::restoreText(again, first);
    EXPECT_EQ(again.getChannelSoundName(3), "Nord Stage 4 (Organ A)");
    EXPECT_EQ(statetest::saveXml(again)->toString(), first);
}

// Restoring over a live session: the restored session replaces it whole, the
// channels the restore places keep their saved key ranges, and nothing of the
// old session stays bound. The old session sits before the restored channels,
// and around a channel the restore gives a sound early and that must keep its
// sound and range when the old carrier, placed later, is emptied.
TEST_F(SessionState, ARestoreOverALiveSessionLeavesOnlyTheRestoredOne)
{
    // Channels whose program files are gone keep their saved keys, so the
    // sections bound to them stay.
    const auto layer = [](int c, const juce::String& extra = {}) {
        return "<LAYER index=\"" + juce::String(c) + "\" nordEngine=\"1\" nordPath=\"Programas/Sumiu" + juce::String(c)
               + ".ns4p\" nordSubpath=\"#PIANO=0\"" + extra + "/>";
    };
    const auto sessionOn = [](const juce::String& name, int a, int b, int carrier) {
        return "<NORD_SESSION name=\"" + name + "\" baseLayer=\"" + juce::String(carrier) + "\" pno0Ch=\""
               + juce::String(a) + "\" pno1Ch=\"" + juce::String(b) + "\" syn0Ch=\"" + juce::String(carrier) + "\"/>";
    };
    const juce::String head = "<TIMBRES2 transposeSchema=\"1\" nordB3Schema=\"1\" nordRackSchema=\"1\">";
    struct Old
    {
        int first, carrier;
    };
    for (const auto old : { Old { 0, 2 }, Old { 9, 11 } })
    {
        SCOPED_TRACE("old session on " + std::to_string(old.first) + ".." + std::to_string(old.carrier));
        TimbresProcessor engine;
        statetest::restoreText(engine, head + sessionOn("Antigo", old.first, old.first + 1, old.carrier)
                                           + layer(old.first) + layer(old.first + 1) + layer(old.carrier)
                                           + "</TIMBRES2>");
        ASSERT_TRUE(engine.stageSession().isActive());
        ASSERT_EQ(engine.stageSession().record().channelMask, 0b111u << old.first);

        statetest::restoreText(engine,
                               head + sessionOn("Novo", 4, 5, 6) + layer(4) + layer(5) + layer(6)
                                   + "<LAYER index=\"9\" timbre=\"Piano Ausente\" lib=\"LibFaltando\" noteLo=\"40\" "
                                     "noteHi=\"70\"/></TIMBRES2>");
        const auto& session = engine.stageSession();
        const auto& r = session.record();
        ASSERT_TRUE(r.active);
        EXPECT_EQ(r.program.name, "Novo");
        EXPECT_EQ(r.carrierChannel, 6);
        EXPECT_EQ(r.channelMask, 0b1110000u);
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_EQ(r.sectionChannel[(size_t) slot], slot == 2 ? 4 : slot == 3 ? 5 : slot == 4 ? 6 : -1) << slot;
        EXPECT_TRUE(session.values().gainsValid.load());
        EXPECT_EQ(session.values().gainChannel.load(), 6);
        EXPECT_EQ(session.values().gainMask.load(), 0b1110000u);
        EXPECT_EQ(engine.getChannelRouting().routing(9).noteLow.load(), 40);
        EXPECT_EQ(engine.getChannelRouting().routing(9).noteHigh.load(), 70);
        for (int c = old.first; c <= old.carrier; ++c)
            EXPECT_FALSE(engine.nordLayers().isNordLayerChannel(c)) << c;

        const auto xml = statetest::saveXml(engine);
        const auto* saved = xml->getChildByName("NORD_SESSION");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->getStringAttribute("name"), "Novo");
        EXPECT_EQ(saved->getIntAttribute("baseLayer"), 6);
        bool channel9Saved = false;
        for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
            if (l->getIntAttribute("index") == 9)
            {
                channel9Saved = true;
                EXPECT_EQ(l->getStringAttribute("timbre"), "Piano Ausente") << "its saved sound stays named";
                EXPECT_EQ(l->getIntAttribute("noteLo"), 40);
                EXPECT_EQ(l->getIntAttribute("noteHi"), 70);
            }
        EXPECT_TRUE(channel9Saved);
    }
}
} // namespace

// A restored session starts without the panel's section solo, so every
// restored section sounds; so does a session started from a channel.
TEST_F(SessionState, ARestoredOrStartedSessionHasNoSectionSolo)
{
    TimbresProcessor engine;
    statetest::restoreText(engine, stateWith("pno0Ch=\"3\""));
    ASSERT_TRUE(engine.stageSession().isActive());
    auto& solo = engine.stageSession().values().sectionSoloMask;
    solo = 1u << 3;
    statetest::restoreText(engine, stateWith("pno0Ch=\"3\""));
    ASSERT_TRUE(engine.stageSession().isActive());
    EXPECT_EQ(solo.load(), 0u);

    TimbresProcessor fresh;
    fresh.stageSession().values().sectionSoloMask = 1u << 5;
    fresh.stageSession().ensureNordSession(0);
    ASSERT_TRUE(fresh.stageSession().isActive());
    EXPECT_EQ(fresh.stageSession().values().sectionSoloMask.load(), 0u);
}
