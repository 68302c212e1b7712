#include "main/StageSafety.h"
#include "platform/LogLine.h"

#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/OwnedAlerts.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using tavrel::logging::logLine;

void call(const std::function<void()>& f)
{
    if (f)
        f();
}
} // namespace

StageSafety::StageSafety(Context context) : ctx(std::move(context)) {}

StageSafety::~StageSafety()
{
    ownedalerts::dismissAll(this);
}

void StageSafety::stopContinuousPad()
{
    if (ctx.pad != nullptr)
    {
        ctx.pad->pendingTone.store(-1);
        ctx.pad->currentTone.store(-1);
        ctx.pad->loaderWake.signal();
    }
    call(ctx.refreshPadPanel);
}

void StageSafety::stopPadsAndRecentre(bool keepSynthPad)
{
    stopContinuousPad();
    if (!keepSynthPad && ctx.padSynth != nullptr)
        ctx.padSynth->releaseAllRequest.store(true);
    if (ctx.resetMidiTransport)
        ctx.resetMidiTransport(false);
}

void StageSafety::panic()
{
    logLine("PANIC: botao fixo");
    stopPadsAndRecentre(false);
    call(ctx.offerPanicLearnTarget);
}

void StageSafety::releaseNotes()
{
    // The player's MIDI queue reaches the instrument at the next audio block,
    // the same way the keys did; the pads do not take note messages.
    // All Notes Off lets go of the pedal too (the instrument cannot tell whose
    // pedal it was), so a pedal the player still holds is sent again behind
    // it, as the MIDI input does after a keyboard's own All Notes Off: the
    // notes played next are held.
    if (ctx.slots.firstEngine() != nullptr)
    {
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        auto message = juce::MidiMessage::allNotesOff(1);
        message.setTimeStamp(now);
        ctx.playerMidi.addMessageToQueue(message);
        if (ctx.resendHeldPedal)
            ctx.resendHeldPedal(1, now);
    }
    logLine("PANIC: notas soltas pelo botao fixo (Soltar notas)");
}

void StageSafety::loadSafePiano()
{
    stopContinuousPad();
    if (ctx.padSynth != nullptr)
        ctx.padSynth->releaseAllRequest.store(true);
    if (ctx.resetMidiTransport)
        ctx.resetMidiTransport(false);

    // The user's saved setup stays as it is: only "Salvar" (or a slot the
    // user picks) writes the chain with the safe piano in it.
    call(ctx.protectSavedChain);
    if (ctx.loadFreshEngine)
        ctx.loadFreshEngine(0);

    if (auto* engine = ctx.slots[0].processor.load(); engine != nullptr && engineaccess::asEngine(engine) != nullptr)
        if (ctx.loadFactoryPiano)
            ctx.loadFactoryPiano(*engine);

    ctx.slots[0].selectedItemId = GraphSlots::engineItemId;
    call(ctx.refreshSlotNames);
    call(ctx.refreshPerformancePanel);
    logLine("SAFE_PIANO: Nord Piano de fabrica carregado; setup original preservado");
}

juce::String StageSafety::buildStageTestReport(const StageTestFacts& f)
{
    const bool audioOk = f.deviceName.isNotEmpty() && f.sampleRate > 0.0 && f.bufferSize > 0;
    juce::String r;
    r << (audioOk ? juce::String::fromUTF8("✅ AUDIO OK") : juce::String::fromUTF8("❌ AUDIO INDISPONÍVEL")) << "\n";
    r << juce::String::fromUTF8("Saída: ") << (f.deviceName.isNotEmpty() ? f.deviceName : "Nenhum dispositivo") << "\n";
    r << juce::String::fromUTF8("Configuração: ") << juce::String(f.sampleRate, 0) << " Hz / " << f.bufferSize
      << " samples\n\n";
    r << (f.enabledMidiInputs > 0 ? juce::String::fromUTF8("✅ MIDI OK")
                                  : juce::String::fromUTF8("⚠️ MIDI: nenhum controlador ativo"))
      << "\n";
    r << "Entradas ativas: " << f.enabledMidiInputs << " de " << f.midiInputs << "\n";
    r << "Instrumentos carregados: " << f.occupiedSlots << "\n\n";
    r << (f.underruns == 0 ? juce::String::fromUTF8("✅ SEM XRUNS")
                           : juce::String::fromUTF8("⚠️ XRUNS DETECTADOS: ") + juce::String(f.underruns))
      << "\n\n";
    r << (f.safeMode ? juce::String::fromUTF8("MODO SEGURO: plugins externos não foram restaurados.\n")
                     : juce::String("Modo normal: cadeia salva habilitada.\n"));
    r << (audioOk && f.underruns == 0 ? juce::String("Pronto para o culto.")
                                      : juce::String("Se aparecer falha, use PIANO SEGURO antes de tocar."));
    return r;
}

StageSafety::StageTestFacts StageSafety::gatherFacts()
{
    StageTestFacts f;
    const auto inputs = ctx.midiSnapshot ? ctx.midiSnapshot() : juce::Array<juce::MidiDeviceInfo>();
    f.midiInputs = inputs.size();
    for (const auto& in : inputs)
        if (ctx.midiInputEnabled && ctx.midiInputEnabled(in.identifier))
            ++f.enabledMidiInputs;
    if (auto* device = ctx.deviceManager.getCurrentAudioDevice())
    {
        f.deviceName = device->getName();
        f.sampleRate = device->getCurrentSampleRate();
        f.bufferSize = device->getCurrentBufferSizeSamples();
    }
    f.underruns = ctx.deviceManager.getXRunCount();
    for (int i = 0; i < GraphSlots::numSlots; ++i)
        if (ctx.slots[i].processor.load() != nullptr)
            ++f.occupiedSlots;
    f.safeMode = ctx.safeMode;
    return f;
}

juce::String StageSafety::runStageTest()
{
    const auto report = buildStageTestReport(gatherFacts());
    logLine("STAGE_TEST: " + report.replace("\n", " | "));
    if (ctx.showInfo)
        ctx.showInfo("TESTE DE PALCO", report);
    return report;
}

void StageSafety::chooseWorshipSuggestion()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    // Four answers: the framework's message box options take three buttons at
    // most, so the window is built here (ORAÇÃO 1, MINISTRAÇÃO 2, CELEBRAÇÃO 3, CANCELAR 0).
    auto* box =
        new juce::AlertWindow("AUTO PATCH WORSHIP",
                              juce::String::fromUTF8("Escolha a intenção musical. O TavrelDAW monta uma sugestão "
                                                     "nativa e deixa o áudio sob seu controle."),
                              juce::MessageBoxIconType::InfoIcon);
    box->addButton(juce::String::fromUTF8("ORAÇÃO"), 1);
    box->addButton(juce::String::fromUTF8("MINISTRAÇÃO"), 2);
    box->addButton(juce::String::fromUTF8("CELEBRAÇÃO"), 3);
    box->addButton("CANCELAR", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::WeakReference<StageSafety> weak(this);
    ownedalerts::own(this, *box);
    box->enterModalState(true, juce::ModalCallbackFunction::create([weak](int answer) {
                             if (auto* self = weak.get())
                                 self->applyWorshipSuggestion(answer);
                         }),
                         true);
}

void StageSafety::applyWorshipSuggestion(int answer)
{
    static const char* const intents[] = { "oracao", "ministracao", "celebracao" };
    if (answer < 1 || answer > 3)
        return;
    // Without an engine that can build the suggestion nothing is prepared,
    // and nothing is reported as prepared.
    auto* engine = ctx.slots.firstEngine();
    if (engine == nullptr || !ctx.requestWorshipSuggestion)
        return;
    ctx.requestWorshipSuggestion(*engine);
    logLine("AUTO_PATCH: sugestao worship aplicada, intencao=" + juce::String(intents[answer - 1]) + " intensidade=3");
    call(ctx.refreshPerformancePanel);
    if (ctx.showInfo)
        ctx.showInfo("AUTO PATCH WORSHIP",
                     juce::String::fromUTF8("Sugestão preparada: piano + pad + camadas worship.\n\nRevise volumes e "
                                            "confirme gravando a cena."));
}
