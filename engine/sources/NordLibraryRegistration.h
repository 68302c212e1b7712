#pragma once

#include "engine/session/NordFirmwareWavesReader.h"
#include "nord/engine/formats/NordLibraryResolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Puts the user's stage-keyboard folders into the engine's library index: the
// library data folders and the program folders (with the bank and content
// folders around them) the first time the engine needs the library, and a given
// file's or folder's surroundings when one is loaded or imported from elsewhere.
// Every call indexes again; unchanged files are skipped by the index itself.
// It also keeps the engine's share of the process's operating-system wave
// reader and hands it the newest update file found.
//
// Thread contract: any thread but the audio thread (it reads the disk and
// takes the resolver's lock per file). The initialised flag is atomic.
class NordLibraryRegistration
{
public:
    explicit NordLibraryRegistration(std::shared_ptr<tavreldaw::nord::NordLibraryResolver> resolver);

    // The engine's library index, shared with the loaders, the previews and the
    // layers that play its banks. Any thread.
    std::shared_ptr<tavreldaw::nord::NordLibraryResolver> getNordLibraryResolver() const noexcept { return resolver; }

    // Indexes the data folders four levels deep and the program folders three
    // levels deep (not while the stage-keyboard folder is overridden), each
    // with what lies around it, then `extra` when it is a folder (three levels,
    // and around it); sets the initialised flag; then hands the newest
    // operating-system update file to the wave reader. Callers run it once per
    // engine, on the first stage-keyboard need (isInitialised), and again with
    // a new library root after an import.
    void ensureNordFirmwareWaves(const juce::File& extra);
    bool isInitialised() const noexcept { return initialised.load(std::memory_order_acquire); }
    // The next use indexes the folders again (STORE wrote a new program file).
    void markStale() noexcept { initialised.store(false, std::memory_order_release); }

    // Each file around `file` is indexed, each folder scanned three levels deep.
    void registerFilesAround(const juce::File& file);

    // The bundle and sound files beside, and the content folders of, the
    // parents of `file`'s folder whose child on the way up is a content or bank
    // folder (up to four levels): folders first, then files.
    static juce::Array<juce::File> collectNordFilesAround(const juce::File& file);
    // "Bank A" .. "Bank H" (case-insensitive, trimmed).
    static bool isNordBankFolderName(const juce::String& name);

private:
    void scanWithSurroundings(const juce::File& folder, int depth);

    std::shared_ptr<tavreldaw::nord::NordLibraryResolver> resolver;
    std::shared_ptr<NordFirmwareWavesReader> wavesReader = NordFirmwareWavesReader::shared();
    std::atomic<bool> initialised { false };
};
