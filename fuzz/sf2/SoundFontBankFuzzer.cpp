// Feeds arbitrary bytes to the bank reader; whatever loads is played a little,
// so damaged zone data is exercised by the voices as well.
#include "engine/sf2/SoundFontSynth.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto synth = tavrelsf2::SoundFontSynth::loadMemory(data, size);
    if (synth == nullptr)
        return 0;
    synth->setOutput(tavrelsf2::SoundFontSynth::stereoUnweaved, 48000, 0.0f);
    synth->setMaxVoices(32);
    synth->channelInit(0);
    std::vector<float> out(2 * 256);
    const int presets = synth->presetCount() < 4 ? synth->presetCount() : 4;
    for (int p = 0; p < presets; ++p)
    {
        synth->channelSetPresetIndex(0, p);
        for (int key : { 0, 36, 60, 69, 96, 127 })
            synth->channelNoteOn(0, key, key == 60 ? 0.3f : 1.0f);
        synth->channelSetPitchWheel(0, p % 2 ? 16383 : 0);
        for (int block = 0; block < 4; ++block)
            synth->renderFloat(out.data(), 256, false);
        synth->channelNoteOffAll(0);
        synth->renderFloat(out.data(), 256, false);
    }
    return 0;
}
