#pragma once

#include <functional>

namespace tavreltest
{
// Runs the message thread's queued messages (tests run on the message thread)
// until `done` holds; false when the time ran out first.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
// Runs queued messages for the given time.
void pumpFor(int ms);
} // namespace tavreltest
