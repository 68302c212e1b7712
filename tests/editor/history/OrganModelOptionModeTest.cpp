// The organ option value a program's per-model selectors give, from the worked
// values of the mapping and its table.
#include "organ/engine/OrganModelOptionMode.h"

#include <gtest/gtest.h>

namespace
{
struct OrganOptionCase
{
    int model, option0, option1, option2, expected;
};

// Each row changes only the selector the model reads; the others hold values that
// would give a different answer if they were read by mistake.
const OrganOptionCase kOrganOptionCases[] = {
    // Other models: option0 through the table 0..5 -> 1 4 2 5 3 6, capped at 5.
    { 0, 2, 7, 7, 2 }, // the stored default
    { 0, 9, 7, 7, 6 },
    { 0, -1, 2, 3, 1 },
    { 0, 0, 2, 3, 1 },
    { 0, 1, 0, 0, 4 },
    { 0, 3, 0, 0, 5 },
    { 0, 4, 0, 0, 3 },
    { 0, 5, 0, 0, 6 },
    { 3, 1, 0, 0, 4 },
    { 4, 3, 0, 0, 5 },
    { 5, 4, 0, 0, 3 },
    { -1, 1, 0, 0, 4 },
    { 9, 9, 0, 0, 6 },
    // Model 1: option1 + 1 for 0..2, 3 above, 1 when negative.
    { 1, 5, 2, 3, 3 },
    { 1, 5, 7, 3, 3 },
    { 1, 5, 0, 3, 1 },
    { 1, 5, 1, 3, 2 },
    { 1, 5, -4, 3, 1 },
    // Model 2: 1 below option2 2 (negatives included), 3 from 2 up.
    { 2, 5, 2, 1, 1 },
    { 2, 5, 2, 2, 3 },
    { 2, 5, 2, 3, 3 },
    { 2, 5, 2, -7, 1 },
    { 2, 5, 2, 0, 1 },
};

class OrganModelOptionModeTable : public ::testing::TestWithParam<OrganOptionCase>
{};

TEST_P(OrganModelOptionModeTable, GivesTheOrgansOptionValue)
{
    const auto c = GetParam();
    const int got = organModelOptionMode(c.model, c.option0, c.option1, c.option2);
    EXPECT_EQ(got, c.expected) << "model " << c.model << " options " << c.option0 << ", " << c.option1 << ", "
                               << c.option2;
    EXPECT_GE(got, 1);
    EXPECT_LE(got, 6);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, OrganModelOptionModeTable, ::testing::ValuesIn(kOrganOptionCases));

// Extreme selectors stay in 1..6 for every model.
TEST(OrganModelOptionMode, ExtremeSelectorsStayInRange)
{
    const int extremes[] = { INT32_MIN, -1, 0, 6, INT32_MAX };
    for (int model : { INT32_MIN, -1, 0, 1, 2, 3, INT32_MAX })
        for (int o : extremes)
        {
            const int got = organModelOptionMode(model, o, o, o);
            EXPECT_GE(got, 1) << model << " " << o;
            EXPECT_LE(got, 6) << model << " " << o;
        }
}
} // namespace
