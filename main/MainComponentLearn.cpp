#include "main/MainComponent.h"

#include "main/GraphSlots.h"
#include "master/MasterProcessor.h"
#include "midi/CcMapDispatch.h"
#include "midi/LearnCaptureDrain.h"
#include "midi/LearnResultReports.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiLearnTarget.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/ui/MidiLearnPanel.h"
#include "midi/ui/MidiMappingPanel.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

// MIDI learn as the main window runs it: the learn host interface, the open
// and conclude routines and the on-screen pick forward to the audio host's
// MidiLearn; what learn shows lands in the learn panel, the mapping panel and
// the learn overlay. Message thread.

bool MainComponent::isLearnActive()
{
    return host->getMidiLearn().getSession().isLearnActive();
}

void MainComponent::setLearnActive(bool active)
{
    if (active == isLearnActive())
        return;
    if (active && !visualLearnOpen)
        toggleMidiLearn();
    else if (!active)
        concludeLearn();
}

bool MainComponent::learnParameter(juce::AudioProcessor* processor, int parameterIndex, const juce::String& name)
{
    return host->getMidiLearn().getSession().selectLearnParameter(processor, parameterIndex, nullptr, name);
}

bool MainComponent::learnAction(int kind, int argument, const juce::String& name)
{
    return host->getMidiLearn().getSession().learnAction(kind, argument, name);
}

int MainComponent::getLearnResultSerial()
{
    return host->getMidiLearn().getState().resultSerial;
}

juce::String MainComponent::getLearnResultText()
{
    return host->getMidiLearn().getState().resultText;
}

void MainComponent::openMidiLearnMode()
{
    if (isLearnActive())
        return;
    host->getMidiLearn().getSession().setMidiLearnArmed(true);
    learnOverlay->setVisible(true);
    learnPanel->showPickStep();
    juce::Logger::writeToLog("MIDI MAP: modo de aprendizado visual aberto sobre o console");
}

void MainComponent::closeMidiLearnMode(bool save)
{
    if (!isLearnActive())
        return;
    auto& learn = host->getMidiLearn();
    auto& engine = host->getMidiMapEngine();
    learn.getCaptureDrain().learnCcMapping();
    learn.getSession().setMidiLearnArmed(false);
    if (save)
        engine.getHost().saveMidiMapPair("learn-close");
    engine.getCcMapDispatch().pruneCcActionMap();
    learn.getReports().reportLearnResults();
    learnOverlay->reset();
}

void MainComponent::selectLearnControlOnScreen(juce::Component* clicked)
{
    if (!isLearnActive() || clicked == nullptr)
        return;
    for (juce::Component* own : { (juce::Component*) &header.midi, (juce::Component*) &header.clear,
                                  (juce::Component*) learnPanel.get(), (juce::Component*) mappingPanel.get() })
        if (clicked == own || own->isParentOf(clicked))
            return;
    // A component that picks learn targets itself (and offers them through the
    // host interface) keeps its clicks.
    for (auto* c = clicked; c != nullptr && c != this; c = c->getParentComponent())
        if (c->getProperties().contains(MidiLearnTarget::selfHandledProperty()))
            return;
    auto& session = host->getMidiLearn().getSession();
    learnpick::Owners owners;
    owners.master = host->getMasterProcessor();
    owners.pad = host->getPadProcessor();
    owners.padSynth = host->getPadSynthProcessor();
    auto& slots = host->getGraphSlots();
    for (int s = 0; s < GraphSlots::numSlots; ++s)
    {
        owners.slots[s] = slots[s].processor.load();
        owners.slotIds[s] = slots[s].slotId;
    }
    const auto pick = learnpick::pick(clicked, this, owners);
    if (pick.parameter)
    {
        auto* c = pick.parameter->component;
        const auto& props = c->getProperties();
        session.selectLearnParameter(MidiLearnTarget::taggedProcessor(*c),
                                     props[MidiLearnTarget::parameterIndexProperty()],
                                     c, props[MidiLearnTarget::displayNameProperty()].toString());
        return;
    }
    if (pick.action)
    {
        session.selectLearnAction(pick.action->kind, pick.action->argument, pick.action->name,
                                  pick.action->component, {});
        return;
    }
    // An empty click clears the selection and starts over.
    session.setMidiLearnArmed(true);
    resetOverlay();
    showPickStep();
}

//==============================================================================
// MidiLearnView
void MainComponent::showPickStep()
{
    learnPanel->showPickStep();
}

void MainComponent::showMoveControlStep(const juce::String& targetName)
{
    learnPanel->showMoveStep(targetName);
}

void MainComponent::showPlayNoteStep(const juce::String& targetName)
{
    learnPanel->showPlayNoteStep(targetName);
}

void MainComponent::setLearnStatus(int kind, const juce::String& title, const juce::String& detail,
                                   const juce::String& hint)
{
    learnPanel->setStatus(kind, title, detail, hint);
}

void MainComponent::showSignal(const juce::String& target, const juce::String& device, int channel, int number,
                               bool isNote, bool saved, int value)
{
    learnPanel->showSignal(target + " / " + device + " / Ch " + juce::String(channel) + (isNote ? " / Nota " : " / CC ")
                           + juce::String(number) + (value >= 0 ? " = " + juce::String(value) : juce::String())
                           + (saved ? " / salvo" : juce::String::fromUTF8(" / não salvo")));
}

void MainComponent::setMappingCount(int count)
{
    learnPanel->mapCount = count;
    learnPanel->repaint();
}

bool MainComponent::isMappingPanelVisible()
{
    return mappingPanel != nullptr && mappingPanel->isVisible();
}

void MainComponent::showToast(const juce::String& text, int kind)
{
    if (mappingPanel != nullptr)
        mappingPanel->showToast(text, kind);
}

void MainComponent::showLearnResult(const juce::String& command, int channel, int number, bool isNote, bool saved)
{
    mappingPanel->showLearnResult(command, channel, number, saved, isNote);
}

void MainComponent::highlightTarget(juce::Component* component, juce::Rectangle<int> area, const juce::String& name)
{
    if (component != nullptr)
        learnOverlay->setTarget(component, name);
    else
        learnOverlay->setTargetArea(learnOverlay->getLocalArea(this, area), name);
}

void MainComponent::resetOverlay()
{
    learnOverlay->reset();
}

void MainComponent::flashOverlay(const juce::String& text, bool saved)
{
    learnOverlay->flashMessage(text, saved);
}
