#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Whatever order the tests run in, the display is ready (with its window-manager
// atoms) before any test makes the framework open its X connection; otherwise
// the framework would fall back to a display of its own choosing.
class WindowDisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { tavreltest::ensureDisplay(); }
};

[[maybe_unused]] auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment (new WindowDisplayEnvironment);
} // namespace
