// The host-visible parameter list: identifiers in registration order, names,
// ranges, defaults and the power mapping of the four time/cutoff parameters.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrel::engine;

namespace
{
// The panel's continuous controls (knobs, faders, encoders, drawbars), listed by hand.
const int kPanelParameterNumbers[] = { 3,   5,   9,   10,  29,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,
                                       91,  92,  93,  102, 103, 104, 111, 113, 116, 120, 121, 125, 126, 129, 130,
                                       131, 141, 142, 151, 152, 161, 162, 163, 164, 165, 174, 175, 176, 189, 202 };

// Built by hand from the layout: the host indices are this exact order.
std::vector<std::string> expectedIds()
{
    // Hosts address parameters by index, so the order of the groups matters as much as the names.
    // The sizes add up as 14 * 12 + 7 + 14 * 7 + 14 + 14 * 17 + 45 + 7 = 577.
    std::vector<std::string> ids;
    const char* mixer[] = { "vol", "transp", "loop", "mute", "solo", "on", "comp", "dly", "lcut", "hcut", "aeq", "rvb" };
    // The channel is the outer loop, so each channel's twelve controls stay together: "mute2" has
    // index 2 * 12 + 3 = 27. Swapping the loops would keep the same names but move nearly all the
    // indices.
    for (int c = 0; c < 14; ++c)
        for (auto* k : mixer)
            ids.push_back(std::string(k) + std::to_string(c));
    // Indices 168 to 174, between the mixer block and the envelope block.
    for (auto* g : { "gain", "gtransp", "gsus", "pedinv", "velcurve", "rvbpreset", "rvbreturn" })
        ids.push_back(g);
    const char* env[] = { "attack", "release", "eqLow", "eqMid", "eqHigh", "rotMode", "rotAmt" };
    // Indices 175 to 272, seven for each channel.
    for (int c = 0; c < 14; ++c)
        for (auto* k : env)
            ids.push_back(std::string(k) + std::to_string(c));
    // Indices 273 to 286. The octave has a block of its own and is not part of the per-channel
    // groups above.
    for (int c = 0; c < 14; ++c)
        ids.push_back("oct" + std::to_string(c));
    const char* sample[] = { "nFilterOn", "nFilterType", "nFilterCut", "nFilterRes", "nFilterTrack", "nFilterDrive",
                             "nFilterBright", "nFilterEnvAmt", "nFilterEnvA", "nFilterEnvD", "nFilterEnvR", "nFilterVel",
                             "nAmpEqOn", "nAmpBass", "nAmpMid", "nAmpMidHz", "nAmpTreble" };
    // Indices 287 to 524, seventeen for each channel, which puts the first panel parameter at 525.
    for (int c = 0; c < 14; ++c)
        for (auto* k : sample)
            ids.push_back(std::string(k) + std::to_string(c));
    // One parameter per continuous control of the stage-keyboard panel, numbered by
    // its control, in the panel's pair order.
    for (int id : kPanelParameterNumbers)
        ids.push_back("nordPanel" + std::to_string(id));
    // Indices 570 to 576, after the panel parameters and apart from the other global ones.
    for (auto* g : { "rvbdecay", "rvbpredelay", "rvbtone", "rvbmod", "rvbon", "rvbhold", "velcustomon" })
        ids.push_back(g);
    return ids;
}

// Returns a pointer the engine owns, or null. Panel parameters are not ranged parameters, so their
// identifiers give null here as well.
juce::RangedAudioParameter* find(TimbresProcessor& e, const juce::String& id)
{
    for (auto* p : e.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}
} // namespace

TEST(ParameterLayout, IdsInExactRegistrationOrder)
{
    TimbresProcessor engine;
    const auto expected = expectedIds();
    // 532 regular parameters; the 45 panel parameters sit between the sample block
    // (ending at host index 524) and the reverb details.
    ASSERT_EQ(expected.size(), 532u + 45u);
    const auto& params = engine.getParameters();
    ASSERT_EQ(params.size(), 577);
    for (int i = 0; i < params.size(); ++i)
    {
        auto* r = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getParameterID().toStdString(), expected[(size_t) i]) << "index " << i;
        EXPECT_EQ(r->getParameterIndex(), i);
        EXPECT_EQ(r->getVersionHint(), 1);
        // 525 + 45 = 570, so the panel block covers 525 to 569.
        const bool panel = i >= 525 && i < 570;
        // Checks both directions at once: the cast must fail inside the panel block and succeed
        // outside it.
        EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(params[i]) == nullptr, panel) << "index " << i;
        EXPECT_EQ(r->isAutomatable(), !panel) << "index " << i;
    }
    // Identifiers count channels from 0 and names from 1, so "vol0" reads as Canal 1.
    EXPECT_EQ(params[0]->getName(100), "Canal 1 Volume");
    EXPECT_EQ(params[576]->getName(100), "Resposta do teclado: curva desenhada");
}

TEST(ParameterLayout, NamesAndVersionHints)
{
    TimbresProcessor engine;
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        { "transp9", "Canal 10 Transpor" },       { "vol0", "Canal 1 Volume" },
        { "nFilterCut13", "Canal 14 Sample Filter Cutoff" }, { "on3", "Canal 4 Ligado" },
        { "oct1", "Canal 2 Oitava" },             { "gain", "Volume geral" },
        { "velcurve", "Resposta do teclado" },    { "rvbpreset", "Tavrel Reverb" },
        { "velcustomon", "Resposta do teclado: curva desenhada" }, { "nAmpMidHz5", "Canal 6 Sample Amp EQ Mid Frequency" },
    };
    for (const auto& c : cases)
    {
        auto* p = find(engine, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        // The limit of 100 characters is longer than any name in the table, so nothing is cut off.
        EXPECT_EQ(p->getName(100), juce::String(c.name)) << c.id;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
}

TEST(ParameterLayout, DefaultsAndRanges)
{
    TimbresProcessor engine;
    struct Case { const char* id; float def, lo, hi; };
    const Case cases[] = {
        { "vol2", 1.0f, 0.0f, 1.5f },       { "transp2", 0.0f, -24.0f, 24.0f }, { "on2", 1.0f, 0.0f, 1.0f },
        { "attack2", 0.003f, 0.001f, 2.0f }, { "release2", 0.55f, 0.05f, 12.0f }, { "eqLow2", 0.0f, -12.0f, 12.0f },
        { "rotMode2", 1.0f, 0.0f, 2.0f },   { "oct2", 0.0f, -4.0f, 4.0f },       { "nFilterType2", 1.0f, 0.0f, 5.0f },
        { "nFilterCut2", 18000.0f, 13.97f, 32000.0f }, { "nFilterEnvA2", 0.001f, 0.0005f, 45.0f },
        { "nFilterEnvD2", 10.0f, 0.001f, 45.0f }, { "nFilterEnvR2", 0.55f, 0.003f, 45.0f },
        { "nAmpMidHz2", 850.0f, 200.0f, 8000.0f }, { "gain", 1.0f, 0.0f, 1.5f }, { "gtransp", 0.0f, -12.0f, 12.0f },
        { "velcurve", 2.0f, 0.0f, 4.0f },   { "rvbpreset", 1.0f, 0.0f, 11.0f },   { "rvbreturn", 0.72f, 0.0f, 1.0f },
        { "rvbdecay", 0.5f, 0.0f, 1.0f },   { "rvbon", 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto* p = find(engine, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        const auto& range = p->getNormalisableRange();
        // The default is held normalised, so it is converted back to plain units before the
        // comparison.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), c.def, 1e-3f) << c.id;
        // The limits are compared in plain units; for choices such as rotMode they are the first
        // and last index, 0 and 2.
        EXPECT_FLOAT_EQ(range.start, c.lo) << c.id;
        EXPECT_FLOAT_EQ(range.end, c.hi) << c.id;
    }
}

TEST(ParameterLayout, PowerMappedRangesFollowTheWorkedValues)
{
    TimbresProcessor engine;
    auto* cut = find(engine, "nFilterCut3");
    ASSERT_NE(cut, nullptr);
    // 13.97 + (32000 - 13.97) * 0.5^4 = 2013.096875, 2013.10 after the 0.01 snap.
    cut->setValueNotifyingHost(0.5f);
    // The conversion also snaps to the interval, so it gives about 2013.10 and not the raw
    // 2013.096875; the tolerance of 0.01 covers the difference of 0.003.
    EXPECT_NEAR(cut->convertFrom0to1(0.5f), 2013.096875f, 0.01f);
    // Snapping counts steps from the range start, not from zero: (2013.096875 - 13.97) / 0.01
    // rounds to 199913 steps, and 13.97 + 1999.13 = 2013.10.
    EXPECT_NEAR(cut->getNormalisableRange().snapToLegalValue(2013.096875f), 2013.10f, 1e-3f);
    EXPECT_FLOAT_EQ(cut->getNormalisableRange().interval, 0.01f);
    // JUCE raises the normalised value to 1 / skew, so a skew of 0.25 gives the fourth power used
    // above.
    EXPECT_FLOAT_EQ(cut->getNormalisableRange().skew, 0.25f);

    auto* envR = find(engine, "nFilterEnvR0");
    ASSERT_NE(envR, nullptr);
    EXPECT_NEAR(envR->convertFrom0to1(1.0f), 45.0f, 1e-4f);
    // 0.003 is the start of the range and must map to exactly 0, with the power curve adding no
    // offset.
    EXPECT_FLOAT_EQ(envR->convertTo0to1(0.003f), 0.0f);
    EXPECT_FLOAT_EQ(envR->getNormalisableRange().skew, 0.3f);
    EXPECT_FLOAT_EQ(find(engine, "nFilterEnvA4")->getNormalisableRange().interval, 0.0001f);
}

TEST(ParameterLayout, KeyboardResponseSetsBothParameters)
{
    TimbresProcessor engine;
    const auto& g = engine.globalParameters();
    // Out of range: the curve is limited to its last index, 4, and the drawn curve stays off.
    engine.keyboardResponse().setKeyboardResponse(7);
    EXPECT_EQ(readChoice(g.velcurve, -1), 4);
    EXPECT_FALSE(readBool(g.velcustomon));
    // 5 stands for the drawn curve. It has no index of its own in velcurve, which goes on reading
    // 4, and is marked by the separate switch.
    engine.keyboardResponse().setKeyboardResponse(5);
    EXPECT_EQ(readChoice(g.velcurve, -1), 4);
    EXPECT_TRUE(readBool(g.velcustomon));
    // Going back to a preset curve has to clear the switch too, or the drawn curve would stay
    // selected.
    engine.keyboardResponse().setKeyboardResponse(1);
    EXPECT_EQ(readChoice(g.velcurve, -1), 1);
    EXPECT_FALSE(readBool(g.velcustomon));
}

TEST(ParameterLayout, NonFiniteValuesReadAsDefaults)
{
    TimbresProcessor engine;
    const auto& p = engine.channelParameters(0);
    p.vol->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    // The fallback of -1 is not what comes back: a parameter holding NaN reads as its own default,
    // 1.0. The checks below likewise use fallbacks that differ from the expected value.
    EXPECT_FLOAT_EQ(readFloat(p.vol, -1.0f), 1.0f);
    p.rotMode->setValueNotifyingHost(std::numeric_limits<float>::infinity());
    const int idx = readChoice(p.rotMode, -1);
    // Infinity may end up as any legal choice, so only the bounds 0 to 2 are checked; the fallback
    // of -1 would fail.
    EXPECT_GE(idx, 0);
    EXPECT_LE(idx, 2);
    p.on->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(readBool(p.on)); // default on
    p.transp->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    // The default transposition is 0, while the fallback would have given 99.
    EXPECT_EQ(readInt(p.transp, 99), 0);
    engine.globalParameters().rvbreturn->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(readFloat(engine.globalParameters().rvbreturn, 0.0f), 0.72f);
}

TEST(ParameterLayout, KeyRangeNeverInverts)
{
    TimbresProcessor engine;
    // Equal ends are legal and leave a range of one key.
    engine.getChannelRouting().setKeyRange(3, 60, 60);
    EXPECT_EQ(engine.getChannelRouting().routing(3).noteLow.load(), 60);
    EXPECT_EQ(engine.getChannelRouting().routing(3).noteHigh.load(), 60);
    engine.getChannelRouting().setKeyRange(3, 70, 20);
    // The ends are not swapped: the low key of 70 wins and the high key of 20 is raised to meet
    // it.
    EXPECT_EQ(engine.getChannelRouting().routing(3).noteHigh.load(), 70);
    // No value is read back for these two calls; they only have to return without touching memory
    // outside the channel array.
    engine.getChannelRouting().setKeyRange(99, 0, 10); // ignored
    engine.getChannelRouting().setKeyRange(-1, 0, 10);
}
