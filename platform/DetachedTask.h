#pragma once

#include <functional>
#include <system_error>
#include <thread>

namespace tavrelplatform
{
// Runs a function on a thread of its own that nobody waits for; false when no
// thread could be started (the function then does not run). The framework's
// own launcher lets its thread delete itself while the starting call still
// holds that thread's lock, a use after free whenever the function is quick;
// a detached standard thread shares no such state with its starter.
inline bool launchDetached(std::function<void()> task)
{
    try
    {
        std::thread(std::move(task)).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}
} // namespace tavrelplatform
