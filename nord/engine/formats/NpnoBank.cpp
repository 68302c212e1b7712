/*
 * Turns the bytes of a piano file into zones, strokes and per-key tables, answers the lookups for
 * a played key, and decodes stroke audio. Both load methods put the bytes in ownedData and hand
 * them to parse, which clears the bank, checks the layout and sets loaded near its end. A lookup
 * goes from key to zone, then from zone and velocity to a stroke, on which a decoder is started.
 * The decoder reads straight from the bank's chunk, so those bytes must stay in place while it
 * runs.
 */
#include "nord/engine/formats/NpnoBank.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/detail/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavreldaw::nord
{
namespace
{
using detail::be16;
using detail::be24;
using detail::be32;

constexpr std::size_t kMinFileBytes = 2048;
constexpr std::size_t kStrokeTable = 1842;
constexpr std::size_t kStrokeEntryBytes = 118;

// Predictor coefficients by order, applied to the four most recent values.
constexpr std::int32_t kPredictor[5][4] = { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, -1, 0, 0 }, { 3, -3, 1, 0 }, { 4, -6, 4, -1 } };

// Before format 1124 the level is worked out from the stored word and one more byte. With r = 100
// and b = 60, 5 * 60 = 300 leaves 44 after the modulo, so the level is 1000 - 88 = 912. A negative
// word gives 32767 in those formats; from 1124 on the word is returned as it stands.
std::int16_t strokeLevel(const std::uint8_t* e, std::uint8_t kind, std::uint16_t formatVersion, std::uint8_t modelType)
{
    const auto r = (std::int16_t) be16(e + 52);
    if (formatVersion >= 1124)
        return r;
    if (r < 0)
        return 32767;
    const int b = kind == NpnoStroke::Release ? e[51] : e[5];
    std::int64_t level = 10 * (std::int64_t) r - 2 * ((5 * b) % 256);
    if (kind != NpnoStroke::Release && modelType == 7)
        level += (15 * e[5]) / 2;
    return (std::int16_t) std::clamp<std::int64_t>(level, -32768, 32767);
}
} // namespace

// Puts the parsed fields back to their defaults but leaves ownedData alone, because parse calls
// this while the bytes it is about to read are held there.
void NpnoBank::reset(const juce::String& newName)
{
    info = {};
    header = {};
    zones.clear();
    strokes.clear();
    keyZone.fill(-1);
    keyPitch.fill(0);
    keyGainOffset.fill(0);
    keyDamp.fill(0);
    keyBlend.fill(0);
    releaseLevel.fill(0);
    releaseLevelAlt.fill(0);
    gainOffset = 0;
    dampMode = dampModeAlt = 0;
    familyCode = modelType = 0;
    formatVersion = 0;
    velocityScale = 1;
    channels = 2;
    blockWords = 1022;
    name = variant = {};
    loaded = hasAltStrikes = hasKind3Strokes = hasAltDamp = false;
    chunk = nullptr;
    chunkSize = 0;
    fileName = newName;
}

bool NpnoBank::fail(juce::String* error, const char* text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// Later steps use the results of earlier ones: stroke entries give the block size, and zones point
// into the strokes. The bytes are not copied; chunk points into them.
bool NpnoBank::parse(const void* bytes, std::size_t length, const juce::String& name_, juce::String* error)
{
    reset(name_);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p == nullptr || length < kMinFileBytes)
        return fail(error, "NPNO buffer too small");
    header = readCbinHeader(p, length);
    if (!header.found || !isNpnoTag(header.typeTag))
        return fail(error, "Invalid CBIN/npno header");
    const auto t = findCnspChunk(p, length);
    if (!t || length - *t < kStrokeTable)
        return fail(error, "Missing or truncated CNSP chunk");
    chunk = p + *t;
    chunkSize = length - *t;
    const auto* c = chunk;

    for (int k = 0; k < 128; ++k)
    {
        keyPitch[(size_t) k] = (std::int8_t) c[396 + k];
        keyGainOffset[(size_t) k] = (std::int16_t) ((std::int8_t) c[908 + k] + (std::int8_t) c[268 + k]);
        keyDamp[(size_t) k] = c[524 + k];
        releaseLevel[(size_t) k] = c[652 + k];
    }
    std::copy(c + 1442, c + 1442 + releaseLevelAlt.size(), releaseLevelAlt.begin());
    gainOffset = (std::int8_t) c[1036];
    dampMode = c[1180];
    dampModeAlt = c[139];
    hasAltDamp = c[1040] != 0;

    info = readNpnoInfo(p, length, fileName);

    // Versions 200 to 299 take the blend from fixed key ranges, for example 30 for key 60; other
    // versions read a stored byte per key, capped at 100.
    const auto v = npnoVersionNumber(header.version);
    if (v >= 100 && v <= 999 && v / 100 == 2)
        for (int k = 0; k < 128; ++k)
            keyBlend[(size_t) k] = (std::uint8_t) (k <= 54 ? 40 : k <= 66 ? 30 : k <= 78 ? 25 : k <= 90 ? 15 : 0);
    else
        for (int k = 0; k < 128; ++k)
            keyBlend[(size_t) k] = std::min<std::uint8_t>(c[1181 + k], 100);

    familyCode = (std::uint8_t) (header.wordA & 0xFF);
    modelType = c[24];
    splitNpnoStoredName(c, fileName, name, variant);

    formatVersion = be16(c + 1564);
    velocityScale = formatVersion < 1124 ? 5 : 1;
    channels = be16(c + 1566);
    const std::size_t strokeCount = be16(c + 1568);
    if ((channels != 1 && channels != 2) || strokeCount < 1)
        return fail(error, "Unsupported NPNO channel/stroke count");
    if (kStrokeTable + kStrokeEntryBytes * strokeCount > chunkSize)
        return fail(error, "Stroke table runs past CNSP end");

    strokes.resize(strokeCount);
    for (std::size_t i = 0; i < strokeCount; ++i)
    {
        const auto* e = c + kStrokeTable + kStrokeEntryBytes * i;
        auto& s = strokes[i];
        s.dataOffset = be32(e);
        s.kind = e[4] & 3;
        s.velocityRaw = e[5];
        s.velocity = s.velocityRaw * velocityScale;
        s.lengthFrames = be32(e + 6);
        s.blockCount = be16(e + 10);
        for (int j = 0; j < 4; ++j)
        {
            s.warmUp[0][j] = (std::int16_t) be16(e + 12 + 2 * j);
            if (channels == 2)
                s.warmUp[1][j] = (std::int16_t) be16(e + 20 + 2 * j);
        }
        s.loopStart = be32(e + 28);
        s.loopLength = be32(e + 32);
        if (s.loopLength != 0)
        {
            // A fixed-point value with 23 fraction bits: 0x400000 gives 0.5 and 0x800000 gives
            // 1.0. Its lower three bytes are read again below as decayByOffset[0].
            s.loopGain = be32(e + 46) * std::ldexp(1.0, -23);
            // A bad loop is dropped and the stroke kept without it, for example start 900 plus
            // length 200 in a stroke of 1000 frames. The 64-bit sum cannot wrap.
            if ((std::uint64_t) s.loopStart + s.loopLength > s.lengthFrames || s.loopGain < 0.0 || s.loopGain > 1.0)
                s.loopLength = 0, s.loopGain = 0.0;
        }
        s.decayByOffset[0] = be24(e + 47);
        for (int j = 1; j < 15; ++j)
            s.decayByOffset[j] = be24(e + 51 + 4 * j);
        s.recordedNote = e[50];
        s.counterpartVelocity = e[51] * velocityScale;
        s.level = strokeLevel(e, s.kind, formatVersion, modelType);
        s.damp = e[114];
        s.dampAlt = e[115];
        hasAltStrikes = hasAltStrikes || s.kind == NpnoStroke::AltStrike;
        hasKind3Strokes = hasKind3Strokes || s.kind == NpnoStroke::PedalNoise;
    }

    std::int64_t words = (std::int64_t) channels * 511;
    if (strokeCount >= 2 && strokes[0].blockCount != 0)
    {
        // The first stroke's blocks are taken to fill the space up to the second stroke's data.
        // Offsets 20440 bytes apart with 10 blocks give 20440 / 20 = 1022 words per block.
        const auto d = (std::int64_t) strokes[1].dataOffset - (std::int64_t) strokes[0].dataOffset;
        const auto blockPair = 2 * (std::int64_t) strokes[0].blockCount;
        if (d <= 0 || d % blockPair != 0)
            return fail(error, "Inconsistent NPNO LPC block size");
        words = d / blockPair;
    }
    // At 66 words, 65 remain after the header word and hold 65 mono residuals of 16 bits, the
    // fewest openNextBlock accepts.
    if (words <= 65)
        return fail(error, "NPNO blockWords too small");
    blockWords = (std::int32_t) words; // below 2^31: offsets are 32-bit
    for (const auto& s : strokes)
        if ((std::uint64_t) s.dataOffset + (std::uint64_t) words * s.blockCount * 2 > chunkSize)
            return fail(error, "NPNO stroke runs past end of file");

    // Strokes lie grouped by root key in rising key order, with one count per key. Counts of 3 for
    // key 21 and 4 for key 24 give first strokes 0 and 3.
    NpnoZone provisional[128];
    bool present[128] {};
    std::uint64_t sum = 0;
    for (int k = 0; k < 128; ++k)
    {
        const auto count = be16(c + 1570 + 2 * k);
        if (count != 0)
        {
            present[k] = true;
            provisional[k].rootKey = k;
            provisional[k].firstStroke = (std::uint32_t) sum;
            provisional[k].strokeCount = count;
        }
        sum += count;
    }
    if (sum != strokeCount)
        return fail(error, "NPNO layer table does not account for every stroke");

    // Gathers the lowest and highest played key naming a root; the defaults 128 and -1 let the
    // first hit set both ends. Map values of zero or below are skipped.
    for (int n = 0; n < 128; ++n)
    {
        const auto m = (std::int8_t) c[140 + n];
        if (m > 0 && present[m])
        {
            provisional[m].minKey = std::min(provisional[m].minKey, n);
            provisional[m].maxKey = std::max(provisional[m].maxKey, n);
        }
    }
    for (int k = 0; k < 128; ++k)
    {
        if (!present[k])
            continue;
        auto z = provisional[k];
        for (auto i = z.firstStroke; i < z.firstStroke + z.strokeCount; ++i)
        {
            strokes[i].rootKey = (std::uint8_t) k;
            z.hasAltStrikes = z.hasAltStrikes || strokes[i].kind == NpnoStroke::AltStrike;
            z.hasReleases = z.hasReleases || strokes[i].kind == NpnoStroke::Release;
        }
        // No played key uses this root, so it gets no zone, though its strokes stay in the list
        // with rootKey set.
        if (z.minKey > z.maxKey)
            continue;
        const auto index = (std::int16_t) zones.size();
        zones.push_back(z);
        // The range may enclose keys of another root: with 60 and 62 on root 60 but 61 on root 64,
        // key 61 is left for the other zone.
        for (int n = z.minKey; n <= z.maxKey; ++n)
            if ((std::int8_t) c[140 + n] == k)
                keyZone[(size_t) n] = index;
    }
    if (zones.empty())
        return fail(error, "Empty NPNO key map");

    // Must come before measureReleasePower, whose decoder does not start on a bank that is not
    // loaded.
    loaded = true;
    measureReleasePower();
    return true;
}

// Finds the loudest mean power among runs of 175 frames in the first 4096 frames of a release. A
// full-length pass makes 23 runs and 71 frames over, which are averaged by their own count. The
// floor keeps silence above zero.
void NpnoBank::measureReleasePower()
{
    constexpr int kRun = 175;
    for (auto& s : strokes)
    {
        if (s.kind != NpnoStroke::Release || s.lengthFrames == 0)
            continue;
        NpnoStrokeDecoder decoder;
        if (!decoder.start(*this, s, false))
            continue;
        const auto frames = std::min<std::uint32_t>(s.lengthFrames, 4096);
        double best = 0.0, sum = 0.0;
        int inRun = 0;
        std::int32_t l = 0, r = 0;
        for (std::uint32_t i = 0; i < frames && decoder.nextFrame(l, r); ++i)
        {
            const double a = l / 4096.0, b = r / 4096.0;
            sum += (a * a + b * b) / 2.0;
            if (++inRun == kRun)
            {
                best = std::max(best, sum / kRun);
                sum = 0.0;
                inRun = 0;
            }
        }
        if (inRun > 0)
            best = std::max(best, sum / inRun);
        s.releasePower = (float) std::max(best, 1e-8);
    }
}

// A missing file returns early with the bank as it was; a later failure has already replaced the
// earlier contents. A short read counts as a failure.
bool NpnoBank::loadFile(const juce::File& file, juce::String* error)
{
    if (!file.existsAsFile())
    {
        if (error != nullptr)
            *error = "NPNO file does not exist: " + file.getFullPathName();
        return false;
    }
    ownedData.reset();
    // Read, never mapped (see the class comment); a file larger than any piano
    // file is refused before anything is allocated.
    tavrel::outside::RegularFileInput in(file);
    const auto size = file.getSize();
    bool read = in.openedOk() && size <= kMaxFileBytes;
    if (read)
    {
        ownedData.setSize((size_t) size, false);
        read = in.read(ownedData.getData(), (int) size) == (int) size;
    }
    if (!read)
    {
        ownedData.reset();
        reset(file.getFileName());
        if (error != nullptr)
            *error = "Failed to read NPNO file: " + file.getFullPathName();
        return false;
    }
    if (ownedData.getSize() < kMinFileBytes)
    {
        ownedData.reset();
        reset(file.getFileName());
        return fail(error, "NPNO buffer too small");
    }
    if (parse(ownedData.getData(), ownedData.getSize(), file.getFileName(), error))
        return true;
    ownedData.reset();
    return false;
}

// Copies the bytes, so the caller may release them afterwards. They must not lie in this bank's
// own ownedData, which is emptied first.
bool NpnoBank::loadFromMemory(const void* bytes, std::size_t length, const juce::String& name_, juce::String* error)
{
    ownedData.reset();
    if (bytes == nullptr || length < kMinFileBytes)
    {
        reset(name_);
        return fail(error, "NPNO buffer too small");
    }
    ownedData.replaceAll(bytes, length);
    if (parse(ownedData.getData(), ownedData.getSize(), name_, error))
        return true;
    ownedData.reset();
    return false;
}

// Tries the direct table, then takes the zone whose range is nearest. Gives -1 only for a bank
// without zones.
int NpnoBank::findKeyZone(int key) const noexcept
{
    if (zones.empty())
        return -1;
    key = std::clamp(key, 0, 127);
    const auto z = keyZone[(size_t) key];
    if (z >= 0 && (size_t) z < zones.size())
        return z;
    int best = -1, bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < zones.size(); ++i)
    {
        const auto& zone = zones[i];
        // Key 35 between zones 20..30 and 40..50 is 5 from both, and the strict comparison below
        // keeps the first. A key inside a range counts as distance 0.
        const int d = key < zone.minKey ? zone.minKey - key : key > zone.maxKey ? key - zone.maxKey : 0;
        if (d < bestDistance)
            best = (int) i, bestDistance = d;
    }
    return best;
}

// Switches halfway between neighbouring velocities, which relies on strokes of a kind standing in
// rising order. With 20, 60 and 100, the third starts at 100 - 40 / 2 = 80, so 79 gives the
// second. The first also serves lower velocities. Callers check the zone index; null means no
// stroke of that kind.
const NpnoStroke* NpnoBank::findInZone(int zone, int kind, int velocity) const noexcept
{
    const auto& z = zones[(size_t) zone];
    const NpnoStroke* answer = nullptr;
    const NpnoStroke* previous = nullptr;
    const auto end = std::min<std::size_t>((std::size_t) z.firstStroke + z.strokeCount, strokes.size());
    for (auto i = (std::size_t) z.firstStroke; i < end; ++i)
    {
        const auto& s = strokes[i];
        if (s.kind != kind)
            continue;
        if (answer == nullptr || velocity >= s.velocity - (s.velocity - previous->velocity) / 2)
            answer = &s;
        previous = &s;
    }
    return answer;
}

const NpnoStroke* NpnoBank::findStroke(int zone, int velocity, bool alternate) const noexcept
{
    if (zone < 0 || (size_t) zone >= zones.size())
        return nullptr;
    if (alternate && zones[(size_t) zone].hasAltStrikes)
        if (const auto* s = findInZone(zone, NpnoStroke::AltStrike, velocity))
            return s;
    return findInZone(zone, NpnoStroke::Strike, velocity);
}

// For versions 500 to 999 the velocity is translated first: the matching stroke of the other kind
// supplies counterpartVelocity. Asking for kind 1 at 90, when the kind 0 match carries 96,
// searches kind 1 with 96.
const NpnoStroke* NpnoBank::findCounterpartStroke(int zone, int velocity, int kindFlag) const noexcept
{
    if (zone < 0 || (size_t) zone >= zones.size())
        return nullptr;
    kindFlag = kindFlag != 0 ? 1 : 0;
    const auto v = npnoVersionNumber(info.version);
    if (v >= 100 && v <= 999 && v / 100 > 4)
        if (const auto* other = findInZone(zone, 1 - kindFlag, velocity))
            velocity = other->counterpartVelocity;
    return findInZone(zone, kindFlag, velocity);
}

const NpnoStroke* NpnoBank::findReleaseStroke(int zone, int velocity) const noexcept
{
    if (zone < 0 || (size_t) zone >= zones.size() || !zones[(size_t) zone].hasReleases)
        return nullptr;
    return findInZone(zone, NpnoStroke::Release, velocity);
}

const NpnoStroke* NpnoBank::findNearestKind3Stroke(int velocity) const noexcept
{
    const NpnoStroke* best = nullptr;
    for (const auto& s : strokes)
        if (s.kind == NpnoStroke::PedalNoise && (best == nullptr || std::abs(velocity - s.velocity) < std::abs(velocity - best->velocity)))
            best = &s;
    return best;
}

// Types 5 and 6 overrule the family code. The name search is left for files whose codes settle
// nothing: both zero, or a family above 4 with a type not listed.
bool NpnoBank::isElectricModel() const
{
    if (modelType == 5 || modelType == 6)
        return false;
    if (familyCode >= 2 && familyCode <= 4)
        return true;
    if ((modelType >= 1 && modelType <= 4) || modelType == 7 || modelType == 14 || modelType == 15)
        return true;
    if (familyCode == 1 || (familyCode == 0 && modelType != 0))
        return false;
    const auto text = (name + " " + variant + " " + fileName).toLowerCase();
    for (const char* w : { "mk i", "mki", "mk ii", "mkii", "rhodes", "wurl", "clav", "dyno", "sparkletop", "digigrand", "dx7", "mk80", "mks20" })
        if (text.contains(w))
            return true;
    return false;
}

// With both codes zero this rests on the name search in isElectricModel; family 1 with type 0 is
// acoustic whatever the name.
bool NpnoBank::isAcousticModel() const
{
    return modelType == 5 || modelType == 6 || (modelType == 0 && familyCode <= 1 && !isElectricModel());
}

bool NpnoBank::isDigitalModel() const noexcept
{
    return modelType != 5 && modelType != 6 && (modelType == 14 || modelType == 15 || familyCode == 4);
}

bool NpnoBank::isElectricPianoModel() const noexcept
{
    return modelType != 5 && modelType != 6 && (familyCode == 2 || (modelType >= 1 && modelType <= 3) || modelType == 15);
}

bool NpnoBank::isClavinetModel() const noexcept
{
    return modelType != 5 && modelType != 6 && (familyCode == 3 || modelType == 4 || modelType == 7);
}

// A looping stroke runs on to frameCount, while others may end sooner. A stroke the decoder
// refuses leaves both outputs empty. loopGain is not applied here.
void NpnoBank::decodeStroke(const NpnoStroke& stroke, std::size_t frameCount, std::vector<float>& left, std::vector<float>& right,
                            bool loop) const
{
    left.clear();
    right.clear();
    frameCount = std::min(frameCount, kMaxDecodeFrames);
    left.reserve(frameCount);
    right.reserve(frameCount);
    NpnoStrokeDecoder decoder;
    if (!decoder.start(*this, stroke, loop))
        return;
    float l = 0.0f, r = 0.0f;
    for (std::size_t i = 0; i < frameCount && decoder.nextFrameScaled(l, r); ++i)
    {
        left.push_back(l);
        right.push_back(r);
    }
}

// Clears the state before the checks, so after a refusal nextFrame gives nothing. Warm-up values
// are turned round for the predictor: 1, 2, 3, 4 becomes 4, 3, 2, 1.
bool NpnoStrokeDecoder::start(const NpnoBank& bank, const NpnoStroke& stroke, bool loop) noexcept
{
    state = {};
    snapshotTaken = false;
    loopEnabled = false;
    chunk = nullptr;
    if (!bank.loaded || bank.zones.empty() || bank.strokes.empty() || stroke.lengthFrames == 0 || stroke.blockCount == 0)
        return false;
    chunk = bank.chunk;
    chunkSize = bank.chunkSize;
    dataOffset = stroke.dataOffset;
    lengthFrames = stroke.lengthFrames;
    loopStart = stroke.loopStart;
    loopLength = loop ? stroke.loopLength : 0;
    blockWords = (std::uint32_t) bank.blockWords;
    blockBytes = 2 * blockWords;
    blockCount = stroke.blockCount;
    channels = (std::uint32_t) std::clamp(bank.channels, 1, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            state.history[c][i] = stroke.warmUp[c][3 - i];
    state.ended = false;
    loopEnabled = loop && stroke.loopLength != 0;
    return true;
}

// Checks the next block fully before changing the state; a refusal makes nextFrame end the stroke.
// The history is kept, so prediction runs on across the block border.
bool NpnoStrokeDecoder::openNextBlock() noexcept
{
    const auto b = (std::int64_t) state.blockIndex + 1;
    if (b < 0 || b >= (std::int64_t) blockCount)
        return false;
    const auto o = (std::uint64_t) dataOffset + (std::uint64_t) b * blockBytes;
    if (o + blockBytes > chunkSize)
        return false;
    // The low five bits are the residual width, the top three the predictor order: 106 gives order
    // 3 and width 10. From 160 on the order would pass the last row of kPredictor.
    const auto h = chunk[o + 1];
    if (h >= 160 || (h & 31) == 0)
        return false;
    const std::uint32_t w = h & 31u;
    // Counts the frames whose residuals fit after the header word. With 1022 words, two channels
    // and width 10, 16336 / 20 gives 816; 64 fewer, 752, are taken from the block.
    const auto n = (16u * blockWords - 16u) / (channels * w);
    if (n < 65)
        return false;
    state.blockIndex = (std::int32_t) b;
    state.width = w;
    state.order = h >> 5;
    state.blockFrames = n - 64;
    state.blockDone = 0;
    state.bitBase = o + 2;
    state.bitPosition = 0;
    return true;
}

std::int32_t NpnoStrokeDecoder::readResidual() noexcept
{
    // The residual words are big-endian 16-bit words whose bits run from the
    // least significant upward; a residual may continue into the next word.
    const auto word = state.bitPosition >> 4;
    const auto bit = state.bitPosition & 15u;
    const auto words = blockWords - 1; // after the header word
    std::uint64_t v = 0;
    // Three words suffice: a start bit of 15 plus a width of 31 reaches 46 bits. Words beyond the
    // block count as zeros.
    for (std::uint32_t i = 0; i < 3 && word + i < words; ++i)
    {
        const auto* p = chunk + state.bitBase + 2 * (std::uint64_t) (word + i);
        v |= (std::uint64_t) be16(p) << (16 * i);
    }
    const auto w = state.width;
    auto r = (std::uint32_t) ((v >> bit) & ((1ull << w) - 1));
    // For w = 4, the bits 1110 have the sign bit set and become -2.
    if ((r >> (w - 1)) & 1u)
        r |= ~((1u << (w - 1)) - 1u); // sign-extend the w-bit value
    state.bitPosition += w;
    return (std::int32_t) r;
}

bool NpnoStrokeDecoder::nextFrame(std::int32_t& left, std::int32_t& right) noexcept
{
    if (state.ended || chunk == nullptr)
        return false;
    // Taken before a block is opened or a residual read, so that a repeat begins with the same
    // history and bit position as the first pass.
    if (loopEnabled && !snapshotTaken && state.position == loopStart)
    {
        snapshot = state;
        snapshotTaken = true;
    }
    if (state.position >= lengthFrames || (state.blockDone >= state.blockFrames && !openNextBlock()))
    {
        state.ended = true;
        return false;
    }
    const auto* k = kPredictor[state.order];
    std::int32_t out[2] {};
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        auto& x = state.history[c];
        // Unsigned arithmetic: a hostile file's predictor must wrap, not overflow.
        const auto residual = (std::uint32_t) readResidual();
        // With order 2, past values 110 and 100 and a residual of 3 give 2 * 110 - 100 + 3 = 123.
        const auto value = (std::uint32_t) k[0] * (std::uint32_t) x[0] + (std::uint32_t) k[1] * (std::uint32_t) x[1]
                           + (std::uint32_t) k[2] * (std::uint32_t) x[2] + (std::uint32_t) k[3] * (std::uint32_t) x[3] + residual;
        x[3] = x[2];
        x[2] = x[1];
        x[1] = x[0];
        x[0] = (std::int32_t) value;
        out[c] = x[0];
    }
    left = out[0];
    right = channels == 2 ? out[1] : out[0];
    ++state.position;
    ++state.blockDone;
    // Start 1000 and length 200 return to 1000 once position reaches 1200. This comes ahead of the
    // next length test, so a loop may end exactly at the stroke's end.
    if (loopEnabled && snapshotTaken && (std::uint64_t) state.position >= (std::uint64_t) loopStart + loopLength)
        state = snapshot;
    return true;
}

// A raw 4096 becomes 1.0, and larger values are not clipped. At the end the outputs are zeroed, so
// a caller that ignores the result gets silence.
bool NpnoStrokeDecoder::nextFrameScaled(float& left, float& right) noexcept
{
    std::int32_t l = 0, r = 0;
    if (!nextFrame(l, r))
    {
        left = right = 0.0f;
        return false;
    }
    left = (float) l / 4096.0f;
    right = (float) r / 4096.0f;
    return true;
}
} // namespace tavreldaw::nord
