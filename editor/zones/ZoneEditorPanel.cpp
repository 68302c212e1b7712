/*
 * Connects a drawn keyboard, quick-range buttons and an undo button to one pair of callbacks for a
 * channel's key range. During a drag just the range text follows; a finished drag, a quick button
 * or undo goes through choose(), which updates the text and reports the range. Setting the
 * keyboard's range from code triggers no callback, so the button handlers do both steps
 * themselves. resized() also stores the title's area for paint(), and both must use the same
 * header height.
 */
#include "editor/zones/ZoneEditorPanel.h"
#include "editor/zones/ZoneNames.h"

namespace
{
const juce::Colour zoneDim(0xffa3a1ad);

struct QuickZone
{
    const char* text;
    int low, high;
};
// Bounds are inclusive MIDI notes, with C4 at 60. The "Abaixo" and "De" entries meet without gap
// or overlap (47/48, 59/60, 71/72), so two channels can split the keyboard cleanly. resized()
// divides its button row by seven, so a change in the number of entries needs a change there.
constexpr QuickZone quickZones[] = { { "Todo o teclado", 0, 127 }, { "Abaixo de C3", 0, 47 }, { "De C3", 48, 127 },
                                     { "Abaixo de C4", 0, 59 },    { "De C4", 60, 127 },      { "Abaixo de C5", 0, 71 },
                                     { "De C5", 72, 127 } };
} // namespace

void zoneRangeText(ZoneEditorPanel& panel, int low, int high)
{
    panel.getRangeLabel().setText(zonenames::rangeText(low, high), juce::dontSendNotification);
}

ZoneEditorPanel::ZoneEditorPanel(int number, const juce::String& channelName, int low, int high)
    : channelNumber(number), name(channelName.trim()), initialLow(low), initialHigh(high),
      backButton(juce::String::fromUTF8("\xe2\x86\x90  MIXER")), undoButton("DESFAZER")
{
    setName("ZoneEditorPanel");
    setOpaque(true);
    setWantsKeyboardFocus(true);

    rangeLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    rangeLabel.setJustificationType(juce::Justification::centredLeft);
    hintLabel.setText("Arraste sobre o teclado para escolher a faixa deste canal", juce::dontSendNotification);
    hintLabel.setColour(juce::Label::textColourId, zoneDim);
    hintLabel.setJustificationType(juce::Justification::centredRight);
    for (auto* b : { &backButton, &undoButton })
        b->setComponentID("stripAction");
    for (const auto& q : quickZones)
    {
        auto* b = quickButtons.add(new juce::TextButton(q.text));
        b->setComponentID("stripAction");
        // The entry is captured by value, so the handler does not depend on the loop variable.
        b->onClick = [this, q] {
            keyboard.setRange(q.low, q.high);
            choose(q.low, q.high);
        };
        addAndMakeVisible(b);
    }
    for (juce::Component* c :
         { (juce::Component*) &keyboard, (juce::Component*) &rangeLabel, (juce::Component*) &hintLabel,
           (juce::Component*) &backButton, (juce::Component*) &undoButton })
        addAndMakeVisible(c);

    keyboard.setRange(low, high);
    // While dragging, just the label changes; onApply waits for onRangeChosen on release.
    keyboard.onRangeChanging = [this](int l, int h) { zoneRangeText(*this, l, h); };
    keyboard.onRangeChosen = [this](int l, int h) { choose(l, h); };
    backButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    // Goes back to the range given at construction, however many changes were made since, and
    // reports it like a new choice.
    undoButton.onClick = [this] {
        keyboard.setRange(initialLow, initialHigh);
        choose(initialLow, initialHigh);
    };
    // The text is read back from the keyboard because setRange may have clamped the values passed
    // in.
    zoneRangeText(*this, keyboard.getLow(), keyboard.getHigh());
}

void ZoneEditorPanel::choose(int low, int high)
{
    zoneRangeText(*this, low, high);
    if (onApply)
        onApply(low, high);
}

// Escape counts as handled even with no onClose set. Other keys return false, so a parent
// component can still use them.
bool ZoneEditorPanel::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onClose)
        onClose();
    return true;
}

void ZoneEditorPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
    const int headerHeight = isWide() ? 44 : 52;
    g.setColour(juce::Colour(0xff14141a));
    g.fillRect(0, 0, getWidth(), headerHeight);
    g.setColour(juce::Colour(0xffd92b40).withAlpha(0.55f));
    g.fillRect(0, headerHeight - 2, getWidth(), 2);
    auto title = "ZONA DO CANAL " + juce::String(channelNumber);
    // The name was trimmed in the constructor, so one made of blanks also drops the separator.
    if (name.isNotEmpty())
        title << juce::String::fromUTF8("  \xc2\xb7  ") << name;
    g.setColour(zoneDim);
    g.setFont(juce::Font(10.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
    g.drawText(title, titleArea, juce::Justification::centredLeft, true);
}

// Cuts the header, label line and button row first and gives the keyboard the remainder, so extra
// height goes to the keys. The log call must come last, since it reads the keyboard's new bounds
// and key positions.
void ZoneEditorPanel::resized()
{
    const bool wide = isWide();
    auto bounds = getLocalBounds();
    auto header = bounds.removeFromTop(wide ? 44 : 52).reduced(wide ? 14 : 10, 6);
    const int bw = wide ? 104 : 92, bh = wide ? 28 : 34;
    backButton.setBounds(header.removeFromLeft(bw).withSizeKeepingCentre(bw, bh));
    undoButton.setBounds(header.removeFromRight(bw).withSizeKeepingCentre(bw, bh));
    header.removeFromRight(8);
    header.removeFromLeft(8);
    titleArea = header;

    const int side = wide ? 14 : 10, gap = wide ? 12 : 8;
    auto body = bounds.reduced(side, 0).withTrimmedTop(gap).withTrimmedBottom(gap);
    auto labels = body.removeFromTop(wide ? 34 : 30);
    rangeLabel.setFont(juce::Font(wide ? 22.0f : 19.0f, juce::Font::bold));
    // The range text gets half of the line but no more than 260 pixels; the hint takes the rest.
    rangeLabel.setBounds(labels.removeFromLeft(juce::jmin(labels.getWidth() / 2, 260)));
    hintLabel.setFont(juce::Font(wide ? 10.0f : 9.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
    hintLabel.setBounds(labels);
    body.removeFromTop(6);
    auto row = body.removeFromBottom(wide ? 34 : 46);
    body.removeFromBottom(10);
    keyboard.setBounds(body);
    // The 36 is six gaps of 6 between seven buttons. A row of 872 gives 119 per button, and the 3
    // pixels left over stay free at the right.
    const int w = (row.getWidth() - 36) / 7;
    for (auto* b : quickButtons)
    {
        b->setBounds(row.removeFromLeft(w));
        row.removeFromLeft(6);
    }
    logLayout();
}

void ZoneEditorPanel::logLayout() const
{
    // Where the keyboard and its keys are, for a run's log (the panel's coordinates).
    if (!isShowing())
        return;
    // The origin is the panel's top-left corner on the screen. Key positions are relative to the
    // keyboard component, so its x and y are added to them; the white key width is the distance
    // between both edges of note 60, a white key.
    const auto origin = localPointToGlobal(juce::Point<int>());
    const auto k = keyboard.getBounds();
    juce::Logger::writeToLog(
        "ZONA_LAYOUT: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
        + " teclado=" + juce::String(k.getX()) + "," + juce::String(k.getY()) + "," + juce::String(k.getWidth()) + ","
        + juce::String(k.getHeight()) + " teclas=" + juce::String(keyboard.getFirstVisibleKey()) + ".."
        + juce::String(keyboard.getLastVisibleKey()) + " c4=" + juce::String(k.getX() + keyboard.keyEdgeX(60, false), 1)
        + " branca=" + juce::String(keyboard.keyEdgeX(60, true) - keyboard.keyEdgeX(60, false), 1)
        + " base=" + juce::String(k.getY() + keyboard.keyArea().getBottom(), 1));
}
