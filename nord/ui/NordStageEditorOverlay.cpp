/*
 * Shows the Nord panel of one channel under a 44 px strip with the title and the close button. The
 * button and Escape both ask the owner to close through onClose; the overlay does not remove
 * itself. stopForClose has to run before it is taken down: it closes the canvas, then sets the
 * flag that shuts off both ways of asking.
 */
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"

// An out-of-range channel is brought to the nearest valid one, and the canvas is given that
// member, so channel must be declared before canvas in the class.
NordStageEditorOverlay::NordStageEditorOverlay(TimbresProcessor& e, int c)
    : engine(e), channel(juce::jlimit(0, tavrel::engine::kNumChannels - 1, c)), closeButton("Fechar"),
      canvas(&e, channel)
{
    setName("NordStageEditorOverlay");
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Clicks on it are its own, not the learn overlay's.
    getProperties().set("tavreldawMidiLearnSelfHandled", true);
    closeButton.setComponentID("stripAction");
    closeButton.onClick = [this] {
        if (!closing && onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);
    addAndMakeVisible(canvas);
}

NordStageEditorOverlay::~NordStageEditorOverlay() = default;

void NordStageEditorOverlay::stopForClose()
{
    // Keys held on the drawn keybed end here, before the panel goes.
    canvas.close();
    closing = true;
}

bool NordStageEditorOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (!closing && onClose)
        onClose();
    // Escape counts as handled even while closing, so it does not travel on to a parent component.
    return true;
}

void NordStageEditorOverlay::resized()
{
    closeButton.setBounds(getWidth() - 14 - 96, 8, 96, 28);
    canvas.setBounds(getLocalBounds().withTrimmedTop(44));
    logLayout();
}

// Reads the canvas's bounds, so resized calls it last; while the overlay is not showing it writes
// nothing.
void NordStageEditorOverlay::logLayout() const
{
    // Where the drawn panel lies, for a run's log (the canvas's coordinates).
    if (!isShowing() || canvas.getWidth() <= 0)
        return;
    const auto origin = canvas.localPointToGlobal(juce::Point<int>());
    const auto p = canvas.computeLayout().panel;
    juce::Logger::writeToLog("NORD_PAINEL: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                             + " painel=" + juce::String(p.getX(), 2) + "," + juce::String(p.getY(), 2) + ","
                             + juce::String(p.getWidth(), 2) + "," + juce::String(p.getHeight(), 2)
                             + " canal=" + juce::String(channel + 1));
}

void NordStageEditorOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
    g.setColour(juce::Colour(0xff14141a));
    g.fillRect(0, 0, getWidth(), 44);
    g.setColour(juce::Colour(0xffd92b40).withAlpha(0.55f));
    g.fillRect(0, 42, getWidth(), 2);
    const auto& session = engine.getNordSession();
    // The active session's program name comes first. A name that is blank after trimming falls
    // back to the channel's sound name, and when that is blank too the title ends at the channel,
    // counted from 1.
    auto program = session.isActive() ? session.record().program.name.trim() : juce::String();
    if (program.isEmpty())
        program = engine.getChannelSoundName(channel).trim();
    const auto dot = juce::String::fromUTF8("  \xc2\xb7  ");
    auto title = "NORD STAGE 4" + dot + "CANAL " + juce::String(channel + 1);
    if (program.isNotEmpty())
        title << dot << program;
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(juce::Font(11.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
    // The title ends at width - 126, 16 px short of the close button.
    g.drawText(title, juce::Rectangle<int>(14, 0, getWidth() - 140, 44), juce::Justification::centredLeft, true);
}
