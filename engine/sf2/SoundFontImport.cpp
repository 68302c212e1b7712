/*
 * Brings a chosen bank file into the SoundFonts folder and tells the caller which file to load.
 * The refusals come first and leave the disk untouched; only then is the folder made, the copy
 * written and the copy renamed. Each way out sets either copied and target or errorText.
 */
#include "engine/sf2/SoundFontImport.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "engine/sf2/SoundFontChannelLoader.h"

namespace tavrelsf2
{
SoundFontImportResult importSoundFontFile(const juce::File& chosen, const juce::File& folder)
{
    SoundFontImportResult result;
    if (!chosen.existsAsFile())
    {
        result.errorText = juce::String::fromUTF8("Arquivo SoundFont não encontrado: ") + chosen.getFullPathName();
        return result;
    }
    // A pipe, a device or a socket named like a SoundFont would hold the copy
    // until something wrote to it.
    if (!tavrel::outside::isRegularFile(chosen))
    {
        juce::Logger::writeToLog("SF2: nao e um arquivo comum, recusado: " + chosen.getFullPathName());
        result.errorText = juce::String::fromUTF8("O SoundFont escolhido não é um arquivo comum e foi recusado: ")
                           + chosen.getFullPathName();
        return result;
    }
    // True for subfolders as well. copied is set though nothing is copied: it says that the file
    // lies in the folder. Size and contents are left for the loader to check.
    if (chosen.isAChildOf(folder))
    {
        result.copied = true;
        result.target = chosen;
        return result;
    }
    const auto target = tavrel::paths::plainChild(folder, chosen.getFileName());
    // A file the loader would refuse is not copied at all.
    if (chosen.getSize() > maxSoundFontFileBytes)
    {
        juce::Logger::writeToLog("SF2: arquivo acima do teto da plataforma recusado: " + chosen.getFullPathName());
        result.errorText = juce::String::fromUTF8("O arquivo SoundFont passa do limite de 512 MB e foi recusado.");
        return result;
    }
    const auto temp = tavrel::paths::plainChild(folder, chosen.getFileName() + ".importando");
    // The order matters: each step runs only if the one before succeeded, so the move to the real
    // name never sees a partial copy.
    const bool ok = (folder.isDirectory() || folder.createDirectory().wasOk()) && tavrel::outside::copyRegularFile(chosen, temp)
                    && temp.moveFileTo(target);
    if (!ok)
    {
        // Serves whichever step failed; when no temporary file was made, there is simply nothing
        // to delete.
        temp.deleteFile();
        juce::Logger::writeToLog("SF2: falha ao copiar para " + target.getFullPathName());
        result.errorText = juce::String::fromUTF8("Não foi possível copiar o SoundFont para a pasta SoundFonts: ")
                           + target.getFullPathName();
        return result;
    }
    result.copied = true;
    result.target = target;
    return result;
}
} // namespace tavrelsf2
