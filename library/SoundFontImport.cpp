#include "library/SoundFontImport.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "platform/AppSettings.h"

#include <juce_events/juce_events.h>

#include <thread>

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
    importSoundFontFile(chosen);
}

SoundFontImport::FilePart SoundFontImport::bringIntoFolder(const juce::File& file, const juce::File& folder)
{
    folder.createDirectory();
    if (!file.existsAsFile())
        return {};
    // A pipe, a device or a socket named like a SoundFont would hold the copy
    // until something wrote to it. The loader refuses it and tells the player
    // why; nothing is copied.
    if (!tavrel::outside::isRegularFile(file))
    {
        juce::Logger::writeToLog("SF2: nao e um arquivo comum, recusado: " + file.getFullPathName());
        return { FilePart::notRegular, file };
    }
    auto target = file;
    if (!file.isAChildOf(folder))
    {
        target = tavrel::paths::plainChild(folder, file.getFileName());
        const auto staging = target.getSiblingFile(target.getFileName() + ".importando");
        if (target != file && !(tavrel::outside::copyRegularFile(file, staging) && staging.moveFileTo(target)))
        {
            staging.deleteFile();
            juce::Logger::writeToLog("SF2: falha ao copiar para " + target.getFullPathName());
            return { FilePart::copyFailed, target };
        }
    }
    return { FilePart::ready, target };
}

namespace
{
// The opener's part once the file part ended (message thread).
void finishImport(const std::weak_ptr<SoundFontImport::Owner>& owner, int channel,
                  const SoundFontImport::FilePart& outcome)
{
    const auto o = owner.lock();
    if (o == nullptr)
        return;
    auto refresh = [&o] {
        if (o->refreshChannelStrips)
            o->refreshChannelStrips();
    };
    switch (outcome.kind)
    {
        case SoundFontImport::FilePart::missing:
        case SoundFontImport::FilePart::copyFailed: refresh(); return;
        case SoundFontImport::FilePart::notRegular:
            if (o->loadIntoChannel == nullptr || !o->loadIntoChannel(channel, outcome.target))
                refresh();
            return;
        case SoundFontImport::FilePart::ready:
            if (o->rebuildTimbreList)
                o->rebuildTimbreList();
            if (o->loadIntoChannel == nullptr || !o->loadIntoChannel(channel, outcome.target))
                refresh();
            return;
    }
}
} // namespace

void SoundFontImport::importSoundFontFile(const juce::File& file) const
{
    if (owner.expired())
        return;
    // The chosen file may lie on a share that stops answering, and a bank may
    // be hundreds of megabytes: the checks and the copy run on a thread of
    // their own, and the opener hears of the end on the message thread.
    auto work = [o = owner, c = channel, f = folder, file] {
        const auto outcome = SoundFontImport::bringIntoFolder(file, f);
        juce::MessageManager::callAsync([o, c, outcome] { finishImport(o, c, outcome); });
    };
    try
    {
        std::thread(work).detach();
    }
    catch (...)
    {
        juce::Logger::writeToLog("SF2: nao foi possivel iniciar a copia de " + file.getFullPathName());
        finishImport(owner, channel, {});
    }
}
