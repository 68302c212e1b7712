#pragma once

// Every kind of source a key can sound on, each as the player hears it: the
// instrument engine with the source on its channel 0 (its reverb off), or the
// synth pad node. Shared by the tests of how notes end and by the long note
// soak (bench/soak), which feed them the same MIDI and measure their outputs.
// Header only: the includer links the engine and the pads.
// Thread contract: build and play a rig on one thread (the message thread
// while building; any one thread then plays it as the audio thread would).

#include "engine/EngineParameters.h"
#include "engine/EngineTestSupport.h"
#include "engine/MidiInputTally.h"
#include "engine/TimbresProcessor.h"
#include "engine/sf2/SoundFontSynth.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "pads/PadSynthProcessor.h"
#include "support/StubProcessor.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tavreltest
{
// An instrument plug-in that stacks: every note-on starts a sine voice of its
// own and every note-off ends the oldest voice of that key and MIDI channel, as
// many synthesizers do; CC123 and CC120 end everything. Only the host's note
// tally can end a re-struck key on it.
class StackingInstrument : public StubPluginInstance
{
public:
    StackingInstrument()
        : StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Stacking"; }
    bool acceptsMidi() const override { return true; }
    void prepareToPlay(double rate, int) override { sampleRate = rate; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        b.clear();
        int done = 0;
        for (const auto m : midi)
        {
            render(b, done, m.samplePosition);
            done = juce::jmax(done, m.samplePosition);
            const auto msg = m.getMessage();
            if (msg.isNoteOn())
                start(msg.getChannel(), msg.getNoteNumber());
            else if (msg.isNoteOff())
                stopOldest(msg.getChannel(), msg.getNoteNumber());
            else if (msg.isAllNotesOff() || msg.isAllSoundOff())
                for (auto& v : voices)
                    v.key = -1;
        }
        render(b, done, b.getNumSamples());
    }

private:
    struct Voice
    {
        int key = -1, channel = 0;
        unsigned order = 0;
        double phase = 0.0;
    };
    void start(int channel, int key)
    {
        Voice* chosen = &voices[0];
        for (auto& v : voices)
            if (v.key < 0 || v.order < chosen->order)
                chosen = &v;
        *chosen = { key, channel, ++counter, 0.0 };
    }
    void stopOldest(int channel, int key)
    {
        Voice* oldest = nullptr;
        for (auto& v : voices)
            if (v.key == key && v.channel == channel && (oldest == nullptr || v.order < oldest->order))
                oldest = &v;
        if (oldest != nullptr)
            oldest->key = -1;
    }
    void render(juce::AudioBuffer<float>& b, int from, int to)
    {
        for (auto& v : voices)
            if (v.key >= 0)
            {
                const double step =
                    juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz(v.key) / sampleRate;
                for (int i = from; i < to; ++i, v.phase += step)
                    for (int c = 0; c < b.getNumChannels(); ++c)
                        b.addSample(c, i, 0.05f * (float) std::sin(v.phase));
            }
    }
    std::array<Voice, 32> voices {};
    unsigned counter = 0;
    double sampleRate = 48000.0;
};

// One source under test: what the player hears for a block of MIDI.
struct NoteRig
{
    virtual ~NoteRig() = default;
    virtual void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    // The channel's transposition in semitones (sources that have none ignore it).
    virtual void setTranspose(int) {}
    // A message as the program's MIDI input receives it, before the block that plays it.
    virtual void arrived(const juce::MidiMessage&) {}
};

// The instrument engine with one source on channel 0. It has an input tally
// of its own: whoever plays it records there what "arrived at the input", so
// the engine's repair of lost releases works as in the program.
struct EngineNoteRig : NoteRig
{
    std::shared_ptr<MidiInputTally> tally = std::make_shared<MidiInputTally>();
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>(tally);
    bool prepared = false;

    ~EngineNoteRig() override
    {
        if (prepared)
            engine->releaseResources();
    }
    void prepare(double rate, int block)
    {
        engine->prepareToPlay(rate, block);
        prepared = true;
        tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 0.0f);
        tavrel::engine::setParameterValue(engine->channelParameters(0).on, 1.0f);
    }
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        engine->processBlock(buffer, midi);
    }
    void arrived(const juce::MidiMessage& m) override { tally->record(m); }
    void setTranspose(int semitones) override
    {
        tavrel::engine::setParameterValue(engine->channelParameters(0).transp, (float) semitones);
    }
};

// The synth pad node as the graph plays it, its hold mode off so note-offs count.
struct PadNoteRig : NoteRig
{
    PadSynthProcessor pad;
    PadNoteRig(double rate, int block)
    {
        // Hold off; the shortest release and no reverb or echo, so that its
        // tail is over in seconds rather than half a minute.
        for (const auto& [id, plain] : { std::pair<const char*, float> { "padHoldMode", 0.0f },
                                         { "padReverbMix", 0.0f },
                                         { "padDelayMix", 0.0f },
                                         { "padUtilityRelease", 0.25f } })
            if (auto* p = pad.getParameterSet().find(id))
                p->setValueNotifyingHost(p->convertTo0to1(plain));
        pad.setEngineEnabled(true);
        pad.prepareToPlay(rate, block);
    }
    ~PadNoteRig() override { pad.releaseResources(); }
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { pad.processBlock(buffer, midi); }
};

struct NoteSource
{
    const char* name;
    // Builds the rig (message thread); none when the source cannot be built
    // on this machine (a missing Debian package).
    std::function<std::unique_ptr<NoteRig>(double rate, int block)> make;
    // How long after its last note-off and pedal-up the source's own tail
    // (release, echoes) takes to fall below -80 dBFS.
    double tailSeconds = 2.0;
    // Whether a key held on one MIDI channel sounds on when the same key ends
    // on another (sources that keep one state per key end it at either).
    bool midiChannelsApart = true;
    // Whether every key sounds however many are down (no voice is taken from
    // a held key for a newer one).
    bool keepsEveryKey = false;
};

// Names the source in a parameterised test's failures.
inline void PrintTo(const NoteSource& source, std::ostream* os)
{
    *os << source.name;
}

namespace notesources
{
inline const juce::File& timGm()
{
    static const juce::File file("/usr/share/sounds/sf2/TimGM6mb.sf2");
    return file;
}

inline std::unique_ptr<NoteRig> engineWith(double rate, int block,
                                           const std::function<bool(EngineNoteRig&)>& beforePrepare,
                                           const std::function<bool(EngineNoteRig&)>& afterPrepare = {})
{
    auto rig = std::make_unique<EngineNoteRig>();
    if (beforePrepare && !beforePrepare(*rig))
        return nullptr;
    rig->prepare(rate, block);
    if (afterPrepare && !afterPrepare(*rig))
        return nullptr;
    return rig;
}

// General MIDI program `program` of TimGM6mb (Debian's timgm6mb-soundfont).
inline std::unique_ptr<NoteRig> soundFont(double rate, int block, int program)
{
    if (!timGm().existsAsFile())
        return nullptr;
    auto bank = tavrelsf2::SoundFontSynth::loadFile(timGm().getFullPathName().toRawUTF8());
    const int preset = bank != nullptr ? bank->findPresetIndex(0, program) : -1;
    return engineWith(rate, block, [preset](EngineNoteRig& r) {
        return preset >= 0 && r.engine->loadSoundFontIntoChannel(0, timGm(), preset, true);
    });
}

inline std::unique_ptr<NoteRig> organ(double rate, int block, int family, bool stageModel)
{
    return engineWith(rate, block, [family, stageModel](EngineNoteRig& r) {
        if (!r.engine->loadOrganIntoChannel(0, family, nullptr, true))
            return false;
        if (stageModel)
        {
            tavreldaw::nord::Stage4OrganSection section; // the 16', 5 1/3' and 8' drawbars out
            r.engine->stageSession().applyNordOrganDrawbars(0, section, 0, true);
        }
        return true;
    });
}

inline std::unique_ptr<NoteRig> layer(double rate, int block, bool piano)
{
    return engineWith(rate, block, {}, [rate, block, piano](EngineNoteRig& r) {
        tavreldaw::nord::Stage4Program program;
        std::shared_ptr<tavreldaw::nord::NordLayerInstance> instance;
        if (piano)
        {
            program.piano.layers[0].level = 127;
            program.piano.sectionOnPanelA = 1;
            auto bank = std::make_shared<SyntheticPianoBank>();
            bank->strokeSeconds = 8.0; // outlasts the held notes: a decayed stroke would hide a stuck voice
            bank->build();
            instance = tavreldaw::nord::createProgramPianoLayer(program, 0, std::move(bank), rate, block);
        }
        else
        {
            auto& l = program.synth.layers[0];
            l.onPanelA = 1;
            l.level = 127;
            l.oscIsAnalog = 1;
            l.oscKind = 1;
            auto voices =
                std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, program.tempo));
            instance = tavreldaw::nord::createProgramSynthLayer(program, 0, std::move(voices), rate, block);
        }
        const auto& fx = piano ? program.piano.layers[0].fx : program.synth.layers[0].fx;
        if (instance == nullptr || !r.engine->getNordSoundLoader().setNordLayer(0, instance, fx, program.tempo))
            return false;
        tavrel::engine::setParameterValue(r.engine->channelParameters(0).on, 1.0f);
        return true;
    });
}
} // namespace notesources

// Every source kind, sustaining ones where there is a choice, so that a voice
// left behind keeps sounding instead of decaying out of sight.
inline std::vector<NoteSource> noteSources()
{
    using namespace notesources;
    return {
        { "sample voices",
          [](double rate, int block) {
              return engineWith(rate, block, [](EngineNoteRig& r) {
                  enginetest::installSineZone(*r.engine, 0);
                  return true;
              });
          } },
        { "SoundFont piano", [](double rate, int block) { return soundFont(rate, block, 0); }, 2.5 },
        { "SoundFont church organ", [](double rate, int block) { return soundFont(rate, block, 19); }, 2.5 },
        { "tonewheel organ", [](double rate, int block) { return organ(rate, block, 0, false); }, 2.0, true, true },
        { "transistor organ", [](double rate, int block) { return organ(rate, block, 1, false); }, 2.0, false, true },
        { "pipe organ", [](double rate, int block) { return organ(rate, block, 2, false); }, 3.5, true, true },
        { "worship hybrid organ", [](double rate, int block) { return organ(rate, block, 3, false); }, 10.0, true,
          true },
        { "stage-keyboard organ model", [](double rate, int block) { return organ(rate, block, 0, true); }, 2.0,
          false },
        { "stage-keyboard piano layer", [](double rate, int block) { return layer(rate, block, true); }, 2.0, false },
        { "stage-keyboard synth layer", [](double rate, int block) { return layer(rate, block, false); }, 2.0, false },
        { "hosted instrument",
          [](double rate, int block) {
              return engineWith(rate, block, [](EngineNoteRig& r) {
                  r.engine->getChannel(0)->instrumentPlugin = std::make_unique<StackingInstrument>();
                  r.engine->channelSources().setHoldsSound(0, true);
                  return true;
              });
          } },
        { "synth pad",
          [](double rate, int block) { return std::unique_ptr<NoteRig>(std::make_unique<PadNoteRig>(rate, block)); },
          9.0 },
    };
}
} // namespace tavreltest
