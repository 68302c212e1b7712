#include "app/PortugueseTexts.h"
#include "app/StdoutLogger.h"

#include <gtest/gtest.h>

TEST(PortugueseTexts, FrameworkLabelsReadInPortuguese)
{
    installPortugueseFrameworkTexts();
    auto* mapping = juce::LocalisedStrings::getCurrentMappings();
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->getLanguageName(), "pt-BR");
    EXPECT_EQ(mapping->getCountryCodes(), juce::StringArray("br"));

    struct Case { const char* key; const char* text; };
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
    for (const auto& c : cases)
        EXPECT_EQ(TRANS(c.key), juce::String::fromUTF8(c.text)) << c.key;

    // Keys are compared case-sensitively.
    EXPECT_EQ(TRANS("sample rate:"), "sample rate:");
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}
