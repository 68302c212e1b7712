/*
 * Runs the supplied write steps one after another, keeps each result and only then sets the label,
 * so one failure does not stop the later writes. A delayed callback afterwards turns the success
 * label into its resting form.
 */
#include "main/SaveAll.h"

#include <juce_events/juce_events.h>

const juce::Colour SaveAll::failedColour { 0xffff5a6e };

namespace
{
bool run(const std::function<bool()>& step)
{
    // Calling an empty std::function would throw, so an unset step is tested first.
    return step ? step() : true;
}
} // namespace

SaveAll::SaveAll(Steps s) : steps(std::move(s)) {}

int SaveAll::chooseCaptureScene(int target, bool targetEmpty, int active, bool activeUsed)
{
    if (target >= 0 && target <= 9 && targetEmpty)
        return target;
    if (active >= 0 && active <= 9 && activeUsed)
        return active;
    return -1;
}

bool SaveAll::saveAll()
{
    const int capture = steps.captureScene ? steps.captureScene() : -1;
    // Only a positive code is a failure; -1 means that no scene was chosen and 0 that the capture
    // worked.
    const bool captureFailed = capture > 0;
    const bool chainOk = run(steps.writeChain);
    const bool pairOk = run(steps.saveMidiMapPair);
    // When the pair fails, each map is asked separately, so the log names just the one that was
    // not written.
    const bool ccFailed = !pairOk && !run(steps.ccMapWritten);
    const bool noteFailed = !pairOk && !run(steps.noteMapWritten);
    // A scenes file that was not written is reported as failed, whatever state
    // the scenes were in before: the player's last changes are not on disk.
    const bool scenesFailed = !run(steps.saveLiveScenes);
    if (steps.storeAudioSetup)
        steps.storeAudioSetup();
    const bool settingsOk = run(steps.saveSettingsFile);

    const bool allOk = !captureFailed && chainOk && settingsOk && !ccFailed && !noteFailed && !scenesFailed;
    failed = !allOk;
    if (allOk)
        setLabel(juce::String::fromUTF8("✓ Salvo!"), savedColour);
    else
    {
        setLabel(juce::String::fromUTF8("⚠ FALHOU"), failedColour);
        juce::String line("SALVAR: falhou em ");
        if (captureFailed)
            line << "cena atual ";
        if (!chainOk)
            line << "setup ";
        if (ccFailed)
            line << "mapa de CCs ";
        if (noteFailed)
            line << "mapa de notas ";
        if (scenesFailed)
            line << "cenas ";
        if (!settingsOk)
            line << juce::String::fromUTF8("config de áudio");
        juce::Logger::writeToLog(line);
    }

    // Asked after writeChain, since the names concern that write. They do not change the result,
    // and the warning appears at most once in this object's life.
    const auto unsaved = steps.unsavedPluginNames ? steps.unsavedPluginNames() : juce::StringArray();
    if (!unsaved.isEmpty() && !pluginWarningShown)
    {
        pluginWarningShown = true;
        if (steps.showWarning)
            steps.showWarning(
                juce::String::fromUTF8("Ajustes de plugin não guardados"),
                "O setup foi salvo, mas " + unsaved.joinIntoString(", ")
                    + juce::String::fromUTF8(" não entregou os ajustes internos.\n\nEsse plugin vai reabrir "
                                             "no estado padrão. O resto do setup está guardado normalmente."),
                "Entendi");
    }

    // A newer save outdates the older callback: with presses at 0 and 1000 ms, the first fires at
    // 1400 ms, finds generation 2 instead of 1 and returns. A failure label stays until another
    // save, and the weak reference covers destruction before the delay ends.
    const auto thisSave = ++generation;
    juce::WeakReference<SaveAll> weak(this);
    juce::Timer::callAfterDelay(allOk ? successResetMs : failureResetMs, [weak, thisSave] {
        auto* self = weak.get();
        if (self == nullptr || self->generation != thisSave || self->failed)
            return;
        self->setLabel(juce::String::fromUTF8("✓ Salvo"), self->savedColour);
    });
    return allOk;
}

void SaveAll::setLabel(const juce::String& text, juce::Colour colour)
{
    label = text;
    if (onLabel)
        onLabel(text, colour);
}
