#pragma once

// How many channels the instrument engine has and how many hosted-plug-in places
// it keeps. Every count of channels or insert slots in the code derives from these.
namespace tavrel::engine
{
// The instrument channels ("timbres").
inline constexpr int kNumChannels = 14;
// Insert slots: 0 and 1 are the master inserts, 2 + 4 x channel + k the four of a channel.
inline constexpr int kNumInsertSlots = 58;
// Every place a hosted plug-in can sit: the insert slots, then one instrument per channel.
inline constexpr int kNumPluginPlaces = kNumInsertSlots + kNumChannels;

// Whether a channel index names one of the instrument channels.
inline constexpr bool isValidChannel(int channel) noexcept { return channel >= 0 && channel < kNumChannels; }
} // namespace tavrel::engine
