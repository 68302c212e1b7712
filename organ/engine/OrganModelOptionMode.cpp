#include "organ/engine/OrganModelOptionMode.h"

#include <algorithm>

std::int32_t organModelOptionMode(std::int32_t model, std::int32_t option0, std::int32_t option1,
                                  std::int32_t option2) noexcept
{
    if (model == 1)
        return option1 < 0 ? 1 : std::min(option1, 2) + 1;
    if (model == 2)
        return option2 < 2 ? 1 : 3;
    // Selector order of the other models against the organ's mode numbers.
    static constexpr std::int32_t modeOfOption0[] = { 1, 4, 2, 5, 3, 6 };
    return option0 < 0 ? 1 : modeOfOption0[std::min(option0, 5)];
}
