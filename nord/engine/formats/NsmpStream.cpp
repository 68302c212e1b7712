/*
 * Turns one coded sample chunk into floating-point audio with its loop, level and mark data.
 * buildNsmpSample reads the chunk's fixed fields, then tries one start offset after another until
 * a stream fits. Each try is first walked by scanNsmpStream, and only a plausible one is charged
 * to the budget and passed to decodeNsmpStream. Scan and decoder follow the same block headers
 * under the same end and failure rules, so a change to one must be made in the other. Predictor
 * history carries over from block to block, so blocks must be decoded in order from the stream's
 * start.
 */
#include "nord/engine/formats/NsmpStream.h"

#include "nord/engine/formats/detail/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavreldaw::nord
{
namespace
{
using detail::be32;
constexpr auto beN = detail::readBigEndian;

// Fixed polynomial predictors: c[k][j] = (-1)^j (k over j + 1).
constexpr std::int64_t kCoefficients[8][7] = {
    { 0, 0, 0, 0, 0, 0, 0 },        { 1, 0, 0, 0, 0, 0, 0 },        { 2, -1, 0, 0, 0, 0, 0 },
    { 3, -3, 1, 0, 0, 0, 0 },       { 4, -6, 4, -1, 0, 0, 0 },      { 5, -10, 10, -5, 1, 0, 0 },
    { 6, -15, 20, -15, 6, -1, 0 },  { 7, -21, 35, -35, 21, -7, 1 },
};

// Keeps every stored value within 32 bits. At order 7 the coefficients add up to 127 in magnitude,
// so a prediction can reach about 2^33 and has to be summed in 64 bits before this test.
constexpr std::int64_t kValueLimit = std::int64_t(1) << 26;

std::int32_t signExtend(std::uint32_t v, int width) noexcept
{
    // Width 4, v = 1010 binary: the sign bit 8 is set, so all bits from bit 3 up are filled with
    // ones, giving -6.
    return (v & (1u << (width - 1))) != 0 ? (std::int32_t) (v | ~((1u << (width - 1)) - 1u)) : (std::int32_t) v;
}

// Reads width-bit (1..16) two's-complement values most significant bit first,
// never past the body's last byte.
struct MsbReader
{
    const std::uint8_t* p;
    std::size_t size;
    std::uint64_t bit = 0;

    std::int32_t read(int width) noexcept
    {
        // Four bytes always cover a value: at most 7 skipped bits plus 16 value bits make 23. At
        // bit 13 with width 5 the window starts at byte 1, and a right shift by 32 - 5 - 5 = 22
        // leaves the value in the low bits.
        const auto byte = (std::size_t) (bit >> 3);
        const auto shift = (int) (bit & 7);
        std::uint32_t window = 0;
        for (std::size_t k = 0; k < 4; ++k)
            window = (window << 8) | (byte + k < size ? p[byte + k] : 0u);
        bit += (std::uint64_t) width;
        return signExtend((window >> (32 - shift - width)) & ((1u << width) - 1u), width);
    }
};

struct Channel
{
    // Ring of the latest outputs, with index the next slot to write. It starts as zeros, so the
    // first predictions of a stream work from silence.
    std::int32_t history[32] {};
    std::uint32_t index = 0;

    // The predicted value, or false when it leaves the range real streams use.
    bool add(std::int32_t residual, int order, std::vector<std::int32_t>& out)
    {
        std::int64_t x = residual;
        // Term j looks j + 1 outputs back. Order 2 after outputs 7 and 10 predicts 2 x 10 - 7 =
        // 13, to which the residual is added. The order must already be known to be at most 7,
        // since it picks the table row.
        for (int j = 0; j < order; ++j)
            x += kCoefficients[order][j] * history[(index + 31u - (std::uint32_t) j) & 31u];
        if (x > kValueLimit || x < -kValueLimit || out.size() >= kMaxNsmpStreamSamples)
            return false;
        history[index] = (std::int32_t) x;
        index = (index + 1) & 31u;
        out.push_back((std::int32_t) x);
        return true;
    }
};

// The fields of a block header the scan and the decoder both read.
struct BlockHeader
{
    std::uint32_t values;
    int order;
    int widthField;
    int width;

    // Bits 0..13 hold the value count, 14..17 the order and 19..22 the width less one. For example
    // 0x388064 gives 100 values, order 2 and width 8. The order field has four bits, so it can
    // exceed the table's last row and callers must check it.
    explicit BlockHeader(std::uint32_t h) noexcept
        : values(h & 0x3FFFu), order((int) ((h >> 14) & 0xFu)), widthField((int) ((h >> 19) & 0xFu)),
          width(widthField + 1)
    {}
};

// A block of header mode 2: each channel's share of the block's values is
// packed into its own 32-bit words, interleaved word by word across channels;
// the last channel takes what the even split leaves over.
struct WordBlock
{
    std::uint32_t share;
    std::uint64_t words; // per channel
    std::uint64_t end;

    // With 101 values of width 10 on two channels the share is 50, which needs 500 bits or 16
    // words per channel, so the block takes 128 bytes. The last channel's 51 values need 510 of
    // its 512 bits.
    WordBlock(std::size_t body, std::uint32_t values, int width, int channels) noexcept
        : share(values / (std::uint32_t) channels), words(((std::uint64_t) share * (std::uint64_t) width + 31) / 32),
          end(body + words * 4 * (std::uint64_t) channels)
    {}

    std::uint32_t valuesOf(int c, int channels, std::uint32_t values) const noexcept
    {
        return c == channels - 1 ? values - share * (std::uint32_t) (channels - 1) : share;
    }
};

// What a stream holds, from its block headers alone: where it ends and how
// many samples its first channel gets, found without decoding a residual (the
// decoder ends and fails on the same headers). A stream found this way can
// still fail to decode on a value out of range.
struct StreamExtent
{
    bool ok = false;
    std::size_t endPosition = 0;
    std::uint64_t firstChannel = 0, longestChannel = 0;
};

StreamExtent scanNsmpStream(const std::uint8_t* bytes, std::size_t start, std::size_t end, int channels,
                            int headerMode) noexcept
{
    StreamExtent e;
    if (bytes == nullptr || (channels != 1 && channels != 2) || start >= end)
        return e;
    const std::size_t hl = headerMode == 0 ? 3 : 4;
    std::uint64_t count[2] {};
    std::uint64_t decoded = 0;
    std::size_t pos = start;
    for (;;)
    {
        if (pos + hl > end)
        {
            // No room for another header counts as a normal end. The position is put past the
            // limit, so the caller's test for reaching the chunk's end passes.
            e.endPosition = pos + hl;
            break;
        }
        const auto h = beN(bytes + pos, (int) hl);
        const auto [n, order, widthField, width] = BlockHeader(h);
        if (headerMode == 2)
        {
            pos += 4;
            if (n == 0)
                continue;
            // In mode 2 an order above 7 ends the stream, whereas in the other modes it makes the
            // whole stream invalid.
            if (order > 7)
            {
                e.endPosition = pos;
                break;
            }
            const WordBlock block(pos, n, width, channels);
            if (block.end > end)
            {
                e.endPosition = pos;
                break;
            }
            decoded += n;
            for (int c = 0; c < channels; ++c)
            {
                const std::uint64_t wanted = block.valuesOf(c, channels, n);
                // The words are sized for the even share, so the leftover value may not fit. Five
                // values of width 16 on two channels give a share of 2 and one word each; the last
                // channel wants 3 but gets 2.
                count[c] += std::min<std::uint64_t>(wanted, block.words * 32 / (std::uint64_t) width);
            }
            pos = (std::size_t) block.end;
        }
        else
        {
            if (order == 0 && widthField == 0)
            {
                e.endPosition = pos + hl;
                break;
            }
            // The body is rounded up to whole header lengths. Ten values of width 5 behind a
            // 3-byte header are 50 bits, so 3 units or 9 bytes.
            const auto units = ((std::uint64_t) width * n + 8 * hl - 1) / (8 * hl);
            if ((h & (1u << 17)) != 0 || n == 0 || order > 7 || pos + hl + units * hl > end)
                return {};
            // Residual i of the stream belongs to channel i mod channels.
            const auto first = channels == 1 ? (std::uint64_t) n : (n + (decoded % 2 == 0 ? 1u : 0u)) / 2;
            // With 5 values decoded before and 3 in this block, the stream positions are 5, 6 and
            // 7, and only position 6 falls to the first channel: (3 + 0) / 2 = 1.
            count[0] += first;
            count[1] += channels == 1 ? 0 : n - first;
            decoded += n;
            pos += hl + (std::size_t) units * hl;
        }
        if (count[0] > kMaxNsmpStreamSamples || count[1] > kMaxNsmpStreamSamples)
            return {}; // the decoder refuses a stream this long
    }
    e.firstChannel = count[0];
    e.longestChannel = std::max(count[0], count[1]);
    e.ok = count[0] > 0;
    return e;
}
} // namespace

NsmpStreamResult decodeNsmpStream(const std::uint8_t* bytes, std::size_t start, std::size_t end, int channels, int headerMode)
{
    NsmpStreamResult result;
    if (bytes == nullptr || (channels != 1 && channels != 2) || start >= end)
        return result;
    const std::size_t hl = headerMode == 0 ? 3 : 4;
    Channel state[2];
    // Only a first guess at the size, capped so that a large chunk does not reserve memory in
    // proportion; the vectors still grow as needed.
    const auto reserve = std::min<std::size_t>(2 * (end - start), 1048576);
    for (int c = 0; c < channels; ++c)
        result.channel[c].reserve(reserve);

    std::uint64_t decoded = 0; // over all channels
    std::size_t pos = start;
    // Drops the partial audio and marks too, so a failed result never carries half a stream.
    const auto failed = [&result] {
        result = {};
        return result;
    };
    for (;;)
    {
        if (pos + hl > end)
        {
            result.endPosition = pos + hl;
            break;
        }
        const auto h = beN(bytes + pos, (int) hl);
        // Noted before the block is examined, so empty and ending headers can carry a mark as
        // well. A header 30 bytes from the start in mode 0 is stored as position 10.
        if (h & (1u << 23))
            result.marks.emplace_back((std::uint32_t) ((pos - start) / hl), (std::uint32_t) decoded);
        const auto [n, order, widthField, width] = BlockHeader(h);

        if (headerMode == 2)
        {
            pos += 4;
            if (n == 0)
                continue;
            if (order > 7)
            {
                result.endPosition = pos;
                break;
            }
            const WordBlock block(pos, n, width, channels);
            const auto words = block.words;
            if (block.end > end)
            {
                result.endPosition = pos;
                break;
            }
            decoded += n;
            for (int c = 0; c < channels; ++c)
            {
                const auto count = block.valuesOf(c, channels, n);
                const auto bits = words * 32;
                std::uint64_t bit = 0;
                // The second condition stops at the end of the channel's own words, even when
                // values are left over, so no bits of a later block are taken as residuals.
                for (std::uint32_t i = 0; i < count && bit + (std::uint64_t) width <= bits; ++i)
                {
                    // Bit b of this channel lies in its word b / 32, which is body word channels x (b / 32) + c.
                    const auto word = bit >> 5;
                    const auto at = [&](std::uint64_t k) { return pos + 4 * ((std::uint64_t) channels * k + (std::uint64_t) c); };
                    std::uint64_t window = (std::uint64_t) be32(bytes + at(word)) << 32;
                    // A value may straddle two words: at bit 28 with width 10, four bits come from
                    // the first and six from the next. After the channel's last word nothing is
                    // loaded, and the low half of the window stays 0.
                    if (word + 1 < words)
                        window |= be32(bytes + at(word + 1));
                    const auto v = signExtend((std::uint32_t) (window >> (64 - (bit & 31) - (std::uint64_t) width)) & ((1u << width) - 1u), width);
                    bit += (std::uint64_t) width;
                    if (!state[c].add((std::int32_t) v, order, result.channel[c]))
                        return failed();
                }
            }
            pos = (std::size_t) block.end;
            continue;
        }

        if (order == 0 && widthField == 0)
        {
            result.endPosition = pos + hl;
            break;
        }
        const auto units = ((std::uint64_t) width * n + 8 * hl - 1) / (8 * hl);
        if ((h & (1u << 17)) != 0 || n == 0 || order > 7 || pos + hl + units * hl > end)
            return failed();
        MsbReader reader { bytes + pos + hl, (std::size_t) units * hl };
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The turn follows the count over the whole stream, not the block. After an odd number
            // of values a stereo block therefore starts with the second channel.
            const auto c = (int) ((decoded + i) % (std::uint64_t) channels);
            if (!state[c].add(reader.read(width), order, result.channel[c]))
                return failed();
        }
        decoded += n;
        pos += hl + (std::size_t) units * hl;
    }
    result.ok = !result.channel[0].empty();
    if (!result.ok)
        return failed();
    return result;
}

std::optional<NsmpSample> buildNsmpSample(const std::uint8_t* d, std::size_t size, std::uint32_t chunkVersion,
                                          bool oldGeneration, int headerMode, bool bankHasKeyLevels,
                                          std::uint64_t* budget)
{
    // The minimum size covers all the fixed fields read below, the furthest being the four bytes
    // from offset 57. Root keys outside 0..127 are refused.
    if (d == nullptr || size < 64 || d[5] >= 128)
        return std::nullopt;
    NsmpSample s;
    s.streamId = be32(d);
    s.rootKey = d[5];
    const auto rate = beN(d + 6, 2);
    s.sampleRate = rate < 8000 ? 35002.193195898806 : (double) rate;
    const int hint = d[8];
    s.levelMantissa = beN(d + 9, 3);
    s.levelExponent = d[12];
    const auto m1 = be32(d + 18), m2 = be32(d + 27), m3 = be32(d + 36), m4 = be32(d + 45);
    const auto loopValue = (std::int32_t) (beN(d + 40, 3) << 8) >> 8; // 24-bit two's complement

    NsmpStreamResult found;
    int channels = 0;
    // Tries one start, channel count and header mode. slack is how many bytes before the chunk's
    // end the stream may stop: with 1000 bytes and a slack of 8 it must reach 992. Very short
    // streams of up to 64 samples are turned down, as a wrong start can look like one.
    const auto take = [&](std::size_t offset, int ch, int mode, std::size_t slack) {
        // Each start is first checked from its block headers: only a stream that
        // reaches the chunk's end with enough samples is decoded, so a hostile
        // chunk costs a walk over its headers per start instead of a decode.
        const auto extent = scanNsmpStream(d, offset, size, ch, mode);
        if (!extent.ok || extent.endPosition + slack < size || extent.firstChannel <= 64)
            return false;
        if (budget != nullptr)
        {
            // Charged by the longer channel, so counts of 1000 and 1001 cost 2002. Once the budget
            // is set to 0, each later try that gets this far is refused too.
            const auto work = extent.longestChannel * (std::uint64_t) ch;
            if (work > *budget)
            {
                *budget = 0;
                return false;
            }
            *budget -= work;
        }
        auto r = decodeNsmpStream(d, offset, size, ch, mode);
        if (r.ok && r.endPosition + slack >= size && r.channel[0].size() > 64)
        {
            found = std::move(r);
            channels = ch;
            return true;
        }
        return false;
    };
    if (!oldGeneration)
    {
        // The hint only sets which channel count is tried first. Both are tried at an offset
        // before moving on to the next.
        const int order[2] = { hint == 2 ? 2 : 1, hint == 2 ? 1 : 2 };
        for (std::size_t offset = 96; offset <= 380 && offset < size && channels == 0; offset += 4)
            for (const int ch : order)
                if (take(offset, ch, headerMode, 8))
                    break;
    }
    else
    {
        // Here a hint of 1 or 2 rules out the other count, and starts are tried at every byte up
        // to 607, not in steps of four.
        std::vector<int> counts = hint == 1 || hint == 2 ? std::vector<int> { hint } : std::vector<int> { 2, 1 };
        for (std::size_t offset = 49; offset < std::min<std::size_t>(size, 608) && channels == 0; ++offset)
            for (const int ch : counts)
                if (take(offset, ch, 0, 4))
                    break;
    }
    if (channels == 0)
        return std::nullopt;

    std::size_t frames = found.channel[0].size();
    // Channels can differ in length when a block splits unevenly, so the longer one is cut to keep
    // every frame complete.
    if (channels == 2)
        frames = std::min(frames, found.channel[1].size());
    if (frames == 0)
        return std::nullopt;
    s.frames = (std::int32_t) frames;
    s.channels = channels;
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            s.peak = std::max(s.peak, std::abs(found.channel[c][i]));

    const bool newLevel = !oldGeneration && chunkVersion >= 11;
    s.usesKeyLevel = bankHasKeyLevels && newLevel && s.levelMantissa != 0;
    double gain = 1.0;
    if (newLevel && size >= 61)
    {
        float f = 0.0f;
        const auto bits = be32(d + 57);
        std::memcpy(&f, &bits, 4);
        // Values that are not finite, nearly 0 or beyond 48 dB leave the gain at 1. The rest are
        // clamped to -36..24 dB, so a stored 40 plays as 24.
        if (std::isfinite(f) && std::abs(f) > 0.0001f && std::abs(f) <= 48.0f)
        {
            s.levelDb = f < -36.0f ? -36.0f : std::min(f, 24.0f);
            gain = std::pow(10.0, s.levelDb * 0.05);
        }
    }
    // With key levels the audio keeps a fixed scale and the stored gain is not applied here.
    // Otherwise it is normalised to its peak, but peaks under 8192 are not raised to full scale:
    // 4096 becomes 0.5 at unity gain.
    const double scale = s.usesKeyLevel ? 1.0 / 8192.0 : gain / std::max(s.peak, 8192);
    s.audio.setSize(channels, (int) frames);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = s.audio.getWritePointer(c);
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = (float) (found.channel[c][i] * scale);
    }

    // Marks: positions in header lengths; M1..M4 are addresses in the same units.
    if (!found.marks.empty())
    {
        const auto last = (std::int64_t) found.marks.back().first;
        const auto countAt = [&found](std::int64_t position) -> std::optional<std::uint32_t> {
            for (const auto& m : found.marks)
                if ((std::int64_t) m.first == position)
                    return m.second;
            return std::nullopt;
        };
        // Takes M4 to be the address of the last mark and measures back from it, then falls back
        // to the distance from base. With M4 = 1000, the last mark at 400 and M3 = 700, it looks
        // for a mark at 100. The signed arithmetic lets a negative position simply find nothing.
        const auto countFor = [&](std::uint32_t mark, std::uint32_t base) {
            auto c = countAt((std::int64_t) mark - (std::int64_t) m4 + last);
            return c ? c : countAt((std::int64_t) mark - (std::int64_t) base);
        };
        if (m2 >= m1 && m2 <= m3 && m3 < m4)
            if (const auto count = countFor(m3, m1))
            {
                // Mark counts run over all channels, so a count of 4000 in stereo is frame 2000.
                // The loop runs from there to the last frame; with fewer than 8 frames left
                // loopLength stays 0.
                const auto ls = *count / (std::uint32_t) channels;
                if (ls < frames && frames - ls >= 8)
                {
                    s.loopStart = ls;
                    s.loopLength = (std::uint32_t) frames - ls;
                    // Reads the value as a 24-bit fraction, sign ignored: 0xC00000 is -4194304, so
                    // g is 0.5 and the loop gain about 0.506. At 0 or full scale the gain stays 1.
                    const double g = std::abs((double) loopValue) * std::ldexp(1.0, -23);
                    if (g > 0.0 && g < 1.0)
                        s.loopGain = (float) std::pow(g, 0.9841269841269841);
                }
            }
        if (m1 < m2 && m2 < m4)
            if (const auto count = countFor(m2, m1))
                s.markFrame = std::min<std::uint32_t>(*count / (std::uint32_t) channels, (std::uint32_t) frames);
    }
    return s;
}
} // namespace tavreldaw::nord
