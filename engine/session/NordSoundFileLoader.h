#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class TimbresProcessor;

namespace tavreldaw::nord
{
class NordBundleArchive;
class NordLayerInstance;
class NpnoBank;
class NsmpBank;
struct BundleEntry;
struct NestedBundleEntry;
struct Stage4Program;
} // namespace tavreldaw::nord

// A piano file's bank as a layer of its own, with the voice settings a bank
// loaded alone starts with (touch 1, string resonance on at 0.45, pedal noise
// on, gain 1); none when the bank has no playable strokes. Off the audio thread.
std::unique_ptr<tavreldaw::nord::NordLayerInstance>
makeNordPianoBankLayer(std::shared_ptr<const tavreldaw::nord::NpnoBank> bank, double sampleRate, int blockSize,
                       const juce::String& name, const juce::String& label);
// A sample file's bank as a synth layer that plays its samples (the default
// synth voice with the sample oscillator); none when it holds no samples.
std::unique_ptr<tavreldaw::nord::NordLayerInstance>
makeNordSampleBankLayer(std::shared_ptr<const tavreldaw::nord::NsmpBank> bank, double sampleRate, int blockSize,
                        const juce::String& name, const juce::String& label);

// The one road by which a stage-keyboard file becomes what a channel plays:
// piano files, sample files, programs of every kind and bundles (ZIP archives
// of such files, nested bundles included), on disk or in memory. It decides the
// file's kind, makes the library index know the file, and turns a piano or
// sample bank into one layer, or a program into its layers, bound to the
// channel with the file and the subpath it came from (an entry path inside a
// bundle, optionally "#PIANO=n" or "#SYNTH=n" for one layer of a program), so
// that a reload or a restore finds the same sound.
//
// A refused load leaves the channel as it was and says why in the player's
// language (`problem`); the engine's own callers log it or show it.
//
// Thread contract: message thread (it reads files, swaps the channel's sound
// with processing suspended, and takes the engine's locks in their order).
class NordSoundFileLoader
{
public:
    explicit NordSoundFileLoader(TimbresProcessor& engine);

    // A piano file, sample file, program of any kind or bundle onto channel
    // 0..13: `subpath` names an entry of a bundle, optionally followed by
    // "#PIANO=n" or "#SYNTH=n" for one layer of a program (backslashes in the
    // entry path read as slashes). userInitiated: a person chose the sound (the
    // strip starts neutral, the host is told); false for restores and reloads.
    bool loadSoundFileIntoChannel(int channel, const juce::File& file, const juce::String& subpath, bool userInitiated,
                                  juce::String* problem = nullptr);
    // Bytes already in memory with the name they came under (it decides the
    // kind by extension where the bytes do not); `source` is the file recorded
    // with the channel (empty for data without a file of its own).
    bool loadNordDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                 const juce::File& source, const juce::String& subpath, bool userInitiated,
                                 juce::String* problem = nullptr);
    // A bundle that itself sits inside a bundle (the kind from its name alone).
    // `container`: the bundle file that holds it, with `name` its entry path
    // there; the channel then records that file and the entry as
    // name + "/" + the inner path. Empty: the channel records no file.
    bool loadNordBundleDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                       bool userInitiated, juce::String* problem = nullptr,
                                       const juce::File& container = {});

    // Puts a finished layer on channel 0..13 with the texts that name its
    // source (file path, subpath, display name, library label, category; an
    // empty category reads "PIANOS"): a hosted instrument, sample set,
    // SoundFont or organ on the channel goes, the layer is swapped in with
    // processing suspended and the replaced one is released here. The layer is
    // taken in every case (destroyed when refused: a bad channel or no layer).
    bool bindNordLayerToChannel(int channel, std::unique_ptr<tavreldaw::nord::NordLayerInstance> layer,
                                const juce::String& sourcePath, const juce::String& subpath,
                                const juce::String& displayName, const juce::String& libraryLabel,
                                const juce::String& category, bool userInitiated);
    // Channel 0..13 plays a stage-keyboard layer (null: none) with the layer's
    // effect settings at a tempo, and nothing else changes. Processing is
    // suspended while the layer is swapped; the replaced layer is released
    // here, never on the audio thread. False for a bad channel.
    bool setNordLayer(int channel, std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer,
                      const NordLayerFxState& fx, int tempo);
    // The texts of channel 0..13's stage-keyboard sound (sound lock taken), for
    // layers bound by the program loader.
    void setChannelNordSource(int channel, const juce::String& sourcePath, const juce::String& subpath,
                              const juce::String& displayName, const juce::String& libraryLabel,
                              const juce::String& category);

    // Renders the stage-keyboard sound of a file and subpath offline on the
    // preview's job thread (engine/sources/NordOfflineRender); the newest
    // request wins, the result is checked, normalised and played as the
    // preview.
    void postSharedStateJob(const juce::File& file, const juce::String& subpath);

    // While one lives, a layer bound to a channel that played nothing keeps the
    // keys held during its load waiting; they start on it when the outermost
    // one ends, after the caller has laid its settings over the layer and set
    // up its channel (a split, a transposition or an octave decide at a key's
    // start how it sounds). Message thread.
    class HeldKeysAfterSetup
    {
    public:
        explicit HeldKeysAfterSetup(NordSoundFileLoader& loader) noexcept;
        ~HeldKeysAfterSetup();
        HeldKeysAfterSetup(const HeldKeysAfterSetup&) = delete;
        HeldKeysAfterSetup& operator=(const HeldKeysAfterSetup&) = delete;

    private:
        NordSoundFileLoader& loader;
    };

    // Set by the restore of a channel whose saved layer came from a sample
    // library, so the file's stored play settings apply to a restore too.
    void setRestoringSampleLibrary(bool on) noexcept { restoringSampleLibrary.store(on); }
    bool isRestoringSampleLibrary() const noexcept { return restoringSampleLibrary.load(); }

    // What the layers made here are prepared for: the engine's rate (48000 Hz
    // before it is prepared) and its block, at least 256 samples.
    struct RenderSettings
    {
        double sampleRate = 48000.0;
        int blockSize = 256;
    };
    RenderSettings renderSettings() const;

    // A subpath split at its first "#": the entry path (backslashes turned
    // into forward slashes) and the selector after the "#".
    struct Subpath
    {
        juce::String entryPath, selector;
    };
    static Subpath splitSubpath(const juce::String& subpath);
    // An entry path that stays inside its bundle: not absolute (no leading
    // slash, no drive letter) and without a ".." component.
    static bool isSafeEntryPath(const juce::String& path);
    // "PIANO=n" or "SYNTH=n": section 1 (piano) or 2 (synth) and the layer n;
    // section 0 for an empty selector, -1 for anything else.
    struct Selector
    {
        int section = 0;
        int layer = -1;
    };
    static Selector parseSelector(const juce::String& selector);

    // Read caps: a program (or anything offered to the program parser) read
    // whole, and a bundle entry read into memory.
    static constexpr juce::int64 kMaxProgramFileBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 kMaxBundleEntryBytes = 1024 * 1024 * 1024;

private:
    bool loadBundleFile(int channel, const juce::File& file, const juce::String& subpath, bool userInitiated,
                        juce::String* problem);
    bool loadBundleEntry(int channel, const tavreldaw::nord::NordBundleArchive& archive,
                         const tavreldaw::nord::BundleEntry& entry, const juce::File& bundleFile,
                         const juce::String& subpath, bool userInitiated, juce::String* problem);
    bool loadNestedBundleEntry(int channel, const tavreldaw::nord::NestedBundleEntry& nested,
                               const juce::File& bundleFile, const juce::String& subpath, bool userInitiated,
                               juce::String* problem);
    bool loadPianoBank(int channel, std::shared_ptr<const tavreldaw::nord::NpnoBank> bank, const juce::File& source,
                       const juce::String& subpath, bool userInitiated, juce::String* problem);
    bool loadSampleBank(int channel, std::shared_ptr<const tavreldaw::nord::NsmpBank> bank, const juce::File& source,
                        const juce::String& subpath, bool fromDisk, bool userInitiated, juce::String* problem);
    bool loadProgram(int channel, const tavreldaw::nord::Stage4Program& program, const juce::File& source,
                     const juce::String& subpath, bool userInitiated, juce::String* problem);
    // Why program layer `layer` of `section` (0 organ, 1 piano, 2 synth) could
    // not be bound, for the player.
    juce::String layerProblem(const tavreldaw::nord::Stage4Program& program, int section, int layer) const;
    void registerWithLibrary(const juce::File& file);

    // A layer now on a channel that played nothing: the keys held meanwhile
    // start on it in the next block, or when the setup scope ends.
    void startHeldKeysOn(int channel) noexcept;

    TimbresProcessor& engine;
    std::atomic<bool> restoringSampleLibrary { false };
    int heldKeyScopes = 0;           // HeldKeysAfterSetup objects alive
    std::uint32_t heldKeysAfter = 0; // channels whose held keys wait for the scope's end
};
