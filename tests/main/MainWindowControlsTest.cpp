#include "main/HeaderControls.h"
#include "main/MainKeyHandler.h"
#include "support/Utf8.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <gtest/gtest.h>

namespace
{
struct ButtonRow
{
    juce::Button* button;
    const char* text;
    const char* id;
    const char* tooltip;
    bool toggles;
    bool visible;
};
} // namespace

// The header's buttons as the window shows them at start.
TEST(HeaderControls, CatalogueAtStart)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HeaderControls h;
    juce::Component parent;
    h.addTo(parent);
    const ButtonRow rows[] = {
        { &h.live, "Live", "navLive", "Abrir ou fechar o modo Live de cenas", true, true },
        { &h.liveCam, "Live Cam", "navLiveCam", "TavrelCam: grave a mesa, sua webcam e o áudio da sessão.", false, true },
        { &h.audioMidi(), "Áudio / MIDI", "headerNav", "", false, true },
        { &h.libraries, "Bibliotecas", "navLibraries", "Bibliotecas: baixar e gerenciar os timbres", false, true },
        { &h.plugins, "Plugins", "navPlugins", "Plugins: instrumentos e efeitos instalados no computador", false, true },
        { &h.pad, "Pad", "navPad", "Abrir ou fechar o Pad Contínuo", true, true },
        { &h.save, "✓ Salvo", "navSave", "Salvar a cena atual e, junto, todo o projeto", false, true },
        { &h.brevox, "Brevox", "", "Saturacao suave no barramento master (Brevox). Desligado = som igual ao original.", true, false },
        { &h.scenes, "Cenas", "navScenes", "Cenas: guarde o som completo de cada música do culto", false, false },
        { &h.stage, "Stage", "navStage", "Stage: o painel do Nord Stage 4 em tela cheia", false, false },
        { &h.more, "Mais", "navMore", "Ferramentas e sistema", false, false },
        { &h.midi, "Mapear MIDI", "navMidi", "Mapear MIDI: ligar um botão ou knob do controlador a um controle do app", false, true },
        { &h.clear, "Limpar map.", "", "", false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.button->getButtonText(), tavreltest::u(r.text));
        EXPECT_EQ(r.button->getComponentID(), r.id);
        EXPECT_EQ(r.button->getTooltip(), tavreltest::u(r.tooltip));
        EXPECT_EQ(r.button->getClickingTogglesState(), r.toggles);
        EXPECT_EQ(r.button->isVisible(), r.visible);
        EXPECT_FALSE(r.button->getWantsKeyboardFocus());
    }
    EXPECT_EQ(h.live.findColour(juce::TextButton::buttonOnColourId), juce::Colour(0xff3b6f8e));
    EXPECT_EQ(h.pad.findColour(juce::TextButton::buttonOnColourId), juce::Colour(0xffc4112e));
    EXPECT_EQ(h.save.findColour(juce::TextButton::textColourOffId), juce::Colour(0xff5fd08a));
    EXPECT_EQ(h.clear.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffffb648));
    EXPECT_EQ(h.inputSwitch.getButtonText(), tavreltest::u("Entrada de áudio (guitarra/mic)"));
    // The input switch belongs to the audio page while it is open, to nothing else.
    EXPECT_EQ(h.inputSwitch.getParentComponent(), nullptr);
    EXPECT_EQ(h.notes.getProperties()["tavrelBtnIcon"].toString(), "notes");
}

// Rail mode relabels and styles the navigation; leaving it removes every
// rail property and sets the labels by mode again (the studio button keeps
// "TavrelCam").
TEST(HeaderControls, LeavingRailModeRemovesTheRailStyling)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HeaderControls h;
    mainlayout::Input in;
    in.width = 1280;
    in.height = 720;
    h.apply(mainlayout::compute(in), false, false);
    EXPECT_EQ(h.live.getButtonText(), "Mesa");
    EXPECT_EQ(h.audioMidi().getButtonText(), tavreltest::u("Áudio e MIDI"));
    EXPECT_EQ(h.stage.getProperties()["tavrelSkin"].toString(), "rail");
    EXPECT_EQ(h.stage.getProperties()["tavrelIcon"].toString(), "navInstruments");

    in.width = 899;
    in.height = 700;
    h.apply(mainlayout::compute(in), false, false);
    for (auto* b : { (juce::Button*) &h.live, (juce::Button*) &h.stage, (juce::Button*) &h.clear })
        for (auto* name : { "tavrelSkin", "tavrelU", "tavrelActiveFromToggle", "tavrelIcon" })
            EXPECT_FALSE(b->getProperties().contains(name)) << name;
    EXPECT_EQ(h.live.getButtonText(), "Live");
    EXPECT_EQ(h.audioMidi().getButtonText(), tavreltest::u("Áudio"));
    EXPECT_EQ(h.liveCam.getButtonText(), "TavrelCam");
    EXPECT_EQ(h.audioMidi().getTooltip(), tavreltest::u("Abrir configurações de áudio e MIDI"));

    in.width = 760;
    in.height = 590; // narrow and compact
    h.apply(mainlayout::compute(in), false, false);
    EXPECT_EQ(h.midi.getButtonText(), "Mapear");
    EXPECT_EQ(h.clear.getButtonText(), "Limpar");
}

namespace
{
// Pixels of a picture that pass a test, within a band of rows.
int countPixels(const juce::Image& image, int top, int bottom, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;
    for (int y = juce::jmax(0, top); y < juce::jmin(bottom, image.getHeight()); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}

bool strongRed(juce::Colour c)
{
    return c.getAlpha() > 128 && c.getRed() > 150 && c.getGreen() < 100;
}
} // namespace

// In rail mode every navigation button of the rail is drawn by the live-stage
// skin's "rail" style: its icon above its label, grey while inactive, and the
// accent only when its toggle is on (so "Cenas", never toggled, never looks
// chosen). "Salvar" stays a header button. Leaving rail mode gives the
// buttons back to the dark skin.
TEST(HeaderControls, RailButtonsDrawInTheRailLook)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HeaderControls h;
    mainlayout::Input in;
    in.width = 1280;
    in.height = 720;
    in.pageShown = in.consoleShown = true;
    const auto layout = mainlayout::compute(in);
    ASSERT_TRUE(layout.railMode);
    h.apply(layout, false, false);

    auto* railLook = &TavrelLiveSkin::getSharedLookAndFeel();
    using namespace mainlayout;
    for (auto b :
         { navScenes, navLive, navStage, navMidi, navPad, navPlugins, navStudio, navLibraries, navAudio, navClear })
        EXPECT_EQ(&h.navButton(b).getLookAndFeel(), railLook) << b;
    EXPECT_NE(&h.save.getLookAndFeel(), railLook);
    EXPECT_FALSE(h.save.getProperties().contains("tavrelSkin"));

    // The nine buttons of the rail, at their rail size: each shows an icon
    // and, under it, its label (grey text in the label band), and none but the
    // toggled one carries the accent.
    h.live.setToggleState(true, juce::dontSendNotification); // the console is shown: "Mesa" is on
    for (auto b : { navLive, navScenes, navStage, navPad, navMidi, navStudio, navPlugins, navLibraries, navAudio })
    {
        auto& button = h.navButton(b);
        SCOPED_TRACE(button.getButtonText());
        ASSERT_TRUE(layout.navShown[(size_t) b]);
        const auto bounds = layout.nav[(size_t) b];
        ASSERT_EQ(bounds.getWidth(), 84);
        ASSERT_EQ(bounds.getHeight(), 46);
        button.setBounds(bounds);
        const auto picture = button.createComponentSnapshot(button.getLocalBounds(), false);
        // Icon box: rows 5..25; label box: rows 28..40 (u = 0.7 on a 46 high button).
        const auto drawn = [](juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() > 0.45f; };
        EXPECT_GT(countPixels(picture, 5, 26, drawn), 20) << "icon";
        EXPECT_GT(countPixels(picture, 28, 41, drawn), 15) << "label";
        const bool active = b == navLive;
        EXPECT_EQ(countPixels(picture, 0, 46, strongRed) > 0, active);
        if (active)
        {
            EXPECT_EQ(picture.getPixelAt(0, 23), juce::Colour(0xffff5a6e)); // the accent bar at the left edge
            EXPECT_EQ(picture.getPixelAt(42, 3), juce::Colour(0xff2a1219)); // the active fill
        }
    }

    in.width = 960; // no rail: the dark skin again
    h.apply(mainlayout::compute(in), false, false);
    for (auto b : { navScenes, navLive, navStage, navAudio, navClear })
        EXPECT_EQ(&h.navButton(b).getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel()) << b;
}

namespace
{
struct RecordingActions : MainKeyHandler::Actions
{
    bool visual = false, learnDown = false, about = false;
    juce::StringArray calls;
    bool isVisualLearnOpen() const override { return visual; }
    bool isLearnButtonDown() const override { return learnDown; }
    void concludeLearn() override { calls.add("conclude"); }
    void recallSceneShortcut(int i) override { calls.add("scene " + juce::String(i + 1)); }
    void stepScene(int d) override { calls.add("step " + juce::String(d)); }
    bool isAboutOpen() const override { return about; }
    void closeAbout() override { calls.add("about"); }
    void escapeStop() override { calls.add("stop"); }
    void toggleContinuousPad() override { calls.add("pad"); }
};

juce::KeyPress ch(char c)
{
    return juce::KeyPress(c, {}, (juce::juce_wchar) c);
}
} // namespace

TEST(MainKeys, TableOfKeysByState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::KeyPress esc(juce::KeyPress::escapeKey), space(juce::KeyPress::spaceKey, {}, ' '),
        left(juce::KeyPress::leftKey), right(juce::KeyPress::rightKey);
    struct Case
    {
        bool visual, learnDown, about;
        juce::KeyPress key;
        bool used;
        const char* call;
    };
    const Case cases[] = {
        { false, false, false, ch('1'), true, "scene 1" }, { false, false, false, ch('8'), true, "scene 8" },
        { false, false, false, ch('9'), false, "" },       { false, false, false, left, true, "step -1" },
        { false, false, false, right, true, "step 1" },    { false, false, false, space, true, "pad" },
        { false, false, false, esc, true, "stop" },        { false, false, true, esc, true, "about" },
        { false, true, true, esc, true, "conclude" },      { true, false, false, esc, true, "conclude" },
        { true, false, false, ch('1'), false, "" },        { true, false, false, space, false, "" },
        { true, false, false, left, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription() + " visual=" + juce::String((int) c.visual));
        RecordingActions a;
        a.visual = c.visual;
        a.learnDown = c.learnDown;
        a.about = c.about;
        MainKeyHandler keys(a);
        EXPECT_EQ(keys.keyPressed(c.key, nullptr), c.used);
        EXPECT_EQ(a.calls.joinIntoString(","), c.call);
    }
    // Typing "1" into a text field does not recall scene 1.
    RecordingActions a;
    MainKeyHandler keys(a);
    juce::TextEditor field;
    EXPECT_FALSE(keys.keyPressed(ch('1'), &field));
    EXPECT_TRUE(a.calls.isEmpty());
}
