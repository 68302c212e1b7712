/*
 * Numbers the panel's controls and packs a control plus an action into one integer and back. The
 * other functions search the list that controlParameterPairs builds once, so a change there
 * reaches both directions.
 */
#include "nord/panel/PanelParameterPairs.h"

namespace faithful
{
const std::vector<ParameterPair>& controlParameterPairs()
{
    static const std::vector<ParameterPair> pairs = [] {
        std::vector<ParameterPair> p;
        // Ids 3 to 203 are 201 numbers, less the five skipped below.
        p.reserve(196);
        for (std::int32_t id = 3; id <= 203; ++id)
        {
            // Areas with their own drawing and the empty rows carry no number.
            if (id == 77 || id == 101 || id == 108 || id == 109 || id == 136)
                continue;
            p.push_back({ id, id });
        }
        return p;
    }();
    return pairs;
}

std::int32_t parameterNumberOf(std::int32_t controlId)
{
    for (const auto& p : controlParameterPairs())
        if (p.controlId == controlId)
            return p.parameterNumber;
    return 0;
}

std::int32_t targetCode(const PanelTarget& target)
{
    if (target.variant == TargetVariant::Value)
        return 0;
    // Secondary on number 145 gives 145 + 1000 × (2 − 1) = 1145.
    return target.parameterNumber + 1000 * ((std::int32_t) target.variant - 1);
}

std::optional<PanelTarget> targetFromCode(std::int32_t code)
{
    // The upper limit keeps the variant at StepUp or below: 3999 / 1000 + 1 = 4.
    if (code < 1 || code > 3999)
        return std::nullopt;
    const std::int32_t number = code % 1000;
    const auto variant = (TargetVariant) (code / 1000 + 1);
    for (const auto& p : controlParameterPairs())
        if (p.parameterNumber == number)
            return PanelTarget { number, p.controlId, variant };
    return std::nullopt;
}
} // namespace faithful
