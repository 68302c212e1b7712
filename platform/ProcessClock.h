#pragma once

// When this process was started (the kernel's start of it, so loading the
// program's libraries counts; where that cannot be read, the program's static
// initialisation), on the high-resolution millisecond counter
// (juce::Time::getMillisecondCounterHiRes): what a promise made from the
// launch ("the window opens within 9 s") counts from.
// Thread: any.
namespace tavrelplatform
{
double processStartMs();
} // namespace tavrelplatform
