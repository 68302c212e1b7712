#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The stable parameter numbers of the panel's editable controls and the actions a
// number can stand for. The number is what the outside world stores (host
// parameter identifiers, MIDI map codes), so a control can move without
// renumbering stored data.
//
// Thread contract: pure data; controlParameterPairs() builds its list on the first
// call under thread-safe static initialisation, then any thread reads it.
namespace faithful
{
struct ParameterPair
{
    std::int32_t parameterNumber = 0;
    std::int32_t controlId = 0;
};

// Every control from 3 to 203 except 77, 101, 108, 109 and 136, ascending.
const std::vector<ParameterPair>& controlParameterPairs();

// The parameter number of a control id: the first pair naming it, 0 when none.
std::int32_t parameterNumberOf(std::int32_t controlId);

enum class TargetVariant : std::uint8_t
{
    Value = 0,     // set a continuous control
    Press = 1,     // press a button
    Secondary = 2, // the right-button function
    StepDown = 3,  // turn a step dial one step down
    StepUp = 4,    // one step up
};

// One action on one control.
struct PanelTarget
{
    std::int32_t parameterNumber = 0;
    std::int32_t controlId = 0;
    TargetVariant variant = TargetVariant::Value;
};

// The single number of a target for the MIDI map and MIDI learn: the parameter
// number plus 1000 × (variant − 1) for Press to StepUp (1..3999); 0 for a Value
// target, which has no code.
std::int32_t targetCode(const PanelTarget& target);

// The target a code stands for; nothing for codes outside 1..3999 or numbers
// without a control.
std::optional<PanelTarget> targetFromCode(std::int32_t code);
} // namespace faithful
