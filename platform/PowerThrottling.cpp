/*
 * Makes no system call and answers with the same false on each call.
 */
#include "platform/PowerThrottling.h"

namespace tavrelplatform
{
bool optOutOfPowerThrottling()
{
    return false;
}
} // namespace tavrelplatform
