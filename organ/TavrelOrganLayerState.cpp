// The organ layer's saved state: the "TavrelOrganLayerState" tree (schema 2
// written; schemas 1 and 2 read) and its byte form.
#include "organ/TavrelOrganLayer.h"

#include "platform/BoundedValueTree.h"

#include <cmath>

namespace tavreldaw::organ
{
namespace
{
const juce::Identifier kStateType { "TavrelOrganLayerState" };
const juce::Identifier kParameters { "OrganParameters" };
const juce::Identifier kTransistor { "Transistor" };
const juce::Identifier kPipe { "Pipe" };
const juce::Identifier kHybrid { "Hybrid" };

juce::Identifier id(const juce::String& s) { return juce::Identifier(s); }
// The underscore keeps the two indices apart: (1, 12) gives "rank1_12" and (11, 2) gives
// "rank11_2", where plain joining would give "rank112" for both. createStateTree and
// applyStateTree both build their keys here, so changing the form orphans the levels in saved
// states.
juce::String rankKey(int d, int r) { return "rank" + juce::String(d) + "_" + juce::String(r); }
juce::String couplerKey(int d, int k) { return "coupler" + juce::String(d) + "_" + juce::String(k); }

// A present integer property; false when absent or not an integer.
bool readInt(const juce::ValueTree& t, const juce::String& name, juce::int64& out)
{
    // The pointer is null for a missing property, which lets absence be told apart from a stored
    // 0. On either failure out is left as the caller set it.
    const auto* v = t.getPropertyPointer(id(name));
    if (v == nullptr || !(v->isInt() || v->isInt64()))
        return false;
    out = (juce::int64) *v;
    return true;
}

// A present finite number; false when absent, not a number or not finite.
bool readNumber(const juce::ValueTree& t, const juce::String& name, double& out)
{
    const auto* v = t.getPropertyPointer(id(name));
    // Whole numbers pass too, so a level stored as the integer 1 reads as 1.0. Text is refused,
    // not parsed.
    if (v == nullptr || !(v->isDouble() || v->isInt() || v->isInt64()))
        return false;
    out = (double) *v;
    // By now out has been overwritten, even with a NaN or infinity, so a caller must not use it
    // after a false return.
    return std::isfinite(out);
}

// The value limited to lo .. hi when present and finite, else the fallback.
float number(const juce::ValueTree& t, const juce::String& name, double lo, double hi, float fallback)
{
    double v = 0.0;
    // Out of range and unreadable are treated differently: with limits 0 to 2 and fallback 1, a
    // stored 5.0 becomes 2.0, while a NaN or a missing property becomes 1.0.
    return readNumber(t, name, v) ? (float) juce::jlimit(lo, hi, v) : fallback;
}

// Unlike number, this does not pull a value to the nearest limit: a family of 7 against 0 to 3
// yields the fallback, not 3. These integers mostly select a choice, where the nearest value would
// be a different choice. The range test runs on 64 bits, before the narrowing to int.
int integer(const juce::ValueTree& t, const juce::String& name, int lo, int hi, int fallback)
{
    juce::int64 v = 0;
    return readInt(t, name, v) && v >= lo && v <= hi ? (int) v : fallback;
}

// The fallback serves only a missing property; a present one of another type goes through the
// framework's own conversion to bool.
bool flag(const juce::ValueTree& t, const juce::String& name, bool fallback)
{
    const auto* v = t.getPropertyPointer(id(name));
    return v == nullptr ? fallback : (bool) *v;
}
} // namespace

// Builds a root with four children: parameters, transistor, pipe and hybrid. Property names and
// value types must match what applyStateTree reads, because a mismatch there raises no error and
// quietly gives the fallback.
juce::ValueTree TavrelOrganLayer::createStateTree() const
{
    const auto& s = settings;
    juce::ValueTree root(kStateType);
    root.setProperty("schema", 2, nullptr);
    root.setProperty("family", getFamily(), nullptr);
    root.setProperty("quality", (int) config.quality, nullptr);
    // The unsigned seed is stored through a signed 64-bit value, so one with the top bit set
    // appears negative in the tree. The cast back in applyStateTree restores the same bits.
    root.setProperty("seed", (juce::int64) config.seed, nullptr);
    root.setProperty("sampleRate", config.sampleRate, nullptr);
    root.setProperty("maximumBlock", (int) config.maxBlock, nullptr);
    root.setProperty("transistorEngineTrim", (double) config.transistorTrim, nullptr);
    root.setProperty("pipeEngineTrim", (double) config.pipeTrim, nullptr);
    root.setProperty("pipeTuningA", (double) config.pipeTuningA, nullptr);
    root.setProperty("pipeStereoWidth", (double) config.pipeStereoWidth, nullptr);

    juce::ValueTree p(kParameters);
    std::array<float, kNumOrganParameters> values {};
    parameters.snapshot(values);
    // The count tells the reader how many "p" entries to expect, so a state saved with a shorter
    // parameter list can still be loaded.
    p.setProperty("count", (int) kNumOrganParameters, nullptr);
    for (int i = 0; i < kNumOrganParameters; ++i)
        p.setProperty(id("p" + juce::String(i)), (double) values[(std::size_t) i], nullptr);
    p.setProperty("midiVolume", (double) midiVolume.load(std::memory_order_relaxed), nullptr);
    p.setProperty("midiExpression", (double) midiExpression.load(std::memory_order_relaxed), nullptr);
    for (int i = 0; i < 4; ++i)
        p.setProperty(id("trim" + juce::String(i)), (double) s.getTrim(i), nullptr);
    root.appendChild(p, nullptr);

    juce::ValueTree t(kTransistor);
    t.setProperty("profile", s.getTransistorProfile(), nullptr);
    t.setProperty("vibratoEnabled", s.getTransistorVibratoEnabled(), nullptr);
    // Marks vibratoEnabled as the player's actual switch. Without this property applyStateTree
    // ignores the flag and works out on or off from the depth.
    t.setProperty("vibratoIntentVersion", 1, nullptr);
    t.setProperty("vibratoDepth", (double) s.getTransistorVibratoDepth(), nullptr);
    t.setProperty("drive", (double) s.getTransistorDrive(), nullptr);
    t.setProperty("stereoWidth", (double) s.getTransistorStereoWidth(), nullptr);
    for (int i = 0; i < OrganEngineSettings::kTabs; ++i)
        t.setProperty(id("tab" + juce::String(i)), (double) s.getTransistorTab(i), nullptr);
    root.appendChild(t, nullptr);

    juce::ValueTree pipe(kPipe);
    pipe.setProperty("temperament", s.getPipeTemperament(), nullptr);
    pipe.setProperty("crescendo", (double) s.getPipeCrescendo(), nullptr);
    // Each division's number is the suffix of its keys, such as "swell0" and "tremRate0". Changing
    // the order or meaning of divisions would therefore move saved values to other divisions.
    for (int d = 0; d < OrganEngineSettings::kDivisions; ++d)
    {
        const juce::String n(d);
        pipe.setProperty(id("swell" + n), (double) s.getPipeSwell(d), nullptr);
        pipe.setProperty(id("tremEnabled" + n), s.getPipeTremulantEnabled(d), nullptr);
        pipe.setProperty(id("tremDepth" + n), (double) s.getPipeTremulantDepth(d), nullptr);
        pipe.setProperty(id("tremRate" + n), (double) s.getPipeTremulantRate(d), nullptr);
        for (int r = 0; r < OrganEngineSettings::kRanks; ++r)
            pipe.setProperty(id(rankKey(d, r)), (double) s.getPipeRankLevel(d, r), nullptr);
        // A division is not coupled to itself, so no key is written for k equal to d, and the
        // reader skips the same pairs.
        for (int k = 0; k < OrganEngineSettings::kDivisions; ++k)
            if (k != d)
                pipe.setProperty(id(couplerKey(d, k)), s.getPipeCoupler(d, k), nullptr);
    }
    root.appendChild(pipe, nullptr);

    const auto mix = s.getHybridAutoMix();
    const auto env = s.getHybridEnvelopes();
    juce::ValueTree h(kHybrid);
    h.setProperty("enabled", mix.enabled, nullptr);
    h.setProperty("amount", (double) mix.amount, nullptr);
    h.setProperty("reaction", (double) mix.reaction, nullptr);
    h.setProperty("recovery", (double) mix.recovery, nullptr);
    h.setProperty("maximumAttenuation", (double) mix.maximumAttenuation, nullptr);
    h.setProperty("pianoConflict", (double) mix.pianoConflict, nullptr);
    h.setProperty("padConflict", (double) mix.padConflict, nullptr);
    h.setProperty("stringsConflict", (double) mix.stringsConflict, nullptr);
    h.setProperty("masterProtection", (double) mix.masterProtection, nullptr);
    h.setProperty("lowMidZone", (double) mix.lowMidZone, nullptr);
    h.setProperty("midZone", (double) mix.midZone, nullptr);
    h.setProperty("soloRoomLift", (double) mix.soloRoomLift, nullptr);
    // The reader accepts 0 to 15 only, so higher bits are dropped here. A mask of 19 is stored as
    // 3; written whole, it would be out of range and come back as 15.
    h.setProperty("sidechainMask", (int) (mix.sidechainMask & 15u), nullptr);
    h.setProperty("pianoEnvelope", (double) env.pianoEnvelope, nullptr);
    h.setProperty("padEnvelope", (double) env.padEnvelope, nullptr);
    h.setProperty("stringsEnvelope", (double) env.stringsEnvelope, nullptr);
    h.setProperty("masterProximity", (double) env.masterProximity, nullptr);
    root.appendChild(h, nullptr);
    return root;
}

// Works in three stages: refuse unsuitable trees, load parameters and settings, then commit the
// configuration. The layer must already be suspended. The refusals up to the schema check happen
// before anything is altered.
bool TavrelOrganLayer::applyStateTree(const juce::ValueTree& tree)
{
    if (!tree.hasType(kStateType) || !isSuspended())
        return false;
    // The scope lives until the function returns, so the loading and the prepareHeld call below
    // both run while it is owned.
    const ControlScope scope(busy);
    if (!scope.owned)
        return false;
    // A tree with no schema property counts as schema 1. One whose schema is present but not an
    // integer is refused.
    juce::int64 schema = 1;
    if (tree.hasProperty("schema") && !readInt(tree, "schema", schema))
        return false;
    if (schema != 1 && schema != 2)
        return false;

    // Root properties are gathered in a copy, so config keeps its values while the tree is read.
    // The saved sampleRate and maximumBlock are not taken from the tree; the copy's own stay. A
    // current rate below 32000 makes the copy start from the default configuration.
    TavrelOrganConfig work = config.sampleRate < 32000.0 ? TavrelOrganConfig {} : config;
    int workFamily = getFamily();
    // Resetting first means a missing child leaves default values, not those of the previously
    // loaded state. Root properties behave otherwise: their fallback is the value already in the
    // working copy.
    parameters.resetToDefaults();
    settings.resetToDefaults();

    // Root properties.
    workFamily = integer(tree, "family", 0, 3, workFamily);
    work.quality = (std::uint8_t) integer(tree, "quality", 0, 2, work.quality);
    juce::int64 seed = 0;
    // A stored 0 is treated like a missing seed and keeps the current one. If that is 0 as well,
    // the next test puts in kLayerSeed, so the seed is never 0 afterwards.
    if (readInt(tree, "seed", seed) && seed != 0)
        work.seed = (std::uint64_t) seed;
    if (work.seed == 0)
        work.seed = kLayerSeed;
    work.transistorTrim = number(tree, "transistorEngineTrim", 0.0, 0.25, work.transistorTrim);
    work.pipeTrim = number(tree, "pipeEngineTrim", 0.0, 0.25, work.pipeTrim);
    work.pipeTuningA = number(tree, "pipeTuningA", 400.0, 480.0, work.pipeTuningA);
    work.pipeStereoWidth = number(tree, "pipeStereoWidth", 0.0, 1.0, work.pipeStereoWidth);

    // Parameters and trims.
    const auto p = tree.getChildWithName(kParameters);
    if (p.isValid())
    {
        // A missing count, or one above kNumOrganParameters, becomes 0, so no parameter is read
        // and all keep their reset values. With a smaller count, the parameters past it keep
        // theirs.
        const int n = integer(p, "count", 0, kNumOrganParameters, 0);
        for (int i = 0; i < n; ++i)
        {
            // The limits come from the present descriptor, so a value saved under a wider range is
            // brought to the nearest current limit.
            const auto& d = descriptor((std::uint16_t) i);
            parameters.set((std::uint16_t) i, number(p, "p" + juce::String(i), d.minimum, d.maximum, d.defaultValue));
        }
        for (int i = 0; i < 4; ++i)
            settings.setTrim(i, number(p, "trim" + juce::String(i), 0.0, 2.0, 1.0f));
    }
    else if (schema == 1)
    {
        // Schema 1 kept one output gain for every family.
        parameters.set(64, 0.0f);
        parameters.set(65, 0.0f);
        // The gain sits on the root, not in a child. A stored 1.5 sets all four trims to 1.5, and
        // a missing one sets them to 1.
        const float gain = number(tree, "outputGain", 0.0, 2.0, 1.0f);
        for (int i = 0; i < 4; ++i)
            settings.setTrim(i, gain);
    }

    const auto t = tree.getChildWithName(kTransistor);
    if (t.isValid())
    {
        settings.setTransistorProfile(integer(t, "profile", 0, 2, 0));
        const bool pressed = flag(t, "vibratoEnabled", false);
        const float depth = number(t, "vibratoDepth", 0.0, 1.0, 0.55f);
        // With no recorded intent, a depth of 0.7 turns vibrato on even if the flag says off, and
        // a depth of 0.55 leaves it off even if the flag says on. The small tolerance keeps
        // rounding of 0.55 from counting as a move.
        juce::int64 intent = 0;
        // Before the intent was recorded, vibrato counted as on only when its depth had been moved.
        const bool on = readInt(t, "vibratoIntentVersion", intent) && intent == 1 ? pressed : std::abs(depth - 0.55f) > 1e-6f;
        settings.setTransistorVibrato(on, depth);
        settings.setTransistorDrive(number(t, "drive", 0.0, 1.0, 0.18f));
        settings.setTransistorStereoWidth(number(t, "stereoWidth", 0.0, 1.0, 0.22f));
        for (int i = 0; i < OrganEngineSettings::kTabs; ++i)
            settings.setTransistorTab(i, number(t, "tab" + juce::String(i), 0.0, 1.0, OrganEngineSettings::defaultTab(i)));
    }

    const auto pipe = tree.getChildWithName(kPipe);
    if (pipe.isValid())
    {
        settings.setPipeTemperament(integer(pipe, "temperament", 0, 3, 1));
        settings.setPipeCrescendo(number(pipe, "crescendo", 0.0, 1.0, 0.0f));
        for (int d = 0; d < OrganEngineSettings::kDivisions; ++d)
        {
            const juce::String n(d);
            settings.setPipeSwell(d, number(pipe, "swell" + n, 0.0, 1.0, OrganEngineSettings::defaultSwell(d)));
            settings.setPipeTremulant(d, flag(pipe, "tremEnabled" + n, false), number(pipe, "tremDepth" + n, 0.0, 1.0, 0.42f),
                                      number(pipe, "tremRate" + n, 0.1, 12.0, OrganEngineSettings::defaultTremulantRate(d)));
            for (int r = 0; r < OrganEngineSettings::kRanks; ++r)
                settings.setPipeRankLevel(d, r, number(pipe, rankKey(d, r), 0.0, 1.0, OrganEngineSettings::defaultRankLevel(d, r)));
            for (int k = 0; k < OrganEngineSettings::kDivisions; ++k)
                if (k != d)
                    settings.setPipeCoupler(d, k, flag(pipe, couplerKey(d, k), false));
        }
    }

    const auto h = tree.getChildWithName(kHybrid);
    if (h.isValid())
    {
        // The ranges and fallbacks below are the same as in AutoWorshipMix::setSettings; change
        // them together, or a loaded value may be limited a second time to something else.
        HybridAutoMixSettings mix;
        mix.enabled = flag(h, "enabled", true);
        mix.amount = number(h, "amount", 0.0, 1.0, 0.32f);
        mix.reaction = number(h, "reaction", 250.0, 5000.0, 720.0f);
        mix.recovery = number(h, "recovery", 800.0, 10000.0, 1900.0f);
        mix.maximumAttenuation = number(h, "maximumAttenuation", 0.0, 6.0, 3.0f);
        mix.pianoConflict = number(h, "pianoConflict", 0.0, 1.0, 0.72f);
        mix.padConflict = number(h, "padConflict", 0.0, 1.0, 0.86f);
        mix.stringsConflict = number(h, "stringsConflict", 0.0, 1.0, 0.58f);
        mix.masterProtection = number(h, "masterProtection", 0.0, 1.0, 0.9f);
        mix.lowMidZone = number(h, "lowMidZone", 0.0, 1.0, 0.65f);
        mix.midZone = number(h, "midZone", 0.0, 1.0, 0.72f);
        mix.soloRoomLift = number(h, "soloRoomLift", 0.0, 1.0, 0.45f);
        mix.sidechainMask = (std::uint32_t) integer(h, "sidechainMask", 0, 15, 15);
        settings.setHybridAutoMix(mix);
        settings.setHybridEnvelopes({ number(h, "pianoEnvelope", 0.0, 1.0, 0.0f), number(h, "padEnvelope", 0.0, 1.0, 0.0f),
                                      number(h, "stringsEnvelope", 0.0, 1.0, 0.0f), number(h, "masterProximity", 0.0, 1.0, 0.0f) });
    }
    settings.bumpRevision();

    work.family = (std::uint8_t) workFamily;
    // A prepared layer has to be prepared again with the new configuration, and a failure there is
    // reported as false. On success the suspended flag is set, so the layer stays suspended after
    // loading.
    if (prepared.load() != 0)
    {
        if (!prepareHeld(work))
            return false;
        suspended.store(1);
        return true;
    }
    // An unprepared layer only records the configuration. Parameters 0 and 1 carry family and
    // quality too, so they are set last, replacing whatever the parameter loop loaded and agreeing
    // with work.
    config = work;
    family.store(workFamily);
    parameters.set(0, (float) workFamily);
    parameters.set(1, (float) work.quality);
    return true;
}

void TavrelOrganLayer::saveState(juce::MemoryBlock& block) const
{
    // Earlier contents are discarded, so the block ends up holding one state only. The stream
    // finishes the block's size when it is destroyed at the end of the function.
    block.reset();
    juce::MemoryOutputStream out(block, false);
    createStateTree().writeToStream(out);
}

bool TavrelOrganLayer::loadState(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    // Saved by a host or a session file: proved well formed before the
    // framework's reader trusts its counts.
    const auto tree = tavrel::valuetree::read(data, size);
    // Bytes that give no valid tree stop here, before applyStateTree can reset anything.
    return tree.isValid() && applyStateTree(tree);
}
} // namespace tavreldaw::organ
