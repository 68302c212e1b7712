#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// The docks are drawn and shown on a display of the test's own (Xvfb when
// none is set), found before the framework first looks for screens.
class DockDisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { tavreltest::ensureDisplay(); }
};

[[maybe_unused]] auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment(new DockDisplayEnvironment);
} // namespace
