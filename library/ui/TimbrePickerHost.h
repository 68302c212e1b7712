#pragma once

#include "engine/sources/TimbreEntry.h"
#include "library/EngineSoundChoices.h"
#include "library/PickerPreferences.h"
#include "library/SoundFontImport.h"
#include "library/ui/NordPickerSource.h"
#include "library/ui/TimbreDownloads.h"
#include "library/ui/TimbrePicker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TimbresProcessor;

// Opens the timbre picker over a parent component for one engine channel and does
// the opener's part: the sound list (`buildEntries`, the one list the strips'
// choosers are filled from too: the empty channel, the stage-keyboard pianos,
// the organ engine's models, the other stage-keyboard files with their import
// command, the SoundFonts with theirs, the instrument plug-ins and the engine's
// library timbres), the current sound, the favourites and recents kept in the
// preferences file, the preview, and loading a choice (library timbres through
// the engine's timbre loader, stage-keyboard files through its sound-file
// loader; other sounds through `applyChoice` when the opener sets it, so that
// they take the same path as the strip's chooser). When the engine's timbre
// list changes, the picker entries for it are built on the host's own thread
// (thousands of display names would hold the message thread up for frames) and
// handed back to the message thread, where an open picker gets them. A choice
// always names a timbre of the list its entries were built from.
//
// Entry point for the main window: construct one with the engine and the component
// the picker should cover, then call openTimbrePicker(channel, filterIndex).
// Thread: message thread.
class TimbrePickerHost : private juce::ChangeListener, private juce::AsyncUpdater
{
public:
    TimbrePickerHost(TimbresProcessor& engine, juce::Component& parent);
    ~TimbrePickerHost() override;

    // Opens the picker on channel 0..13 (clamped), or re-targets an open one, then
    // selects the filter (-1 keeps it; 0..2 mode, 3..9 family). Without a filter the
    // family of the channel's current sound is pre-selected.
    void openTimbrePicker(int channel, int filterIndex = -1);
    void closeTimbrePicker();
    // Where an opened picker goes: the child of the window's content component
    // that holds the editor (the editor itself when it is that child or the
    // content); without a window, the outermost ancestor's child on its path.
    static juce::Component& pickerParentFor(juce::Component& editor);
    TimbrePicker* getOpenPicker() const noexcept { return picker.get(); }
    int getOpenChannel() const noexcept { return channel; }

    // The entries as the picker gets them, and the id of the channel's sound (0 none).
    std::vector<TimbrePickerEntry> buildEntries() const;
    int currentIdFor(int channel) const;
    // True once the entries of the engine's current timbre list are built.
    bool entriesCurrent() const noexcept;
    // The picker entries of a timbre list (ids 2 + n), grouped by library in
    // the order the libraries first appear, each library by category. Organ
    // sounds are left to the organ engine, and piano-like sounds to the
    // stage-keyboard pianos while piano files are present. Any thread; pure.
    static std::vector<TimbrePickerEntry> libraryEntriesFor(const std::vector<TimbreEntry>& list,
                                                            bool nordPianoFilesPresent);
    // Whether a library timbre has an entry of its own (see libraryEntriesFor).
    static bool isListedTimbre(const TimbreEntry& timbre, bool nordPianoFilesPresent);
    bool isListedTimbre(const TimbreEntry& timbre) const
    {
        return isListedTimbre(timbre, nordSounds.list().pianoFilesPresent);
    }

    PickerPreferences& getPreferences() noexcept { return preferences; }
    // The catalog timbres and packs offered for download, and their installs.
    TimbreDownloads& getDownloads() noexcept { return *downloads; }
    NordPickerSource& getNordSounds() noexcept { return nordSounds; }
    // Where SoundFonts are listed from and imported to (data folder / "SoundFonts").
    juce::File soundFontFolder;
    // The organ models and SoundFont files offered for channels (read by the strips'
    // choosers as well), and reading the SoundFont folder again: then
    // `onSoundChoicesChanged` runs and an open picker gets the new entries.
    const EngineSoundChoices& soundChoices() const noexcept { return sources; }
    // Whether the list offers any sound to load: a library timbre, a
    // stage-keyboard file or a SoundFont (commands and the organ engine aside).
    bool offersAnySound() const noexcept
    {
        return (current.entries != nullptr && !current.entries->empty()) || !nordSounds.list().files.empty()
               || !sources.soundFontFiles.isEmpty();
    }
    // Reads the SoundFont folder and the stage-keyboard files again (off the
    // message thread; the lists follow when each result is back).
    void rescanSoundChoices();
    // True once a reading of the SoundFont folder has come back.
    bool soundFontsListed() const noexcept { return soundFontsListedOnce; }
    // True once a reading of the stage-keyboard files has come back and none is running.
    bool nordSoundsListed() const noexcept { return nordSounds.listed() && !nordSounds.reading(); }
    std::function<void()> onSoundChoicesChanged;
    // The artwork painter of the picker's rows and detail (rect, glyph kind,
    // name); without it the instrument's picture or the kind's glyph.
    std::function<void(juce::Graphics&, juce::Rectangle<float>, int, const juce::String&)> drawArtwork;
    // The instrument plug-ins offered (ids 500000 + k): the editor's one list.
    std::function<juce::Array<juce::PluginDescription>()> instrumentPlugins;
    // The opener's load of a chosen id other than a library timbre, a
    // stage-keyboard file or the SoundFont import (the empty channel, organ
    // models, SoundFonts, plug-ins, the stage-keyboard import). Without it the
    // host loads organs and SoundFonts into the channel itself.
    std::function<void(int channel, int id)> applyChoice;
    // Opens the system file chooser for a SoundFont to import into the channel.
    void launchSoundFontImport(int channel);
    // Runs the SoundFont import for a chosen file as the chooser's completion would.
    void importSoundFont(int channel, const juce::File& chosen);

    static constexpr int soundFontBaseId = EngineSoundChoices::soundFontBaseId,
                         soundFontImportId = EngineSoundChoices::soundFontImportId;

private:
    using TimbreList = std::vector<TimbreEntry>;
    struct Built
    {
        std::shared_ptr<const TimbreList> list;
        std::shared_ptr<const std::vector<TimbrePickerEntry>> entries;
    };

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void refreshLibraryEntries();
    // The strips' choosers and the open picker take the lists as they are now.
    void tellSoundChoicesChanged();
    // A reading of the stage-keyboard files is back: the lists follow (and
    // their count is logged when it changed).
    void nordSoundsRead();
    // Starts a reading of the SoundFont folder; takeSoundFontListing takes its result.
    void listSoundFonts();
    void takeSoundFontListing(EngineSoundChoices::SoundFontListing listing);
    void entriesBuilt(Built built);
    void loadEntry(int id);
    void wireCallbacks(TimbrePicker& p);
    void logPickerLayout(TimbrePicker& p) const;
    juce::File previewFileFor(int id) const;

    TimbresProcessor& engine;
    juce::Component& parent;
    std::unique_ptr<TimbrePicker> picker, closing;
    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<SoundFontImport::Owner> importOwner = std::make_shared<SoundFontImport::Owner>();
    PickerPreferences preferences;
    EngineSoundChoices sources;
    NordPickerSource nordSounds;       // read again with the SoundFonts
    bool listedWithNordPianos = false; // the flag the library entries were built with
    int nordSoundsLogged = -1;
    int channel = 0;
    const void* listSeen = nullptr;
    size_t listSizeSeen = 0;
    float previewGain = 0.0630957f;
    Built current; // message thread
    std::unique_ptr<TimbreDownloads> downloads = std::make_unique<TimbreDownloads>();
    std::uint32_t buildGeneration = 0; // message thread
    std::uint32_t listingGeneration = 0; // message thread
    bool soundFontsListedOnce = false;     // message thread
    juce::ThreadPool builder { 1 };    // destroyed first: its job may still hold a list copy

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbrePickerHost)
    JUCE_DECLARE_NON_COPYABLE(TimbrePickerHost)
};
