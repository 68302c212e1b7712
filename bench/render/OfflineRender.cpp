#include "render/OfflineRender.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "nord/engine/formats/Stage4Container.h"
#include "organ/engine/CompactDrawbarOrgan.h"
#include "pads/PadSynthProcessor.h"
#include "render/ContinuousPadRender.h"
#include "render/WavBlockWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace juce
{
// The framework's own queue pump on Linux.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// One library timbre made of the sample files of a folder, in name order.
TimbreEntry timbreFromFolder(const juce::File& folder)
{
    TimbreEntry e;
    e.name = folder.getFileName();
    e.path = folder.getFullPathName();
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav;*.aif;*.aiff;*.flac;*.ogg");
    files.sort();
    for (const auto& f : files)
        e.files.add(f.getFullPathName());
    return e;
}

// Long samples play from the stream thread's buffers, which a live device gives
// a block's time to refill; rendering faster than real time, each block waits
// until the thread has served what the voices asked for (a busy machine would
// otherwise leave gaps where the buffers ran dry). At most 5 s per block.
void waitForStreamedSamples(SampleStreamer& streamer)
{
    for (int turn = 0; turn < 5000; ++turn)
    {
        bool pending = false;
        for (int i = 0; i < streamer.numSlots() && !pending; ++i)
            if (auto* slot = streamer.slot(i))
                pending = slot->request.load() != -1;
        if (!pending)
            return;
        juce::Thread::sleep(1);
    }
}

// Calls render(buffer, midi) for consecutive blocks and writes each block to
// the file as it comes. False when a write failed.
bool renderBlocks(const juce::MidiMessageSequence& seq, double rate, int block, double seconds, WavBlockWriter& out,
                  const std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)>& render)
{
    const auto total = (int) std::ceil(seconds * rate);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    int next = 0;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (; next < seq.getNumEvents(); ++next)
        {
            const auto& m = seq.getEventPointer(next)->message;
            const auto pos = (int) std::floor(m.getTimeStamp() * rate) - start;
            if (pos >= n)
                break;
            if (!m.isMetaEvent())
                midi.addEvent(m, std::max(0, pos));
        }
        render(buffer, midi);
        if (!out.write(buffer, n))
            return false;
    }
    return true;
}
} // namespace

bool OfflineRender::readMidi(juce::MidiMessageSequence& sequence, juce::String& error) const
{
    juce::FileInputStream in(args.midi);
    juce::MidiFile file;
    if (!in.openedOk() || !file.readFrom(in))
    {
        error = "arquivo MIDI ilegivel: " + args.midi.getFullPathName();
        return false;
    }
    file.convertTimestampTicksToSeconds();
    for (int t = 0; t < file.getNumTracks(); ++t)
        sequence.addSequence(*file.getTrack(t), 0.0);
    sequence.updateMatchedPairs();
    return true;
}

// The compact drawbar organ played on its own: every MIDI channel's notes, with
// the 16', 5 1/3' and 8' drawbars out.
bool OfflineRender::renderCompactOrgan(const juce::MidiMessageSequence& seq, double seconds, juce::String& error) const
{
    auto organ = std::make_unique<tavreldaw::organ::CompactDrawbarOrgan>();
    tavreldaw::organ::CompactOrganConfig config;
    config.sampleRate = args.rate;
    config.maximumBlock = (std::uint64_t) args.block;
    if (!organ->prepare(config))
    {
        error = "o orgao nao carregou (" + juce::String(args.rate) + " Hz, blocos de " + juce::String(args.block) + ")";
        return false;
    }
    for (int slot = 0; slot < 3; ++slot)
        organ->setDrawbar(slot, 8.0f);
    WavBlockWriter out;
    if (!out.open(args.out, args.rate, error))
        return false;
    const bool written =
        renderBlocks(seq, args.rate, args.block, seconds, out, [&](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) {
            for (const auto meta : m)
            {
                const auto msg = meta.getMessage();
                const auto at = (std::uint32_t) meta.samplePosition;
                if (msg.isNoteOn())
                    organ->noteOn(msg.getNoteNumber(), msg.getVelocity(), at);
                else if (msg.isNoteOff())
                    organ->noteOff(msg.getNoteNumber(), at);
                else if (msg.isAllNotesOff() || msg.isAllSoundOff())
                    organ->allNotesOff(at);
            }
            organ->process(b.getWritePointer(0), b.getWritePointer(1), (std::uint64_t) b.getNumSamples());
        });
    return out.close(error) && written;
}

// The synth pad node on its own, as the graph plays it: the chosen program,
// the engine switched on (it fades in over its fade-in time), every MIDI channel.
bool OfflineRender::renderPadSynth(const juce::MidiMessageSequence& seq, double seconds, juce::String& error) const
{
    WavBlockWriter out;
    if (!out.open(args.out, args.rate, error))
        return false;
    auto pad = std::make_unique<PadSynthProcessor>();
    pad->setCurrentProgram(args.padProgram);
    pad->setEngineEnabled(true);
    pad->prepareToPlay(args.rate, args.block);
    const bool written =
        renderBlocks(seq, args.rate, args.block, seconds, out,
                     [&](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) { pad->processBlock(b, m); });
    pad->releaseResources();
    return out.close(error) && written;
}

bool OfflineRender::run(juce::String& error)
{
    juce::MidiMessageSequence seq;
    if (!readMidi(seq, error))
        return false;
    const double seconds = seq.getEndTime() + tailSeconds;
    if (args.source == RenderArguments::Source::compactOrgan)
        return renderCompactOrgan(seq, seconds, error);
    if (args.source == RenderArguments::Source::padSynth)
        return renderPadSynth(seq, seconds, error);
    if (args.source == RenderArguments::Source::continuousPad)
        return renderContinuousPad(args, seq, seconds, error);

    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(args.rate, args.block);
    if (args.source == RenderArguments::Source::organ || args.source == RenderArguments::Source::stageOrgan)
    {
        const bool stage = args.source == RenderArguments::Source::stageOrgan;
        if (!engine->loadOrganIntoChannel(0, stage ? 0 : args.organFamily, nullptr, true))
        {
            error =
                "o orgao nao carregou (" + juce::String(args.rate) + " Hz, blocos de " + juce::String(args.block) + ")";
            return false;
        }
        if (stage)
        {
            tavreldaw::nord::Stage4OrganSection section; // the 16', 5 1/3' and 8' drawbars out
            section.layers[0].model = args.stageModel;
            engine->stageSession().applyNordOrganDrawbars(0, section, 0, true);
        }
    }
    else if (args.source == RenderArguments::Source::nordProgram)
    {
        // The program's own loader: the same road a channel of the running
        // program takes. A program with every layer off plays nothing, as on
        // the instrument.
        juce::String why;
        if (!engine->getNordSoundLoader().loadSoundFileIntoChannel(0, args.nordProgram, args.nordSubpath, true, &why))
        {
            const auto program = tavreldaw::nord::readStage4ProgramFile(args.nordProgram);
            const bool anyLayerOn = program.isOrganLayerActive(0) || program.isOrganLayerActive(1)
                                    || program.isPianoLayerActive(0) || program.isPianoLayerActive(1)
                                    || program.isSynthLayerActive(0) || program.isSynthLayerActive(1)
                                    || program.isSynthLayerActive(2);
            if (program.ok && !anyLayerOn)
                engine->channelLifecycle().clearChannel(0);
            else
            {
                error = "nenhuma camada do programa pode tocar: " + args.nordProgram.getFullPathName() + "\n" + why;
                return false;
            }
        }
        // The layers that do play are rendered; the player still hears why the others do not.
        if (engine->channelSources().hasLoadFailed(0))
            std::fprintf(stderr, "tavrel-render: aviso: %s\n",
                         engine->channelSources().getLoadFailureText(0).toRawUTF8());
    }
    else if (args.source == RenderArguments::Source::soundFont)
    {
        if (!engine->loadSoundFontIntoChannel(0, args.soundFont, args.preset, true))
        {
            error = "SoundFont nao carregou: " + args.soundFont.getFullPathName() + " preset " + juce::String(args.preset);
            return false;
        }
    }
    else
    {
        const auto entry = timbreFromFolder(args.timbreFolder);
        if (entry.files.isEmpty())
        {
            error = "a pasta do timbre nao tem arquivos de audio: " + args.timbreFolder.getFullPathName();
            return false;
        }
        engine->getTimbreLoader().startTimbreLoadWorker(0, entry, true);
        if (!pumpUntil([&] { return engine->getTimbreLoader().pendingLoads() == 0; }, 60000)
            || engine->getTimbreLoader().hasLoadFailed(0))
        {
            error = "o timbre nao carregou: " + args.timbreFolder.getFullPathName();
            return false;
        }
    }
    WavBlockWriter out;
    if (!out.open(args.out, args.rate, error))
        return false;
    const bool written =
        renderBlocks(seq, args.rate, args.block, seconds, out, [&](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) {
            engine->processBlock(b, m);
            // Only a sounding sample voice asks for streamed frames (an ended
            // one withdraws its request): with none, nothing can be pending and
            // the scan of every voice's slot is skipped.
            if (!engine->getVoiceAllocator().isIdle())
                waitForStreamedSamples(engine->getSampleStreamer());
        });
    engine->releaseResources();
    return out.close(error) && written;
}
