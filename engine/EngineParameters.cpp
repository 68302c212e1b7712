#include "engine/EngineParameters.h"

#include <cmath>
#include <utility>

namespace tavrel::engine
{
namespace
{
juce::ParameterID pid(const juce::String& id) { return juce::ParameterID { id, 1 }; }

juce::String channelName(int ch, const char* suffix)
{
    return "Canal " + juce::String(ch + 1) + suffix;
}

juce::String channelId(const char* key, int ch)
{
    return juce::String(key) + juce::String(ch);
}

// The float nearest to the grid point start + k * step, where the grid is read as the
// decimal numbers the step and start were written as (0.01, 0.0001, 13.97). Snapping
// by float arithmetic lands one float step beside many decimal values (0.72 became
// 0.71999997, 0.001 became 0.00099999993), so a value set from its decimal form, or
// a parameter still at its constructed default, was not a legal value of its own
// range and moved by one float step on its first save and restore. `halvesAway`
// rounds a point exactly between two grid points away from zero, else upwards.
float snapToDecimalGrid(float start, float end, float step, float v, bool halvesAway)
{
    if (step > 0.0f && std::isfinite(v))
    {
        // A step below 1 is 1/n for a whole n (0.01 -> 100); grid points are then k / n,
        // a division of whole numbers that gives the nearest double to the decimal.
        const double inverse = std::round(1.0 / (double) step);
        const bool fractional = step < 1.0f && inverse > 0.0
                                && std::abs(1.0 / (double) step - inverse) <= 1.0e-4 * inverse;
        const double stepD = fractional ? 1.0 / inverse : (double) step;
        auto steps = [&](double x) { return fractional ? x * inverse : x / stepD; };
        auto point = [&](double k) { return fractional ? k / inverse : k * stepD; };
        double k = 0.0;
        if (halvesAway)
            k = std::round(steps((double) v));
        else
        {
            const double origin = std::round(steps((double) start));
            k = origin + std::floor(steps((double) v) - origin + 0.5);
        }
        v = (float) point(k);
    }
    return (v <= start || end <= start) ? start : (v >= end ? end : v);
}

// Linear or skewed like the framework's own range (same mapping, so normalised values
// hosts stored keep their meaning), snapped to the decimal grid.
juce::NormalisableRange<float> decimalRange(float lo, float hi, float step, float skew)
{
    juce::NormalisableRange<float> range(
        lo, hi,
        [skew](float s, float e, float x) {
            x = juce::jlimit(0.0f, 1.0f, x);
            if (skew != 1.0f && x > 0.0f)
                x = std::exp(std::log(x) / skew);
            return s + (e - s) * x;
        },
        [skew](float s, float e, float v) {
            const float p = juce::jlimit(0.0f, 1.0f, (v - s) / (e - s));
            return skew == 1.0f ? p : std::pow(p, skew);
        },
        [step](float s, float e, float v) { return snapToDecimalGrid(s, e, step, v, false); });
    range.interval = step;
    range.skew = skew;
    return range;
}

juce::NormalisableRange<float> linear(float lo, float hi, float step)
{
    return decimalRange(lo, hi, step, 1.0f);
}

juce::NormalisableRange<float> skewed(float lo, float hi, float step, float skew)
{
    return decimalRange(lo, hi, step, skew);
}
} // namespace

juce::NormalisableRange<float> makePowerMappedRange(float start, float end, float snap, float skew)
{
    juce::NormalisableRange<float> range(
        start, end,
        [skew](float s, float e, float x) {
            x = juce::jlimit(0.0f, 1.0f, x);
            return s + (e - s) * std::pow(x, 1.0f / skew);
        },
        [skew](float s, float e, float v) {
            if (e - s <= 0.0f)
                return 0.0f;
            float p = (v - s) / (e - s);
            if (!(p > 0.0f))
                return 0.0f;
            p = juce::jmin(p, 1.0f);
            return std::pow(p, skew);
        },
        [snap](float s, float e, float v) { return snapToDecimalGrid(s, e, snap, v, true); });
    // Recorded so that a host asking for the number of steps sees them.
    range.interval = snap;
    range.skew = skew;
    return range;
}

std::array<juce::RangedAudioParameter*, 37> ChannelParameters::all() const
{
    return { vol, transp, oct, loop, mute, solo, on, comp, dly, attack, release, lcut, hcut,
             eqLow, eqMid, eqHigh, aeq, rvb, rotMode, rotAmt, nFilterOn, nFilterType, nFilterCut,
             nFilterRes, nFilterTrack, nFilterDrive, nFilterBright, nFilterEnvAmt, nFilterEnvA,
             nFilterEnvD, nFilterEnvR, nFilterVel, nAmpEqOn, nAmpBass, nAmpMid, nAmpMidHz, nAmpTreble };
}

namespace
{
// One of the framework's parameter types, counting each stored value in the
// engine's change count (valueChanged runs after every store, whichever
// thread or path set the value). `Value` is what the type's valueChanged takes.
template <class Base, class Value>
class Counted final : public Base
{
public:
    template <class... Args>
    explicit Counted(std::atomic<std::uint32_t>& count, Args&&... args)
        : Base(std::forward<Args>(args)...), changes(count)
    {}

protected:
    void valueChanged(Value) override { changes.fetch_add(1, std::memory_order_release); }

private:
    std::atomic<std::uint32_t>& changes;
};
using CountedFloat = Counted<juce::AudioParameterFloat, float>;
using CountedInt = Counted<juce::AudioParameterInt, int>;
using CountedBool = Counted<juce::AudioParameterBool, bool>;
using CountedChoice = Counted<juce::AudioParameterChoice, int>;
} // namespace

void createParameters(const std::function<void(std::unique_ptr<juce::AudioProcessorParameter>)>& add,
                      std::array<ChannelParameters, kNumChannels>& channels,
                      GlobalParameters& g,
                      const ParameterLayoutHooks& hooks)
{
    // Small makers that keep the reference and register in one step.
    auto addFloat = [&](juce::AudioParameterFloat*& ref, const juce::String& id, const juce::String& name,
                        juce::NormalisableRange<float> range, float def) {
        auto p = std::make_unique<CountedFloat>(g.valueChanges, pid(id), name, range, def);
        ref = p.get();
        add(std::move(p));
    };
    auto addInt = [&](juce::AudioParameterInt*& ref, const juce::String& id, const juce::String& name,
                      int lo, int hi, int def) {
        auto p = std::make_unique<CountedInt>(g.valueChanges, pid(id), name, lo, hi, def);
        ref = p.get();
        add(std::move(p));
    };
    auto addBool = [&](juce::AudioParameterBool*& ref, const juce::String& id, const juce::String& name, bool def) {
        auto p = std::make_unique<CountedBool>(g.valueChanges, pid(id), name, def);
        ref = p.get();
        add(std::move(p));
    };
    auto addChoice = [&](juce::AudioParameterChoice*& ref, const juce::String& id, const juce::String& name,
                         const juce::StringArray& choices, int def) {
        auto p = std::make_unique<CountedChoice>(g.valueChanges, pid(id), name, choices, def);
        ref = p.get();
        add(std::move(p));
    };

    // 1. The mixer block of every channel.
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        addFloat(c.vol, channelId("vol", ch), channelName(ch, " Volume"), linear(0.0f, 1.5f, 0.01f), 1.0f);
        addInt(c.transp, channelId("transp", ch), channelName(ch, " Transpor"), -24, 24, 0);
        addBool(c.loop, channelId("loop", ch), channelName(ch, " Loop"), false);
        addBool(c.mute, channelId("mute", ch), channelName(ch, " Mute"), false);
        addBool(c.solo, channelId("solo", ch), channelName(ch, " Solo"), false);
        addBool(c.on, channelId("on", ch), channelName(ch, " Ligado"), true);
        addFloat(c.comp, channelId("comp", ch), channelName(ch, " Compressor"), linear(0.0f, 1.0f, 0.01f), 0.0f);
        addFloat(c.dly, channelId("dly", ch), channelName(ch, " Delay"), linear(0.0f, 1.0f, 0.01f), 0.0f);
        addFloat(c.lcut, channelId("lcut", ch), channelName(ch, " Low Cut"), linear(0.0f, 1.0f, 0.01f), 0.0f);
        addFloat(c.hcut, channelId("hcut", ch), channelName(ch, " High Cut"), linear(0.0f, 1.0f, 0.01f), 0.0f);
        addBool(c.aeq, channelId("aeq", ch), channelName(ch, " Auto EQ"), false);
        addFloat(c.rvb, channelId("rvb", ch), channelName(ch, " Reverb"), linear(0.0f, 1.0f, 0.01f), 0.0f);
    }

    // 2. The first globals.
    addFloat(g.gain, "gain", "Volume geral", linear(0.0f, 1.5f, 0.01f), 1.0f);
    addInt(g.gtransp, "gtransp", "Transpor global", -12, 12, 0);
    addBool(g.gsus, "gsus", "Sustain global", false);
    addBool(g.pedinv, "pedinv", "Inverter pedal", false);
    addChoice(g.velcurve, "velcurve", "Resposta do teclado",
              { "Muito leve", "Leve", "Natural", "Pesada", "Fixa" }, 2);
    if (hooks.afterVelcurve)
        hooks.afterVelcurve();
    addChoice(g.rvbpreset, "rvbpreset", "Tavrel Reverb",
              { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear", "Reflections", "Room", "Hall",
                "Plate", "Spring", "Swell" },
              1);
    addFloat(g.rvbreturn, "rvbreturn", "Reverb Return", linear(0.0f, 1.0f, 0.01f), 0.72f);

    // 3. Envelope, EQ and rotary of every channel.
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        addFloat(c.attack, channelId("attack", ch), channelName(ch, " Attack"), skewed(0.001f, 2.0f, 0.001f, 0.35f), 0.003f);
        addFloat(c.release, channelId("release", ch), channelName(ch, " Release"), skewed(0.05f, 12.0f, 0.01f, 0.45f), 0.55f);
        addFloat(c.eqLow, channelId("eqLow", ch), channelName(ch, " EQ Low"), linear(-12.0f, 12.0f, 0.01f), 0.0f);
        addFloat(c.eqMid, channelId("eqMid", ch), channelName(ch, " EQ Mid"), linear(-12.0f, 12.0f, 0.01f), 0.0f);
        addFloat(c.eqHigh, channelId("eqHigh", ch), channelName(ch, " EQ High"), linear(-12.0f, 12.0f, 0.01f), 0.0f);
        addChoice(c.rotMode, channelId("rotMode", ch), channelName(ch, " Rotary"), { "Slow", "Stop", "Fast" }, 1);
        addFloat(c.rotAmt, channelId("rotAmt", ch), channelName(ch, " Rotary Amount"), linear(0.0f, 1.0f, 0.01f), 0.0f);
    }

    // 4. Octave of every channel.
    for (int ch = 0; ch < kNumChannels; ++ch)
        addInt(channels[(size_t) ch].oct, channelId("oct", ch), channelName(ch, " Oitava"), -4, 4, 0);

    // 5. The sample filter and amplifier EQ of every channel.
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        addBool(c.nFilterOn, channelId("nFilterOn", ch), channelName(ch, " Sample Filter On"), false);
        addChoice(c.nFilterType, channelId("nFilterType", ch), channelName(ch, " Sample Filter Type"),
                  { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" }, 1);
        addFloat(c.nFilterCut, channelId("nFilterCut", ch), channelName(ch, " Sample Filter Cutoff"),
                 makePowerMappedRange(13.97f, 32000.0f, 0.01f, 0.25f), 18000.0f);
        addFloat(c.nFilterRes, channelId("nFilterRes", ch), channelName(ch, " Sample Filter Resonance"), linear(0.0f, 1.0f, 0.01f), 0.0f);
        addChoice(c.nFilterTrack, channelId("nFilterTrack", ch), channelName(ch, " Sample Filter Key Track"),
                  { "Off", "1/3", "2/3", "1:1" }, 0);
        addChoice(c.nFilterDrive, channelId("nFilterDrive", ch), channelName(ch, " Sample Filter Drive"),
                  { "Off", "1", "2", "3" }, 0);
        addBool(c.nFilterBright, channelId("nFilterBright", ch), channelName(ch, " Sample Bright"), false);
        addFloat(c.nFilterEnvAmt, channelId("nFilterEnvAmt", ch), channelName(ch, " Sample Filter Env Amount"), linear(-1.0f, 1.0f, 0.01f), 0.0f);
        addFloat(c.nFilterEnvA, channelId("nFilterEnvA", ch), channelName(ch, " Sample Filter Env Attack"),
                 makePowerMappedRange(0.0005f, 45.0f, 0.0001f, 0.25f), 0.001f);
        addFloat(c.nFilterEnvD, channelId("nFilterEnvD", ch), channelName(ch, " Sample Filter Env Decay"),
                 makePowerMappedRange(0.001f, 45.0f, 0.0001f, 0.25f), 10.0f);
        addFloat(c.nFilterEnvR, channelId("nFilterEnvR", ch), channelName(ch, " Sample Filter Env Release"),
                 makePowerMappedRange(0.003f, 45.0f, 0.0001f, 0.3f), 0.55f);
        addBool(c.nFilterVel, channelId("nFilterVel", ch), channelName(ch, " Sample Filter Velocity"), false);
        addBool(c.nAmpEqOn, channelId("nAmpEqOn", ch), channelName(ch, " Sample Amp EQ On"), false);
        addFloat(c.nAmpBass, channelId("nAmpBass", ch), channelName(ch, " Sample Amp EQ Bass"), linear(-15.0f, 15.0f, 0.01f), 0.0f);
        addFloat(c.nAmpMid, channelId("nAmpMid", ch), channelName(ch, " Sample Amp EQ Mid"), linear(-15.0f, 15.0f, 0.01f), 0.0f);
        addFloat(c.nAmpMidHz, channelId("nAmpMidHz", ch), channelName(ch, " Sample Amp EQ Mid Frequency"), skewed(200.0f, 8000.0f, 1.0f, 0.35f), 850.0f);
        addFloat(c.nAmpTreble, channelId("nAmpTreble", ch), channelName(ch, " Sample Amp EQ Treble"), linear(-15.0f, 15.0f, 0.01f), 0.0f);
    }

    // 6. The stage-keyboard panel controls.
    if (hooks.panelParameters)
        hooks.panelParameters();

    // 7. Reverb details and the drawn-curve switch.
    addFloat(g.rvbdecay, "rvbdecay", "Reverb Decay", linear(0.0f, 1.0f, 0.01f), 0.5f);
    addFloat(g.rvbpredelay, "rvbpredelay", "Reverb Pre-Delay", linear(0.0f, 1.0f, 0.01f), 0.5f);
    addFloat(g.rvbtone, "rvbtone", "Reverb Tone", linear(0.0f, 1.0f, 0.01f), 0.5f);
    addFloat(g.rvbmod, "rvbmod", "Reverb Mod", linear(0.0f, 1.0f, 0.01f), 0.5f);
    addBool(g.rvbon, "rvbon", "Reverb On", false);
    addBool(g.rvbhold, "rvbhold", "Reverb Hold", false);
    addBool(g.velcustomon, "velcustomon", "Resposta do teclado: curva desenhada", false);
}

namespace
{
const juce::RangedAudioParameter& base(const juce::RangedAudioParameter* p) noexcept { return *p; }
float defaultPlain(const juce::RangedAudioParameter* p) noexcept { return p->convertFrom0to1(base(p).getDefaultValue()); }
} // namespace

float readFloatDefault(const juce::AudioParameterFloat& p) noexcept
{
    return defaultPlain(&p);
}

bool readBool(const juce::AudioParameterBool* p, bool fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float norm = base(p).getValue();
    if (!std::isfinite(norm))
        return base(p).getDefaultValue() >= 0.5f;
    return norm >= 0.5f;
}

int readChoice(const juce::AudioParameterChoice* p, int fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    // A choice of two or more items only ever holds a whole index (every
    // setter snaps it), so its normalised value is finite and the index can
    // be read as it is: the normalised value costs two range conversions
    // through std::function, many times a block.
    if (p->choices.size() > 1)
        return juce::jlimit(0, p->choices.size() - 1, p->getIndex());
    const float norm = base(p).getValue();
    if (!std::isfinite(norm))
        return juce::roundToInt(defaultPlain(p));
    return juce::jlimit(0, p->choices.size() - 1, p->getIndex());
}

int readInt(const juce::AudioParameterInt* p, int fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    // Every setter of a whole-number parameter stores its value snapped to a
    // whole number in range (a non-finite input snaps too), so the stored value
    // is always finite and is read as it is: its normalised value would cost two
    // range conversions through std::function, tens of times a block.
    return p->get();
}

void setParameterValue(juce::RangedAudioParameter* p, float plainValue)
{
    if (p == nullptr)
        return;
    if (!std::isfinite(plainValue))
        plainValue = p->convertFrom0to1(p->getDefaultValue());
    p->setValueNotifyingHost(p->convertTo0to1(plainValue));
}
bool GlobalParameters::isGlobalSustainOn() const noexcept { return readBool(gsus, false); }
bool GlobalParameters::isPedalInverted() const noexcept { return readBool(pedinv, false); }

} // namespace tavrel::engine
