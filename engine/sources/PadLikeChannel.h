#pragma once

class ChannelSourceTable;

// Whether channel 0..13's sound reads as a pad or ambience sound (its category, else
// the words of its sound name), read from the engine's source records
// (TimbresProcessor::channelSources()); false for any other channel. The editor opens
// such a channel's sound editor instead of the timbre picker.
// Thread: message thread; takes the sound lock.
bool isPadLikeChannel(const ChannelSourceTable& sources, int channel);
