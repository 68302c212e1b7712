/*
 * Turns a button, knob or tap into a closure that changes an effect record later, together with
 * the text to show. Two moments matter: the copy in `shown` is read when the closure is built and
 * decides some targets, such as the next type or a new switch state, while the closure reads and
 * writes the record it is handed when it runs. Knobs go through one table of member pointers, and
 * MOD 1, MOD 2 and REVERB share their rules through unit descriptions. DELAY, COMP and AMP have
 * rules of their own. Nothing is kept between calls.
 */
#include "nord/ui/canvas/LayerFxEdits.h"

#include <algorithm>

namespace faithful
{
int typeSlotOf(int typeWord) noexcept
{
    // Must come before the division: -1 / 2 is 0 in C++, so a negative word would otherwise pass
    // for family 0 and light slot 4.
    if (typeWord < 0)
        return -1;
    // Dropping the low bit removes the variant, so words 6 and 7 both give family 3, which is slot
    // 1. Words from 12 up match no family and give -1.
    const int family = typeWord / 2;
    for (int i = 0; i < 6; ++i)
        if (tavreldaw::nord::layerfx::kTypeOrder[i] == family)
            return i;
    return -1;
}
} // namespace faithful

namespace tavreldaw::nord::layerfx
{
namespace
{
using Fx = NordLayerFxState;

// One effect knob: its base value, its morph amounts (none for COMP AMOUNT),
// the top of its range and the switch rule that follows a base edit.
enum class SwitchRule
{
    None,
    Mod1OnWhenPositive,
    Mod2OnWhenPositive,
    AmpOn,
    DelayOnWhenPositive,
    CompOnWhenPositive,
    ReverbOnWhenPositive,
};

// Member pointers let one code path edit any of the knobs. A null morph means the parameter has
// only a base value, so code must test it before use.
struct KnobField
{
    int id;
    std::int32_t Fx::*base;
    NordMorphAmounts Fx::*morph;
    int top;
    SwitchRule rule;
    const char* name;
};

// The ids are unique, and lookup, clamping, switch rule and name all come from the same row. A new
// knob needs only a row here, unless it needs a new switch rule.
constexpr KnobField kKnobs[] = {
    { 141, &Fx::mod1Rate, &Fx::mod1RateMorph, 127, SwitchRule::None, "MOD 1 RATE" },
    { 142, &Fx::mod1Amount, &Fx::mod1AmountMorph, 127, SwitchRule::Mod1OnWhenPositive, "MOD 1 AMOUNT" },
    { 151, &Fx::mod2Rate, &Fx::mod2RateMorph, 127, SwitchRule::None, "MOD 2 RATE" },
    { 152, &Fx::mod2Amount, &Fx::mod2AmountMorph, 127, SwitchRule::Mod2OnWhenPositive, "MOD 2 AMOUNT" },
    { 161, &Fx::ampDrive, &Fx::ampDriveMorph, 127, SwitchRule::AmpOn, "AMP DRIVE" },
    { 174, &Fx::delayTime, &Fx::delayTimeMorph, 16383, SwitchRule::None, "DELAY TIME" },
    { 175, &Fx::delayFeedback, &Fx::delayFeedbackMorph, 127, SwitchRule::None, "DELAY FEEDBACK" },
    { 176, &Fx::delayMix, &Fx::delayMixMorph, 127, SwitchRule::DelayOnWhenPositive, "DELAY MIX" },
    { 189, &Fx::compAmount, nullptr, 127, SwitchRule::CompOnWhenPositive, "COMP AMOUNT" },
    { 202, &Fx::reverbAmount, &Fx::reverbAmountMorph, 127, SwitchRule::ReverbOnWhenPositive, "REVERB AMOUNT" },
};

// The result points into the constant table, so it stays valid for the whole run; null means the
// id is not an effect knob.
const KnobField* knobField(int id) noexcept
{
    for (const auto& k : kKnobs)
        if (k.id == id)
            return &k;
    return nullptr;
}

// Takes the base value after clamping. The "WhenPositive" rules work both ways: reaching 0
// switches the unit off, and leaving 0 switches it on.
void applySwitchRule(Fx& fx, SwitchRule rule, int value) noexcept
{
    const auto on = (std::uint8_t)(value > 0 ? 1 : 0);
    switch (rule)
    {
        case SwitchRule::None: break;
        case SwitchRule::Mod1OnWhenPositive: fx.mod1On = on; break;
        case SwitchRule::Mod2OnWhenPositive: fx.mod2On = on; break;
        // Ignores the value: a drive edit switches the amp on even when the drive ends at 0, and
        // never switches it off.
        case SwitchRule::AmpOn: fx.ampOn = 1; break;
        case SwitchRule::DelayOnWhenPositive: fx.delayOn = on; break;
        case SwitchRule::CompOnWhenPositive: fx.compOn = on; break;
        case SwitchRule::ReverbOnWhenPositive: fx.reverbOn = on; break;
    }
}

// A MOD 1 / MOD 2 / REVERB unit: its switch, type word and amount, and the
// amount a unit switched on from silence starts at.
struct TypedUnit
{
    std::uint8_t Fx::*on;
    std::int32_t Fx::*type;
    std::int32_t Fx::*amount;
    int startAmount;
    const char* name;
};
constexpr TypedUnit kMod1 { &Fx::mod1On, &Fx::mod1Type, &Fx::mod1Amount, 64, "MOD 1" };
constexpr TypedUnit kMod2 { &Fx::mod2On, &Fx::mod2Type, &Fx::mod2Amount, 64, "MOD 2" };
constexpr TypedUnit kReverb { &Fx::reverbOn, &Fx::reverbType, &Fx::reverbAmount, 54, "REVERB" };

// The family becomes the unit's type, keeping the variant; the unit comes on.
NordLayerFxEdit selectFamily(const TypedUnit& u, int family)
{
    return [u, family](Fx& fx) {
        fx.*u.type = family * 2 + ((fx.*u.type) & 1);
        fx.*u.on = 1;
        if (fx.*u.amount == 0)
            fx.*u.amount = u.startAmount;
    };
}

ButtonEdit typeButton(const TypedUnit& u, bool alt, const Fx& shown)
{
    const juce::String name(u.name);
    if (alt)
        return { [u](Fx& fx) {
                    // Flipping the low bit swaps the variant inside the same family, 6 to 7 and
                    // back. The amount is left as it is on this path.
                    fx.*u.type ^= 1;
                    fx.*u.on = 1;
                },
                 name + ": VARIACAO",
                 {} };
    // A unit that is off counts as having no slot lit, so its first press selects slot 0 (family
    // 2) instead of stepping on from the stored type. The target family is fixed here, but the
    // variant is taken from the record when the edit runs.
    const int slot = shown.*u.on != 0 ? faithful::typeSlotOf(shown.*u.type) : -1;
    return { selectFamily(u, kTypeOrder[nextTypeSlot(slot, +1)]), name + ": TIPO", {} };
}

ButtonEdit onButton(const TypedUnit& u)
{
    // The switch is inverted in the record itself, not from the shown copy. Switching off keeps
    // the amount, so the next switch-on returns to it.
    return { [u](Fx& fx) {
                fx.*u.on = (std::uint8_t)(fx.*u.on != 0 ? 0 : 1);
                if (fx.*u.on != 0 && fx.*u.amount == 0)
                    fx.*u.amount = u.startAmount;
            },
             u.name,
             {} };
}

// A three-way choice button: the value, or none when it already has it.
NordLayerFxEdit pickOrClear(std::int32_t Fx::*field, int value)
{
    return [field, value](Fx& fx) { fx.*field = fx.*field == value ? 0 : value; };
}

NordLayerFxEdit toggle(std::uint8_t Fx::*field)
{
    return [field](Fx& fx) { fx.*field = (std::uint8_t)(fx.*field != 0 ? 0 : 1); };
}

int ampSlot(const Fx& shown) noexcept
{
    if (shown.ampOn == 0)
        return -1;
    // Types 1 to 6 form pairs whose odd member is in the table, so type 6 matches entry 5 and
    // lights slot 0. The limit below 6 keeps single types apart: without it type 8 would match
    // entry 7 at slot 1 and not its own slot 3.
    for (int i = 0; i < 6; ++i)
        if (kAmpOrder[i] == shown.ampType || (kAmpOrder[i] < 6 && kAmpOrder[i] == shown.ampType - 1))
            return i;
    return -1;
}
} // namespace

// With no slot, a forward step starts from -1 and reaches 0, while a backward step starts from 0
// and wraps to 5. The second modulo is needed because C++ gives -1 % 6 = -1.
int nextTypeSlot(int slot, int step) noexcept
{
    const int from = slot < 0 ? -(step > 0 ? 1 : 0) : slot;
    return ((step + from) % 6 + 6) % 6;
}

// The bit order must match setSwitches, which reads a mask back. COMP is bit 3 and DELAY bit 4, so
// MOD 1 with DELAY gives 1 + 16 = 17.
int switchMask(const NordLayerFxState& fx) noexcept
{
    return (fx.mod1On != 0 ? 1 : 0) | (fx.mod2On != 0 ? 2 : 0) | (fx.ampOn != 0 ? 4 : 0) | (fx.compOn != 0 ? 8 : 0)
           | (fx.delayOn != 0 ? 16 : 0) | (fx.reverbOn != 0 ? 32 : 0);
}

// Overwrites all six switches, so a clear bit turns its unit off. Higher bits are ignored, and
// types and amounts stay untouched.
void setSwitches(NordLayerFxState& fx, int mask) noexcept
{
    fx.mod1On = (std::uint8_t)((mask >> 0) & 1);
    fx.mod2On = (std::uint8_t)((mask >> 1) & 1);
    fx.ampOn = (std::uint8_t)((mask >> 2) & 1);
    fx.compOn = (std::uint8_t)((mask >> 3) & 1);
    fx.delayOn = (std::uint8_t)((mask >> 4) & 1);
    fx.reverbOn = (std::uint8_t)((mask >> 5) & 1);
}

std::optional<ButtonEdit> buttonEdit(int id, bool alt, const NordLayerFxState& shown)
{
    // Only switches change, so each unit keeps its settings. The final 0 reports the amp switch as
    // off.
    if (id == 137 && alt)
        return ButtonEdit { [](Fx& fx) { setSwitches(fx, 0); }, "LAYER FX: ALL FX OFF", 0 };
    if (id == 143)
        return typeButton(kMod1, alt, shown);
    if (id == 144)
        return onButton(kMod1);
    // The id offset is the LED slot: 147 gives slot 2, family 1, so type word 2 or 3 depending on
    // the variant kept.
    if (id >= 145 && id <= 150)
        return ButtonEdit { selectFamily(kMod1, kTypeOrder[id - 145]), "MOD 1: TIPO", {} };
    if (id == 153)
        return typeButton(kMod2, alt, shown);
    if (id == 154)
        return onButton(kMod2);
    if (id >= 155 && id <= 160)
        return ButtonEdit { selectFamily(kMod2, kTypeOrder[id - 155]), "MOD 2: TIPO", {} };
    if (id == 166)
    {
        if (alt)
            return ButtonEdit { [](Fx& fx) {
                                   // Swaps the two members of a pair: 5 becomes 6 and 6 becomes 5.
                                   // Types outside 1 to 6 have no partner here and keep their
                                   // value, but the amp still comes on.
                                   if (fx.ampType >= 1 && fx.ampType <= 6)
                                       fx.ampType = fx.ampType % 2 == 1 ? fx.ampType + 1 : fx.ampType - 1;
                                   fx.ampOn = 1;
                               },
                                "AMP: VARIACAO",
                                {} };
        // An unlit selector gives -1 + 1 = 0, so type 5 comes first. Type 6 shares slot 0 with 5
        // and therefore steps to 7.
        const int next = kAmpOrder[(ampSlot(shown) + 1) % 6];
        return ButtonEdit { [next](Fx& fx) {
                               fx.ampType = next;
                               fx.ampOn = 1;
                           },
                            "AMP: TIPO",
                            {} };
    }
    if (id == 167)
    {
        // Fixed once from the shown state, so the edit, the readout and the reported switch state
        // agree.
        const bool on = shown.ampOn == 0;
        return ButtonEdit { [on](Fx& fx) { fx.ampOn = (std::uint8_t)(on ? 1 : 0); }, on ? "AMP/EQ: ON" : "AMP/EQ: OFF",
                            on ? 1 : 0 };
    }
    if (id >= 168 && id <= 173)
    {
        const int type = kAmpOrder[id - 168];
        return ButtonEdit { [type](Fx& fx) {
                               fx.ampType = type;
                               fx.ampOn = 1;
                           },
                            "AMP: TIPO",
                            {} };
    }
    if (id == 177)
    {
        if (alt)
            return ButtonEdit { [](Fx& fx) {
                                   // Modes 0 and 1 belong to effect 0, which gets no variant flip;
                                   // from 2 up the low bit swaps, 4 to 5 and back.
                                   if (fx.delayMode >= 2)
                                       fx.delayMode ^= 1;
                               },
                                "DELAY: VARIACAO",
                                {} };
        return ButtonEdit { [](Fx& fx) {
                               // Indexed by the current effect, giving the cycle 0, 3, 4, 2, 5, 1,
                               // 0, the order of the LEDs. The variant is dropped: mode 7 is
                               // effect 3, goes to effect 4 and is stored as 8.
                               static constexpr int next[6] = { 3, 0, 5, 4, 2, 1 };
                               fx.delayMode = next[std::clamp(fx.delayMode / 2, 0, 5)] * 2;
                           },
                            "DELAY: EFEITO",
                            {} };
    }
    if (id == 178)
    {
        if (alt)
            return ButtonEdit { toggle(&Fx::delayPingPong), "DELAY: PING-PONG", {} };
        return ButtonEdit { [](Fx& fx) {
                               // none -> HP -> BP -> LP -> none
                               static constexpr int next[4] = { 2, 0, 3, 1 };
                               fx.delayFilter = next[std::clamp(fx.delayFilter, 0, 3)];
                           },
                            "DELAY: FILTER",
                            {} };
    }
    if (id == 179 && alt)
        return ButtonEdit { toggle(&Fx::delayAnalog), "DELAY: ANALOG", {} };
    if (id == 180)
        return ButtonEdit { [](Fx& fx) {
                               fx.delayOn = (std::uint8_t)(fx.delayOn != 0 ? 0 : 1);
                               if (fx.delayOn != 0 && fx.delayMix == 0)
                                   fx.delayMix = 46;
                           },
                            "DELAY",
                            {} };
    if (id >= 181 && id <= 185)
    {
        const int effect = kDelayLedEffect[id - 181];
        return ButtonEdit { [effect](Fx& fx) {
                               // Pressing the lit effect clears the mode completely, variant
                               // included. Another effect keeps the variant: from mode 7, effect 4
                               // gives 4 * 2 + 1 = 9.
                               fx.delayMode = fx.delayMode / 2 == effect ? 0 : effect * 2 + (fx.delayMode & 1);
                           },
                            "DELAY: EFEITO",
                            {} };
    }
    if (id == 186)
        return ButtonEdit { pickOrClear(&Fx::delayFilter, 2), "DELAY FILTER: HP", {} };
    if (id == 187)
        return ButtonEdit { pickOrClear(&Fx::delayFilter, 3), "DELAY FILTER: BP", {} };
    if (id == 188)
        return ButtonEdit { pickOrClear(&Fx::delayFilter, 1), "DELAY FILTER: LP", {} };
    if (id == 190)
        return ButtonEdit { toggle(&Fx::compFast), "COMP: FAST", {} };
    if (id == 191)
        return ButtonEdit { [](Fx& fx) {
                               fx.compOn = (std::uint8_t)(fx.compOn != 0 ? 0 : 1);
                               if (fx.compOn != 0 && fx.compAmount == 0)
                                   fx.compAmount = 58;
                           },
                            "COMP",
                            {} };
    if (id == 192)
        return ButtonEdit { pickOrClear(&Fx::reverbTone, 2), "REVERB: BRIGHT", {} };
    if (id == 193)
        return ButtonEdit { pickOrClear(&Fx::reverbTone, 1), "REVERB: DARK", {} };
    if (id == 194)
        return ButtonEdit { [](Fx& fx) {
                               // none -> bright -> dark -> none
                               static constexpr int next[3] = { 2, 0, 1 };
                               fx.reverbTone = next[std::clamp(fx.reverbTone, 0, 2)];
                           },
                            "REVERB: COR",
                            {} };
    if (id >= 195 && id <= 200)
        return ButtonEdit { selectFamily(kReverb, kTypeOrder[id - 195]), "REVERB: TIPO", {} };
    if (id == 201)
        return typeButton(kReverb, alt, shown);
    if (id == 203)
        return onButton(kReverb);
    return std::nullopt;
}

NordLayerFxEdit knobEdit(int controlId, int steps, int morphSlot)
{
    const auto* k = knobField(controlId);
    if (k == nullptr)
        return {};
    const KnobField field = *k;
    // A parameter without morph amounts falls back to its base, so turning COMP AMOUNT with a
    // morph source selected still edits the amount and applies its switch rule.
    const bool onBase = morphSlot < 0 || morphSlot > 2 || field.morph == nullptr;
    return [field, steps, morphSlot, onBase](Fx& fx) {
        if (onBase)
        {
            // The rule below gets the clamped value: from 3, a turn of -10 ends at 0, not -7, and
            // switches a "WhenPositive" unit off.
            const int value = std::clamp(fx.*field.base + steps, 0, field.top);
            fx.*field.base = value;
            applySwitchRule(fx, field.rule, value);
            return;
        }
        // A morph amount is an offset in either direction and does not run the switch rule, so it
        // leaves the unit's on state alone.
        auto& amount = (fx.*field.morph)[morphSlot];
        amount = std::clamp(amount + steps, -field.top, field.top);
    };
}

int knobBaseValue(int controlId, const NordLayerFxState& fx) noexcept
{
    // -1 cannot be mistaken for a value set by a knob edit, since those are clamped to 0 or more.
    const auto* k = knobField(controlId);
    return k == nullptr ? -1 : fx.*(k->base);
}

juce::String knobName(int controlId)
{
    const auto* k = knobField(controlId);
    return k == nullptr ? juce::String() : juce::String(k->name);
}

ButtonEdit tempoSyncEdit(int controlId, const NordLayerFxState& shown)
{
    if (controlId == 174)
    {
        const bool on = shown.delayTempoSync == 0;
        return { [on](Fx& fx) { fx.delayTempoSync = (std::uint8_t)(on ? 1 : 0); },
                 juce::String("DELAY MST CLK: ") + (on ? "ON" : "OFF"),
                 {} };
    }
    // Any id other than 174 is treated as MOD 1, so callers must pass only the two clocked knobs.
    const bool on = shown.mod1TempoSync == 0;
    return { [on](Fx& fx) { fx.mod1TempoSync = (std::uint8_t)(on ? 1 : 0); },
             juce::String("MOD 1 MST CLK: ") + (on ? "ON" : "OFF"),
             {} };
}

NordLayerFxEdit delayTimeEdit(int control)
{
    const int time = std::clamp(control, 0, 16383);
    // Both fields change in one edit, so the tapped time and the released clock arrive together.
    // Turning the DELAY TIME knob, by contrast, leaves the clock switch as it was.
    return [time](Fx& fx) {
        fx.delayTime = time;
        fx.delayTempoSync = 0;
    };
}
} // namespace tavreldaw::nord::layerfx
