/*
 * Builds one component that draws the skins' widgets side by side in chosen states, without
 * needing a mouse. The fill functions create cells and real widgets and hand them to flow panels,
 * which own them and place them in the order added. Button cells force hover and press flags into
 * the skin's drawing calls, paint cells run a stored function, and sliders, boxes and toggles draw
 * themselves. The gallery fills its three panels before it takes a size, because setting the size
 * triggers the layout. The two dark panels set no skin, so they draw with the one the gallery
 * inherits.
 */
#pragma once

#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/TransposeKnobLookAndFeel.h"

#include <functional>
#include <memory>
#include <vector>

// A window-filling component that shows every widget of the skins in each of
// its states: the dark skin inside the desktop shell (left) and in the compact
// layout (right), then the live-stage skin, the transpose knob and the
// instrument artwork. Used by the gallery screenshot test and the benchmark.
namespace tavrelgallery
{
using namespace juce;

// Paints a hidden text button through the current look and feel with forced
// mouse states (rest, over, down), so every state shows at once.
class ButtonStateCell : public Component
{
public:
    // The setup function runs once, here, and is not kept. It must not be empty, since calling an
    // empty std::function throws.
    ButtonStateCell (std::function<void (TextButton&)> setup, bool over, bool down, bool enabled)
        : isOver (over), isDown (down)
    {
        // The button has no parent yet at this point, so a setup function cannot rely on anything
        // found through the parent chain.
        setup (button);
        button.setEnabled (enabled);
        // Added as a child but left invisible: it does not paint itself, yet lookups that climb
        // its parents, such as the desktop shell property or an inherited skin, still reach the
        // panel.
        addChildComponent (button);
    }
    // The skin draws from the button's own size, so the hidden button has to follow the cell.
    void resized() override { button.setBounds (getLocalBounds()); }
    void paint (Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        // Picks the colour by toggle state, as the framework does before it calls the skin. Asking
        // the button rather than the skin lets a colour set on that one button win.
        const auto colour = button.findColour (button.getToggleState() ? TextButton::buttonOnColourId
                                                                       : TextButton::buttonColourId);
        lf.drawButtonBackground (g, button, colour, isOver, isDown);
        lf.drawButtonText (g, button, isOver, isDown);
    }
    TextButton button;

private:
    bool isOver, isDown;
};

// Any drawing given as a function of the cell (meters, tooltips, menus, icons).
class PaintCell : public Component
{
public:
    // The function is stored and runs again at each repaint, long after the caller has returned.
    // Whatever it captures must be held by value or outlive the cell.
    explicit PaintCell (std::function<void (Graphics&, Component&)> f) : fn (std::move (f)) {}
    void paint (Graphics& g) override { fn (g, *this); }

private:
    std::function<void (Graphics&, Component&)> fn;
};

// A caption in the skin's secondary text colour.
class Caption : public Component
{
public:
    explicit Caption (String t) : text (std::move (t)) {}
    void paint (Graphics& g) override
    {
        g.setColour (Colour (0xffa3a1ad));
        g.setFont (TavrelLiveSkin::font (TavrelLiveSkin::Face::condensedBold, 11.0f, 0.06f));
        // The last argument shortens text that is too wide with an ellipsis.
        g.drawText (text, getLocalBounds(), Justification::centredLeft, true);
    }

private:
    String text;
};

// Lays its children out left to right, wrapping; each child keeps its preferred size.
class FlowPanel : public Component
{
public:
    // Takes ownership of c. A negative width means the full row, and newRow forces a break before
    // the item. Adding does not lay anything out, so an item has no bounds until the panel is next
    // resized.
    void add (Component* c, int w, int h, bool newRow = false)
    {
        items.push_back ({ std::unique_ptr<Component> (c), w, h, newRow });
        addAndMakeVisible (c);
    }
    // Walks the items with a cursor and breaks the row when the next one would pass the right
    // limit. In a panel 634 wide the limit is 630: seven cells of 84 fit, as the seventh ends at 8
    // + 6 * 89 + 84 = 626, and the eighth wraps. The panel does not grow or scroll, so rows below
    // its bottom edge are clipped.
    void resized() override
    {
        int x = 8, y = 6, rowH = 0;
        for (auto& it : items)
        {
            // Full width leaves 8 pixels on both sides, so a panel 634 wide gives 618.
            const int w = it.w < 0 ? getWidth() - 16 : it.w;
            if (it.newRow || it.w < 0 || x + w > getWidth() - 4)
            {
                x = 8;
                // Moves down by the tallest item of the row just ended, plus a gap of 5. When the
                // very first item asks for a new row, rowH is still 0 and y goes from 6 to 11.
                y += rowH + 5;
                rowH = 0;
            }
            it.c->setBounds (x, y, w, it.h);
            x += w + 5;
            if (it.w < 0)
            {
                // Puts the cursor at the right edge so that the next item, having a positive
                // width, fails the fit test and wraps.
                x = getWidth();  // a full-width item ends its row
            }
            rowH = jmax (rowH, it.h);
        }
    }
    void paint (Graphics& g) override
    {
        g.setColour (Colour (0xff101014));
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f);
    }

private:
    struct Item
    {
        // The framework's child list does not own its components, so this pointer is what deletes
        // the widget. The child then takes itself out of the panel, which still exists as a
        // component while its members are destroyed.
        std::unique_ptr<Component> c;
        int w, h;
        bool newRow;
    };
    std::vector<Item> items;
};

// The icon strip below gives these 22 names 26 pixels apiece in a cell 600 wide, so a longer list
// needs a wider cell.
inline const char* const iconNames[] = { "navInstruments", "navStage", "navScenes", "navLive", "navMidi", "navSave",
                                         "navSaveFailed", "navPad", "navPlugins", "navLiveCam", "navLibraries", "navClear",
                                         "headerNav", "navAudio", "navSpeaker", "undo", "redo", "notes", "navRelease",
                                         "navMore", "lock", "power" };

// The dark skin half: every widget in each state.
inline void fillDarkSkinPanel (FlowPanel& p, bool desktopShell)
{
    // Set on the panel, not on the widgets: the lookup climbs from a widget to its nearest holder,
    // so this one value decides the layout for the whole half.
    p.getProperties().set ("tavrelDesktopShell", desktopShell);
    p.add (new Caption (desktopShell ? "DESKTOP SHELL - repouso / sobre / pressionado / desativado"
                                     : "COMPACTO - repouso / sobre / pressionado / desativado"), -1, 14, true);

    struct Variant { const char* label; std::function<void (TextButton&)> setup; };
    // Each entry changes just what its look depends on: a component id, a colour, a toggle state
    // or an icon property. The label field is not read below; the shown text comes from the setup
    // function.
    const std::vector<Variant> variants = {
        { "Padrao", [] (TextButton& b) { b.setButtonText ("Padrao"); } },
        { "Gravar", [] (TextButton& b) { b.setButtonText ("Gravar"); b.setColour (TextButton::buttonColourId, Colour (0xffd92b40)); } },
        { "Ligado", [] (TextButton& b) { b.setButtonText ("Ligado"); b.setClickingTogglesState (true); b.setToggleState (true, dontSendNotification); } },
        { "Verde", [] (TextButton& b) { b.setButtonText ("Verde"); b.setColour (TextButton::buttonColourId, Colour (0xff3ddc84)); } },
        { "Solo", [] (TextButton& b) { b.setButtonText ("Solo"); b.setComponentID ("consoleSolo"); b.setClickingTogglesState (true); b.setToggleState (true, dontSendNotification); b.setColour (TextButton::buttonOnColourId, Colour (0xfff4b73b)); } },
        { "PANIC", [] (TextButton& b) { b.setButtonText ("PANIC"); b.setComponentID ("panicOutline"); } },
        { "+ Adicionar", [] (TextButton& b) { b.setButtonText ("+ Adicionar"); b.setComponentID ("emptyChannelAdd"); } },
        { "Acao", [] (TextButton& b) { b.setButtonText ("Editar"); b.setComponentID ("stripAction"); } },
        { "Fechar", [] (TextButton& b) { b.setButtonText ("Fechar"); b.setComponentID ("timbrePickerClose"); } },
        { "Remover", [] (TextButton& b) { b.setButtonText ("Remover"); b.setComponentID ("timbrePickerRemove"); } },
        { "Desfazer", [] (TextButton& b) { b.setButtonText ("Desfazer"); b.getProperties().set ("tavrelBtnIcon", "undo"); } },
        { "Notas", [] (TextButton& b) { b.setButtonText (String (CharPointer_UTF8 ("Anota\xc3\xa7\xc3\xb5" "es"))); b.getProperties().set ("tavrelBtnIcon", "notes"); } },
    };
    for (auto& v : variants)
    {
        bool first = true;
        for (int s = 0; s < 4; ++s)
        {
            // The four states are rest (0), over (1), over and down (2), and disabled (3). The
            // pointer difference is the variant's index, so variants 0, 2, 4 and so on start a
            // row. It relies on v being a reference into the vector, whose elements are
            // contiguous.
            p.add (new ButtonStateCell (v.setup, s == 1 || s == 2, s == 2, s != 3), 84, 28, first && (&v - &variants.front()) % 2 == 0);
            first = false;
        }
    }

    p.add (new Caption ("NAVEGACAO"), -1, 14, true);
    // Paired by index with the texts below, 11 entries in both. The save id comes twice so that
    // its saved and failed texts both show.
    const char* const navIds[] = { "navStage", "navScenes", "navLive", "navLiveCam", "navMidi", "navSave", "navSave",
                                    "navPad", "navPlugins", "navLibraries", "navMore" };
    const char* const navText[] = { "Palco", "Cenas", "Ao vivo", "Studio", "MIDI", "\xe2\x9c\x93 Salvo!", "\xe2\x9a\xa0 FALHOU",
                                    "Pads", "Plugins", "Bibliotecas", "Mais" };
    // One state per item instead of four: 0 and 2 are active, 1 is hovered, 3 is marked as
    // recording, 8 is disabled and 10 is drawn narrow at 60.
    for (int i = 0; i < 11; ++i)
    {
        const String id = navIds[i], text = CharPointer_UTF8 (navText[i]);
        const bool active = i == 0 || i == 2;
        p.add (new ButtonStateCell ([id, text, active, i] (TextButton& b)
                                    {
                                        b.setComponentID (id);
                                        b.setButtonText (text);
                                        b.setClickingTogglesState (true);
                                        b.setToggleState (active, dontSendNotification);
                                        if (i == 3) b.getProperties().set ("recording", true);
                                    },
                                    i == 1, false, i != 8),
               i == 10 ? 60 : 112, 34);
    }

    p.add (new Caption ("ALTERNADORES, CAIXAS, CONTROLES"), -1, 14, true);
    for (int i = 0; i < 4; ++i)
    {
        // The four toggles are off, on, disabled, and on but drawn as a button through a property.
        auto* t = new ToggleButton (i == 3 ? "Como botao" : "Sustain");
        t->setToggleState (i == 1 || i == 3, dontSendNotification);
        t->setEnabled (i != 2);
        if (i == 3) t->getProperties().set ("tavrelToggleAsButton", true);
        p.add (t, 126, 28);
    }
    // Draws the tick box directly so that hover can be forced: 0 is unticked, 1 ticked, 2 ticked
    // and hovered, 3 ticked and disabled.
    for (int i = 0; i < 4; ++i)
        p.add (new PaintCell ([i] (Graphics& g, Component& c)
                              { c.getLookAndFeel().drawTickBox (g, c, 0.0f, 0.0f, 22.0f, 22.0f, i != 0, i != 3, i == 2, false); }),
               24, 24);

    // Returns a raw pointer that nobody owns yet; it has to go straight to add(), which takes it
    // over.
    auto slider = [] (Slider::SliderStyle style, const char* id, double lo, double hi, double v, bool enabled)
    {
        auto* s = new Slider (style, Slider::NoTextBox);
        s->setComponentID (id);
        // The range comes before the value because the slider clamps a value to its current range.
        // With the default range of 0 to 10, a value of -6 would become 0 and stay there.
        s->setRange (lo, hi);
        s->setValue (v, dontSendNotification);
        s->setEnabled (enabled);
        return s;
    };
    p.add (slider (Slider::LinearVertical, "", 0.0, 1.0, 0.6, true), 44, 120, true);
    p.add (slider (Slider::LinearVertical, "channelFader", -60.0, 6.0, -6.0, true), 44, 120);
    p.add (slider (Slider::LinearVertical, "masterFader", -60.0, 6.0, 0.0, true), 56, 120);
    p.add (slider (Slider::LinearVertical, "channelFader", -60.0, 6.0, -20.0, false), 44, 120);
    p.add (slider (Slider::RotaryHorizontalVerticalDrag, "", 0.0, 1.0, 0.7, true), 60, 60);
    p.add (slider (Slider::RotaryHorizontalVerticalDrag, "", -1.0, 1.0, -0.4, true), 60, 60);
    p.add (slider (Slider::RotaryHorizontalVerticalDrag, "", 0.0, 1.0, 0.3, false), 44, 44);
    p.add (slider (Slider::LinearHorizontal, "masterFader", -60.0, 6.0, -3.0, true), 220, 40);

    auto* combo = new ComboBox();
    // The marked text goes in as it is, so the box shows what the skin makes of it. Id 0 means no
    // selection in a combo box, so item ids start at 1.
    combo->addItem ("<< nenhum >>", 1);
    combo->setSelectedId (1, dontSendNotification);
    p.add (combo, 150, 28, true);
    auto* combo2 = new ComboBox();
    // The literal is split after \xad because the letters d and a are hex digits and would be read
    // as part of the escape. The box is kept narrow for its long text.
    combo2->addItem (String (CharPointer_UTF8 ("Sa\xc3\xad" "da 1 \xe2\x86\x92 Sa\xc3\xad" "da 2")), 1);
    combo2->setSelectedId (1, dontSendNotification);
    p.add (combo2, 70, 28);
    auto* editor = new TextEditor();
    editor->setText (String (CharPointer_UTF8 ("Can\xc3\xa7\xc3\xa3o de adora\xc3\xa7\xc3\xa3o")));
    p.add (editor, 170, 28);
    auto* bar = new ScrollBar (true);
    bar->setRangeLimits (0.0, 100.0);
    // The second argument is a size, not an end: the thumb covers 20 to 50 of 100. The limits are
    // set first, since the current range is clamped to them.
    bar->setCurrentRange (20.0, 30.0);
    p.add (bar, 12, 90);
    p.add (new PaintCell ([] (Graphics& g, Component& c) { c.getLookAndFeel().drawLevelMeter (g, c.getWidth(), c.getHeight(), 0.8f); }), 200, 22);
    p.add (new PaintCell ([] (Graphics& g, Component& c)
                          { c.getLookAndFeel().drawTooltip (g, String (CharPointer_UTF8 ("Dica: transpor \xe2\x88\x92" "12 \xe2\x80\xa6 +12 semitons")), c.getWidth(), c.getHeight()); }),
           240, 34);
    // Builds a menu by hand, because a real one opens its own window. The rows are stacked by
    // fixed offsets: the header ends at 6 + 26 = 32, items of 30 follow, the separator takes 92 to
    // 101, and the last item ends at 161 of 168.
    p.add (new PaintCell ([] (Graphics& g, Component& c)
                          {
                              auto& lf = c.getLookAndFeel();
                              lf.drawPopupMenuBackground (g, c.getWidth(), c.getHeight());
                              const int w = c.getWidth() - 12;
                              lf.drawPopupMenuSectionHeader (g, { 6, 6, w, 26 }, "DISPOSITIVO");
                              // The flags after the area are separator, active, highlighted,
                              // ticked and submenu. This row is the highlighted one, and its text
                              // carries the markers seen in the first combo box.
                              lf.drawPopupMenuItem (g, { 6, 32, w, 30 }, false, true, true, false, false, "<< nenhum >>", {}, nullptr, nullptr);
                              lf.drawPopupMenuItem (g, { 6, 62, w, 30 }, false, true, false, true, false, "JACK", "Ctrl+J", nullptr, nullptr);
                              lf.drawPopupMenuItem (g, { 6, 92, w, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
                              lf.drawPopupMenuItem (g, { 6, 101, w, 30 }, false, false, false, true, false, "Desativado", {}, nullptr, nullptr);
                              lf.drawPopupMenuItem (g, { 6, 131, w, 30 }, false, true, false, false, true, "Submenu", {}, nullptr, nullptr);
                              // The false asks for the down arrow. The drawing origin is still the
                              // cell's corner, so it lands in the 6 pixel band above the header.
                              lf.drawPopupMenuUpDownArrow (g, c.getWidth(), 6, false);
                          }),
           200, 168);
    p.add (new PaintCell ([] (Graphics& g, Component& c)
                          {
                              g.setColour (Colour (0xfff5f3f4));
                              int x = 0;
                              for (auto* name : iconNames)
                              {
                                  NordLookAndFeel::drawIcon (g, name, { (float) x, 2.0f, 20.0f, 20.0f }, false);
                                  x += 26;
                              }
                              g.setColour (Colour (0xffff5a6e));
                              // After 22 icons x is 22 * 26 = 572, so this extra one, drawn with
                              // the last flag true, ends at 592 and still fits in the 600 of the
                              // cell.
                              NordLookAndFeel::drawIcon (g, "navLiveCam", { (float) x, 2.0f, 20.0f, 20.0f }, true);
                              juce::ignoreUnused (c);
                          }),
           600, 24, true);
}

// The live-stage skin, the transpose knob and the artwork.
inline void fillLivePanel (FlowPanel& p, TransposeKnobLookAndFeel& knobLook)
{
    // The cells and widgets added below inherit this skin from the panel, apart from the knobs,
    // which get one of their own. The panel keeps just a pointer to it, as it does not own a skin.
    p.setLookAndFeel (&TavrelLiveSkin::getSharedLookAndFeel());
    p.getProperties().set ("tavrelDesktopShell", true);
    p.add (new Caption ("PALCO AO VIVO"), -1, 14, true);

    // A nullptr given for extra makes an empty function, which is why it is tested before the call
    // below.
    struct Style { const char* style; const char* text; bool on; std::function<void (TextButton&)> extra; int w, h; };
    const std::vector<Style> styles = {
        { "rail", "Mesa", true, [] (TextButton& b) { b.getProperties().set ("tavrelIcon", "navAudio"); b.getProperties().set ("tavrelActiveOverride", true); b.getProperties().set ("tavrelU", 0.7); }, 74, 70 },
        { "rail", "Palco", false, [] (TextButton& b) { b.getProperties().set ("tavrelIcon", "navInstruments"); b.getProperties().set ("tavrelU", 0.7); }, 74, 70 },
        { "switch", "", true, nullptr, 70, 30 },
        { "switch", "", false, nullptr, 70, 30 },
        { "mute", "M", true, nullptr, 44, 40 },
        { "solo", "S", true, nullptr, 44, 40 },
        { "mute", "M", false, nullptr, 44, 40 },
        { "edit", "Editar", false, nullptr, 120, 40 },
        { "edit", "Palco", false, nullptr, 120, 40 },
        { "panic", "PANIC", false, [] (TextButton& b) { b.getProperties().set ("tavrelU", 0.5); }, 150, 44 },
        { "primary", "Aplicar", false, [] (TextButton& b) { b.getProperties().set ("tavrelU", 0.6); }, 100, 40 },
        { "arrow", "", false, [] (TextButton& b) { b.getProperties().set ("tavrelDir", -1); }, 40, 40 },
        { "arrow", "", false, [] (TextButton& b) { b.getProperties().set ("tavrelDir", 1); }, 40, 40 },
        { "chip", "\xe2\x9c\x93 Salvo", false, [] (TextButton& b) { b.getProperties().set ("tavrelU", 0.6); }, 110, 36 },
        { "chip", "\xe2\x9a\xa0 Falhou", false, [] (TextButton& b) { b.getProperties().set ("tavrelU", 0.6); }, 110, 36 },
        { "pill", "Oitava", true, [] (TextButton& b) { b.setClickingTogglesState (true); b.getProperties().set ("tavrelU", 0.6); }, 90, 32 },
        { "pill", "+", false, nullptr, 36, 32 },
        { "pill", "-", false, nullptr, 36, 32 },
        { "safetyPanic", "PANICO", false, [] (TextButton& b) { b.getProperties().set ("tavrelStack", true); b.getProperties().set ("tavrelU", 0.6); }, 90, 60 },
        { "safetyAction", "Soltar notas", false, [] (TextButton& b) { b.getProperties().set ("tavrelU", 0.6); }, 160, 40 },
    };
    for (auto& s : styles)
    {
        const String style = s.style, text = CharPointer_UTF8 (s.text);
        const bool on = s.on;
        auto extra = s.extra;
        // Two cells per style, at rest and pressed; hover stays off in both.
        for (int state = 0; state < 2; ++state)
            p.add (new ButtonStateCell ([=] (TextButton& b)
                                        {
                                            b.getProperties().set ("tavrelSkin", style);
                                            b.setButtonText (text);
                                            b.setToggleState (on, dontSendNotification);
                                            // Runs last, so an entry can override what the common
                                            // lines have set.
                                            if (extra) extra (b);
                                        },
                                        false, state == 1, true),
                   s.w, s.h);
    }

    // The style travels in a property here, where the dark skin's faders use the component id. As
    // with the slider helper above, the result must be handed to add().
    auto fader = [] (const char* style, double lo, double hi, double v, int labelW)
    {
        auto* s = new Slider (Slider::LinearVertical, Slider::NoTextBox);
        s->getProperties().set ("tavrelSkin", style);
        s->getProperties().set ("tavrelU", 0.6);
        s->getProperties().set ("tavrelLabelW", labelW);
        s->setRange (lo, hi);
        s->setValue (v, dontSendNotification);
        return s;
    };
    p.add (fader ("channelFader", 0.0, 2.0, 1.0, 0), 70, 170, true);
    p.add (fader ("masterFader", -60.0, 6.0, -6.0, 34), 110, 170);

    for (int i = 0; i < 3; ++i)
    {
        auto* knob = new Slider (Slider::RotaryHorizontalVerticalDrag, Slider::NoTextBox);
        knob->setRange (-24.0, 24.0, 1.0);
        knob->setValue (i == 0 ? 5.0 : i == 1 ? -3.0 : 0.0, dontSendNotification);
        knob->setLookAndFeel (&knobLook);
        // Set on the knob itself, so it wins over the panel's true: knobs 0 and 1 take the compact
        // look at sizes 110 and 70, and knob 2 the desktop one at 110.
        knob->getProperties().set ("tavrelDesktopShell", i == 2);
        p.add (knob, i == 1 ? 70 : 110, i == 1 ? 70 : 110);
    }

    using ImageGetter = const Image& (*)();
    // Holds functions, not images, so a picture is fetched when the cell paints. The drawing loop
    // runs to a fixed 24 and must match the number of entries.
    const ImageGetter pictures[] = {
        TavrelDAWArtwork::piano, TavrelDAWArtwork::electricPiano, TavrelDAWArtwork::organ, TavrelDAWArtwork::synth,
        TavrelDAWArtwork::strings, TavrelDAWArtwork::bells, TavrelDAWArtwork::nordGrandBlackMedium,
        TavrelDAWArtwork::nordGrandAstoriaBrown, TavrelDAWArtwork::nordGrandBrownMedium, TavrelDAWArtwork::nordGrandConcert,
        TavrelDAWArtwork::nordGrandHistoric, TavrelDAWArtwork::nordUprightBlackLarge, TavrelDAWArtwork::nordUprightBrownLarge,
        TavrelDAWArtwork::nordUprightBrownMedium, TavrelDAWArtwork::nordUprightPianette, TavrelDAWArtwork::nordElectricGrand,
        TavrelDAWArtwork::nordRhodesStage, TavrelDAWArtwork::nordRhodesSuitcase, TavrelDAWArtwork::nordWurlitzer,
        TavrelDAWArtwork::nordDigitalPiano, TavrelDAWArtwork::nordClavinet, TavrelDAWArtwork::nordHarpsichord,
        TavrelDAWArtwork::nordMarimba, TavrelDAWArtwork::nordVibraphone,
    };
    // The array is captured by value because the cell paints after this function has returned.
    p.add (new PaintCell ([pictures] (Graphics& g, Component& c)
                          {
                              TavrelDAWArtwork::drawGraphite (g, c.getLocalBounds().toFloat(), 0.9f);
                              const int cols = 12;
                              // The largest square that fits 12 columns and 3 rows: at 780 by 200
                              // it is the smaller of 65 and 66.7, so 65. Two rows take the 24
                              // pictures and the third starts at y = 130.
                              const float cell = jmin ((float) c.getWidth() / (float) cols, (float) c.getHeight() / 3.0f);
                              for (int i = 0; i < 24; ++i)
                                  TavrelDAWArtwork::drawFitted (g, pictures[i](),
                                      { (float) (i % cols) * cell, (float) (i / cols) * cell, cell, cell });
                              const float y = 2.0f * cell;
                              const char* const plugins[] = { "BigSky", "Pianoteq 8", "Synth X", "Plate Reverb", "Delay" };
                              // The tiles are 1.5 cells wide at steps of 1.6, so the fifth ends at
                              // 513.5 when a cell is 65, just before the texture that starts at 8
                              // * 65 = 520.
                              for (int i = 0; i < 5; ++i)
                                  TavrelDAWArtwork::drawPluginArtwork (g, { (float) i * cell * 1.6f, y, cell * 1.5f, cell },
                                                                       plugins[i], i == 2);
                              g.setTiledImageFill (TavrelLiveSkin::grainTexture(), 0, 0, 1.0f);
                              g.fillRect (Rectangle<float> (8.0f * cell, y, 4.0f * cell, cell));
                          }),
           780, 200);
}

// The whole gallery: a title bar drawn by the skin, then the panels.
class SkinGallery : public Component
{
public:
    SkinGallery()
    {
        fillDarkSkinPanel (desktopPanel, true);
        fillDarkSkinPanel (compactPanel, false);
        fillLivePanel (livePanel, knobLook);
        addAndMakeVisible (desktopPanel);
        addAndMakeVisible (compactPanel);
        addAndMakeVisible (livePanel);
        // The framework's ids for the minimise, maximise and close buttons.
        for (int k : { 1, 2, 4 })
        {
            // The skin object is a temporary that is gone after this line, so the button must not
            // depend on it. The layout calls through each stored pointer, so the factory has to
            // return this type for the three ids.
            auto* b = dynamic_cast<NordLookAndFeel::PremiumTitleBarButton*> (NordLookAndFeel().createDocumentWindowButton (k));
            titleButtons.emplace_back (b);
            addAndMakeVisible (b);
        }
        // Comes last because it calls resized(), which places the panels and buttons made above.
        setSize (1280, 720);
    }
    ~SkinGallery() override
    {
        // Detaches the panel from the shared skin, so that no pointer to it remains here.
        livePanel.setLookAndFeel (nullptr);
        // Knobs use knobLook: release them before it goes.
        for (auto* c : livePanel.getChildren())
            c->setLookAndFeel (nullptr);
    }

    void paint (Graphics& g) override
    {
        g.fillAll (findColour (ResizableWindow::backgroundColourId));
        // The title gets the width left of the three buttons: 1280 - 138 = 1142, which is where
        // the last of them is placed.
        getLookAndFeel().drawDocumentWindowTitleBar (dummyWindow, g, getWidth(), titleHeight, 0, getWidth() - 3 * 46,
                                                     nullptr, true);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        auto title = r.removeFromTop (titleHeight);
        // Buttons go from the right edge inwards in the order they were made: at 1280 wide, x is
        // 1234, 1188 and 1142.
        int x = title.getRight();
        for (auto& b : titleButtons)
        {
            x -= 46;
            b->setBounds (x, 0, 46, titleHeight);
        }
        // Multiplies before dividing, as 62 / 100 alone is 0 in integers. At 720 high, 690 remain
        // under the title and the dark panels get 427 of them.
        auto top = r.removeFromTop (r.getHeight() * 62 / 100);
        desktopPanel.setBounds (top.removeFromLeft (top.getWidth() / 2).reduced (3));
        compactPanel.setBounds (top.reduced (3));
        livePanel.setBounds (r.reduced (3));
    }

private:
    static constexpr int titleHeight = 30;
    // Declared before the panels, so it is destroyed after them and the knobs do not outlive their
    // skin.
    TransposeKnobLookAndFeel knobLook;
    FlowPanel desktopPanel, compactPanel, livePanel;
    // Not put on the desktop and given no buttons; it supplies the title text that the skin's
    // title bar call reads from a window.
    DocumentWindow dummyWindow { String (CharPointer_UTF8 ("TavrelDAW \xe2\x80\x94 Galeria do visual")), Colours::black, 0, false };
    std::vector<std::unique_ptr<NordLookAndFeel::PremiumTitleBarButton>> titleButtons;
};
} // namespace tavrelgallery
