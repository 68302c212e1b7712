/*
 * Plays one SoundFont as a single instrument, with every event sent to channel 0 of its own
 * synthesizer. loadFromFile and loadFromBank differ only in where the bank comes from; both end in
 * withSynth, which prepares output, voices, names and the first preset, and gives out an instance
 * only when all of that worked. Afterwards events are range-checked and passed on, and render
 * mixes the voices into the caller's buffers through a scratch buffer. No lock is taken here, so
 * events and rendering must not run at the same time.
 */
#include "engine/sf2/SoundFontInstance.h"
#include "platform/OutsideBytesFile.h"

#include "engine/sf2/detail/SoundFontFileReader.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <cstring>

namespace tavrelsf2
{
namespace
{
constexpr int bufferSize = 65536;
// The declared RIFF size may exceed the file by this much (padding, sloppy
// writers); more means a truncated or forged file.
constexpr juce::int64 riffSizeSlack = 4096;

// Whatever did not arrive is zero-filled.
uint32_t streamRead(void* user, void* destination, uint32_t n)
{
    // user is the reader that loadFromFile put into the stream. The count returned is what truly
    // arrived, so a short read stays visible to the loader although the destination is filled.
    const auto done = static_cast<detail::SoundFontFileReader*>(user)->read(destination, n);
    if (done < n)
        std::memset(static_cast<char*>(destination) + done, 0, n - done);
    return done;
}

bool streamSkip(void* user, uint32_t n)
{
    return static_cast<detail::SoundFontFileReader*>(user)->skip(n);
}

// Preset names are 8-bit text; anything that is not valid UTF-8 is read as Latin-1.
juce::String presetNameText(const char* raw)
{
    // A name that fills all 20 bytes has no closing zero, so the search for one is bounded.
    const auto length = tavrel::text::lengthBeforeZero(raw, 20);
    // Text that cannot be converted becomes empty, and withSynth then gives the preset a numbered
    // name.
    return tavrel::text::fromOutsideBytes(raw, length, length, tavrel::text::OtherBytes::latin1)
        .value_or(juce::String());
}
} // namespace

SoundFontInstance::~SoundFontInstance() = default;

std::unique_ptr<SoundFontInstance> SoundFontInstance::loadFromFile(const juce::File& file, double rate, int voiceLimit,
                                                                   SoundFontLoadError* error)
{
    // The reason is written only for a caller that asked for one; reloadSoundFontAtRate, for
    // instance, passes no pointer.
    auto fail = [error](SoundFontLoadError e) -> std::unique_ptr<SoundFontInstance> {
        if (error != nullptr)
            *error = e;
        return nullptr;
    };
    // Written as a negation so that a NaN rate is refused too.
    if (!file.existsAsFile() || !(rate > 0.0))
        return fail(SoundFontLoadError::notSoundFont);

    tavrel::outside::RegularFileInput fileStream(file);
    if (! fileStream.openedOk())
        return fail(tavrel::outside::isRegularFile(file) ? SoundFontLoadError::notSoundFont
                                                         : SoundFontLoadError::notRegularFile);
    const auto fileLength = fileStream.getTotalLength();
    detail::SoundFontFileReader in(fileStream, bufferSize);

    char header[8];
    if (in.read(header, 8) != 8 || std::memcmp(header, "RIFF", 4) != 0)
        return fail(SoundFontLoadError::notSoundFont);
    // Widened to 64 bits so that adding 8 cannot wrap for a size near 2^32.
    const auto declared = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt(header + 4));
    // The declared size leaves out the 8 header bytes. For a file of 1000 bytes, 992 is exact,
    // 5088 still passes with the slack, and 5089 is refused.
    if (declared + 8 > fileLength + riffSizeSlack)
        return fail(SoundFontLoadError::damaged);
    // The loader parses from the very start, so the 8 bytes read above must be given back.
    if (!in.rewind())
        return fail(SoundFontLoadError::damaged);

    // The stream points at locals of this function, so it is valid only during the load call
    // below.
    SoundFontStream stream { &in, &streamRead, &streamSkip, static_cast<uint64_t>(fileLength) };
    SoundFontLoadError readError = SoundFontLoadError::none;
    auto synth = SoundFontSynth::load(stream, &readError);
    if (synth == nullptr)
        return fail(readError);
    return withSynth(std::move(synth), file, rate, voiceLimit, error);
}

std::unique_ptr<SoundFontInstance> SoundFontInstance::loadFromBank(std::shared_ptr<SoundFontBank> bank,
                                                                   const juce::File& file, double rate,
                                                                   int voiceLimit, SoundFontLoadError* error)
{
    if (bank == nullptr || !(rate > 0.0))
    {
        if (error != nullptr)
            *error = SoundFontLoadError::notSoundFont;
        return nullptr;
    }
    // withSynth handles its own allocation failures; this try is for the creation of the
    // synthesizer, which happens before withSynth is entered.
    try
    {
        return withSynth(std::make_unique<SoundFontSynth>(std::move(bank)),
                         file, rate, voiceLimit, error);
    }
    catch (const std::bad_alloc&)
    {
        if (error != nullptr)
            *error = SoundFontLoadError::outOfMemory;
        return nullptr;
    }
}

std::unique_ptr<SoundFontInstance> SoundFontInstance::withSynth(std::unique_ptr<SoundFontSynth> synth,
                                                                const juce::File& file, double rate, int voiceLimit,
                                                                SoundFontLoadError* error)
{
    auto fail = [error](SoundFontLoadError e) -> std::unique_ptr<SoundFontInstance> {
        if (error != nullptr)
            *error = e;
        return nullptr;
    };
    try
    {
        std::unique_ptr<SoundFontInstance> inst(new SoundFontInstance());
        // The synthesizer takes whole hertz, so a fraction is cut off, and a rate below 1 becomes
        // 44100. sampleRate keeps the value as given.
        const auto intRate = static_cast<int>(rate);
        synth->setOutput(SoundFontSynth::stereoUnweaved, intRate < 1 ? 44100 : intRate, 0.0f);
        inst->sampleRate = rate;
        inst->path = file.getFullPathName();
        // The limit is held to 16..256: 0 gives 16 and 1000 gives 256.
        if (!synth->setMaxVoices(std::clamp(voiceLimit, 16, 256)))
            return fail(SoundFontLoadError::outOfMemory);
        // Sized once here so that render need not allocate. It must hold at least 2 * chunkSize
        // floats, one chunk for each side.
        inst->scratch.assign(scratchSize, 0.0f);

        // Presets past maxNamedPresets get no name and cannot be chosen, since programChange
        // checks against the list of names.
        const int named = std::min(synth->presetCount(), maxNamedPresets);
        inst->presetNames.ensureStorageAllocated(named);
        for (int k = 0; k < named; ++k)
        {
            auto name = presetNameText(synth->presetName(k));
            // Numbered from 1 for the reader: a nameless preset at index 4 becomes "Preset 5".
            if (name.isEmpty())
                name = "Preset " + juce::String(k + 1);
            inst->presetNames.add(name);
        }
        // Guarantees that preset 0 exists, which the selection below and the clamp in
        // loadSoundFontForChannel rely on.
        if (inst->presetNames.isEmpty())
            return fail(SoundFontLoadError::damaged);
        if (synth->channelInit(0) == nullptr)
            return fail(SoundFontLoadError::outOfMemory);
        synth->channelSetPresetIndex(0, 0);
        // currentPreset must mirror the synthesizer's choice, because programChange skips a preset
        // that equals it.
        inst->currentPreset = 0;
        // Moved only now, as the steps above still use the local pointer. On an earlier failure
        // both objects are freed on the way out.
        inst->synth = std::move(synth);
        if (error != nullptr)
            *error = SoundFontLoadError::none;
        return inst;
    }
    catch (const std::bad_alloc&)
    {
        return fail(SoundFontLoadError::outOfMemory);
    }
}

void SoundFontInstance::programChange(unsigned presetIndex)
{
    // An unknown index is ignored. Choosing the current preset again does nothing, so sounding
    // notes are not released by it.
    if (presetIndex >= static_cast<unsigned>(presetNames.size()) || static_cast<int>(presetIndex) == currentPreset)
        return;
    // Notes are released before the switch, so keys held under the old preset do not stay held
    // under the new one.
    synth->channelNoteOffAll(0);
    synth->channelSetPresetIndex(0, static_cast<int>(presetIndex));
    currentPreset = static_cast<int>(presetIndex);
}

void SoundFontInstance::noteOn(unsigned key, float velocity)
{
    if (key >= 128)
        return;
    velocity = std::clamp(velocity, 0.0f, 1.0f);
    // Velocity 0 counts as a note-off, as in MIDI. After the clamp this also covers negative
    // values, so the exact comparison is enough.
    if (velocity == 0.0f)
        synth->channelNoteOff(0, static_cast<int>(key));
    else
        synth->channelNoteOn(0, static_cast<int>(key), velocity);
}

void SoundFontInstance::noteOff(unsigned key)
{
    if (key < 128)
        synth->channelNoteOff(0, static_cast<int>(key));
}

void SoundFontInstance::releaseKey(unsigned key)
{
    if (key < 128)
        synth->channelReleaseKey(0, static_cast<int>(key));
}

bool SoundFontInstance::holdsKey(unsigned key) const noexcept
{
    return key < 128 && synth->channelKeyDown(0, static_cast<int>(key));
}

void SoundFontInstance::setSustain(bool on)
{
    synth->channelSetSustain(0, on);
}

void SoundFontInstance::pitchBend(int value14)
{
    // 8192 is the centre. With a pitchRange of 2 and no tuning, 0 shifts by -2 and 16383 by +2;
    // 20000 is held to 16383.
    synth->channelSetPitchWheel(0, std::clamp(value14, 0, 16383));
}

void SoundFontInstance::allSoundOff()
{
    synth->channelSoundsOffAll(0);
    // The pedal is lifted as well, so that notes struck afterwards are not sustained by an earlier
    // press. allNotesOff makes no such call.
    synth->channelSetSustain(0, false);
}

void SoundFontInstance::allNotesOff()
{
    synth->channelNoteOffAll(0);
}

void SoundFontInstance::render(float* left, float* right, int numSamples)
{
    float* const buf = scratch.data();
    while (numSamples > 0)
    {
        // Any length is accepted and cut into pieces that fit the scratch buffer; zero or less
        // renders nothing.
        const int chunk = std::min(numSamples, chunkSize);
        // Cleared for each piece so that nothing of the one before is mixed in again.
        std::fill(buf, buf + 2 * chunk, 0.0f);
        synth->renderAllVoices(buf, chunk);
        // The output is added to what left and right already hold, so the caller prepares them.
        // The two sides lie one after the other: for a chunk of 100, left is at 0..99 and right at
        // 100..199.
        juce::FloatVectorOperations::add(left, buf, chunk);
        juce::FloatVectorOperations::add(right, buf + chunk, chunk);
        left += chunk;
        right += chunk;
        numSamples -= chunk;
    }
}

bool SoundFontInstance::isIdle() const noexcept
{
    return !synth->anyVoicePlaying();
}

int SoundFontInstance::getRegionCount(int presetIndex) const noexcept
{
    // -1 marks an index outside the bank, which keeps 0 free for a preset without zones. The bound
    // is the bank's own count, so presets beyond the named ones are answered too.
    if (presetIndex < 0 || presetIndex >= synth->presetCount())
        return -1;
    return synth->bank().presets[size_t(presetIndex)].zoneCount();
}
} // namespace tavrelsf2
