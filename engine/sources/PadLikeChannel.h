#pragma once

class TimbresProcessor;

// Whether channel 0..13's sound reads as a pad or ambience sound (its category, else
// the words of its sound name); false for any other channel. The editor opens such a
// channel's sound editor instead of the timbre picker.
// Thread: message thread; takes the engine's sound lock (through its getters).
bool isPadLikeChannel(const TimbresProcessor& engine, int channel);
