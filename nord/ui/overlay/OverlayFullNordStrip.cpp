// Full Nord mode's navigation strip: the overlay's own buttons placed by
// priority over the drawn panel, the panel under it with room kept for the
// on-screen pedals, and the strip's clicks that belong to the mode.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "midi/MidiLearnHostInterface.h"
#include "nord/ui/overlay/FullNordStrip.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
// The main window's TavrelCam button, found from the overlay's top-level
// component (nothing when the overlay is its own top level).
juce::Button* findCamButton(Overlay& overlay)
{
    auto* top = overlay.getTopLevelComponent();
    if (top == nullptr || top == &overlay)
        return nullptr;
    if (top->getComponentID() == "navLiveCam")
        return dynamic_cast<juce::Button*>(top);
    for (auto* child : top->getChildren())
        if (auto* found = fullnordstrip::findButtonById(child, &overlay, "navLiveCam"))
            return found;
    return nullptr;
}

// Where the strip's items lie, for a run's log (and the tests that click them).
void logStrip(const Overlay& overlay, const fullnordstrip::Plan& p)
{
    if (!overlay.isShowing())
        return;
    static const std::array<const char*, fullnordstrip::itemCount> names {
        "mesa", "panic",  "soltar",   "midi", "cam",      "pedal",     "reverb",
        "pad",  "pedais", "fullnord", "ver",  "anterior", "programas", "proximo"
    };
    const auto origin = overlay.localPointToGlobal(juce::Point<int>());
    juce::String line = "NORD_FAIXA: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                        + " size=" + juce::String(overlay.getWidth()) + "," + juce::String(overlay.getHeight());
    for (size_t i = 0; i < names.size(); ++i)
        if (p.shown[i])
        {
            const auto& r = p.bounds[i];
            line << " " << names[i] << "=" << r.getX() << "," << r.getY() << "," << r.getWidth() << ","
                 << r.getHeight();
        }
    line << " verTexto=" << (overlay.canvas.fullPanelMode ? "inteiro" : "painel")
         << " reverbTexto=" << overlay.reverbButton.getButtonText() << " canvas=" << overlay.canvas.getX() << ","
         << overlay.canvas.getY() << "," << overlay.canvas.getWidth() << "," << overlay.canvas.getHeight();
    juce::Logger::writeToLog(line);
}
} // namespace

juce::String Overlay::programsButtonText() const
{
    const auto slot = slotLabel();
    juce::String text = slot.isNotEmpty() ? slot + "  " : juce::String();
    text << (programText.isNotEmpty() ? programText : juce::String("Programas"));
    return text + juce::String::fromUTF8("  \xe2\x96\xbe");
}

void Overlay::layoutFullNordStrip()
{
    using namespace fullnordstrip;
    // 1. The normal layout's frame, card, artwork and label rectangles are not drawn.
    canvasFrameRect = artworkRect = pedalsLabelRect = {};
    cardRects = {};
    rowLabelRects = {};
    layerVolumeLabelRects = {};

    camButtonTarget = findCamButton(*this);
    Facts facts;
    facts.bounds = getLocalBounds();
    facts.uiScale = (float) juce::Desktop::getInstance().getGlobalScaleFactor();
    facts.learnHost = TavrelDAWMidiLearnTarget::findHost(getParentComponent()) != nullptr;
    facts.camTarget = camButtonTarget != nullptr;
    facts.padEngine = hasPadEngine();
    const auto p = plan(facts);
    topBarRect = p.strip;

    const std::array<juce::Component*, itemCount> components {
        &mesaButton, &panicButton, &releaseButton,  &learnButton,     &camButton,  &pedalBar,       &reverbButton,
        &padButton,  nullptr,      &fullNordButton, &viewWholeButton, &prevButton, &programsButton, &nextButton
    };
    for (size_t i = 0; i < components.size(); ++i)
        if (auto* c = components[i]; c != nullptr && p.shown[i])
        {
            c->setBounds(p.bounds[i]);
            c->setVisible(true);
        }
    pedalsLabelRect = p.shown[pedalsLabel] ? p.bounds[pedalsLabel] : juce::Rectangle<int>();
    pedalsCombined = p.pedalsCombined;
    reverbButton.setButtonText(pedalsCombined ? "Pedais" : "Reverb");
    fullNordButton.setButtonText("Console");
    // The canvas's full-panel mode is its two-row layout.
    viewWholeButton.setButtonText(canvas.fullPanelMode ? "Ver inteiro" : "Ver painel");
    if (p.shown[programs])
    {
        programsButton.setButtonText(programsButtonText());
        programsButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1c1c24));
    }

    // 19. Room for the pedals at the canvas's left.
    const bool pedalsNeedRoom = reverbPedalShown || (facts.padEngine && padPedalShown);
    const float room = pedalsNeedRoom ? 200.0f : 0.0f;
    bool repaintCanvas = false;
    if (std::abs(canvas.leftReserve - room) >= 0.5f)
    {
        canvas.leftReserve = room;
        repaintCanvas = true;
    }
    if (canvas.obstacleRight != 0.0f || canvas.obstacleActive)
    {
        canvas.obstacleRight = 0.0f;
        canvas.obstacleActive = false;
        repaintCanvas = true;
    }
    // 20. The canvas under the strip.
    canvas.setBounds(p.canvas);
    // 21. In the two-row layout the room follows the height the pedals get.
    if (pedalsNeedRoom && canvas.fullPanelMode)
    {
        const float reserve = twoRowPedalReserve(canvas.pedalArea());
        if (std::abs(canvas.leftReserve - reserve) >= 0.5f)
        {
            canvas.leftReserve = reserve;
            repaintCanvas = true;
        }
    }
    if (repaintCanvas)
        canvas.repaint();
    // 22.
    placePedals();
    logStrip(*this, p);
}

void Overlay::wireFullNordStrip()
{
    auto relayout = [this] {
        resized();
        repaint();
    };
    viewWholeButton.onClick = [this, relayout] {
        if (closing)
            return;
        canvas.fullPanelMode = !canvas.fullPanelMode;
        canvas.repaint();
        relayout();
    };
    padButton.onClick = [this, relayout] {
        if (closing)
            return;
        padPedalShown = !padPedalShown;
        relayout();
    };
    reverbButton.onClick = [this, relayout] {
        if (closing)
            return;
        if (pedalsCombined)
        {
            // One button for both pedals: both show when neither does, else both hide.
            const bool show = !reverbPedalShown && !padPedalShown;
            reverbPedalShown = padPedalShown = show;
        }
        else
        {
            reverbPedalShown = !reverbPedalShown;
        }
        relayout();
    };
}
} // namespace tavreldaw::nord
