/*
 * Checks that the texts the GUI framework looks up for itself come out in Portuguese. The first
 * test reads the installed table directly, and the second drives a real save dialog up to its
 * overwrite question and cancels it. The table is global to the process, so each test installs it
 * and takes it out again at its end.
 */
#include "app/PortugueseTexts.h"
#include "app/StdoutLogger.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

TEST(PortugueseTexts, FrameworkLabelsReadInPortuguese)
{
    installPortugueseFrameworkTexts();
    auto* mapping = juce::LocalisedStrings::getCurrentMappings();
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->getLanguageName(), "pt-BR");
    EXPECT_EQ(mapping->getCountryCodes(), juce::StringArray("br"));

    struct Case { const char* key; const char* text; };
    // Keys must match the framework's own strings to the letter, including colons, dots and
    // spacing, or the lookup falls through to the English text.
    const Case cases[] = {
        { "Sample rate:", "Taxa de amostragem:" },
        { "Device:", "Dispositivo:" },
        { "Options...", "Opções..." },
        { "Clear list", "Limpar lista" },
        { "Scan", "Escanear" },
        { "Scan for new or updated XFMTX plug-ins", "Escanear plugins XFMTX novos ou atualizados" },
        { "The following files encountered fatal errors during validation",
          "Falhas isoladas (crash, timeout ou incompatibilidade). O motivo exato foi salvo em %APPDATA%\\TavrelDAW\\PluginScan" },
        { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
          "Reinicia a interface de áudio" },
    };
    // The expected texts hold accented letters, so they are decoded as UTF-8 explicitly; a plain
    // juce::String from a char pointer expects ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(TRANS(c.key), juce::String::fromUTF8(c.text)) << c.key;

    // Keys are compared case-sensitively.
    EXPECT_EQ(TRANS("sample rate:"), "sample rate:");
    // Passing null removes the global table, so that later tests in this process see the
    // framework's default texts.
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

// Saving over a file asks in Portuguese, as every other question: the
// framework's own chooser, as the program opens it to save a backup.
TEST(PortugueseTexts, TheFileChooserAsksBeforeOverwritingInPortuguese)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    installPortugueseFrameworkTexts();
    tavreltest::TempDir dir;
    const auto existing = dir / "Backup Nord.ns4b";
    // The content is a marker: it is compared at the end to show that cancelling left the file as
    // it was.
    ASSERT_TRUE(existing.replaceWithText("antigo"));
    juce::WildcardFileFilter filter("*.ns4b", "*", "ns4b");
    // Save mode with an existing file as the starting point fills in its name, so pressing the
    // action button leads straight to the overwrite question.
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, existing, &filter, nullptr);
    // The true argument turns on the warning about existing files; without it no question would
    // appear.
    juce::FileChooserDialogBox box("Salvar backup Nord", {}, browser, true, juce::Colours::black);
    box.centreWithDefaultSize(nullptr);
    box.setVisible(true);
    auto textButton = [](juce::Component& parent, const juce::String& text) -> juce::TextButton* {
        // Searches depth first and returns the first button whose text matches exactly, or null.
        // It is a std::function because a lambda cannot call itself by name.
        std::function<juce::TextButton*(juce::Component&)> find = [&](juce::Component& c) -> juce::TextButton* {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
                    return b;
                if (auto* inner = find(*child))
                    return inner;
            }
            return nullptr;
        };
        return find(parent);
    };
    auto* save = textButton(box, juce::String::fromUTF8("Salvar"));
    ASSERT_NE(save, nullptr) << "the chooser's action button is not \"Salvar\"";
    EXPECT_NE(textButton(box, "Nova pasta"), nullptr);
    tavreltest::pumpUntil([&] { return save->isEnabled(); }, 3000);
    // The click is posted rather than run at once, so the message loop has to be pumped below
    // before the question can exist.
    save->triggerClick();
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            // The cast yields null both when nothing is modal and when the modal component is of
            // another type, so the wait continues until an alert is up.
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr;
        },
        3000));
    EXPECT_EQ(alert->getName(), juce::String::fromUTF8("O arquivo já existe"));
    // (The framework keeps the box's message to itself: its two texts as the box looks them up.)
    EXPECT_EQ(TRANS("There's already a file called: FLNM"),
              juce::String::fromUTF8("Já existe um arquivo chamado: FLNM"));
    EXPECT_EQ(TRANS("Are you sure you want to overwrite it?"), juce::String::fromUTF8("Deseja substituí-lo?"));
    EXPECT_NE(textButton(*alert, "Substituir"), nullptr);
    EXPECT_NE(textButton(*alert, "Cancelar"), nullptr);
    // Result 0 stands for cancelling. The framework finishes closing the box from the message
    // loop, hence the pumping, and the alert pointer must not be used after this.
    alert->exitModalState(0);
    tavreltest::pumpFor(50);
    EXPECT_EQ(existing.loadFileAsString(), "antigo");
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}
