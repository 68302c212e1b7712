#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A circular float delay line of the global reverb. Sized on the message
// thread (prepare); read and written on the audio thread without allocation.
struct ReverbDelayLine
{
    std::vector<float> buffer;
    int32_t writePos = 0;

    void setSize(int samples)
    {
        buffer.assign(static_cast<size_t>(samples < 16 ? 16 : samples), 0.0f);
        writePos = 0;
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    int length() const noexcept { return static_cast<int>(buffer.size()); }

    void write(float v) noexcept
    {
        buffer[static_cast<size_t>(writePos)] = v;
        if (++writePos >= length())
            writePos = 0;
    }

    // The sample written `delay` writes ago (1 = the most recent one).
    float readInteger(int delay) const noexcept
    {
        int i = writePos - delay;
        if (i < 0)
            i += length();
        return buffer[static_cast<size_t>(i)];
    }

    // A fractional delay split into its whole samples and fraction, so that a
    // delay held still over a block is split once rather than at every read.
    struct Tap
    {
        int32_t whole = 1;
        float frac = 0.0f;
        bool finite = true;
    };

    static Tap tapAt(float delay) noexcept
    {
        if (!std::isfinite(delay))
            return { 0, 0.0f, false };
        const int n = static_cast<int>(delay);
        return { n, delay - static_cast<float>(n), true };
    }

    // The two places a tap interpolates between on a ring of len places
    // last written before `at`: the sample `whole` writes ago and the one
    // written before it.
    struct Places
    {
        int newer, older;
    };

    static Places placesOf(int at, int whole, int len) noexcept
    {
        int newer = at - whole;
        if (newer < 0)
            newer += len;
        int older = newer - 1;
        if (older < 0)
            older += len;
        return { newer, older };
    }

    // Linear interpolation at a tap; a tap of a non-finite delay reads the
    // first sample.
    float read(const Tap& t) const noexcept
    {
        if (!t.finite)
            return buffer[0];
        const Places at = placesOf(writePos, t.whole, length());
        const float a = buffer[static_cast<size_t>(at.newer)];
        return a + (buffer[static_cast<size_t>(at.older)] - a) * t.frac;
    }

    // Linear interpolation at a fractional delay; the caller clamps the delay
    // to [1, length - 3]. A non-finite position reads the first sample.
    float readLinear(float delay) const noexcept { return read(tapAt(delay)); }
};

// A left and a right line of the reverb written together, each frame's two
// samples side by side, so that they share one write position and a tap of
// both channels finds its place once. Reads as two ReverbDelayLines written in
// step would.
struct ReverbStereoDelayLine
{
    std::vector<float> buffer; // frames of (left, right)
    int32_t frames = 16;       // the buffer's size over two, kept for the reads
    int32_t writePos = 0;      // in frames

    void setSize(int newFrames)
    {
        frames = newFrames < 16 ? 16 : newFrames;
        buffer.assign(2 * static_cast<size_t>(frames), 0.0f);
        writePos = 0;
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    int length() const noexcept { return frames; }

    void write(float left, float right) noexcept
    {
        float* frame = buffer.data() + 2 * static_cast<size_t>(writePos);
        frame[0] = left;
        frame[1] = right;
        if (++writePos >= frames)
            writePos = 0;
    }

    // Linear interpolation of both channels at a tap; a tap of a non-finite
    // delay reads the first frame.
    void read(const ReverbDelayLine::Tap& t, float& left, float& right) const noexcept
    {
        if (!t.finite)
        {
            left = buffer[0];
            right = buffer[1];
            return;
        }
        const ReverbDelayLine::Places at = ReverbDelayLine::placesOf(writePos, t.whole, frames);
        const float* a = buffer.data() + 2 * static_cast<size_t>(at.newer);
        const float* b = buffer.data() + 2 * static_cast<size_t>(at.older);
        left = a[0] + (b[0] - a[0]) * t.frac;
        right = a[1] + (b[1] - a[1]) * t.frac;
    }

#if defined(__SSE2__)
    // read() for both channels in the two low lanes (left first), the upper
    // two lanes zero.
    __m128 readPair(const ReverbDelayLine::Tap& t) const noexcept
    {
        const float* d = buffer.data();
        if (!t.finite)
            return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(d));
        const ReverbDelayLine::Places at = ReverbDelayLine::placesOf(writePos, t.whole, frames);
        const __m128 a = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(d + 2 * static_cast<size_t>(at.newer)));
        const __m128 b = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(d + 2 * static_cast<size_t>(at.older)));
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t.frac)));
    }

    // read() of each channel at a tap of its own, in the two low lanes (left
    // first), the upper two lanes zero.
    __m128 readPair(const ReverbDelayLine::Tap& tl, const ReverbDelayLine::Tap& tr) const noexcept
    {
        if (!tl.finite || !tr.finite)
        {
            float left, right;
            read(tl, tr, left, right);
            return _mm_setr_ps(left, right, 0.0f, 0.0f);
        }
        const float* d = buffer.data();
        const ReverbDelayLine::Places l = ReverbDelayLine::placesOf(writePos, tl.whole, frames);
        const ReverbDelayLine::Places r = ReverbDelayLine::placesOf(writePos, tr.whole, frames);
        const __m128 a = _mm_unpacklo_ps(_mm_load_ss(d + 2 * static_cast<size_t>(l.newer)), _mm_load_ss(d + 2 * static_cast<size_t>(r.newer) + 1));
        const __m128 b = _mm_unpacklo_ps(_mm_load_ss(d + 2 * static_cast<size_t>(l.older)), _mm_load_ss(d + 2 * static_cast<size_t>(r.older) + 1));
        const __m128 frac = _mm_unpacklo_ps(_mm_set_ss(tl.frac), _mm_set_ss(tr.frac));
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac));
    }

    // write() of the two low lanes (left first).
    void writePair(__m128 v) noexcept
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(buffer.data() + 2 * static_cast<size_t>(writePos)), v);
        if (++writePos >= frames)
            writePos = 0;
    }
#endif

    // Each channel at a tap of its own.
    void read(const ReverbDelayLine::Tap& tl, const ReverbDelayLine::Tap& tr, float& left, float& right) const noexcept
    {
        const float* d = buffer.data();
        const int len = frames;
        const int at = writePos;
        auto channel = [d, len, at](const ReverbDelayLine::Tap& t, size_t c) {
            const ReverbDelayLine::Places p = ReverbDelayLine::placesOf(at, t.whole, len);
            const float a = d[2 * static_cast<size_t>(p.newer) + c];
            return a + (d[2 * static_cast<size_t>(p.older) + c] - a) * t.frac;
        };
        left = tl.finite ? channel(tl, 0) : d[0];
        right = tr.finite ? channel(tr, 1) : d[1];
    }
};

// The feedback network's eight lines of one length, written together once a
// sample, so that one write position serves them all. The lines are kept
// interleaved, a sample's eight values side by side, so that the sample is
// written in one stretch. Line j reads as a ReverbDelayLine given the same
// writes would.
struct ReverbLineBank
{
    static constexpr int kLines = 8;

    std::vector<float> buffer; // frame i's line j at i * kLines + j
    int32_t len = 16;
    int32_t writePos = 0;

    void setSize(int samples)
    {
        len = samples < 16 ? 16 : samples;
        buffer.assign(static_cast<size_t>(len) * kLines, 0.0f);
        writePos = 0;
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    int length() const noexcept { return len; }

    // Line j's sample written `delay` writes ago (1 = the most recent one).
    float readInteger(int j, int delay) const noexcept
    {
        int i = writePos - delay;
        if (i < 0)
            i += len;
        return buffer[static_cast<size_t>(i) * kLines + static_cast<size_t>(j)];
    }

    // Each line's sample written delays[j] writes ago, as readInteger(j,
    // delays[j]) gives it.
    void readEach(const int32_t* delays, float* out) const noexcept
    {
        const float* d = buffer.data();
#if defined(__SSE2__)
        // The eight places found four at a time.
        const __m128i at = _mm_set1_epi32(writePos), size = _mm_set1_epi32(len), zero = _mm_setzero_si128();
        auto places = [&](const int32_t* four, __m128i lanes) {
            __m128i i = _mm_sub_epi32(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(four)));
            i = _mm_add_epi32(i, _mm_and_si128(_mm_cmplt_epi32(i, zero), size));
            return _mm_add_epi32(_mm_slli_epi32(i, 3), lanes);
        };
        alignas(16) int32_t index[kLines];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), places(delays, _mm_setr_epi32(0, 1, 2, 3)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4), places(delays + 4, _mm_setr_epi32(4, 5, 6, 7)));
        for (int j = 0; j < kLines; ++j)
            out[j] = d[index[j]];
#else
        for (int j = 0; j < kLines; ++j)
            out[j] = readInteger(j, delays[j]);
#endif
    }

    // One new sample for each line.
    void write(const float* v) noexcept
    {
        std::copy(v, v + kLines, buffer.data() + static_cast<size_t>(writePos) * kLines);
        if (++writePos >= len)
            writePos = 0;
    }
};
