/*
 * Renders a short stereo preview of a stage-keyboard sound into a buffer. A file or a block of
 * bytes is classified first: piano and sample banks become a single layer, bundles are opened and
 * their entries rendered from memory, and the rest is parsed as a program. A program's piano and
 * synth layers are played together block by block, then its organ layers are added on top as sine
 * waves. Whichever of the two renders first sizes and clears the buffer. A false result covers
 * failure and cancellation alike, and the buffer may then hold part of a render.
 */
#include "engine/sources/NordOfflineRender.h"
#include "platform/OutsideBytes.h"

#include "engine/session/NordSoundFileLoader.h"
#include "library/LibraryFolders.h"
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordNestedBundleEntry.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/memory/NordProgramMemory.h"

#include <array>
#include <cmath>

using tavreldaw::nord::NordFileKind;

namespace
{
namespace nord = tavreldaw::nord;

// Start is in seconds from the beginning of the render.
struct OfflineNote
{
    int note;
    double start;
    float velocity;
};

// Staggered piano notes under the pedal.
constexpr std::array<OfflineNote, 4> kOfflinePianoNotes {
    { { 60, 0.0, 0.80f }, { 67, 0.14, 0.78f }, { 74, 0.28, 0.82f }, { 76, 0.42, 0.85f } }
};
// The melody: each note until the next one starts.
constexpr std::array<OfflineNote, 3> kOfflineMelodyNotes {
    { { 60, 0.0, 0.84f }, { 67, 0.65, 0.84f }, { 64, 1.3, 0.84f } }
};
// Played when the layers call for neither the piano notes nor the melody, for example a piano and
// a synth together.
constexpr std::array<int, 4> kOfflineChordNotes { 48, 55, 62, 64 };
constexpr float kOfflineChordVelocity = 0.82f;

// An empty function counts as not cancelled.
bool offlineCancelled(const NordRenderCancel& cancel)
{
    return cancel && cancel();
}

// Relies on the sample kinds standing together in the enum, from Sample to Sample4.
bool offlineIsSampleKind(NordFileKind k)
{
    return k >= NordFileKind::Sample && k <= NordFileKind::Sample4;
}

// Clears even when the size already fits, because the organ render adds to what the buffer holds.
void offlineSetUp(juce::AudioBuffer<float>& buffer, double rate)
{
    const int frames = NordOfflineRender::lengthFor(rate);
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != frames)
        buffer.setSize(2, frames);
    buffer.clear();
}

// One morph that is not zero is enough; the caller then turns on the wheel and pedal sweep for the
// whole render.
bool offlineAnyMorph(const nord::Stage4SynthLayer& l)
{
    for (const auto* m :
         { &l.levelMorph, &l.panMorph, &l.arpRangeMorph, &l.arpRateMorph, &l.oscControlMorph, &l.modEnvAmountMorph,
           &l.lfoRateMorph, &l.lfoAmountMorph, &l.filterFreqMorph, &l.filterResonanceMorph, &l.filterEnvAmountMorph })
        if (!m->isZero())
            return true;
    return false;
}

// Fills the index when a program's banks may still be unknown to it: the
// file's own folder first, then, for an empty index, every data folder.
void offlinePrepareLibrary(nord::NordLibraryResolver& resolver, const juce::File& source)
{
    if (source.existsAsFile())
    {
        nord::scanNordLibraryFiles(resolver, source);
        nord::scanNordLibrary(resolver, findNordLibraryRoot(source), 3);
    }
    // Tested after the file's own surroundings are in, so a single indexed entry is enough to skip
    // the data folders.
    if (resolver.size() == 0)
        for (const auto& folder : nordSearchFolders())
            nord::scanNordLibrary(resolver, folder, 3);
}

// Takes the program by value because the active panel and the oscillator of a layer without its
// sample are changed on it. Layers that cannot be built are left out and the others still play;
// with nothing rendered the result is false.
bool offlineRenderProgram(nord::Stage4Program p, const juce::String& selector, const juce::File& source,
                          nord::NordLibraryResolver& resolver, juce::AudioBuffer<float>& buffer,
                          const NordRenderCancel& cancel)
{
    using namespace NordOfflineRender;
    if (p.kind == NordFileKind::Program || p.kind == NordFileKind::LiveProgram)
    {
        const auto anyActive = [&p] {
            for (int i = 0; i < 2; ++i)
                if (p.isOrganLayerActive(i) || p.isPianoLayerActive(i))
                    return true;
            for (int i = 0; i < 3; ++i)
                if (p.isSynthLayerActive(i))
                    return true;
            return false;
        };
        // The program's own panel stays if it has an active layer. Otherwise panel 1 is tried,
        // then panel 0, and a program with nothing on either ends on panel 0.
        for (const int panel : { 1, 0 })
            if (!anyActive())
                p.activePanel = panel;
    }
    offlinePrepareLibrary(resolver, source);

    const auto chosen = NordSoundFileLoader::parseSelector(selector);
    // A selector renders its one layer even when that layer is inactive: section 1 picks a piano
    // layer, section 2 a synth layer. Any other positive section matches no layer, and since the
    // organ is skipped in this mode the render fails.
    const bool selectorMode = chosen.section > 0;
    NordOfflineLayers layers;
    bool sweep = false, melodyPossible = true;
    int pianos = 0, synths = 0;
    for (int i = 0; i < 2; ++i)
    {
        if (selectorMode ? !(chosen.section == 1 && chosen.layer == i) : !p.isPianoLayerActive(i))
            continue;
        const auto& l = p.piano.layers[(size_t) i];
        auto bank = nord::loadProgramPianoBank(resolver, l.pianoId, l.pianoType);
        auto layer = nord::createProgramPianoLayer(p, i, std::move(bank), kRate, kBlock);
        if (layer == nullptr)
            continue;
        // Default split settings go on when one layer is picked or the program's split is off;
        // otherwise the layer keeps the mask it was created with.
        if (selectorMode || p.splitOn == 0)
            layer->setSplitMask(NordSplitSettings {}, l.kbZone);
        layer->markPending();
        // A piano layer asks for the sweep only through the wheel part of its level morph, while a
        // synth layer does so through any of its morphs.
        sweep = sweep || l.levelMorph.wheel != 0;
        layers.add(std::move(layer));
        ++pianos;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (selectorMode ? !(chosen.section == 2 && chosen.layer == i) : !p.isSynthLayerActive(i))
            continue;
        // A copy, so that the fallback below can change the oscillator before the voices are
        // built.
        auto l = p.synth.layers[(size_t) i];
        std::shared_ptr<const NordSynthSampleBank> samples;
        if (l.oscKind == 0)
        {
            samples = nord::loadProgramSampleBank(resolver, l.sampleId, (int) l.sampleNumber);
            if (samples == nullptr)
            {
                // No sample file: a plain synthesized wave stands in.
                l.oscKind = 1;
                l.oscGroup = 0;
                l.oscWave = 3;
                // Written back because the voice parameters come from l but the layer is created
                // from p, and both must describe the same oscillator.
                p.synth.layers[(size_t) i] = l;
            }
        }
        auto voices =
            std::make_unique<NordSynthSetLayerVoices>(nord::buildSynthVoiceParameters(l, p.tempo), std::move(samples));
        auto layer = nord::createProgramSynthLayer(p, i, std::move(voices), kRate, kBlock);
        if (layer == nullptr)
            continue;
        if (selectorMode || p.splitOn == 0)
            layer->setSplitMask(NordSplitSettings {}, l.kbZone);
        layer->markPending();
        sweep = sweep || offlineAnyMorph(l);
        // A single synth layer with voiceMode 0 rules out the melody for the whole render.
        melodyPossible = melodyPossible && l.voiceMode != 0;
        layers.add(std::move(layer));
        ++synths;
    }
    bool rendered = false;
    if (!layers.empty())
    {
        // Pianos alone get the pedalled notes, and synths alone get the melody if each has a
        // voiceMode other than 0. One piano plus one synth makes both flags false, which selects
        // the chord.
        const bool pianoStyle = pianos > 0 && synths == 0;
        const bool melodyStyle = pianos == 0 && melodyPossible;
        // The layer list is not empty here, so false means the render was cancelled.
        if (!layers.renderNordLayersOffline(pianoStyle, melodyStyle, sweep, buffer, kRate, cancel))
            return false;
        rendered = true;
    }
    if (!selectorMode && (p.isOrganLayerActive(0) || p.isOrganLayerActive(1)) && !offlineCancelled(cancel))
    {
        // The rendered flag tells the organ whether to add to the layers at a lower level or to
        // set up the buffer itself.
        if (!renderNordOrganAdditive(p, buffer, kRate, rendered, cancel))
            return false;
        rendered = true;
    }
    return rendered && !offlineCancelled(cancel);
}
} // namespace

namespace NordOfflineRender
{
int lengthFor(double rate) noexcept
{
    return (int) std::floor(rate * kSeconds);
}

// Ramps from 0 at 0.08 s to 115 at 1.25 s, a span of 1.17 s. At t = 0.314 a fifth of the span has
// passed, which gives 23.
int sweepValue(double t) noexcept
{
    if (t <= 0.08)
        return 0;
    if (t >= 1.25)
        return 115;
    return (int) std::round((t - 0.08) / 1.17 * 115.0); // halves away from zero
}
} // namespace NordOfflineRender

NordOfflineLayers::NordOfflineLayers() = default;
NordOfflineLayers::~NordOfflineLayers() = default;
NordOfflineLayers::NordOfflineLayers(NordOfflineLayers&&) noexcept = default;

void NordOfflineLayers::add(std::unique_ptr<nord::NordLayerInstance> layer)
{
    if (layer != nullptr)
        layers.push_back(std::move(layer));
}

// Plays one of three fixed scores on all the layers at once: pedalled piano notes, a melody or a
// held chord. Piano style wins if both style flags are set. The buffer is set up afresh, so
// anything already in it is lost.
bool NordOfflineLayers::renderNordLayersOffline(bool pianoStyle, bool melodyStyle, bool sweep,
                                                juce::AudioBuffer<float>& buffer, double rate,
                                                const NordRenderCancel& cancel)
{
    using namespace NordOfflineRender;
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (layers.empty() || !(rate > 0.0))
        return false;
    offlineSetUp(buffer, rate);
    // The pedal goes down before the first note, so that the later note-offs leave the notes
    // sounding until it lifts.
    if (pianoStyle)
        for (auto& l : layers)
            l->setSustain(true);
    const int total = buffer.getNumSamples();
    std::size_t nextPiano = 0, nextMelody = 0;
    int melodyNote = -1;
    bool chordStarted = false, released = false, pedalUp = false;
    // Events are handled at block starts only: a note due at 0.14 s begins with the first block
    // whose start time is at least 0.14 s.
    for (int start = 0; start < total; start += kBlock)
    {
        if (offlineCancelled(cancel))
            return false;
        // The last block is cut to the frames that remain, which keeps the write inside the
        // buffer.
        const int n = juce::jmin(kBlock, total - start);
        const double t = start / rate;
        if (sweep)
        {
            // Wheel and pedal move together, so a morph tied to either one follows the sweep.
            const int h = sweepValue(t);
            for (auto& l : layers)
            {
                l->setModWheel(h);
                l->setPedal(h);
            }
        }
        if (!released && t < kReleaseSeconds)
        {
            if (pianoStyle)
                for (; nextPiano < kOfflinePianoNotes.size() && kOfflinePianoNotes[nextPiano].start <= t; ++nextPiano)
                    for (auto& l : layers)
                        l->noteOn(kOfflinePianoNotes[nextPiano].note, kOfflinePianoNotes[nextPiano].velocity);
            else if (melodyStyle)
                for (; nextMelody < kOfflineMelodyNotes.size() && kOfflineMelodyNotes[nextMelody].start <= t;
                     ++nextMelody)
                    for (auto& l : layers)
                    {
                        // melodyNote still names the previous note here, for every layer, because
                        // it is updated after the loop. One update per block is enough while a
                        // block is shorter than the 0.65 s between melody starts.
                        if (melodyNote >= 0)
                            l->noteOff(melodyNote);
                        l->noteOn(kOfflineMelodyNotes[nextMelody].note, kOfflineMelodyNotes[nextMelody].velocity);
                    }
            else if (!chordStarted)
                for (auto& l : layers)
                    for (const int note : kOfflineChordNotes)
                        l->noteOn(note, kOfflineChordVelocity);
            chordStarted = true;
            if (melodyStyle && nextMelody > 0)
                melodyNote = kOfflineMelodyNotes[nextMelody - 1].note;
        }
        if (!released && t >= kReleaseSeconds)
        {
            // From here on no further notes start, and this step runs once.
            released = true;
            for (auto& l : layers)
            {
                if (pianoStyle)
                    for (const auto& note : kOfflinePianoNotes) // the pedal keeps them until it lifts
                        l->noteOff(note.note);
                else
                    l->releaseAllNotes();
            }
        }
        if (pianoStyle && !pedalUp && t >= kPedalUpSeconds)
        {
            pedalUp = true;
            for (auto& l : layers)
                l->setSustain(false);
        }
        // Rendered after the events, so that they apply from this block's first frame.
        for (auto& l : layers)
            l->render(buffer.getWritePointer(0, start), buffer.getWritePointer(1, start), n);
    }
    return true;
}

// Adds the drawbars of the active organ layers into nine partial strengths and plays one chord
// with them as plain sines. With layersRendered true the buffer must already have its two channels
// and its length, because only the other case sets it up.
bool renderNordOrganAdditive(const nord::Stage4Program& p, juce::AudioBuffer<float>& buffer, double rate,
                             bool layersRendered, const NordRenderCancel& cancel)
{
    // Frequency ratios in drawbar order: for a 440 Hz note, 0.5 gives 220 Hz and 1.5 gives 660 Hz.
    static constexpr std::array<double, 9> harmonics { 0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0 };
    static constexpr std::array<int, 4> notes { 60, 64, 67, 72 };
    std::array<double, 9> amplitude {};
    for (int layer = 0; layer < 2; ++layer)
    {
        if (!p.isOrganLayerActive(layer))
            continue;
        const auto& l = p.organ.layers[(size_t) layer];
        // The lower limit keeps a layer at level 0 faintly audible. A drawbar at 8 with level 100
        // adds 1.0; one at 4 with level 50 adds 0.125 * 4 * 0.5 = 0.25.
        const double g = juce::jlimit(0.15, 1.0, l.level / 100.0);
        for (size_t d = 0; d < 9; ++d)
            amplitude[d] += 0.125 * juce::jlimit(0, 8, l.drawbars[d]) * g;
    }
    double sum = 0.0;
    for (const double a : amplitude)
        sum += a;
    // The smallest non-zero share is 0.125 * 1 * 0.15 = 0.01875, so this catches drawbars that are
    // all at 0. The first three partials then stand in, which avoids silence and a division by
    // zero below.
    if (sum < 0.01)
    {
        amplitude[0] = amplitude[1] = amplitude[2] = 1.0;
        sum = 3.0;
    }
    if (!layersRendered)
        offlineSetUp(buffer, rate);
    // Dividing by the sum keeps the level independent of how many drawbars are out; the organ is
    // set lower when it joins other layers.
    const double normalise = (layersRendered ? 0.22 : 0.45) / sum;
    const int total = buffer.getNumSamples();
    const int fallFrom = (int) std::floor(rate * 2.1);
    auto* left = buffer.getWritePointer(0);
    auto* right = buffer.getWritePointer(1);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int m = 0; m < total; ++m)
    {
        // Polled once every 2048 frames rather than on each one, to keep the call out of most of
        // the inner work.
        if (m % 2048 == 0 && offlineCancelled(cancel))
            return false;
        const double t = m / rate;
        // A fade-in over 512 frames avoids a click: frame 256 plays at half level.
        double envelope = m < 512 ? m / 512.0 : 1.0;
        // Falls in a straight line from 2.1 s to the end of the buffer, so halfway through the
        // fall the factor is 0.5.
        if (m >= fallFrom)
            envelope *= juce::jmax(0.0, 1.0 - (double) (m - fallFrom) / (double) juce::jmax(1, total - fallFrom));
        double v = 0.0;
        for (const int note : notes)
        {
            // Equal temperament around note 69 at 440 Hz; note 60 comes out at about 261.6 Hz.
            const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            for (size_t d = 0; d < 9; ++d)
            {
                const double f = f0 * harmonics[d];
                // Partials near or above half the sample rate are dropped because they would
                // alias. The highest one here, 8 times note 72, is about 4186 Hz.
                if (amplitude[d] > 0.001 && f < 0.45 * rate)
                    v += amplitude[d] * std::sin(twoPi * f * t);
            }
        }
        // The 0.25 shares the level among the four notes, so the organ's part peaks at no more
        // than 0.45 alone or 0.22 over other layers.
        v *= normalise * 0.25 * envelope;
        // A 5.8 Hz tremolo moves each side between 0.70 and 1.00 of the level; sine on the left
        // and cosine on the right put the sides a quarter cycle apart.
        left[m] += (float) (v * (0.85 + 0.15 * std::sin(twoPi * 5.8 * t)));
        right[m] += (float) (v * (0.85 + 0.15 * std::cos(twoPi * 5.8 * t)));
    }
    return true;
}

bool renderNordSoundData(const void* data, std::size_t size, const juce::String& name, const juce::String& selector,
                         const juce::File& source, const std::shared_ptr<nord::NordLibraryResolver>& resolver,
                         juce::AudioBuffer<float>& buffer, double& rate, const NordRenderCancel& cancel)
{
    using namespace NordOfflineRender;
    if (data == nullptr || size < 16 || resolver == nullptr || offlineCancelled(cancel))
        return false;
    // Set after the checks, so a call refused above leaves the caller's rate as it was.
    rate = kRate;
    const auto fileName = nord::nordPathFileName(name.replaceCharacter('\\', '/'));
    // The ending keeps its dot and is lowered: "Grand.NPNO" gives ".npno", and a name without a
    // dot gives an empty ending.
    const int dot = fileName.lastIndexOfChar('.');
    const auto kind =
        nord::classifyNordFileData(data, size, dot < 0 ? juce::String() : fileName.substring(dot).toLowerCase());
    if (kind == NordFileKind::Piano)
    {
        auto bank = std::make_shared<nord::NpnoBank>();
        NordOfflineLayers layers;
        // A bank that fails to load leaves the list empty, and the render call below then returns
        // false.
        if (bank->loadFromMemory(data, size, fileName))
            layers.add(makeNordPianoBankLayer(bank, kRate, kBlock, bank->name, {}));
        return layers.renderNordLayersOffline(true, false, false, buffer, rate, cancel);
    }
    if (offlineIsSampleKind(kind))
    {
        auto bank = std::make_shared<nord::NsmpBank>();
        NordOfflineLayers layers;
        if (bank->loadFromMemory(data, size, fileName))
            layers.add(makeNordSampleBankLayer(bank, kRate, kBlock, bank->name, {}));
        return layers.renderNordLayersOffline(false, false, false, buffer, rate, cancel);
    }
    // This limit applies to program data only, since piano and sample banks have already returned
    // above.
    if ((juce::int64) size > NordSoundFileLoader::kMaxProgramFileBytes)
        return false;
    // Whatever is neither a piano nor a sample is tried as a program, and the parser's ok flag
    // decides.
    const auto program = nord::parseStage4Container(data, size, fileName);
    if (!program.ok || offlineCancelled(cancel))
        return false;
    return offlineRenderProgram(program, selector, source, *resolver, buffer, cancel);
}

bool renderNordSoundFile(const juce::File& file, const juce::String& subpath,
                         const std::shared_ptr<nord::NordLibraryResolver>& resolver, juce::AudioBuffer<float>& buffer,
                         double& rate, const NordRenderCancel& cancel)
{
    using namespace NordOfflineRender;
    if (!file.existsAsFile() || resolver == nullptr || offlineCancelled(cancel))
        return false;
    rate = kRate;
    const auto kind = nord::detectNordFileKind(file);
    const auto parts = NordSoundFileLoader::splitSubpath(subpath);
    if (kind == NordFileKind::Piano)
    {
        auto bank = resolver->loadPianoBankByPath(file);
        NordOfflineLayers layers;
        if (bank != nullptr)
            layers.add(makeNordPianoBankLayer(bank, kRate, kBlock, bank->name, {}));
        return layers.renderNordLayersOffline(true, false, false, buffer, rate, cancel);
    }
    if (offlineIsSampleKind(kind))
    {
        auto bank = resolver->loadSampleBankByPath(file);
        NordOfflineLayers layers;
        if (bank != nullptr)
            layers.add(makeNordSampleBankLayer(bank, kRate, kBlock, bank->name, {}));
        return layers.renderNordLayersOffline(false, false, false, buffer, rate, cancel);
    }
    if (kind == NordFileKind::Bundle)
    {
        nord::NordBundleArchive archive;
        if (!archive.open(file))
            return false;
        // Indexed before anything is rendered, so that a program in the bundle can find the pianos
        // and samples stored beside it.
        nord::scanNordLibraryFiles(*resolver, file);
        // A named entry is rendered or the call fails; no other entry takes its place.
        if (parts.entryPath.isNotEmpty())
        {
            // The entry itself, or one inside a bundle the file keeps (whose
            // pianos and samples the program may then name).
            juce::MemoryBlock entry;
            nord::BundleEntry found;
            std::vector<std::shared_ptr<nord::NordBundleArchive>> nested;
            if (!NordSoundFileLoader::isSafeEntryPath(parts.entryPath)
                || !nord::readBundleEntryByPath(archive, parts.entryPath, entry, found, &nested))
                return false;
            // Has to come before the render, which looks the program's banks up in the resolver.
            for (const auto& inner : nested)
                resolver->addMemoryBundle(inner);
            return renderNordSoundData(entry.getData(), entry.getSize(), parts.entryPath, parts.selector, file,
                                       resolver, buffer, rate, cancel);
        }
        // With no entry named, the first one in archive order that renders is the preview; entries
        // that cannot be read or rendered are passed over.
        for (const auto& e : archive.entries)
        {
            // The range test relies on the enum order from Piano to OrganPreset.
            if (e.kind < NordFileKind::Piano || e.kind > NordFileKind::OrganPreset
                || !NordSoundFileLoader::isSafeEntryPath(e.path) || e.size > NordSoundFileLoader::kMaxBundleEntryBytes)
                continue;
            // A cancelled render returns false just like an unusable entry, so without this check
            // the loop would go on reading entries.
            if (offlineCancelled(cancel))
                return false;
            juce::MemoryBlock entry;
            if (archive.readEntry(e.index, entry)
                && renderNordSoundData(entry.getData(), entry.getSize(), e.path, {}, file, resolver, buffer, rate,
                                       cancel))
                return true;
        }
        return false;
    }
    // The remaining kinds are read whole, up to the program size limit.
    juce::MemoryBlock bytes;
    if (!tavrel::outside::readFile(file, NordSoundFileLoader::kMaxProgramFileBytes, bytes))
        return false;
    // The file is also passed as the source, so that a program's banks are looked for around it.
    return renderNordSoundData(bytes.getData(), bytes.getSize(), file.getFileName(), parts.selector, file, resolver,
                               buffer, rate, cancel);
}
