/*
 * Works out once, for commands 1 to 3999, which control each names and whether it may be bound,
 * then answers from two arrays. answers() builds them on first use by joining the pair table with
 * the control table through suits; the two public functions call it.
 */
#include "nord/panel/LearnableNordControl.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"

#include <array>

namespace faithful
{
namespace
{
constexpr int commandCount = 4000;

struct Answers
{
    std::array<NordControlCommand, commandCount> commands {};
    std::array<bool, commandCount> learnable {};
};

bool suits(int section, std::int32_t controlId)
{
    const auto& control = controlTable()[(std::size_t) controlId];
    const bool stepDial = control.kind == Kind::StepDial;
    switch (section)
    {
        case 1: return !stepDial && !isToggleControl(controlId);
        case 2: return controlLabel(control).isNotEmpty();
        case 3:
        case 4: return stepDial;
        default: return false;
    }
}

const Answers& answers()
{
    static const Answers built = [] {
        Answers a;
        for (int argument = 1; argument < commandCount; ++argument)
        {
            NordControlCommand c;
            // Command 2057 gives parameter number 57 and section 3, which suits tests as a step
            // dial.
            c.parameterNumber = argument % 1000;
            c.section = 1 + argument / 1000;
            // The first matching pair wins; with no match controlId stays 0 and the command is
            // refused.
            for (const auto& pair : controlParameterPairs())
                if (pair.parameterNumber == c.parameterNumber)
                {
                    c.controlId = pair.controlId;
                    break;
                }
            a.commands[(std::size_t) argument] = c;
            // The range tests must come first, as suits indexes the table unchecked.
            a.learnable[(std::size_t) argument] =
                c.controlId > 0 && c.controlId < controlCount && suits(c.section, c.controlId);
        }
        return a;
    }();
    return built;
}
} // namespace

bool isLearnableNordControl(int argument, NordControlCommand* out) noexcept
{
    if (argument < 1 || argument >= commandCount)
        return false;
    const auto& a = answers();
    // On refusal out is left untouched.
    if (!a.learnable[(std::size_t) argument])
        return false;
    if (out != nullptr)
        *out = a.commands[(std::size_t) argument];
    return true;
}

void prepareLearnableNordControls() noexcept
{
    (void) answers();
}
} // namespace faithful
