#pragma once

// The rate, block and section types the session tests share.
namespace sessiontest
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kOrgan = 0, kPiano = 1, kSynth = 2;
} // namespace sessiontest
