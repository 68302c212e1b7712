#include "master/BrevoxProcessor.h"

#include <gtest/gtest.h>

TEST(BrevoxProcessor, StartsBypassed)
{
    BrevoxProcessor b;
    EXPECT_TRUE(b.isBypassed());
    EXPECT_EQ(b.getName(), "Brevox");
}
