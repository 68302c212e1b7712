#pragma once

#include "engine/sf2/SoundFontBankCache.h"
#include "engine/sf2/SoundFontInstance.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace tavrelsf2
{
// Everything loading a SoundFont into an engine channel needs before the swap:
// the size ceiling, the load at the engine's rate, the preset choice and the
// channel texts. The engine then publishes `instance` into the channel slot
// under its own locks. Thread: message thread (does file I/O and logs).
struct SoundFontChannelLoad
{
    std::unique_ptr<SoundFontInstance> instance; // none on failure
    int presetIndex = 0;      // the chosen preset (stored as sfPreset)
    juce::String soundName;   // the preset's name
    juce::String displayName; // file name without extension + " (SF2)"
    juce::String errorText;   // Portuguese text for the person, empty on success

    bool succeeded() const noexcept { return instance != nullptr; }
};

// Files above this size are refused before any read.
constexpr juce::int64 maxSoundFontFileBytes = 536870912; // 512 MiB
constexpr int engineSoundFontVoices = 256;
constexpr const char* soundFontCategory = "SOUNDFONTS";

// The checks a SoundFont file passes before its bank is read, the same for
// the folder's listing and for a load: at most maxSoundFontFileBytes, a
// regular file (opened through the checked door) that begins as a RIFF form of
// type "sfbk". Empty when it passes, otherwise the Portuguese reason for the
// person. Reads the first 12 bytes. Thread: any but the audio thread.
juce::String soundFontFileRefusal(const juce::File& file);

// Checks and loads `file` for a channel. engineRate <= 0 loads at 48000 Hz.
// A negative preset gives 0; one beyond the last preset gives the last.
// With `banks`, a bank of the same file already read (on another channel, or
// kept) is played without reading the file, and a bank read is noted there.
// Logs "SF2: arquivo acima do teto da plataforma recusado: " or
// "SF2: falha ao carregar " followed by the path on failure.
SoundFontChannelLoad loadSoundFontForChannel(const juce::File& file, int presetIndex, double engineRate,
                                             SoundFontBankCache* banks = nullptr);

// Loads the instance's file again at a new rate (prepare step of the engine).
// Logs "SF2: reload na troca de taxa falhou: " with the path on failure.
std::unique_ptr<SoundFontInstance> reloadSoundFontAtRate(const SoundFontInstance& current, double newRate);

// The "SoundFonts" child of the data folder, created when missing.
juce::File soundFontFolderIn(const juce::File& appDataFolder);

// "Name (SF2)" for the file.
juce::String soundFontDisplayName(const juce::File& file);

// Portuguese text for a failed load.
juce::String describeSoundFontLoadError(SoundFontLoadError error);

// Takes the instance out of an engine channel slot and destroys it.
// Thread: message thread (never the audio thread: destruction frees memory).
void destroySoundFontSlot(std::atomic<SoundFontInstance*>& slot);
} // namespace tavrelsf2
