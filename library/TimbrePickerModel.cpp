/*
 * Turns a flat list of sounds into the rows a picker shows. Entries are taken over once and their
 * texts folded for searching; rebuildRows then filters them, puts in section headers and answers
 * which row to select. The rows are copies, so a change to the filters, favourites or recents
 * shows only after the next rebuildRows; the download state is the exception, being written to
 * both lists. Favourites and recents are matched by entry key, not by id or row.
 */
#include "library/TimbrePickerModel.h"

juce::String foldForSearch(const juce::String& text)
{
    // Folded into a local buffer and made a string once: this runs for four texts of
    // every entry whenever the picker gets its entries.
    juce::HeapBlock<juce::juce_wchar> folded((size_t) text.length() + 1);
    size_t n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c < 0x80)
        {
            folded[n++] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
            continue;
        }
        c = juce::CharacterFunctions::toLowerCase(c);
        // A decomposed letter loses its accent here: 'a' followed by U+0303 folds to 'a', the same
        // as the single character ã.
        if (c >= 0x300 && c <= 0x36F)
            continue;
        // Catches capitals that toLowerCase left alone: Ã is 0xC3, plus 32 is 0xE3, which the
        // ranges below turn into 'a'. 0xD7 is the multiplication sign.
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c += 32;
        if (c >= 0xE0 && c <= 0xE5) c = 'a';
        else if (c == 0xE7) c = 'c';
        else if (c >= 0xE8 && c <= 0xEB) c = 'e';
        else if (c >= 0xEC && c <= 0xEF) c = 'i';
        else if (c == 0xF1) c = 'n';
        else if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) c = 'o';
        else if (c >= 0xF9 && c <= 0xFC) c = 'u';
        folded[n++] = c;
    }
    folded[n] = 0;
    return juce::String(juce::CharPointer_UTF32(folded.get()));
}

juce::String TimbrePickerModel::entryKey(const TimbrePickerEntry& e)
{
    return e.key.isNotEmpty() ? e.key : e.source + "|" + e.name;
}

void TimbrePickerModel::setEntries(std::vector<TimbrePickerEntry> newEntries)
{
    entries = std::move(newEntries);
    // folded runs parallel to entries by index and rebuildRows relies on it, so entries must be
    // replaced through this method.
    folded.clear();
    folded.reserve(entries.size());
    for (auto& e : entries)
    {
        if (e.key.isEmpty())
            e.key = e.source + "|" + e.name;
        folded.push_back({ foldForSearch(e.name), foldForSearch(e.source), foldForSearch(e.categoryKey),
                           foldForSearch(e.subtitle) });
    }
}

juce::String TimbrePickerModel::sectionCaption(const juce::String& source)
{
    struct Row { const char* source; const char* caption; };
    static const Row rows[] = {
        { "TAVREL ORGAN ENGINE", "\xc3\x93rg\xc3\xa3os de igreja" },
        { "TAVREL LIVE", "Biblioteca Tavrel Live" },
        { "SOUNDFONTS", "SoundFonts (SF2)" },
        { "NORD PIANO \xc2\xb7 GRAND", "Nord Piano Library \xc2\xb7 Grand Pianos" },
        { "NORD PIANO \xc2\xb7 UPRIGHT", "Nord Piano Library \xc2\xb7 Upright Pianos" },
        { "NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL", "Nord Piano Library \xc2\xb7 Electric & Digital" },
        { "NORD PIANO \xc2\xb7 CLAV & HARPSI", "Nord Piano Library \xc2\xb7 Clavinet & Harpsichord" },
        { "NORD STAGE / LIBRARY", "Nord Stage / Sample Library" },
    };
    for (auto& r : rows)
        if (source == juce::String::fromUTF8(r.source))
            return juce::String::fromUTF8(r.caption);
    if (source.startsWith("PLUGINS"))
        return "Plugins externos";
    return source;
}

bool TimbrePickerModel::familyPasses(int f, const juce::String& k)
{
    switch (f)
    {
        case 3: return k == "PIANOS" || k == "EP & TECLAS";
        case 4: return k == "ORGAOS";
        case 5: return k == "PADS" || k == "AMBIENCIAS";
        case 6: return k == "BELLS";
        case 7: return k == "STRINGS";
        case 8: return k == "LEADS & SYNTHS";
        case 9: return k == "PLUGINS";
        default: return true;
    }
}

int TimbrePickerModel::filterForCategory(const juce::String& k)
{
    // Only 3..9 are tried, since familyPasses accepts everything for other numbers. "AMBIENCIAS"
    // gives 5, "OUTROS" gives -1.
    for (int f = 3; f <= 9; ++f)
        if (familyPasses(f, k))
            return f;
    return -1;
}

bool TimbrePickerModel::matchesFilter(const TimbrePickerEntry& e) const
{
    if (e.importAction && mode != all)
        return false;
    if (mode == favouritesOnly && !favourites.contains(entryKey(e)))
        return false;
    if (mode == recentsOnly && !recents.contains(entryKey(e)))
        return false;
    // Import actions for Nord files stay visible under the sound families whatever their category
    // key; with the plug-in family (9) they take the ordinary test.
    if (e.importAction && family != 9 && (e.source == "NORD STAGE / LIBRARY" || e.name.containsIgnoreCase("Nord")))
        return true;
    return familyPasses(family, e.categoryKey);
}

bool TimbrePickerModel::headersShown(const juce::String& searchText) const
{
    // installedOnly is not asked here, so the headers stay with that filter on.
    return searchText.trim().isEmpty() && mode == all && family == -1;
}

int TimbrePickerModel::rebuildRows(const juce::String& searchText, const juce::String& keyToSelect)
{
    rows.clear();
    const auto search = searchText.trim();
    const auto needle = foldForSearch(search);
    const bool headers = headersShown(search);
    bool anyHeader = false;
    juce::String lastSource;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if (e.id == 1 || !matchesFilter(e) || (e.downloadable && installedOnly))
            continue;
        if (search.isNotEmpty())
        {
            const auto& f = folded[i];
            if (!f.name.contains(needle) && !f.source.contains(needle) && !f.category.contains(needle)
                && !f.subtitle.contains(needle))
                continue;
        }
        // Reached only by entries that passed the filters, so a section with nothing to list gets
        // no header. anyHeader covers a first entry whose source is empty, which would equal the
        // initial lastSource. Sources are not grouped here: entries ordered A, B, A give three
        // headers.
        if (headers && (!anyHeader || e.source != lastSource))
        {
            TimbrePickerRow h;
            h.isHeader = true;
            h.title = sectionCaption(e.source);
            rows.push_back(std::move(h));
            anyHeader = true;
            lastSource = e.source;
        }
        TimbrePickerRow r;
        r.title = e.name;
        r.id = e.id;
        r.kind = e.kind;
        r.subtitle = e.subtitle.isNotEmpty() ? e.subtitle : e.source;
        r.downloadable = e.downloadable;
        r.downloadTarget = e.downloadTarget;
        r.actionLabel = e.actionLabel;
        r.actionAvailable = e.actionAvailable;
        r.progress = e.progress;
        r.key = entryKey(e);
        r.importAction = e.importAction;
        r.artworkKey = e.artworkKey;
        r.refusal = e.refusal;
        rows.push_back(std::move(r));
    }
    int chosen = -1, first = -1;
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        if (rows[(size_t) i].isHeader)
            continue;
        if (first < 0)
            first = i;
        if (chosen < 0 && rows[(size_t) i].id == currentId)
            chosen = i;
    }
    if (chosen < 0)
        chosen = first;
    // A key match overrides the choice by id. Header rows have an empty key and so cannot match; a
    // key that is not listed leaves the earlier choice.
    if (keyToSelect.isNotEmpty())
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i].key == keyToSelect)
            {
                chosen = i;
                break;
            }
    return chosen;
}

int TimbrePickerModel::moveSelection(int row, int delta) const
{
    // The loop needs a non-zero delta to get off a header. With rows header, A, header, B, going
    // +1 from A (row 1) passes row 2 and answers 3; going -1 meets only the header and answers -1.
    for (int i = row + delta; i >= 0 && i < (int) rows.size(); i += delta)
        if (!rows[(size_t) i].isHeader)
            return i;
    return -1;
}

bool TimbrePickerModel::toggleFavourite(int row, bool& added)
{
    if (row < 0 || row >= (int) rows.size())
        return false;
    const auto& r = rows[(size_t) row];
    if (r.isHeader || r.downloadable || r.importAction || r.key.isEmpty())
        return false;
    // Only the list of keys changes, so under favouritesOnly an unstarred row stays until the rows
    // are rebuilt. When the toggle is refused, added keeps its old value.
    added = !favourites.contains(r.key);
    if (added)
        favourites.add(r.key);
    else
        favourites.removeString(r.key);
    return true;
}

int TimbrePickerModel::soundRowCount() const
{
    int n = 0;
    for (auto& r : rows)
        n += (!r.isHeader && !r.importAction) ? 1 : 0;
    return n;
}

bool TimbrePickerModel::setEntryDownloadState(const juce::String& target, float progress, const juce::String& label,
                                              bool available)
{
    bool any = false;
    // Generic because entries and rows are different types with the same download fields. Updating
    // both spares a rebuild and keeps the state for the next one; the folded texts hold none of
    // these fields.
    auto update = [&](auto& items) {
        for (auto& item : items)
            if (item.downloadable && item.downloadTarget == target)
            {
                item.progress = progress;
                item.actionLabel = label;
                item.actionAvailable = available;
                any = true;
            }
    };
    update(entries);
    update(rows);
    return any;
}
