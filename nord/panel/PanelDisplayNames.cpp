/*
 * Turns the labels in controlTable() into readable names. parameterDisplayName cuts the base name
 * out of a label, lets nameById replace or extend it for certain id ranges, then adds an ending
 * chosen by the target's variant. controlLabel takes the part in parentheses instead, and the
 * Secondary variant uses that as its ending. No state is kept between calls, and an id outside the
 * table gives an empty string.
 */
#include "nord/panel/PanelDisplayNames.h"

namespace faithful
{
namespace
{
// The label goes through fromUTF8 because it may hold non-ASCII characters; the null label of an
// empty row becomes an empty string.
juce::String labelOf(const Control& c) { return c.label != nullptr ? juce::String::fromUTF8(c.label) : juce::String(); }

// The names of the grid and drawbar choices, in id order.
const char* const organModels[] = { "FARF", "PIPE 1", "VOX", "PIPE 2", "B3", "B3 BASS" };
const char* const drawbars[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
const char* const pianoTypes[] = { "ELECTRIC", "CLAV", "UPRIGHT", "DIGITAL", "GRAND", "MISC" };
const char* const mod1Types[] = { "RM", "A-WAH", "TREM", "WAH", "A-PAN", "PUMP" };
const char* const mod2Types[] = { "CHORUS", "VIBE", "FLANGER", "ENSEMBLE", "PHASER", "SPIN" };
const char* const ampTypes[] = { "SMALL", "TO ROTARY", "JC", "LP FILTER", "TWIN", "HP FILTER" };
const char* const reverbTypes[] = { "ROOM", "STAGE", "BOOTH", "HALL", "SPRING", "CATHEDRAL" };

bool within(int id, int first, int last) { return id >= first && id <= last; }

// Each name array is indexed by id minus the first id of its range, so the range and the array
// must keep the same length: id 31 reads drawbars[2], "8'". An id outside these ranges keeps its
// base name.
juce::String nameById(int id, const juce::String& base)
{
    if (within(id, 29, 37))
        return "DRAWBAR " + juce::String(drawbars[id - 29]);
    if (id == 9 || id == 10 || id == 39 || id == 40 || within(id, 91, 93))
        return base + " VOLUME";
    if (id == 11 || id == 12 || id == 41 || id == 42 || within(id, 94, 96))
        return base + " ON/OFF";
    if (within(id, 17, 22))
        return "ORGAN MODEL " + juce::String(organModels[id - 17]);
    if (within(id, 50, 55))
        return "PIANO " + juce::String(pianoTypes[id - 50]);
    if (within(id, 78, 85))
        return "PROGRAMA " + juce::String(id - 77);
    if (within(id, 102, 104))
        return "SYNTH " + base;
    if (within(id, 145, 150))
        return "MOD 1 " + juce::String(mod1Types[id - 145]);
    if (within(id, 155, 160))
        return "MOD 2 " + juce::String(mod2Types[id - 155]);
    if (within(id, 168, 173))
        return "AMP " + juce::String(ampTypes[id - 168]);
    if (within(id, 195, 200))
        return "REVERB " + juce::String(reverbTypes[id - 195]);
    return base;
}
} // namespace

juce::String controlLabel(const Control& control)
{
    const auto label = labelOf(control);
    const int open = label.indexOfChar('(');
    if (open < 0)
        return {};
    const int close = label.lastIndexOfChar(')');
    // "NAME  (X: TEXT)" yields "TEXT". Without a ")" after the "(", the rest of the label is
    // taken.
    auto inner = close > open ? label.substring(open + 1, close) : label.substring(open + 1);
    const int colon = inner.indexOfChar(':');
    if (colon >= 0)
        inner = inner.substring(colon + 1);
    return inner.trim();
}

juce::String controlLabel(std::int32_t controlId)
{
    if (controlId < 0 || controlId >= controlCount)
        return {};
    return controlLabel(controlTable()[(size_t) controlId]);
}

juce::String parameterDisplayName(const PanelTarget& target)
{
    const int id = target.controlId;
    if (id < 0 || id >= controlCount)
        return {};
    const auto& control = controlTable()[(size_t) id];

    auto base = labelOf(control);
    // The cut needs two spaces before the "("; a parenthesis after a single space stays in the
    // name.
    const int cut = base.indexOf("  (");
    if (cut >= 0)
        base = base.substring(0, cut);
    base = base.trim();

    auto name = nameById(id, base);
    switch (target.variant)
    {
        case TargetVariant::Secondary:
        {
            // The secondary function is named after the group, so " TIPO" and what follows it go
            // before the ending is added.
            const int tipo = name.indexOf(" TIPO");
            if (tipo >= 0)
                name = name.substring(0, tipo);
            return name + juce::String::fromUTF8(" \xc2\xb7 ") + controlLabel(control);
        }
        case TargetVariant::StepDown: return name + " -";
        case TargetVariant::StepUp: return name + " +";
        case TargetVariant::Value:
        case TargetVariant::Press: break;
    }
    return name;
}
} // namespace faithful
