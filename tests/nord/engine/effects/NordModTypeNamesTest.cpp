/*
 * Checks both type name lookups against one table whose indices run past both ends of the type
 * range.
 */
#include "nord/engine/NordModTypeNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavreldaw::nord;

namespace
{
struct NameCase
{
    // May lie outside 0 to 11: -5 expects the names of 0, and 12 and 99 those of 11.
    int index;
    const char* mod1;
    const char* mod2;
};

// The panel's printed type names, in type order; the ends clamp.
constexpr NameCase kCases[] = {
    { -5, "PAN 1", "PHAS 1" },    { 0, "PAN 1", "PHAS 1" },     { 1, "PAN 2", "PHAS 2" },
    { 2, "TREM 1", "FLANG 1" },   { 3, "TREM 2", "FLANG 2" },   { 4, "RING MOD", "CHOR 1" },
    { 5, "RING ST", "CHOR 2" },   { 6, "A-WAH 1", "VIBE 1" },   { 7, "A-WAH 2", "VIBE 2" },
    { 8, "WAH LFO", "ENS 1" },    { 9, "WAH PED", "ENS 2" },    { 10, "PUMP LFO", "SPIN 1" },
    { 11, "PUMP PED", "SPIN 2" }, { 12, "PUMP PED", "SPIN 2" }, { 99, "PUMP PED", "SPIN 2" },
};
} // namespace

TEST(NordModTypeNames, NamesEveryTypeAndClampsTheEnds)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.index);
        // The std::string makes this compare characters; two const char pointers would compare by
        // address.
        EXPECT_EQ(std::string(getMod1TypeName(c.index)), c.mod1);
        EXPECT_EQ(std::string(getMod2TypeName(c.index)), c.mod2);
    }
}
