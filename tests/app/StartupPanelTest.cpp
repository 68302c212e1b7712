// The startup panel's choices and texts, and the library stand-in's byte sizes.
#include "app/StartupPanel.h"
#include "library/services/RefusedPacks.h"
#include "library/services/ServiceEndpoints.h"

#include "support/LocalHttpsService.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using TavrelDAWServices::LibraryPack;

namespace
{
// Builds a catalogue record for the tests. The sizes are the same whether or not a download
// exists, and download_bytes feeds the "1,2 GB" expected in the first-run text, so changing it
// means changing that text too.
LibraryPack pack(const char* id, bool included, bool featured, bool download)
{
    LibraryPack p;
    p.id = id;
    p.name = juce::String("Pack ") + id;
    p.description = "Tudo";
    p.included = included;
    p.featured = featured;
    p.download_bytes = 1200000000;
    p.installed_bytes = 3000000000;
    // Without a download the URL and checksum stay empty, which is how the cases below tell a
    // downloadable pack from one that is only listed.
    if (download)
    {
        // The host is asked for while the record is built, so a test that redirects the service
        // host has to do so before calling this helper.
        p.download_url = "https://" + TavrelDAWServices::endpoints::serviceHost() + "/api/v1/library/files/"
                         + juce::String(id) + ".zip";
        // 32 times "ab" gives 64 hex digits, the length of a SHA-256 digest written as text.
        p.sha256 = juce::String::repeatedString("ab", 32);
    }
    return p;
}
} // namespace

// Most lists put a losing pack ahead of the winner, so list order alone cannot give the expected
// pick. In the first case tavrel-full comes first, featured and downloadable, yet culto-offline
// wins.
TEST(StartupPanel, PicksTheStarterPackByTheFirstRuleThatMatches)
{
    const struct
    {
        const char* name;
        std::vector<LibraryPack> packs;
        const char* expected; // nullptr: none
    } cases[] = {
        { "lightweight first",
          { pack("tavrel-full", true, true, true), pack("culto-offline", true, false, true) },
          "culto-offline" },
        { "featured with a download, not tavrel-live",
          { pack("tavrel-live", true, true, true), pack("strings", true, true, true) },
          "strings" },
        { "only tavrel-live, featured (rule 3)", { pack("tavrel-live", true, true, false) }, "tavrel-live" },
        { "included with a download", { pack("a", true, false, false), pack("b", true, false, true) }, "b" },
        { "included only", { pack("x", false, true, true), pack("y", true, false, false) }, "y" },
        { "nothing included", { pack("x", false, true, true) }, nullptr },
        { "lightweight ids are exact",
          { pack("Culto-Offline", true, false, true), pack("z", true, false, false) },
          "Culto-Offline" },
    };
    for (const auto& c : cases)
    {
        const auto* picked = StartupPanel::pickStarterPack(c.packs);
        if (c.expected == nullptr)
            EXPECT_EQ(picked, nullptr) << c.name;
        else
        {
            // Has to be an ASSERT: the next line dereferences the pointer. A null here ends the
            // whole test, so later cases do not run.
            ASSERT_NE(picked, nullptr) << c.name;
            EXPECT_EQ(picked->id, c.expected) << c.name;
        }
    }
}

// The unit is chosen from the byte count before rounding: 999999 is below a million, so it stays
// in KB and rounds up to "1000 KB". A single byte would round to 0 but shows as 1 KB, while zero
// and negative sizes give an empty text.
TEST(StartupPanel, ByteSizesInDecimalUnitsWithAComma)
{
    const struct
    {
        // 64 bits are needed: 12300000000 does not fit in 32.
        juce::int64 bytes;
        const char* text;
    } cases[] = { { 0, "" },
                  { -5, "" },
                  { 1, "1 KB" },
                  { 1499, "1 KB" },
                  { 999999, "1000 KB" },
                  { 1000000, "1,0 MB" },
                  { 450500000, "450,5 MB" },
                  { 12300000000, "12,3 GB" } };
    for (const auto& c : cases)
        EXPECT_EQ(TavrelDAWServices::formatByteSize(c.bytes), c.text) << c.bytes;
}

// One panel goes through all the views in turn, so the order matters: the callbacks and counters
// set early are still in use at the end.
TEST(StartupPanel, ViewsTextsAndButtons)
{
    if (!tavreltest::ensureDisplay()) // the install turns the screen saver off through the display
        GTEST_SKIP() << "no X display";
    tavreltest::TempDir dir;
    // Declared after dir, so it is destroyed first and the variable never outlives the folder it
    // names.
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    // The service host is a port that refuses at once, so an install fails
    // whatever servers run on the machine.
    tavreltest::ClosedPort closed;
    tavreltest::ScopedEnv host("TAVRELDAW_QA_SERVICE_HOST", closed.authority());
    StartupPanel panel;
    panel.showChecking();
    EXPECT_EQ(panel.getHeadline(), "TAVRELDAW  /  ANDROID");
    EXPECT_EQ(panel.getProgress(), -1.0f);
    EXPECT_FALSE(panel.getPrimaryButton().isVisible());

    // Unreachable, with a retry: both buttons, secondary on the left.
    int retries = 0, continues = 0;
    panel.onRetry = [&] { ++retries; };
    panel.onContinue = [&] { ++continues; };
    // The first argument is the pack to offer, null for none; the second tells whether the service
    // answered. Null with false gives the retry view, null with true leaves only the way on
    // without a download.
    panel.showFirstRunChoice(nullptr, false);
    EXPECT_EQ(panel.getView(), StartupPanel::firstRun);
    EXPECT_EQ(panel.getStatus(),
              juce::String::fromUTF8("Não foi possível falar com o servidor agora. Confira a internet "
                                     "do computador e clique em Tentar novamente."));
    EXPECT_EQ(panel.getPrimaryButton().getButtonText(), "Tentar novamente");
    // Two buttons of 309 with a gap of 10 span 96 to 724, centred on 410.
    EXPECT_EQ(panel.getSecondaryButton().getBounds(), juce::Rectangle<int>(96, 412, 309, 58));
    EXPECT_EQ(panel.getPrimaryButton().getBounds(), juce::Rectangle<int>(415, 412, 309, 58));
    // triggerClick only posts the click, so messages must be pumped before the counter is read.
    panel.getPrimaryButton().triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(retries, 1);
    // The button stays disabled after the click, so a second press cannot start another check
    // while one is running.
    EXPECT_EQ(panel.getPrimaryButton().getButtonText(), "Verificando...");
    EXPECT_FALSE(panel.getPrimaryButton().isEnabled());

    // Reachable, a lightweight pack with a download.
    const auto light = pack("culto-offline", true, false, true);
    panel.showFirstRunChoice(&light, true);
    EXPECT_EQ(panel.getStatus(),
              juce::String::fromUTF8("CULTO OFFLINE  /  download 1,2 GB\nPico estimado de espaço: 4,5 GB\nPartes já "
                                     "retomadas podem reduzir esse pico.\nPads A–G para culto ao vivo sem baixar 12 GB "
                                     "agora.\nPrefira Wi-Fi e mantenha o app aberto durante a instalação."));
    EXPECT_EQ(panel.getPrimaryButton().getButtonText(), "Baixar Culto offline");
    // The installer runs and refuses the pack (its record names no install
    // folder): the failure view with the installer's own text.
    panel.startLibraryInstall();
    // The install view is up as soon as the call returns, before any message is pumped; the
    // failure comes later through the message loop.
    EXPECT_EQ(panel.getHeadline(), "INSTALADOR DE BIBLIOTECAS");
    EXPECT_EQ(panel.getStatus(), "Preparando download...");
    EXPECT_EQ(panel.getSecondaryButton().getButtonText(), "Cancelar");
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return panel.getHeadline() == juce::String::fromUTF8("NÃO FOI POSSÍVEL INSTALAR"); }, 30000));
    EXPECT_EQ(panel.getStatus(), juce::String::fromUTF8("Pack sem URL segura ou checksum válido"));
    EXPECT_EQ(panel.getPrimaryButton().getButtonText(), "Tentar novamente");

    // Only the secondary button: centred, 310 wide at most.
    panel.showFirstRunChoice(nullptr, true);
    EXPECT_FALSE(panel.getPrimaryButton().isVisible());
    // 255 plus half of 310 is 410, the same centre the pair of buttons had.
    EXPECT_EQ(panel.getSecondaryButton().getBounds(), juce::Rectangle<int>(255, 412, 310, 58));

    // "Abrir sem baixar" writes the marker and goes on.
    EXPECT_FALSE(StartupPanel::starterChoiceMarker().exists());
    panel.getSecondaryButton().triggerClick();
    tavreltest::pumpFor(50);
    // Still one in total, so no earlier step called onContinue.
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(StartupPanel::starterChoiceMarker().loadFileAsString(), "1");
    // Shows that the marker followed the redirected data folder and did not land in the user's
    // own.
    EXPECT_TRUE(StartupPanel::starterChoiceMarker().getFullPathName().startsWith(dir.file().getFullPathName()));

    panel.showReady();
    EXPECT_EQ(panel.getView(), StartupPanel::ready);
    EXPECT_EQ(panel.getProgress(), 1.0f);
}

// The starter pack refused for its own contents would come back the same:
// the panel offers only to open the program, and says the downloaded files
// were removed.
TEST(StartupPanel, ARefusedStarterPackOffersNoRetry)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    StartupPanel panel;
    int continues = 0;
    panel.onContinue = [&] { ++continues; };
    const auto light = pack("culto-offline", true, false, true);
    panel.showFirstRunChoice(&light, true);
    // The refusal is recorded before the finish is reported, so it is already in place when the
    // panel has to choose between the refused view and the ordinary failure view.
    TavrelDAWServices::refusedpacks::remember(light, "Pack contem uma entrada ZIP nao permitida");
    // Reporting the result directly keeps the installer and the network out of this test.
    panel.handleInstallFinished(false, "Pack contem uma entrada ZIP nao permitida");
    EXPECT_EQ(panel.getHeadline(), "PACOTE RECUSADO");
    EXPECT_EQ(panel.getStatus(), "Pack contem uma entrada ZIP nao permitida");
    // The way on without a download, on the secondary button in the other test, takes the primary
    // button here and still ends in onContinue.
    EXPECT_EQ(panel.getPrimaryButton().getButtonText(), "Abrir sem baixar");
    EXPECT_FALSE(panel.getSecondaryButton().isVisible());
    panel.getPrimaryButton().triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(continues, 1);
}
