/*
 * Turns a SoundFont file on disk into an instance ready for a channel, or into a Portuguese text
 * saying why it could not be. loadSoundFontForChannel runs the cheap checks first, then takes the
 * bank from the cache or reads the file, and last picks the preset. The instance goes into the
 * result only as the final step, so a failed load carries a text and no instance. Putting the
 * instance into a channel slot is left to the caller; destroySoundFontSlot empties such a slot
 * again.
 */
#include "engine/sf2/SoundFontChannelLoader.h"
#include "platform/OutsideBytesFile.h"

#include <algorithm>
#include <cstring>

namespace tavrelsf2
{
juce::String describeSoundFontLoadError(SoundFontLoadError error)
{
    switch (error)
    {
        case SoundFontLoadError::none: return {};
        case SoundFontLoadError::notSoundFont: return juce::String::fromUTF8("O arquivo não é um SoundFont 2 (.sf2) válido.");
        case SoundFontLoadError::compressedSamples:
            return juce::String::fromUTF8("Este arquivo é um SoundFont com amostras comprimidas (SF3), que o TavrelDAW "
                                          "não reproduz. Use a versão .sf2 do banco.");
        case SoundFontLoadError::damaged:
            return juce::String::fromUTF8("O arquivo SoundFont está danificado ou incompleto.");
        case SoundFontLoadError::outOfMemory:
            return juce::String::fromUTF8("Memória insuficiente para carregar o SoundFont.");
        case SoundFontLoadError::notRegularFile:
            return juce::String::fromUTF8("O arquivo não é um arquivo comum (é um pipe, um dispositivo ou um socket) e "
                                          "foi recusado.");
    }
    // Reached only by a value outside the enumerators: the switch has no default, which lets a
    // compiler warn when a new error lacks its text.
    return {};
}

juce::String soundFontFileRefusal(const juce::File& file)
{
    // A file of exactly 536870912 bytes still passes. The size is asked before the file is opened.
    if (file.getSize() > maxSoundFontFileBytes)
        return juce::String::fromUTF8("O arquivo SoundFont passa do limite de 512 MB e foi recusado.");
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return describeSoundFontLoadError(tavrel::outside::isRegularFile(file) ? SoundFontLoadError::damaged
                                                                                : SoundFontLoadError::notRegularFile);
    char head[12] {};
    // A file shorter than 12 bytes ends here, so the comparisons below always see bytes that were
    // read.
    if (in.read(head, (int) sizeof(head)) != (int) sizeof(head))
        return describeSoundFontLoadError(SoundFontLoadError::notSoundFont);
    // Bytes 4 to 7 hold the declared size, which is not looked at here; loadFromFile compares it
    // with the file's length.
    const bool form = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "LIST", 4) == 0;
    if (!form || std::memcmp(head + 8, "sfbk", 4) != 0)
        return describeSoundFontLoadError(SoundFontLoadError::notSoundFont);
    return {};
}

juce::String soundFontDisplayName(const juce::File& file)
{
    return file.getFileNameWithoutExtension() + " (SF2)";
}

juce::File soundFontFolderIn(const juce::File& appDataFolder)
{
    auto folder = appDataFolder.getChildFile("SoundFonts");
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

SoundFontChannelLoad loadSoundFontForChannel(const juce::File& file, int presetIndex, double engineRate,
                                             SoundFontBankCache* banks)
{
    SoundFontChannelLoad result;
    const auto path = file.getFullPathName();
    // Checked ahead of soundFontFileRefusal so that a missing file gets its own text, with the
    // path.
    if (!file.existsAsFile())
    {
        result.errorText = juce::String::fromUTF8("Arquivo SoundFont não encontrado: ") + path;
        juce::Logger::writeToLog("SF2: falha ao carregar " + path);
        return result;
    }
    if (const auto refusal = soundFontFileRefusal(file); refusal.isNotEmpty())
    {
        // The refusal is only a text, so the size is asked again to choose the log line.
        juce::Logger::writeToLog(file.getSize() > maxSoundFontFileBytes
                                     ? "SF2: arquivo acima do teto da plataforma recusado: " + path
                                     : "SF2: falha ao carregar " + path);
        result.errorText = refusal;
        return result;
    }

    SoundFontLoadError error = SoundFontLoadError::none;
    const double rate = engineRate > 0.0 ? engineRate : 48000.0;
    // The key is taken before the read: if the file changes meanwhile, the bank is noted under the
    // older state and a later lookup does not match it to the new one.
    const auto key = banks != nullptr ? SoundFontBankCache::keyFor(file) : juce::String();
    std::unique_ptr<SoundFontInstance> instance;
    if (auto bank = banks != nullptr ? banks->find(key) : nullptr)
        instance = SoundFontInstance::loadFromBank(std::move(bank), file, rate, engineSoundFontVoices, &error);
    else
    {
        instance = SoundFontInstance::loadFromFile(file, rate, engineSoundFontVoices, &error);
        // Noted only once the instance is complete, so a failed read never enters the cache.
        if (instance != nullptr && banks != nullptr)
            banks->noteRead(key, instance->getSynth().sharedBank());
    }
    if (instance == nullptr)
    {
        juce::Logger::writeToLog("SF2: falha ao carregar " + path);
        // A failure that left no reason is reported as damaged, because the text for none is
        // empty.
        result.errorText = describeSoundFontLoadError(error == SoundFontLoadError::none ? SoundFontLoadError::damaged
                                                                                        : error);
        return result;
    }

    const int count = instance->getPresetCount();
    // With 128 presets, -5 gives 0 and 200 gives 127. count is at least 1, since withSynth refuses
    // a bank that yields no preset name.
    result.presetIndex = presetIndex < 0 ? 0 : std::min(presetIndex, count - 1);
    result.soundName = instance->getPresetNames()[result.presetIndex];
    result.displayName = soundFontDisplayName(file);
    // Not yet published: the loader may still act for the audio thread.
    instance->programChange(static_cast<unsigned>(result.presetIndex));
    result.instance = std::move(instance);
    return result;
}

std::unique_ptr<SoundFontInstance> reloadSoundFontAtRate(const SoundFontInstance& current, double newRate)
{
    // Reads from disk, not through the cache, and the new instance starts on preset 0 with fresh
    // channel state. A rate of 0 or less fails here; there is no 48000 Hz fallback.
    auto fresh = SoundFontInstance::loadFromFile(juce::File(current.getPath()), newRate, engineSoundFontVoices);
    if (fresh == nullptr)
        juce::Logger::writeToLog("SF2: reload na troca de taxa falhou: " + current.getPath());
    return fresh;
}

void destroySoundFontSlot(std::atomic<SoundFontInstance*>& slot)
{
    // The exchange hands the pointer to one caller only; a second call finds null and destroys
    // nothing. It does not wait for a thread that already loaded the pointer, so callers must keep
    // such readers out.
    std::unique_ptr<SoundFontInstance> old(slot.exchange(nullptr, std::memory_order_acq_rel));
}
} // namespace tavrelsf2
