/*
 * Turns a SoundFont file and preset into three attributes of a channel's saved state, and turns
 * them back into a loaded channel.
 */
#include "engine/sf2/SoundFontStateEntry.h"
#include "platform/OutsidePath.h"

namespace tavrelsf2
{
SoundFontStateEntry SoundFontStateEntry::forFile(const juce::File& file, int preset, const juce::File& folder)
{
    SoundFontStateEntry e;
    e.sfPreset = preset;
    // Inside the folder the path is stored relative, so the state still resolves when the whole
    // folder moves.
    if (file.isAChildOf(folder))
        e.sfPath = file.getRelativePathFrom(folder).replaceCharacter('\\', '/');
    else
        e.sfPath = file.getFullPathName();
    return e;
}

void SoundFontStateEntry::writeTo(juce::XmlElement& layer) const
{
    layer.setAttribute("soundFont", 1);
    layer.setAttribute("sfPath", sfPath);
    layer.setAttribute("sfPreset", sfPreset);
}

bool SoundFontStateEntry::readFrom(const juce::XmlElement& layer, SoundFontStateEntry& entry)
{
    // On false the entry keeps what it held before the call.
    if (!layer.getBoolAttribute("soundFont", false))
        return false;
    entry.sfPath = layer.getStringAttribute("sfPath");
    entry.sfPreset = layer.getIntAttribute("sfPreset", 0);
    return true;
}

juce::File SoundFontStateEntry::resolve(const juce::File& folder,
                                        const std::function<juce::File(const juce::File&)>& mapToCurrentFolders) const
{
    const auto text = sfPath.trim();
    if (text.isEmpty())
        return {};
    juce::File file = tavrel::paths::storedPath(folder, text);
    // The map receives the file already joined to the folder, and is asked only when that file is
    // missing.
    if (!file.existsAsFile() && mapToCurrentFolders)
        file = mapToCurrentFolders(file);
    return file;
}

SoundFontChannelLoad SoundFontStateEntry::restore(const juce::File& folder, double engineRate,
                                                  const std::function<juce::File(const juce::File&)>& map) const
{
    const auto file = resolve(folder, map);
    // A blank path ends here with a message; a named but missing file goes on to the loader, which
    // gets the saved preset unchanged.
    if (file == juce::File())
    {
        SoundFontChannelLoad none;
        none.errorText = juce::String::fromUTF8("Caminho do SoundFont vazio no estado salvo.");
        return none;
    }
    return loadSoundFontForChannel(file, sfPreset, engineRate);
}
} // namespace tavrelsf2
