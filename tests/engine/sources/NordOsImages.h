#pragma once

// Operating-system update images built by the tests: a wave table laid out as
// the keyboard stores it (28-byte entries naming each wave's name, zone table,
// info block and samples), compressed by Debian's liblzo2 (its LZO1X-1
// compressor, independent of the reader's decoding), behind an image record.

#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "support/SignalMeasures.h"

#include <lzo/lzo1x.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace nordosimage
{
using Bytes = std::vector<std::uint8_t>;

struct TestWave
{
    std::string name;
    std::int16_t header = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 128> zones {}; // first sample, length
    std::vector<std::int16_t> samples;
};

// A wave whose every zone is the same 256-sample cycle of a sine.
inline TestWave sineWave(const std::string& name)
{
    TestWave w;
    w.name = name;
    for (int k = 0; k < 256; ++k)
        w.samples.push_back((std::int16_t) std::lround(12000.0 * std::sin(2.0 * tavreltest::kPi * k / 256.0)));
    for (auto& z : w.zones)
        z = { 0u, 256u };
    return w;
}

inline void putLittle32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (std::uint8_t)(v >> (8 * i));
}

inline void putBig32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (std::uint8_t)(v >> (24 - 8 * i));
}

// The decompressed image: some bytes before the table, the table's 28-byte
// entries, then each wave's name, zone table, info block and samples.
// `breakEntry` spoils the constant 8 of that entry (-1: none).
inline Bytes waveImage(const std::vector<TestWave>& waves, int breakEntry = -1)
{
    constexpr std::uint32_t base = 0xC0000000u;
    const size_t tableAt = 64;
    Bytes image(tableAt + 28 * waves.size(), 0x5A);
    for (size_t i = 0; i < waves.size(); ++i)
    {
        const auto& w = waves[i];
        auto align = [&image] {
            while (image.size() % 4 != 0)
                image.push_back(0);
        };
        align();
        const auto name = (std::uint32_t) image.size();
        image.insert(image.end(), w.name.begin(), w.name.end());
        image.push_back(0);
        align();
        const auto zones = (std::uint32_t) image.size();
        image.resize(image.size() + 2048 + 16, 0);
        for (int m = 0; m < 128; ++m)
        {
            putLittle32(image, zones + 16 * (size_t) m, w.zones[(size_t) m].first);
            putLittle32(image, zones + 16 * (size_t) m + 4, w.zones[(size_t) m].second);
        }
        image[zones + 2048 + 12] = (std::uint8_t) w.header;
        image[zones + 2048 + 13] = (std::uint8_t)((std::uint16_t) w.header >> 8);
        const auto data = (std::uint32_t) image.size();
        for (const auto s : w.samples)
        {
            image.push_back((std::uint8_t) s);
            image.push_back((std::uint8_t)((std::uint16_t) s >> 8));
        }
        const size_t e = tableAt + 28 * i;
        putLittle32(image, e, base + name);
        putLittle32(image, e + 4, base + zones + 2048);
        putLittle32(image, e + 8, (int) i == breakEntry ? 9u : 8u);
        putLittle32(image, e + 12, base + zones);
        putLittle32(image, e + 16, 512);
        putLittle32(image, e + 20, base + data);
        putLittle32(image, e + 24, (std::uint32_t) w.samples.size());
    }
    return image;
}

inline Bytes lzoCompress(const Bytes& image)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    EXPECT_TRUE(ready);
    Bytes out(image.size() + image.size() / 16 + 64 + 3);
    std::vector<std::uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint length = 0;
    EXPECT_EQ(lzo1x_1_compress(image.data(), image.size(), out.data(), &length, work.data()), LZO_E_OK);
    out.resize(length);
    return out;
}

// An image record (112 bytes) followed by the compressed image.
inline Bytes imageRecord(const Bytes& compressed, std::uint32_t declared, std::uint32_t compressedSize)
{
    Bytes r(112, 0);
    std::memcpy(r.data() + 20, "SRAM", 4);
    std::memcpy(r.data() + 64, "CODE", 4);
    putBig32(r, 68, 112);
    putBig32(r, 72, declared);
    putBig32(r, 76, 0xC0000000u);
    putBig32(r, 84, compressedSize);
    r.insert(r.end(), compressed.begin(), compressed.end());
    return r;
}

// An update file's bytes: a header like a program's, noise with stray
// markers, the record and more noise.
inline Bytes updateBytes(const Bytes& image, const char* head = "NS4OS")
{
    Bytes b(head, head + std::strlen(head));
    for (int i = 0; i < 300; ++i)
        b.push_back((std::uint8_t)((i * 37) ^ 0x5C));
    const char stray[] = "CODE....SRAM";
    b.insert(b.end(), stray, stray + sizeof(stray));
    const auto compressed = lzoCompress(image);
    const auto record = imageRecord(compressed, (std::uint32_t) image.size(), (std::uint32_t) compressed.size());
    b.insert(b.end(), record.begin(), record.end());
    for (int i = 0; i < 100; ++i)
        b.push_back((std::uint8_t) i);
    return b;
}

inline std::vector<TestWave> eightWaves()
{
    std::vector<TestWave> waves;
    for (const char* n :
         { "SawBright", "SqrBright", "FullOrganPlus", "Wave A", "Wave B", "Wave C", "Wave D", "Wave E" })
        waves.push_back(sineWave(n));
    return waves;
}

// A3 (220 Hz) for `frames` frames at 48 kHz on a Super Saw Bright synth layer
// (oscillator group 6, wave 3), the left channel.
inline std::vector<float> renderSuperSawBright(int frames)
{
    NordSynthVoiceParameters voices;
    voices.oscillatorKind = 1;
    voices.oscillatorGroup = 6;
    voices.oscillatorWave = 3;
    NordLayerSettings settings;
    settings.oscillatorKind = 1;
    settings.oscillatorGroup = 6;
    settings.oscillatorWave = 3;
    auto layer = tavreldaw::nord::NordLayerInstance::createSynth(std::make_unique<NordSynthSetLayerVoices>(voices),
                                                                 settings, true, 48000.0, 512, "Saw", {});
    std::vector<float> left((size_t) frames), right((size_t) frames);
    layer->noteOn(57, 0.8f);
    for (int at = 0; at < frames; at += 512)
        layer->render(left.data() + at, right.data() + at, std::min(512, frames - at));
    return left;
}

// The second harmonic's share of the first from frame `from` on, over a band
// (±3 %) that holds the stack's detuned copies.
inline double secondHarmonicShare(const std::vector<float>& x, int from)
{
    const auto band = [&x, from](double centre) {
        double best = 0.0;
        for (double f = centre * 0.97; f <= centre * 1.03; f += 0.5)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = (size_t) from; i < x.size(); ++i)
            {
                const double w = 2.0 * tavreltest::kPi * f * (double) i / 48000.0;
                re += x[i] * std::cos(w);
                im += x[i] * std::sin(w);
            }
            best = std::max(best, std::sqrt(re * re + im * im));
        }
        return best;
    };
    return band(440.0) / std::max(1e-9, band(220.0));
}
} // namespace nordosimage
