#pragma once

// How many channels the instrument engine has and how many hosted-plug-in places
// it keeps. Every count of channels or insert slots in the code derives from these.
namespace tavrel::engine
{
// The instrument channels ("timbres").
inline constexpr int kNumChannels = 14;
// Insert slots: the master's first (0 and 1), then each channel's in turn
// (kMasterInsertSlots + kInsertsPerChannel x channel + k).
inline constexpr int kMasterInsertSlots = 2;
inline constexpr int kInsertsPerChannel = 4;
inline constexpr int kNumInsertSlots = kMasterInsertSlots + kInsertsPerChannel * kNumChannels;
// Every place a hosted plug-in can sit: the insert slots, then one instrument per channel.
inline constexpr int kNumPluginPlaces = kNumInsertSlots + kNumChannels;

// Whether a channel index names one of the instrument channels.
inline constexpr bool isValidChannel(int channel) noexcept { return channel >= 0 && channel < kNumChannels; }
} // namespace tavrel::engine
