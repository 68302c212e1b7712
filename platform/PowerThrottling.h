#pragma once

// Asks the operating system not to slow this process down for power saving
// (lower clock, coarser timers). Returns true when the request was accepted.
// Linux has no per-process power-throttling control that a desktop program
// can set, so there it returns false and changes nothing.
// Thread contract: message thread, once at start-up.
namespace tavrelplatform
{
bool optOutOfPowerThrottling();
} // namespace tavrelplatform
