/*
 * Mirrors two engine parameters in a combo box and sends the user's picks back to the engine. A
 * pick goes through comboBoxChanged to the engine, while a parameter change from any thread ends
 * in refreshSelection, which rereads both parameters rather than trusting the value it was
 * notified with.
 */
#include "engine/ui/KeyboardResponseBox.h"

#include "engine/TimbresProcessor.h"

using namespace tavrel::engine;

KeyboardResponseBox::KeyboardResponseBox(TimbresProcessor& e, juce::ComboBox& box) : engine(e), comboBox(box)
{
    const auto& g = engine.globalParameters();
    // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
    int id = 1;
    if (g.velcurve != nullptr)
        for (const auto& name : g.velcurve->choices)
            comboBox.addItem(name, id++);
    comboBox.addItem("Personalizada", 6);
    refreshSelection();
    comboBox.addListener(this);
    if (g.velcurve != nullptr)
        g.velcurve->addListener(this);
    if (g.velcustomon != nullptr)
        g.velcustomon->addListener(this);
}

KeyboardResponseBox::~KeyboardResponseBox()
{
    cancelPendingUpdate();
    const auto& g = engine.globalParameters();
    if (g.velcustomon != nullptr)
        g.velcustomon->removeListener(this);
    if (g.velcurve != nullptr)
        g.velcurve->removeListener(this);
    comboBox.removeListener(this);
}

void KeyboardResponseBox::comboBoxChanged(juce::ComboBox*)
{
    const int id = comboBox.getSelectedId();
    // Id 0 means no selection and is not sent on. Item 3 sends index 2, and the drawn curve sends
    // 5.
    if (id > 0)
        engine.keyboardResponse().setKeyboardResponse(id - 1);
}

void KeyboardResponseBox::parameterValueChanged(int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The refresh below reads the current values, so an update still queued would only repeat
        // it.
        cancelPendingUpdate();
        refreshSelection();
    }
    else
        triggerAsyncUpdate();
}

void KeyboardResponseBox::handleAsyncUpdate() { refreshSelection(); }

void KeyboardResponseBox::refreshSelection()
{
    const auto& g = engine.globalParameters();
    // The custom switch wins over the curve index: with it off, curve 2 selects item 3; with it
    // on, item 6 shows whatever the curve is.
    const int id = readBool(g.velcustomon, false) ? 6 : readChoice(g.velcurve, 2) + 1;
    // Sending a notification here would call comboBoxChanged and write the displayed value back to
    // the engine.
    comboBox.setSelectedId(id, juce::dontSendNotification);
}

void KeyboardResponseBox::showNoEngine(juce::ComboBox& comboBox)
{
    comboBox.clear(juce::dontSendNotification);
    comboBox.addItem(juce::String::fromUTF8("Tavrel Live não carregado"), 1);
    comboBox.setSelectedId(1, juce::dontSendNotification);
    comboBox.setEnabled(false);
}
