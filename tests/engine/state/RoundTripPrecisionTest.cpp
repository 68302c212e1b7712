// Save -> restore -> save gives the same bytes from the very first save, for
// awkward real values: decimal values that have no exact float (0.001, 0.72), values
// outside a range (1e-5) and the ends of the ranges. The expected values are the
// floats nearest to the decimal numbers, computed here independently of the engine.
#include "tests/engine/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tavrel::engine::ChannelParameters;
using tavrel::engine::GlobalParameters;

struct Case
{
    const char* what;
    std::function<juce::AudioParameterFloat*(TimbresProcessor&)> parameter;
    float value;    // what is set
    float expected; // the float nearest to the decimal value the engine should hold
};

juce::AudioParameterFloat* channel(TimbresProcessor& e, juce::AudioParameterFloat* ChannelParameters::*member)
{
    return e.channelParameters(3).*member;
}

std::vector<Case> cases()
{
    using C = ChannelParameters;
    auto ch = [](juce::AudioParameterFloat* C::*m) { return [m](TimbresProcessor& e) { return channel(e, m); }; };
    auto gl = [](juce::AudioParameterFloat* GlobalParameters::*m) {
        return [m](TimbresProcessor& e) { return e.globalParameters().*m; };
    };
    return {
        { "nfEnvA 0.001", ch(&C::nFilterEnvA), 0.001f, 0.001f },
        { "nfEnvA 1e-5 (below the range)", ch(&C::nFilterEnvA), 1e-5f, 0.0005f },
        { "nfEnvA 0.0005 (low end)", ch(&C::nFilterEnvA), 0.0005f, 0.0005f },
        { "nfEnvA 45 (high end)", ch(&C::nFilterEnvA), 45.0f, 45.0f },
        { "nfEnvA 0.0123", ch(&C::nFilterEnvA), 0.0123f, 0.0123f },
        { "nfEnvD 0.001 (low end)", ch(&C::nFilterEnvD), 0.001f, 0.001f },
        { "nfEnvR 0.55", ch(&C::nFilterEnvR), 0.55f, 0.55f },
        { "nfEnvR 0.003 (low end)", ch(&C::nFilterEnvR), 0.003f, 0.003f },
        { "nfCut 13.97 (low end)", ch(&C::nFilterCut), 13.97f, 13.97f },
        { "nfCut 18000", ch(&C::nFilterCut), 18000.0f, 18000.0f },
        { "nfCut 32000 (high end)", ch(&C::nFilterCut), 32000.0f, 32000.0f },
        { "attack 0.001 (low end)", ch(&C::attack), 0.001f, 0.001f },
        { "attack 0.003", ch(&C::attack), 0.003f, 0.003f },
        { "attack 2 (high end)", ch(&C::attack), 2.0f, 2.0f },
        { "release 0.05 (low end)", ch(&C::release), 0.05f, 0.05f },
        { "release 0.55", ch(&C::release), 0.55f, 0.55f },
        { "release 12 (high end)", ch(&C::release), 12.0f, 12.0f },
        { "lcut 0.32", ch(&C::lcut), 0.32f, 0.32f },
        { "rvb 0.72", ch(&C::rvb), 0.72f, 0.72f },
        { "rvb 0.29", ch(&C::rvb), 0.29f, 0.29f },
        { "eqLow -12 (low end)", ch(&C::eqLow), -12.0f, -12.0f },
        { "eqMid 0.07", ch(&C::eqMid), 0.07f, 0.07f },
        { "nAmpMidHz 850", ch(&C::nAmpMidHz), 850.0f, 850.0f },
        { "nAmpTreble -15 (low end)", ch(&C::nAmpTreble), -15.0f, -15.0f },
        { "vol 1.5 (high end)", ch(&C::vol), 1.5f, 1.5f },
        { "rvbreturn 0.72", gl(&GlobalParameters::rvbreturn), 0.72f, 0.72f },
        { "rvbreturn 1e-5", gl(&GlobalParameters::rvbreturn), 1e-5f, 0.0f },
        { "gain 0.01", gl(&GlobalParameters::gain), 0.01f, 0.01f },
    };
}

juce::MemoryBlock roundTrip(const juce::MemoryBlock& first)
{
    TimbresProcessor restored;
    restored.setStateInformation(first.getData(), (int) first.getSize());
    return statetest::save(restored);
}

// Every float parameter's default, and every value a set can give, is a value the
// range gives back unchanged: a saved value comes back as itself.
TEST(RoundTripPrecision, EveryFloatDefaultIsALegalValueOfItsRange)
{
    TimbresProcessor engine;
    int checked = 0;
    for (auto* p : engine.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(p))
        {
            const float def = f->get();
            EXPECT_EQ(f->convertFrom0to1(f->convertTo0to1(def)), def) << f->getName(64);
            f->setValueNotifyingHost(f->convertTo0to1(def));
            EXPECT_EQ(f->get(), def) << f->getName(64);
            ++checked;
        }
    EXPECT_GT(checked, 14 * 20);
}

// A value set as a person or a sound's defaults would set it: the engine holds the
// float nearest the decimal value, the first save writes it, and a restore gives the
// same bytes back.
TEST(RoundTripPrecision, AwkwardValuesSurviveTheFirstRoundTrip)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE(c.what);
        TimbresProcessor engine;
        auto* p = c.parameter(engine);
        ASSERT_NE(p, nullptr);
        *p = c.value;
        EXPECT_EQ(p->get(), c.expected);
        const auto first = statetest::save(engine);
        const auto second = roundTrip(first);
        EXPECT_EQ(statetest::text(first), statetest::text(second));
        EXPECT_TRUE(first == second);

        TimbresProcessor restored;
        restored.setStateInformation(first.getData(), (int) first.getSize());
        EXPECT_EQ(c.parameter(restored)->get(), c.expected);
    }
}

// Tone profiles carry their values as written: the same awkward values in a TONE
// come back as the same text.
TEST(RoundTripPrecision, ToneProfileValuesSurviveTheFirstRoundTrip)
{
    struct ToneCase
    {
        const char* what;
        float ToneValues::*field;
        float value, expected;
    };
    const ToneCase toneCases[] = {
        { "nfEnvA 0.001", &ToneValues::nfEnvA, 0.001f, 0.001f },
        { "nfEnvA 1e-5", &ToneValues::nfEnvA, 1e-5f, 0.0005f },
        { "nfEnvA 45", &ToneValues::nfEnvA, 45.0f, 45.0f },
        { "attack 0.001", &ToneValues::attack, 0.001f, 0.001f },
        { "lcut 0.72", &ToneValues::lcut, 0.72f, 0.72f },
        { "nfCut 13.97", &ToneValues::nfCut, 13.97f, 13.97f },
        { "nEqMidHz 8000", &ToneValues::nEqMidHz, 8000.0f, 8000.0f },
        { "release 0.0500001", &ToneValues::release, 0.0500001f, 0.0500001f },
    };
    for (const auto& c : toneCases)
    {
        SCOPED_TRACE(c.what);
        TimbresProcessor engine;
        ToneValues v;
        v.*c.field = c.value;
        engine.getToneProfiles().store(2, "Airy", "/lib/pads", v);
        const auto first = statetest::save(engine);
        const auto second = roundTrip(first);
        EXPECT_EQ(statetest::text(first), statetest::text(second));
        EXPECT_TRUE(first == second);

        TimbresProcessor restored;
        restored.setStateInformation(first.getData(), (int) first.getSize());
        ToneValues back;
        ASSERT_TRUE(restored.getToneProfiles().findStoredToneProfile(2, "Airy", "/lib/pads", back));
        EXPECT_EQ(back.*c.field, c.expected);
    }
}

// A fresh engine whose channel tone was captured (as when a person loads a sound or
// a plug-in over it) saves values that come back unchanged the first time.
TEST(RoundTripPrecision, CapturedDefaultToneRoundTripsFromTheFirstSave)
{
    TimbresProcessor engine;
    engine.getToneProfiles().store(0, "Grand", "/lib/pianos", engine.captureToneProfile(0));
    const auto first = statetest::save(engine);
    EXPECT_TRUE(statetest::text(first).contains("nfEnvA=\"0.001"));
    const auto second = roundTrip(first);
    EXPECT_EQ(statetest::text(first), statetest::text(second));
    // The restored engine sets every channel parameter to its default (what a reset
    // does) and captures the same sound's tone again, as a reload of it would: the
    // save still writes what the first one wrote.
    TimbresProcessor reset;
    reset.setStateInformation(first.getData(), (int) first.getSize());
    for (int c = 0; c < 14; ++c)
        for (auto* p : reset.channelParameters(c).all())
            p->setValueNotifyingHost(p->getDefaultValue());
    EXPECT_EQ(reset.captureToneProfile(0).nfEnvA, 0.001f);
    reset.getToneProfiles().store(0, "Grand", "/lib/pianos", reset.captureToneProfile(0));
    EXPECT_EQ(statetest::text(first), statetest::text(statetest::save(reset)));
}
} // namespace
