#include "library/SoundFontImport.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "platform/AppSettings.h"

SoundFontImport::SoundFontImport(std::weak_ptr<Owner> o, int c, juce::File f)
    : owner(std::move(o)), channel(c), folder(std::move(f))
{
}

juce::File SoundFontImport::soundFontFolder()
{
    return getAppDataFolder().getChildFile("SoundFonts");
}

void SoundFontImport::onSoundFontChosen(const juce::File& chosen) const
{
    if (owner.expired())
        return;
    folder.createDirectory();
    importSoundFontFile(chosen.existsAsFile() ? chosen : juce::File());
}

void SoundFontImport::importSoundFontFile(const juce::File& file) const
{
    const auto o = owner.lock();
    if (o == nullptr)
        return;
    auto refresh = [&o] {
        if (o->refreshChannelStrips)
            o->refreshChannelStrips();
    };
    if (!file.existsAsFile())
    {
        refresh();
        return;
    }
    // A pipe, a device or a socket named like a SoundFont would hold the copy
    // (and the window) until something wrote to it.
    // The loader refuses it and tells the player why; nothing is copied.
    if (!tavrel::outside::isRegularFile(file))
    {
        juce::Logger::writeToLog("SF2: nao e um arquivo comum, recusado: " + file.getFullPathName());
        if (o->loadIntoChannel == nullptr || !o->loadIntoChannel(channel, file))
            refresh();
        return;
    }
    auto target = file;
    if (!file.isAChildOf(folder))
    {
        folder.createDirectory();
        target = tavrel::paths::plainChild(folder, file.getFileName());
        const auto staging = target.getSiblingFile(target.getFileName() + ".importando");
        if (target != file && !(tavrel::outside::copyRegularFile(file, staging) && staging.moveFileTo(target)))
        {
            staging.deleteFile();
            juce::Logger::writeToLog("SF2: falha ao copiar para " + target.getFullPathName());
            refresh();
            return;
        }
    }
    if (o->rebuildTimbreList)
        o->rebuildTimbreList();
    if (o->loadIntoChannel == nullptr || !o->loadIntoChannel(channel, target))
        refresh();
}
