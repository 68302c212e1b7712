/*
 * Turns the state of the engine and its stage session into the display values the overlay paints.
 * A refresh starts with build(), which fills a fresh model from the session's program when one is
 * active, and otherwise from the channels that play the sections. pianoDetails() and
 * synthDetails() then refine that same model, so they belong after build(): they replace names and
 * unison with what a live layer reports and rely on flags build() has set. Display texts are
 * passed by reference and written only where a step has an answer, so earlier text survives. The
 * engine is queried throughout and nothing is cached here between calls.
 */
#include "nord/ui/overlay/OverlayModelAssembly.h"

#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "library/SoundNames.h"
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/synth/osc/NordFirmwareWave.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace overlaymodel
{
constexpr int kChannels = tavrel::engine::kNumChannels;

// Built once, on first use. fromUTF8 is needed because the literal holds non-ASCII bytes, which
// juce::String's plain char pointer constructor does not accept.
const juce::String& dot()
{
    static const juce::String d = juce::String::fromUTF8("  \xc2\xb7  ");
    return d;
}

// Guards every use of a resolved channel as an index; the -1 that the layer lookups return for "no
// channel" fails here.
bool isChannel(int c) noexcept
{
    return c >= 0 && c < kChannels;
}

// Section layers in the model's order: organ A, B, piano A, B, synth A, B, C.
constexpr int kKind[7] = { 0, 0, 1, 1, 2, 2, 2 };
// Read together with kKind at the same index: slot 5 is kind 2, layer 1, so synth B. Synth layers
// therefore start at slot 4 and piano layers at slot 2, and code below uses those positions
// directly. Reordering one table means changing the other and those literals.
constexpr int kLayer[7] = { 0, 1, 0, 1, 0, 1, 2 };

// The three program accessors clamp the layer, so an out-of-range selection reads the nearest
// existing layer. They return references into the program passed in, valid only as long as it is.
const Stage4SynthLayer& programSynth(const Stage4Program& p, int layer)
{
    return p.synth.layers[(size_t) juce::jlimit(0, 2, layer)];
}
const Stage4PianoLayer& programPiano(const Stage4Program& p, int layer)
{
    return p.piano.layers[(size_t) juce::jlimit(0, 1, layer)];
}
const Stage4OrganLayer& programOrgan(const Stage4Program& p, int layer)
{
    return p.organ.layers[(size_t) juce::jlimit(0, 1, layer)];
}

// A missing wave set and an empty one count alike as not loaded.
bool synthWavesLoaded()
{
    const auto* waves = NordSynth::firmwareWaves();
    return waves != nullptr && !waves->empty();
}

// The piano file a channel's piano layer plays, when it is a loaded file with
// zones and strokes; held for the duration of the read.
std::shared_ptr<const NpnoBank> usablePianoFile(const NordLayerInstance& layer,
                                                std::shared_ptr<const NordPianoBank>& keep)
{
    // Filled before any check, so the caller holds the bank even when the result is null.
    keep = layer.getPianoBank();
    const auto* npno = dynamic_cast<const NordNpnoPianoBank*>(keep.get());
    // Also covers a layer with no bank, since dynamic_cast of a null pointer yields null.
    if (npno == nullptr)
        return {};
    const auto& file = npno->file();
    if (!file.loaded || file.zones.empty() || file.strokes.empty())
        return {};
    // Aliasing constructor: the result points at the file inside the bank but shares ownership of
    // the bank itself, so the file cannot disappear while the caller reads it.
    return std::shared_ptr<const NpnoBank>(keep, &file);
}
} // namespace overlaymodel
using namespace overlaymodel;

// The unit is chosen before rounding: 999.4 gives "999 Hz", 1000 gives "1.00 kHz" and 12500 gives
// "12.50 kHz".
juce::String formatFrequency(double hz)
{
    if (hz < 1000.0)
        return juce::String((int) std::lround(hz)) + " Hz";
    return juce::String(hz / 1000.0, 2) + " kHz";
}

juce::String midiNoteName(int note)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Clamping first keeps the remainder non-negative, so it is a valid index. Note 61 gives 61 %
    // 12 = 1 and 61 / 12 - 1 = 4, hence "C#4"; 127 gives "G9".
    note = juce::jlimit(0, 127, note);
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

// Inverts the attack curve by trying all 128 control values, so it needs neither an inverse
// formula nor a monotonic curve. The strict comparison is what keeps the lowest index on a tie.
int nearestAttackIndex(float seconds)
{
    int best = 0;
    float bestDiff = std::abs(NordSynth::controlToAttackTime(0) - seconds);
    for (int i = 1; i < 128; ++i)
        if (const float d = std::abs(NordSynth::controlToAttackTime(i) - seconds); d < bestDiff)
            best = i, bestDiff = d;
    return best;
}

// Same search over the decay curve. synthDetails() uses it for release times as well as decay
// times.
int nearestDecayIndex(float seconds)
{
    int best = 0;
    float bestDiff = std::abs(NordSynth::controlToDecayTime(0) - seconds);
    for (int i = 1; i < 128; ++i)
        if (const float d = std::abs(NordSynth::controlToDecayTime(i) - seconds); d < bestDiff)
            best = i, bestDiff = d;
    return best;
}

// The switch between program and live behaviour everywhere in this class.
bool OverlayModelAssembly::programLoaded() const
{
    return engine.stageSession().isActive();
}

// Accepts any number, including -1, and answers with an empty string, so callers need only test
// the name. A name made of blanks counts as empty too.
juce::String OverlayModelAssembly::channelDisplayName(int c) const
{
    if (!isChannel(c))
        return {};
    const auto raw = engine.getChannelSoundName(c).trim();
    return raw.isEmpty() ? juce::String() : timbreDisplayName(raw);
}

// Rejects an out-of-range layer, unlike programPiano(), which clamps it. The literal 1 is the
// piano kind as in kKind.
int OverlayModelAssembly::pianoLayerChannel(const OverlayModelContext& ctx) const
{
    if (ctx.pianoLayer < 0 || ctx.pianoLayer >= 2)
        return -1;
    return engine.stageSession().resolveNordPanelChannel(ctx.channel, 1, ctx.pianoLayer);
}

// Same lookup for kind 2, with three layers instead of two.
int OverlayModelAssembly::synthLayerChannel(const OverlayModelContext& ctx) const
{
    if (ctx.synthLayer < 0 || ctx.synthLayer >= 3)
        return -1;
    return engine.stageSession().resolveNordPanelChannel(ctx.channel, 2, ctx.synthLayer);
}

juce::String OverlayModelAssembly::padName(const OverlayModelContext& ctx) const
{
    // The callback is optional, so it is tested before the session is asked and before it is
    // called.
    const auto& pads = engine.stageSession().getPadHostCallbacks();
    if (pads.padDisplayName && engine.stageSession().isNordSectionOnPad(ctx.channel, 2, ctx.synthLayer))
        return pads.padDisplayName();
    return {};
}

int OverlayModelAssembly::nordVoiceTotal() const
{
    int total = 0;
    // Channels without a layer are skipped and add nothing to the sum.
    for (int c = 0; c < kChannels; ++c)
        if (const auto* layer = engine.nordLayers().layer(c))
            total += layer->getActiveVoices();
    return total;
}

// A pad name, a layer on any channel or a non-blank sound name is each enough to make the engine
// count as in use. The caller passes the pad name it already has, which settles the question
// without scanning channels.
bool OverlayModelAssembly::engineIsEmpty(const juce::String& padNameNow) const
{
    if (padNameNow.isNotEmpty())
        return false;
    for (int c = 0; c < kChannels; ++c)
        if (engine.nordLayers().layer(c) != nullptr || engine.getChannelSoundName(c).trim().isNotEmpty())
            return false;
    return true;
}

PanelModel OverlayModelAssembly::build(const OverlayModelContext& ctx, OverlayDisplayTexts& texts) const
{
    // The model starts from its defaults each time, so a field that neither mode writes shows its
    // default, while the texts keep their previous content.
    PanelModel model;
    if (programLoaded())
        programMode(ctx, model, texts);
    else
        liveMode(ctx, model, texts);
    return model;
}

void OverlayModelAssembly::programMode(const OverlayModelContext& ctx, PanelModel& m, OverlayDisplayTexts& texts) const
{
    const auto& session = engine.stageSession();
    const auto& p = session.record().program;
    const int channel = ctx.channel;

    m.slotLabel = ctx.slotLabel;
    m.programName = p.name.isNotEmpty() ? p.name : juce::String("Nord Stage 4");

    m.scene = p.activePanel;
    m.clockBpm = p.tempo;
    m.split.on = p.splitOn;
    m.split.zoneOn = p.splitPointOn;
    m.split.point = p.splitPoint;
    m.split.fade = p.splitFade;
    m.transposeOn = p.transposeOn != 0;
    m.transpose = p.transpose;

    for (int i = 0; i < 7; ++i)
    {
        // On state and level come from the session for this channel, whereas the keyboard zone is
        // taken from the stored program.
        m.layerOn[(size_t) i] = engine.stageSession().isNordSectionActive(channel, kKind[i], kLayer[i]);
        m.layerLevel[(size_t) i] = engine.stageSession().getNordSectionLevel(channel, kKind[i], kLayer[i]);
        m.layerZone[(size_t) i] = kKind[i] == 0   ? p.organ.layers[(size_t) kLayer[i]].kbZone
                                  : kKind[i] == 1 ? p.piano.layers[(size_t) kLayer[i]].kbZone
                                                  : p.synth.layers[(size_t) kLayer[i]].kbZone;
    }

    const auto& organ = programOrgan(p, ctx.organLayer);
    for (size_t i = 0; i < 9; ++i)
        m.drawbars[i] = organ.drawbars[i];
    m.organModel = organ.model;
    m.vibratoChorusOn = organ.vibratoOn != 0;
    m.percussionOn = organ.percussionOn != 0;
    m.percussionThird = organ.percussionThird != 0;
    m.percussionFast = organ.percussionFast != 0;
    m.percussionSoft = organ.percussionSoft != 0;
    m.organOctave = organ.octaveShift;
    m.rotaryRunning = p.organ.rotaryOn != 0;
    m.rotaryFast = p.organ.rotaryFast != 0;
    m.rotaryStopMode = p.organ.rotaryStopModeSlow != 0;
    // The synth section has a separate switch per panel: panel 1 reads B, every other value reads
    // A.
    m.synthSectionOn = (p.activePanel == 1 ? p.synth.sectionOnPanelB : p.synth.sectionOnPanelA) != 0;
    m.rotaryDrive = p.organ.rotaryDrive;

    // Each organ model has its own vibrato setting. Model 1 has three positions, spread over even
    // values: 0, 1, 2 become 0, 2, 4. Model 2 uses 0 to 3 directly, and the others pass the B3
    // value through unclamped.
    if (organ.model == 1)
        m.vibratoChorusMode = juce::jlimit(0, 2, p.organ.vibratoModeVox) * 2;
    else if (organ.model == 2)
        m.vibratoChorusMode = juce::jlimit(0, 3, p.organ.vibratoModeFarfisa);
    else
        m.vibratoChorusMode = p.organ.vibratoModeB3;

    static const char* const modelNames[6] = { "B3", "Vox", "Farfisa", "Pipe 1", "Pipe 2", "B3 Bass" };
    // The clamp protects the name table only; m.organModel keeps the stored value. Model 0 with
    // drawbars 8, 8, 8 and six zeros reads "B3 888000000".
    juce::String label(modelNames[juce::jlimit(0, 5, organ.model)]);
    label << " ";
    for (const auto d : m.drawbars)
        label << juce::String(d);
    m.organLabel = label;

    const auto& piano = programPiano(p, ctx.pianoLayer);
    m.pianoType = piano.pianoType;
    m.pianoOctave = piano.octaveShift;
    // Without a resolver the piano name keeps the model's default and the tone text stays as it
    // was.
    if (const auto resolver = engine.nordLibrary().getNordLibraryResolver())
    {
        m.pianoName = resolver->getPianoDisplayName(piano.pianoId, piano.pianoType);
        texts.toneText = m.pianoName;
        // A valid library entry overrides the name just set. The tone text changes again only if
        // the entry has a subtitle; otherwise it keeps the display name from above.
        const auto info = resolver->getEntryInfo(piano.pianoId, piano.pianoType);
        if (info.valid)
        {
            m.pianoName = info.name;
            // Also tells pianoDetails() to leave this name alone instead of replacing it with the
            // name of the loaded file.
            m.hasPianoSubtitle = true;
            m.pianoSubtitle = info.subtitle;
            if (info.subtitle.isNotEmpty())
                texts.toneText = info.subtitle;
        }
    }

    const auto& synth = programSynth(p, ctx.synthLayer);
    const bool sampleLayer = synth.oscIsAnalog == 0;
    m.synthOctave = synth.octaveShift;
    // A sample layer is category 0 whatever its oscKind says. Otherwise kind 1 maps to 1, kind 4
    // to 2 and the rest to 3.
    m.synthOscCategory = sampleLayer ? 0 : synth.oscKind == 1 ? 1 : synth.oscKind == 4 ? 2 : 3;
    // The three values the engine's synth envelope setter takes after the
    // amplitude envelope, oscillator control and unison.
    m.envExtraA = synth.vibratoMode;
    m.envExtraB = synth.vibratoAmount;
    m.synthUnison = synth.unison;
    m.envExtraLevel = (float) synth.arpMode / 127.0f;

    // Cleared when a mixer channel or an external pad stands in for the layer, so the program's
    // own oscillator is not described in its place.
    bool ownSynth = true;
    const int synthSlot = NordSession::sectionSlot(2, ctx.synthLayer);
    // The sign test must come first: a negative slot cast to size_t would index far outside
    // sectionChannel. The branch is entered when the record assigns no channel to this layer.
    if (synthSlot < 0 || session.record().sectionChannel[(size_t) synthSlot] < 0)
    {
        // A resolved channel wins over a pad. If neither exists, ownSynth stays true and the
        // program's layer is described after all.
        const int c = synthLayerChannel(ctx);
        const auto pad = padName(ctx);
        if (isChannel(c))
        {
            if (const auto name = channelDisplayName(c); name.isNotEmpty())
                m.synthName = name;
            m.synthInfo = "MIXER PAD";
            ownSynth = false;
        }
        else if (pad.isNotEmpty())
        {
            m.synthName = pad;
            // Slot of the selected synth layer in the seven-entry arrays: layer 1 gives 5. Its on
            // state was filled by the loop above, so this must run after it.
            const int slot = 4 + juce::jlimit(0, 2, ctx.synthLayer);
            m.synthInfo = m.layerOn[(size_t) slot] ? "PAD WORSHIP EXTERNO" : "PAD EXTERNO (MUTE)";
            ownSynth = false;
        }
    }
    if (ownSynth)
    {
        if (!sampleLayer)
        {
            static const char* const typeNames[5] = { "Sample", "Analog", "FM-H", "FM-I", "Wave" };
            const int kind = synth.oscKind;
            m.synthName = juce::String(NordSynth::getOscillatorDisplayName(kind, synth.oscGroup, synth.oscWave));
            // The mark applies to kind 4, and to kind 1 in group 6 from wave 2 up, while the
            // firmware waves are not loaded. Kind 1, group 6, wave 2 with the knob at 850 then
            // reads "Analog aprox.", the dot and "850 Hz".
            const bool approximate =
                (kind == 4 || (kind == 1 && synth.oscGroup == 6 && synth.oscWave >= 2)) && !synthWavesLoaded();
            m.synthInfo = juce::String(typeNames[juce::jlimit(0, 4, kind)]) + (approximate ? " aprox." : "") + dot()
                          + formatFrequency(ctx.cutoffKnobHz);
        }
        else
        {
            if (const auto resolver = engine.nordLibrary().getNordLibraryResolver())
                m.synthName = resolver->getSampleDisplayName(synth.sampleId, (int) synth.sampleNumber);
            m.synthInfo = "SAMPLE" + dot() + formatFrequency(ctx.cutoffKnobHz);
        }
    }

    m.fx = ctx.fx;
    texts.programText = m.programName;
}

// Layer zones, split and clock are not written here and keep the model's defaults.
void OverlayModelAssembly::liveMode(const OverlayModelContext& ctx, PanelModel& m, OverlayDisplayTexts& texts) const
{
    const int channel = ctx.channel;
    m.slotLabel = "LIVE";
    for (int i = 0; i < 7; ++i)
    {
        m.layerOn[(size_t) i] = engine.stageSession().isNordSectionActive(channel, kKind[i], kLayer[i]);
        m.layerLevel[(size_t) i] = engine.stageSession().getNordSectionLevel(channel, kKind[i], kLayer[i]);
    }

    if (const auto name = channelDisplayName(engine.stageSession().resolveNordPanelChannel(channel, 0, ctx.organLayer));
        name.isNotEmpty())
        m.organLabel = name;

    // The piano gets the program text first; the synth branches below may then overwrite it, so
    // their order matters.
    const int p = pianoLayerChannel(ctx);
    if (const auto name = channelDisplayName(p); name.isNotEmpty())
    {
        m.pianoName = name;
        texts.programText = name;
    }

    const int c = synthLayerChannel(ctx);
    const auto pad = padName(ctx);
    if (const auto name = channelDisplayName(c); name.isNotEmpty())
    {
        m.synthName = name;
        m.synthInfo = "PAD / SYNTH ATIVO";
        // A named synth channel takes the program text when its tab is selected or when no channel
        // plays the piano.
        if (ctx.activeSection == 2 || !isChannel(p))
            texts.programText = name;
    }
    else if (pad.isNotEmpty())
    {
        m.synthName = pad;
        const int slot = 4 + juce::jlimit(0, 2, ctx.synthLayer);
        m.synthInfo = m.layerOn[(size_t) slot] ? "PAD WORSHIP EXTERNO" : "PAD EXTERNO (MUTE)";
        // A pad has a weaker claim than a synth channel: it needs both the synth tab and the
        // absence of a piano channel.
        if (ctx.activeSection == 2 && !isChannel(p))
            texts.programText = pad;
    }

    // Runs after the normal steps so its values replace theirs. Slots 2 and 4 are piano A and
    // synth A.
    if (engineIsEmpty(pad))
    {
        // Never an empty panel: a fresh engine shows what a program looks like.
        m.slotLabel = "A:11";
        m.programName = "Royal Grand 3D";
        m.layerOn[2] = true;
        m.layerLevel[2] = 104;
        m.layerOn[4] = true;
        m.layerLevel[4] = 84;
        m.synthName = "Warm Worship Pad";
        m.synthInfo = "SAMPLE" + dot() + "PAD ON";
        texts.programText = "Royal Grand 3D";
    }

    m.fx = ctx.fx;
}

juce::String OverlayModelAssembly::rangeText() const
{
    const auto& p = engine.stageSession().record().program;
    juce::String text = p.splitOn != 0 ? "SPLITS ATIVOS" : "FULL KEYBOARD";
    // A transpose that is on but zero is left out. Negative amounts bring their own minus sign, so
    // only positive ones need a "+": an amount of 2 without split gives "FULL KEYBOARD", the dot
    // and "TRANSPOSE +2".
    if (p.transposeOn != 0 && p.transpose != 0)
        text << dot() << "TRANSPOSE " << (p.transpose > 0 ? "+" : "") << juce::String(p.transpose);
    return text;
}

// Prefers the live piano layer on the resolved channel and falls back to the program's piano layer
// only if that channel has no layer at all. A layer of another kind satisfies neither branch, so
// `present` stays false. May replace names set by build().
OverlayPianoDetails OverlayModelAssembly::pianoDetails(const OverlayModelContext& ctx, PanelModel& m,
                                                       OverlayDisplayTexts& texts) const
{
    OverlayPianoDetails d;
    const int p = pianoLayerChannel(ctx);
    const auto* layer = isChannel(p) ? engine.nordLayers().layer(p) : nullptr;
    // Writes the same clamped values to the detail rows and to the model, so the two displays
    // cannot disagree. Both sources go through it.
    const auto apply = [&](int voicing, int touch, int dynComp, int unison, bool stringRes, bool softRelease,
                           bool pedalNoise) {
        d.present = true;
        d.voicing = juce::jlimit(0, 5, voicing);
        d.touch = juce::jlimit(0, 2, touch);
        d.dynComp = juce::jlimit(0, 3, dynComp);
        d.unison = juce::jlimit(0, 3, unison);
        m.pianoTimbre = d.voicing;
        m.kbTouch = d.touch;
        m.dynComp = d.dynComp;
        m.unison = d.unison;
        d.stringResOn = stringRes;
        d.softReleaseOn = softRelease;
        d.pedalNoiseOn = pedalNoise;
        m.stringResOn = stringRes;
        m.softReleaseOn = softRelease;
        m.pedalNoiseOn = pedalNoise;
    };

    if (layer != nullptr && layer->kind() == NordLayerInstance::piano)
    {
        d.live = true;
        std::shared_ptr<const NordPianoBank> keep;
        // If the file is unusable, names and availability are left alone, but the layer's settings
        // below still apply.
        if (const auto file = usablePianoFile(*layer, keep))
        {
            auto name = file->name.trim();
            if (name.isEmpty())
                name = layer->getName();
            if (!programLoaded())
            {
                const int s = synthLayerChannel(ctx);
                // Mirrors liveMode(): the piano names the program unless the synth tab is selected
                // and a channel plays that synth layer.
                if (!(ctx.activeSection == 2 && isChannel(s)))
                    texts.programText = name;
                m.pianoType = juce::jlimit(0, 5, (int) file->info.categoryIndex);
            }
            if (!m.hasPianoSubtitle)
                m.pianoName = name;
            texts.toneText = name;
            // The library line belongs to the selected tab, so it is written only on the piano
            // tab; synthDetails() does the same for its own.
            if (ctx.activeSection == 1)
            {
                juce::StringArray parts;
                if (const auto info = file->info.getDisplayName(); info.isNotEmpty())
                    parts.add(info);
                parts.add(juce::String((int) file->zones.size()) + " Keyzones");
                parts.add("35.0 kHz Native");
                texts.libraryText = parts.joinIntoString(dot());
            }
            d.availabilityKnown = true;
            d.dynCompAvailable = file->isElectricModel();
            d.stringResAvailable = file->isAcousticModel();
            d.pedalNoiseAvailable = file->isAcousticModel() || file->hasKind3Strokes;
        }
        const auto s = layer->getSettings();
        apply(s.voicing, s.touch, s.dynComp, s.unison, s.stringRes != 0, s.softRelease != 0, s.pedalNoise != 0);
        // Scales a fraction to percent: 0.5 becomes 50. The program branch below leaves the -1
        // default, which keeps the knob untouched.
        d.resLevelPercent = (double) s.stringResLevel * 100.0;
        return d;
    }
    if ((layer == nullptr) && programLoaded())
    {
        const auto& pl = programPiano(engine.stageSession().record().program, ctx.pianoLayer);
        d.availabilityKnown = true;
        // With no file to ask, availability follows the stored type. Type 2, for example, offers
        // compression and pedal noise but no string resonance; type 0 offers resonance and pedal
        // noise but no compression.
        d.dynCompAvailable = pl.pianoType == 2 || pl.pianoType == 3;
        d.stringResAvailable = pl.pianoType == 0 || pl.pianoType == 1;
        d.pedalNoiseAvailable = pl.pianoType >= 0 && pl.pianoType <= 2;
        apply(pl.voicing, pl.kbTouch, pl.dynComp, pl.unison, pl.stringResonance != 0, pl.softRelease != 0,
              pl.pedalNoise != 0);
    }
    return d;
}

// The envelope knobs are reported only for a live synth layer without a program. With a program
// loaded, a live layer still supplies the unison, and the program supplies it if the channel has
// no layer.
OverlaySynthDetails OverlayModelAssembly::synthDetails(const OverlayModelContext& ctx, PanelModel& m,
                                                       OverlayDisplayTexts& texts) const
{
    OverlaySynthDetails d;
    const int s = synthLayerChannel(ctx);
    const auto* layer = isChannel(s) ? engine.nordLayers().layer(s) : nullptr;
    if (layer != nullptr && layer->kind() == NordLayerInstance::synth)
    {
        d.liveLayer = true;
        const auto settings = layer->getSettings();
        // Overrides the unison build() took from the program, since the layer holds the value in
        // use.
        m.synthUnison = juce::jlimit(0, 3, (int) settings.unison);
        if (!programLoaded())
        {
            m.synthName = layer->getName();
            if (ctx.activeSection == 2 || !isChannel(pianoLayerChannel(ctx)))
                texts.programText = m.synthName;
            d.knobsKnown = true;
            d.attack = nearestAttackIndex(settings.ampAttack);
            // An infinite decay has no time to look up, so it is shown as the top index, 127.
            d.decay = settings.ampDecayInfinite != 0 ? 127 : nearestDecayIndex(settings.ampDecay);
            d.release = nearestDecayIndex(settings.ampRelease);
            // Clamped before scaling, so the result stays within 0..127; 0.5 gives 63.5, which
            // lround takes to 64.
            d.oscCtrl = (int) std::lround(127.0 * juce::jlimit(0.0f, 1.0f, settings.oscillatorControl));
        }
        if (ctx.activeSection == 2)
        {
            const auto* voices = layer->synthVoices();
            // The null test comes first because a synth layer may have no voices object; that case
            // shows the engine line, as does one without a usable sample bank.
            texts.libraryText =
                voices != nullptr && voices->hasUsableSampleBank()
                    ? juce::String(voices->sampleZoneCount()) + " Keyzones" + dot() + "Nord Sample Library"
                    : juce::String("Nord Stage 4 Synth Engine");
            // Set only on the synth tab; elsewhere the -1 default leaves the row to its other
            // owner.
            d.unisonRow = m.synthUnison;
        }
        return d;
    }
    if (layer == nullptr && programLoaded() && ctx.activeSection == 2)
        d.unisonRow = juce::jlimit(0, 3, programSynth(engine.stageSession().record().program, ctx.synthLayer).unison);
    return d;
}

OverlayFilterValues OverlayModelAssembly::filterValues(const OverlayModelContext& ctx, bool filterBound) const
{
    OverlayFilterValues f;
    // The program answers only while the widgets follow no channel; once bound, the channel's own
    // parameters take precedence even with a program loaded.
    if (!filterBound && programLoaded())
    {
        const auto& l = programSynth(engine.stageSession().record().program, ctx.synthLayer);
        f.type = juce::jlimit(0, 5, l.filterType);
        f.switchesKnown = true;
        f.on = l.filterOn != 0;
        f.bright = l.filterOption != 0;
        f.knobsKnown = true;
        // Stored controls are clamped to 0..127 and turned into hertz by the engine's curve.
        // Resonance and envelope amount are plain fractions instead: 64 / 127 is about 0.504.
        f.cutoffHz = NordSynth::controlToFrequency((float) juce::jlimit(0, 127, l.filterFreq));
        f.resonance = juce::jlimit(0.0, 1.0, l.filterResonance / 127.0);
        f.envAmount = juce::jlimit(0.0, 1.0, l.filterEnvAmount / 127.0);
        return f;
    }
    const int s = synthLayerChannel(ctx);
    // Here only the type is filled in. Both "known" flags stay false, and without a channel or a
    // type parameter the type stays -1, so the widgets keep their values.
    if (isChannel(s))
        if (const auto* type = engine.channelParameters(s).nFilterType)
            f.type = juce::jlimit(0, 5, (int) std::lround((float) type->getIndex()));
    return f;
}
} // namespace tavreldaw::nord
