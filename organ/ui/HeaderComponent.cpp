/*
 * Lays out and draws the bar at the top of the editor and turns its button clicks into sink
 * requests or a call to open the presets. update() copies the engine state into fields, from which
 * the button texts, titles and painted CPU figure are made. resized() works out the boxes that
 * paint() later draws into, and refreshes the texts because their wording depends on the width.
 * Quality and power clicks do not change the fields; those wait for the next update().
 */
#include "organ/ui/HeaderComponent.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// An unknown quality gives an empty text, which leaves the button blank instead of naming a wrong
// level.
juce::String qualityText(int q)
{
    return q == 0 ? "ECO" : q == 1 ? "STD" : q == 2 ? "ULTRA" : "";
}

void setTextIfChanged(juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText(text);
}
} // namespace

HeaderComponent::HeaderComponent(TavrelOrganParameterSink& s) : sink(s)
{
    preset.setTitle("Current organ preset");
    preset.setDescription("Open the preset browser");
    preset.setTooltip("Open the preset browser");
    // Stays on the button until update() brings a preset name that is not empty.
    preset.setButtonText("Current organ preset");
    preset.setWantsKeyboardFocus(true);
    preset.onClick = [this] {
        // Looked up at the time of the click, so the owner can set the callback after construction
        // or leave it empty.
        if (onOpenPresets)
            onOpenPresets();
    };
    midi.setTitle("MIDI status");
    midi.setDescription("MIDI input state");
    midi.setTooltip("MIDI input state");
    // Changes just the button's description; nothing is sent to the sink.
    midi.onClick = [this] {
        midi.setDescription(midiConnected ? "MIDI input connected and ready" : "No MIDI input connected");
    };
    quality.setTitle("Engine quality");
    quality.setDescription("Cycle engine quality between Eco, Standard and Ultra");
    quality.setTooltip("Cycle engine quality between Eco, Standard and Ultra");
    // The request is worked out from the quality last reported by update(), not from the last one
    // asked for.
    quality.onClick = [this] { sink.setQuality(nextQuality(shownQuality)); };
    power.setTitle("Organ engine power");
    power.setDescription("Enable or bypass the organ engine");
    power.setTooltip("Enable or bypass the organ engine");
    power.onClick = [this] { sink.setPower(!powered); };
    for (auto* b : { &preset, &midi, &quality, &power })
        addAndMakeVisible(*b);
    cpuLabel.setTitle("CPU usage");
    cpuLabel.setDescription("Organ engine CPU usage");
    cpuLabel.setJustificationType(juce::Justification::centred);
    // The label's text is transparent because paint() draws the visible figure. The label keeps
    // the value as component text and lets mouse clicks through.
    cpuLabel.setColour(juce::Label::textColourId, juce::Colours::transparentBlack);
    cpuLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(cpuLabel);
}

// Cycles 0, 1, 2 and back to 0. Any other value leads to 1, so an unknown quality returns to the
// cycle on the next click.
int HeaderComponent::nextQuality(int shown) noexcept
{
    return shown == 1 ? 2 : shown == 2 ? 0 : 1;
}

// Modes 0 and 1 are compact at any width, mode 2 below 900 pixels, and higher modes not at all.
bool HeaderComponent::isCompact() const noexcept
{
    return mode <= 1 || (mode == 2 && getWidth() < 900);
}

void HeaderComponent::setLayoutMode(int m)
{
    if (m == mode)
        return;
    mode = m;
    // Called directly because a mode change alone does not alter the component's size, so JUCE
    // would not call it.
    resized();
    repaint();
}

void HeaderComponent::setTrailingInset(int pixels)
{
    // Clamped before the comparison, so a negative inset counts as 0 and causes no new layout when
    // the inset is already 0.
    pixels = juce::jmax(0, pixels);
    if (pixels == trailingInset)
        return;
    trailingInset = pixels;
    resized();
    repaint();
}

void HeaderComponent::update(const TavrelOrganEditorState& s)
{
    shownQuality = s.quality;
    powered = s.powered;
    midiConnected = s.midiConnected;
    notesSounding = s.notesSounding;
    cpu = juce::jlimit(0.0f, 100.0f, s.cpuPercent);
    presetName = s.presetName;
    presetCategory = s.presetCategory;
    // Must follow the assignments above, since it reads the fields and not the state passed in.
    updateTexts();
    preset.setTitle("Preset atual: " + presetName);
    preset.setDescription("Abrir os presets. Categoria " + presetCategory);
    // The lit state follows sounding notes, not the connection, which shows in the title and text.
    if (midi.getToggleState() != notesSounding)
        midi.setToggleState(notesSounding, juce::dontSendNotification);
    midi.setTitle(midiConnected ? "MIDI conectado" : "MIDI desconectado");
    // The title spells the level out as STANDARD where the button shows STD. An unknown level
    // gives an empty title.
    const auto q = shownQuality == 0 ? "ECO" : shownQuality == 1 ? "STANDARD" : shownQuality == 2 ? "ULTRA" : "";
    quality.setTitle(juce::String(q).isEmpty() ? juce::String() : "Qualidade " + juce::String(q));
    if (power.getToggleState() != powered)
        power.setToggleState(powered, juce::dontSendNotification);
    power.setTitle(juce::String::fromUTF8(powered ? "Órgão ligado" : "Órgão desligado"));
    const auto cpuText = "CPU " + juce::String((int) std::lround(cpu)) + " por cento";
    if (cpuLabel.getText() != cpuText)
        cpuLabel.setText(cpuText, juce::dontSendNotification);
    cpuLabel.setDescription(cpuText);
    // The CPU figure is painted by this component, not by a child, so its box has to be repainted
    // here. The buttons and the label look after themselves.
    repaint(cpuBox);
}

void HeaderComponent::updateTexts()
{
    const bool compact = isCompact();
    // The exact opposite of isCompact(); the two conditions must be changed together.
    const bool full = mode >= 3 || (mode == 2 && getWidth() >= 900);
    // An empty name leaves the previous text on the button.
    if (presetName.isNotEmpty())
    {
        // At 340 pixels or less a compact header shows just the first word, so "Warm Gospel"
        // becomes "Warm"; a name without a space stays whole.
        const auto compactText = getWidth() > 340 ? presetName : presetName.upToFirstOccurrenceOf(" ", false, false);
        setTextIfChanged(preset, full ? presetCategory.toUpperCase() + "  " + presetName : compactText);
    }
    // Sounding notes come before the connection state, so the activity text shows even when
    // midiConnected is false.
    setTextIfChanged(midi, compact ? (notesSounding   ? "CC"
                                      : midiConnected ? "MIDI"
                                                      : "OFF")
                                   : (notesSounding   ? "MIDI CC"
                                      : midiConnected ? "MIDI READY"
                                                      : "MIDI OFF"));
    const auto q = qualityText(shownQuality);
    // Three letters turn ULTRA into ULT; ECO and STD are already short enough.
    setTextIfChanged(quality, compact ? q.substring(0, 3) : q);
    setTextIfChanged(power, compact ? (powered ? "ON" : "OFF") : (powered ? "POWER ON" : "BYPASS"));
}

// Fills the bar from both ends: x moves right past the logo and brand, right moves left past the
// buttons, and avail counts the pixels between them. The preset button gets what is left in the
// middle.
void HeaderComponent::resized()
{
    const bool compact = isCompact();
    const int gap = compact ? 4 : 7;
    // The inset counts here but not in isCompact(): a width of 700 with an inset of 120 leaves
    // 580, which is narrow.
    const bool narrow = getWidth() - trailingInset < 600;
    int x = compact ? 5 : 10;
    int avail = juce::jmax(0, getWidth() - (compact ? 10 : 20));
    const int top = 5, h = juce::jmax(0, getHeight() - 10);
    // The inset may take at most half the space. In a compact header 400 wide, avail is 390, so an
    // inset of 300 takes 195.
    if (trailingInset > 0)
        avail -= juce::jmin(trailingInset, avail / 2);
    int right = x + avail;

    const int logo = juce::jmin(avail, compact ? 34 : 48);
    logoBox = { x, top, logo, h };
    const int side = compact ? 30 : 42;
    logoMark = juce::Rectangle<int>(side, side).withCentre(logoBox.getCentre());
    x += logo;
    avail -= logo;
    // Moves the left edge by w, cut to what avail still holds, so a crowded header gives later
    // items less or nothing instead of overlapping.
    auto advance = [&](int w) {
        w = juce::jmax(0, juce::jmin(avail, w));
        x += w;
        avail -= w;
        return w;
    };
    advance(gap);
    // The same from the right edge, returning the box it took. Calls that ignore the result just
    // leave a gap.
    auto takeRight = [&](int w) {
        w = juce::jmax(0, juce::jmin(avail, w));
        right -= w;
        avail -= w;
        return juce::Rectangle<int>(right, top, w, h);
    };

    // The compact branch does not set this box, so it is cleared to drop the one from an earlier
    // wide layout.
    subtitleBox = {};
    if (compact)
    {
        // The brand and the CPU box give way to a host button on a narrow header
        // (both go below 480 pixels).
        const bool hostCrowded = trailingInset > 0 && getWidth() < 480;
        // A narrow header gives the brand a fifth of its width, held between 52 and 78: a width of
        // 320 gives 64.
        const int brand = hostCrowded ? 0 : narrow ? juce::jlimit(52, 78, getWidth() / 5) : 78;
        brandBox = { x, top, juce::jmin(avail, brand), h };
        advance(brand);
        if (brand > 0)
            advance(gap);
        power.setBounds(takeRight(narrow ? 40 : 52));
        takeRight(gap);
        // An empty box is the signal that the CPU display is hidden: paint() skips it and the
        // label shrinks to nothing.
        cpuBox = hostCrowded ? juce::Rectangle<int>() : takeRight(narrow ? 34 : 48);
        if (!cpuBox.isEmpty())
            takeRight(gap);
        quality.setBounds(takeRight(narrow ? 40 : 58));
        takeRight(gap);
        midi.setBounds(takeRight(narrow ? 40 : 72));
    }
    else
    {
        brandBox = { x, top, juce::jmin(avail, 132), h };
        advance(132);
        advance(18);
        // The box must be made before the advance() calls below, which move x and reduce avail.
        // Its width is a sixth of the header, from 130 to 210.
        subtitleBox = { x, top, juce::jmin(avail, juce::jlimit(130, 210, getWidth() / 6)), h };
        advance(juce::jlimit(130, 210, getWidth() / 6));
        advance(gap);
        power.setBounds(takeRight(82));
        takeRight(gap);
        cpuBox = takeRight(58);
        takeRight(gap);
        quality.setBounds(takeRight(112));
        takeRight(gap);
        midi.setBounds(takeRight(96));
    }
    // In mode 3, a header 1000 wide without inset has x at 388 and right at 621 here, so the
    // preset button is 226 wide and keeps a gap of 7 before the MIDI button.
    preset.setBounds(x, top, juce::jmax(0, right - x - gap), h);
    cpuLabel.setBounds(cpuBox);
    // Runs at the end because a new width can switch between short and long wording even when the
    // state is unchanged.
    updateTexts();
}

void HeaderComponent::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(juce::Colour(palette::cardAccent).brighter(0.04f), 0.0f, 0.0f,
                                           juce::Colour(palette::page), 0.0f, b.getBottom(), false));
    g.fillAll();
    g.setColour(juce::Colour(palette::red).withAlpha(0.78f));
    g.fillRect(0.0f, b.getBottom() - 2.0f, b.getWidth(), 2.0f);

    const auto m = logoMark.toFloat();
    // f is an eleventh of the mark's side, and the shapes below are measured in it, so the drawing
    // scales from 30 to 42 pixels. The corner radius is capped: 6.6 at 30, but 8 instead of 9.24
    // at 42.
    const float a = m.getWidth(), f = a / 11.0f;
    g.setColour(juce::Colour(palette::redPressed));
    g.fillRoundedRectangle(m, juce::jmin(0.22f * a, 8.0f));
    g.setColour(juce::Colour(palette::red).brighter(0.25f));
    g.drawRoundedRectangle(m.reduced(0.5f), juce::jmin(0.22f * a, 8.0f), 1.0f);
    g.setColour(juce::Colour(palette::primary));
    // This upright and the bar on the next line are both centred on the mark and form a cross
    // above the block.
    g.fillRoundedRectangle(m.getX() + a / 2 - 0.55f * f, m.getY() + 1.35f * f, 1.1f * f, 4.1f * f, 0.3f * f);
    g.fillRoundedRectangle(m.getX() + a / 2 - 2 * f, m.getY() + 2.35f * f, 4 * f, f, 0.3f * f);
    const juce::Rectangle<float> block(m.getX() + 2 * f, m.getY() + 2 * f + 0.45f * a, a - 4 * f,
                                       a - 4 * f - 0.45f * a);
    g.setColour(juce::Colour(palette::primary).withAlpha(0.92f));
    g.fillRoundedRectangle(block, 0.35f * f);
    g.setColour(juce::Colour(palette::card));
    // Three lines at the quarter points split the block into four equal fields.
    for (int i = 1; i <= 3; ++i)
        g.drawVerticalLine((int) (block.getX() + block.getWidth() * (float) i / 4.0f), block.getY(), block.getBottom());

    if (isCompact())
    {
        if (!brandBox.isEmpty())
        {
            g.setColour(juce::Colour(palette::primary));
            g.setFont(juce::Font(12.5f, juce::Font::bold).withExtraKerningFactor(-0.035f));
            g.drawText("TavrelDAW", brandBox, juce::Justification::centredLeft, true);
        }
    }
    else
    {
        const auto brandFont = juce::Font(20.0f, juce::Font::bold).withExtraKerningFactor(-0.035f);
        g.setFont(brandFont);
        g.setColour(juce::Colour(palette::primary));
        g.drawText("Tavrel", brandBox, juce::Justification::centredLeft, true);
        g.setColour(juce::Colour(palette::red));
        // Starts where "Tavrel" ends, as measured in the same font, so the two colours read as one
        // word.
        g.drawText("DAW", brandBox.withTrimmedLeft(brandFont.getStringWidth("Tavrel")),
                   juce::Justification::centredLeft, true);
        g.setColour(juce::Colour(palette::secondary));
        g.setFont(juce::Font(10.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
        g.drawText("TAVREL ORGAN ENGINE", subtitleBox, juce::Justification::centredLeft, true);
    }
    if (!cpuBox.isEmpty())
    {
        const bool compact = isCompact();
        g.setColour(juce::Colour(palette::well));
        g.fillRoundedRectangle(cpuBox.toFloat(), 6.0f);
        // A copy, because removeFromTop() shrinks the rectangle it works on, and cpuBox must keep
        // its size for the next paint.
        auto box = cpuBox;
        g.setColour(juce::Colour(palette::secondary));
        g.setFont(juce::Font(compact ? 7.0f : 8.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
        g.drawText("CPU", box.removeFromTop(box.getHeight() / 2), juce::Justification::centred, false);
        // The colour is chosen from the unrounded load: 79.6 is written as 80% but stays green.
        g.setColour(juce::Colour(cpu >= 80.0f ? 0xffff405c : palette::green));
        g.setFont(juce::Font(compact ? 9.0f : 11.0f, juce::Font::bold));
        g.drawText(juce::String((int) std::lround(cpu)) + "%", box, juce::Justification::centred, false);
    }
}
} // namespace tavreldaw::organ
