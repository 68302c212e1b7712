/*
 * Builds the picker rows for sounds that can be downloaded and decides what counts as installed.
 * build runs the catalog timbres first and the packs second, and both append to the same Lists,
 * where a row's id encodes the position of its target. Timbres are judged by a marker or by sample
 * files on disk, packs by their installed version number. The imported sample names are gathered
 * beforehand with loadImportedSampleNames and passed in through Sources, so the folder is not
 * listed again for each entry.
 */
#include "library/DownloadableTimbres.h"
#include "platform/OutsidePath.h"

#include "library/InstalledPacks.h"
#include "library/LibraryFolders.h"
#include "library/LibraryServices.h"
#include "library/SoundCategories.h"
#include "library/SoundNames.h"
#include "library/services/LibraryDetection.h"
#include "library/services/RefusedPacks.h"
#include "library/services/StateFiles.h"
#include "platform/AppSettings.h"

namespace downloadabletimbres
{
using TavrelDAWServices::LibraryPack;
using TavrelDAWTimbreCatalog::TimbreCatalogEntry;

namespace
{
// The bytes are a UTF-8 middle dot with a space on each side; it separates the action word from
// the download size.
const juce::String dl_dot = juce::String::fromUTF8(" \xc2\xb7 ");

bool dl_containsAnyIgnoreCase(const juce::String& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.containsIgnoreCase(w))
            return true;
    return false;
}

juce::String dl_labelOf(const TimbreCatalogEntry& e)
{
    return e.raw_label.isNotEmpty() ? e.raw_label : e.name;
}

// Falls back to the id when the label says too little, that is, when it only repeats the category
// or contains "acustico", with or without the accent. An id such as "nylon-guitar" is then passed
// on as "nylon guitar". If the id yields nothing better, the first name stays.
juce::String dl_timbreRowName(const TimbreCatalogEntry& e, const juce::String& label)
{
    auto name = timbreDisplayName(label);
    if (name.isEmpty())
        name = e.name;
    const bool generic = name.equalsIgnoreCase(e.category) || name.containsIgnoreCase("acustico")
                         || name.toLowerCase().contains(juce::String::fromUTF8("ac\xc3\xba"
                                                                               "stico"));
    if (generic)
    {
        const auto fromId = timbreDisplayName(e.id.replaceCharacter('-', ' '));
        if (fromId.isNotEmpty() && !fromId.equalsIgnoreCase(e.category))
            name = fromId;
    }
    return name;
}

void dl_addCatalogTimbres(const Sources& s, Lists& lists)
{
    if (s.catalog == nullptr)
        return;
    for (const auto& e : s.catalog->instruments)
    {
        // Entries that could not be downloaded anyway are dropped before any name or disk check.
        if (!e.ready || !e.included || !e.hasValidDownload())
            continue;
        const auto label = dl_labelOf(e);
        // The organ has its own engine.
        if (isOrganName(label, e.category) || e.category.equalsIgnoreCase("ORGAOS"))
            continue;
        // The stage keyboard's own pianos stand in for sampled ones.
        if (s.nordPianoFilesPresent
            && (isKeyboardTimbre(label, e.category) || e.category.equalsIgnoreCase("PIANOS")
                || e.category.equalsIgnoreCase("EP & TECLAS")
                || dl_containsAnyIgnoreCase(e.id, { "piano", "grand", "upright", "rhodes", "wurli", "clavinet" })))
            continue;
        // The id is tested as well because the label and category may not reveal an organ. The
        // installed check looks at the disk and runs only for ids that pass the word test.
        if (dl_containsAnyIgnoreCase(e.id, { "b3", "farf", "pipe", "organ", "orgao" })
            || isCatalogTimbreInstalled(e, s.importedSampleNames))
            continue;
        lists.targets.add("timbre:" + e.id);
        TimbrePickerEntry row;
        // The target has to be added first, since the id is taken from the new list size. In an
        // empty list the first row gets 800000; with three targets already there, the next gets
        // 800003.
        row.id = kBaseId + lists.targets.size() - 1;
        row.name = dl_timbreRowName(e, label);
        row.source = "Timbres para baixar";
        row.kind = timbreArtworkKind(label);
        row.categoryKey = e.category;
        row.subtitle = categoryDisplayLabel(e.category);
        row.downloadable = true;
        row.downloadTarget = "timbre:" + e.id;
        if (TavrelDAWServices::refusedtimbres::isRefused(e))
        {
            // Refused for its own contents: the same download would be refused again.
            row.actionLabel = "Timbre recusado";
            row.actionAvailable = false;
        }
        else
        {
            row.actionLabel = "Baixar";
            if (e.download_bytes > 0)
                row.actionLabel += dl_dot + TavrelDAWServices::formatByteSize(e.download_bytes);
            row.actionAvailable = true;
        }
        row.progress = -1.0f;
        row.artworkKey = label;
        lists.entries.push_back(std::move(row));
    }
}

void dl_addPacks(const Sources& s, Lists& lists)
{
    // Cleared before the manifest check, so an invalid manifest also removes packs left from an
    // earlier call. Entries and targets are not cleared here.
    lists.offeredPacks.clear();
    if (!s.manifest.valid)
        return;
    for (const auto& p : s.manifest.libraries)
    {
        // A negative result counts as version 0, so a pack published as version 1 is then offered.
        // With version 2 installed and 3 published the pack is offered as an update; with 3 and 3
        // it is skipped.
        const int installed = juce::jmax(0, TavrelDAWServices::readInstalledLibraryVersion(packInstallFolder(p), p.id));
        if (installed >= p.version || dl_containsAnyIgnoreCase(p.id, { "piano", "keys", "organ" }))
            continue;
        lists.targets.add(p.id);
        lists.offeredPacks.push_back(p);
        TimbrePickerEntry row;
        row.id = kBaseId + lists.targets.size() - 1;
        row.name = packTitle(p);
        row.subtitle = packSubtitle(p);
        row.source = "Bibliotecas completas";
        row.categoryKey = "PADS";
        row.kind = 5;
        row.downloadable = true;
        row.downloadTarget = p.id;
        row.progress = -1.0f;
        // The order of the cases matters: a refused pack may still have a valid download, so
        // refusal is tested first. A pack that is not included falls through to the last case and
        // shows its price, or "Em breve" without one.
        if (p.included && TavrelDAWServices::refusedpacks::isRefused(p))
        {
            // Refused for its own contents: the same download would be refused again.
            row.actionLabel = "Pacote recusado";
            row.actionAvailable = false;
        }
        else if (p.included && p.hasValidDownload())
        {
            row.actionLabel = p.id.equalsIgnoreCase("tavrel-live") ? "Baixar tudo" : "Baixar pack";
            if (p.download_bytes > 0)
                row.actionLabel += dl_dot + TavrelDAWServices::formatByteSize(p.download_bytes);
            row.actionAvailable = true;
        }
        else if (p.included)
        {
            row.actionLabel = juce::String::fromUTF8("Indispon\xc3\xadvel");
            row.actionAvailable = false;
        }
        else
        {
            row.actionLabel = p.price_label.isNotEmpty() ? p.price_label : juce::String("Em breve");
            row.actionAvailable = false;
        }
        lists.entries.push_back(std::move(row));
    }
}
} // namespace

// The order fixes the ids: two timbres and one pack added to empty lists get 800000, 800001 and
// 800002.
void build(const Sources& sources, Lists& lists)
{
    dl_addCatalogTimbres(sources, lists);
    dl_addPacks(sources, lists);
}

// The ids named here get fixed titles whatever the manifest says; p.name is used only when none of
// the tests match.
juce::String packTitle(const LibraryPack& p)
{
    if (p.id.equalsIgnoreCase("tavrel-live"))
        return "Tavrel Live (Pads, Strings & Bells)";
    if (p.id.equalsIgnoreCase("pad-continuo") || p.id.equalsIgnoreCase("pad-continuos"))
        return juce::String::fromUTF8("Pad cont\xc3\xadnuo");
    return TavrelDAWServices::isOfflinePadPack(p.id) ? juce::String("Culto offline (Pad)") : p.name;
}

juce::String packSubtitle(const LibraryPack& p)
{
    if (p.id.equalsIgnoreCase("tavrel-live"))
        return juce::String::fromUTF8("Camadas worship \xc2\xb7 Pads, Strings, Bells & Synths (~12 GB)");
    if (p.id.equalsIgnoreCase("pad-continuo") || p.id.equalsIgnoreCase("pad-continuos"))
        return juce::String::fromUTF8("Pack leve para culto \xc2\xb7 pads A\xe2\x80\x93G");
    return juce::String::fromUTF8("Pack completo \xc2\xb7 alternativa ao download por timbre");
}

juce::StringArray loadImportedSampleNames()
{
    juce::StringArray names;
    // The shared folder of the main library's timbres, wherever that library is.
    TimbreCatalogEntry shared;
    // Only the two fields that point to the shared folder are filled in; this entry stands for no
    // real timbre.
    shared.library_id = "tavrel-live";
    shared.install_relative = "Imported";
    const auto folder = TavrelDAWTimbreCatalog::timbreInstallFolder(shared);
    if (!folder.isDirectory())
        return names;
    for (const auto& item :
         juce::RangedDirectoryIterator(folder, false, "*.flac;*.wav;*.aif;*.aiff", juce::File::findFiles))
        if (item.getFileSize() > 0)
            names.add(item.getFile().getFileNameWithoutExtension());
    return names;
}

// An empty label owns nothing. Containing the label is not enough: for the label "Warm Pad", a
// file "Soft Warm Pad 1" counts only if sampleBaseName reduces it to exactly "Warm Pad".
bool ownsSampleName(const TimbreCatalogEntry& e, const juce::String& name)
{
    const auto label = dl_labelOf(e);
    return label.isNotEmpty() && name.containsIgnoreCase(label) && sampleBaseName(name).equalsIgnoreCase(label);
}

bool isCatalogTimbreInstalled(const TimbreCatalogEntry& e, const juce::StringArray& importedSampleNames)
{
    const auto folder = TavrelDAWTimbreCatalog::timbreInstallFolder(e);
    if (folder == juce::File())
        return false;
    // Tested before any files are counted, so a half-finished install does not pass as complete.
    // The marker's name holds the entry's id, which keeps timbres sharing one folder apart.
    if (tavrel::paths::plainChild(folder, ".tavreldaw-timbre-" + e.id + ".installing").exists())
        return false;
    // A timbre with a folder of its own is judged by its entry's isInstalled; the shared folder
    // mixes samples of several timbres, so there they are matched by name and counted.
    if (!e.install_relative.trim().equalsIgnoreCase("Imported"))
        return e.isInstalled(folder);
    int count = 0;
    for (const auto& n : importedSampleNames)
        if (ownsSampleName(e, n))
            ++count;
    // Without a usable file count, 8 matching samples are required; with a count of 12, it takes
    // 12. Extra files do no harm.
    return count >= (e.file_count < 1 ? 8 : e.file_count);
}

// Text of up to 18 characters is shown as it is, and empty text becomes "Baixando...". Longer text
// gives way to the percentage, cut to a whole number: 0.456 shows "45%". The fraction is limited
// first, so 1.5 shows "100%".
juce::String progressText(float fraction, const juce::String& text)
{
    fraction = juce::jlimit(0.0f, 1.0f, fraction);
    auto shown = text.isNotEmpty() ? text : juce::String("Baixando...");
    if (shown.length() > kMaxProgressTextLength)
        shown = juce::String((int) (fraction * 100.0f)) + "%";
    return shown;
}

TavrelDAWTimbreCatalog::TimbreCatalog loadCachedTimbreCatalog()
{
    // The catalog's byte limit is handed to the reader, so it applies before any parsing starts.
    const auto text = TavrelDAWServices::statefiles::readSmallText(TavrelDAWTimbreCatalog::timbreCatalogCacheFile(),
                                                                   TavrelDAWTimbreCatalog::kCatalogByteLimit);
    return TavrelDAWTimbreCatalog::parseTimbreCatalog(text);
}
} // namespace downloadabletimbres
