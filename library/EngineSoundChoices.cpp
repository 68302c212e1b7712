/*
 * Turns the organ models and the SoundFont files of one folder into picker rows with numeric ids,
 * and maps such ids back to names and files. A folder reading builds a separate listing without
 * touching the instance, and takeListing then moves it in, so slow file access and the change of
 * shown data can run on different threads. A SoundFont id is only a position in the current list:
 * after a new listing the same number can mean another file, so the full path is the lasting key.
 */
#include "library/EngineSoundChoices.h"
#include "platform/OutsideBytesFile.h"

#include "engine/sf2/SoundFontChannelLoader.h"
#include "library/SoundCategories.h"

namespace
{
// The position is both the model number and the offset from organBaseId. organModelName checks its
// index against organModelCount, so the table and that constant must keep the same length.
const char* const organModels[] = { "Tonewheel Organ", "Transistor Organ", "Pipe Organ", "Worship Hybrid" };
} // namespace

EngineSoundChoices::SoundFontListing EngineSoundChoices::listSoundFonts(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*.sf2;*.SF2"))
        if (tavrel::outside::isRegularFile(f))
            paths.addIfNotAlreadyThere(f.getFullPathName());
    // Ids follow this order, so sorting keeps them independent of the order in which the file
    // system returns the files.
    paths.sort(false);
    SoundFontListing listing;
    for (const auto& p : paths)
    {
        // Both lists grow by one entry per path, which keeps refusal k beside file k.
        listing.files.add(juce::File(p));
        // The loader's own checks, so a file it would refuse is never listed as installed.
        listing.refusals.add(tavrelsf2::soundFontFileRefusal(juce::File(p)));
    }
    return listing;
}

void EngineSoundChoices::takeListing(SoundFontListing listing)
{
    soundFontFiles = std::move(listing.files);
    soundFontRefusals = std::move(listing.refusals);
}

juce::String EngineSoundChoices::organModelName(int model)
{
    return model >= 0 && model < organModelCount ? juce::String(organModels[model]) : juce::String();
}

std::vector<TimbrePickerEntry> EngineSoundChoices::organEntries()
{
    std::vector<TimbrePickerEntry> entries;
    for (int m = 0; m < organModelCount; ++m)
    {
        TimbrePickerEntry e;
        e.id = organBaseId + m;
        e.name = organModelName(m);
        e.source = "TAVREL ORGAN ENGINE";
        const bool hybrid = m == 3;
        e.kind = hybrid ? 5 : 2;
        e.categoryKey = "ORGAOS";
        e.subtitle = juce::String::fromUTF8(hybrid ? "Camadas & Pad \xc2\xb7 Motor dedicado"
                                                   : "\xc3\x93rg\xc3\xa3o \xc2\xb7 Motor dedicado");
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<TimbrePickerEntry> EngineSoundChoices::soundFontEntries() const
{
    std::vector<TimbrePickerEntry> entries;
    for (int k = 0; k < soundFontFiles.size(); ++k)
    {
        TimbrePickerEntry e;
        e.id = soundFontBaseId + k;
        e.name = soundFontFiles[k].getFileNameWithoutExtension();
        e.source = "SOUNDFONTS";
        e.kind = timbreArtworkKind(e.name);
        e.categoryKey = "OUTROS";
        e.subtitle = juce::String::fromUTF8("SoundFont \xc2\xb7 SF2");
        e.refusal = soundFontRefusals[k];
        // A refused file keeps its row and its id, since leaving it out would shift the ids of the
        // files after it; the reason takes the place of the subtitle.
        if (e.refusal.isNotEmpty())
            e.subtitle = e.refusal;
        entries.push_back(std::move(e));
    }
    TimbrePickerEntry import;
    import.id = soundFontImportId;
    import.name = "Importar arquivo .sf2...";
    import.source = "SOUNDFONTS";
    import.categoryKey = "OUTROS";
    import.subtitle = "Escolha um arquivo SoundFont no seu aparelho";
    import.importAction = true;
    entries.push_back(std::move(import));
    return entries;
}

int EngineSoundChoices::soundFontId(const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return 0;
    for (int k = 0; k < soundFontFiles.size(); ++k)
        if (soundFontFiles[k].getFullPathName() == fullPath)
            return soundFontBaseId + k;
    return 0;
}

juce::File EngineSoundChoices::soundFontFor(int id) const
{
    // The id range is wider than the list: with three files, 450002 gives the third, while 450003
    // passes isSoundFontId but fails the size check and gives an empty File.
    return isSoundFontId(id) && id - soundFontBaseId < soundFontFiles.size() ? soundFontFiles[id - soundFontBaseId]
                                                                             : juce::File();
}
