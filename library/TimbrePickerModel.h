#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One sound as the picker's opener describes it. Ids by class: 1 empty channel
// (never listed), 2 + n library timbres, 400000 + n organ engines, 450000 + n
// SoundFonts, 459999 the SoundFont import action, 500000 + n plug-ins, 800000 + n
// catalog downloads.
struct TimbrePickerEntry
{
    int id = 0;
    juce::String name;
    juce::String source;      // section key ("TAVREL LIVE", "SOUNDFONTS", ...)
    int kind = 0;             // sound kind 0..11
    juce::String categoryKey; // family key ("PIANOS", ..., "PLUGINS", "OUTROS")
    juce::String subtitle;
    bool downloadable = false;
    juce::String downloadTarget;
    juce::String actionLabel;
    bool actionAvailable = false;
    float progress = -1.0f;
    juce::String key; // stable identity; source + "|" + name when empty
    bool importAction = false;
    juce::String artworkKey;
    // Why an installed file cannot be played (too large, not of its format):
    // the row says so instead of "Instalado". Empty for a playable entry.
    juce::String refusal;
};

// One visible list row: a section header or an entry.
struct TimbrePickerRow
{
    bool isHeader = false;
    juce::String title;
    int id = 0;
    int kind = 0;
    juce::String subtitle;
    bool downloadable = false;
    juce::String downloadTarget, actionLabel;
    bool actionAvailable = true;
    float progress = -1.0f;
    juce::String key;
    bool importAction = false;
    juce::String artworkKey;
    juce::String refusal;
};

// Search folding: lower case, combining marks dropped, Latin-1 accents mapped to
// their plain letters ("São" -> "sao", "ÓRGÃO" -> "orgao").
juce::String foldForSearch(const juce::String& text);

// The picker's data and rules without the screen: the entries, the filters (mode,
// family, installed only), the search and the rows they give, favourites and
// recents. The component (library/ui/TimbrePicker) draws it and routes input here.
// Thread: message thread.
class TimbrePickerModel
{
public:
    enum Mode { all = 0, favouritesOnly = 1, recentsOnly = 2 };

    std::vector<TimbrePickerEntry> entries;
    std::vector<TimbrePickerRow> rows;
    juce::StringArray favourites, recents;
    int currentId = 0;
    int mode = all;
    int family = -1; // 3..9 (Pianos, Órgãos, Pads, Bells, Strings, Leads, Plugins) or -1
    bool installedOnly = false;

    // Replaces the entries, fills empty keys and folds the searchable texts.
    void setEntries(std::vector<TimbrePickerEntry> newEntries);

    static juce::String entryKey(const TimbrePickerEntry& e);
    static juce::String sectionCaption(const juce::String& source);
    static bool familyPasses(int family, const juce::String& categoryKey);
    // The filter index that shows a family key (3..9), or -1.
    static int filterForCategory(const juce::String& categoryKey);

    bool matchesFilter(const TimbrePickerEntry& e) const;
    // Rebuilds the rows for a search text; answers the row to select (the row of
    // keyToSelect, else the current sound, else the first entry) or -1.
    int rebuildRows(const juce::String& searchText, const juce::String& keyToSelect);
    bool headersShown(const juce::String& searchText) const;

    // The entry row from `row` stepping by delta, or -1 when the list ends first.
    int moveSelection(int row, int delta) const;
    // Toggles a row's favourite; false when the row cannot be starred. `added` tells which way.
    bool toggleFavourite(int row, bool& added);
    bool isFavourite(const juce::String& key) const { return favourites.contains(key); }
    // Entry rows that are not import actions.
    int soundRowCount() const;

    // Sets the download state of every downloadable entry and row with this target.
    bool setEntryDownloadState(const juce::String& target, float progress, const juce::String& label, bool available);

private:
    struct Folded
    {
        juce::String name, source, category, subtitle;
    };
    std::vector<Folded> folded;
};
