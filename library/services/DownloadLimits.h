#pragma once

#include "platform/HttpsStream.h"

// The limits every download from the service keeps to (pack parts, single
// timbres and the program's installer): how long it waits for the next byte,
// and the least speed it must keep up over each stretch. A server that stops
// sending, or sends a byte now and then, is cut off instead of holding the
// player at a few per cent for ever; what arrived stays for the next attempt.
// Thread: pure, any thread.
namespace TavrelDAWServices
{
constexpr int kDownloadStallMs = 30000;
constexpr int kDownloadFloorBytesPerSecond = 1024;
constexpr int kDownloadFloorWindowMs = 30000;

struct DownloadLimits
{
    int stallMs = kDownloadStallMs;
    int floorBytesPerSecond = kDownloadFloorBytesPerSecond;
    int floorWindowMs = kDownloadFloorWindowMs;
};

inline void applyDownloadLimits(tavrelplatform::HttpsStream::Options& options, const DownloadLimits& limits)
{
    options.stallTimeoutMs = limits.stallMs;
    options.lowSpeedBytesPerSecond = limits.floorBytesPerSecond;
    options.lowSpeedWindowMs = limits.floorWindowMs;
}
} // namespace TavrelDAWServices
