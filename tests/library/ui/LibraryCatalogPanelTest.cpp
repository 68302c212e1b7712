// The catalog page and its pack cards: the card state table against folders
// on disk, the page's status texts, rectangles, filters and cards from a
// refresh, the 100 MiB question, and an install that fails against a service
// that refuses (the card offers a new attempt). The page's own refresh goes
// to a port that refuses at once.
#include "library/ui/LibraryCatalogPanel.h"
#include "../LibrarySandbox.h"
#include "../PackFixtures.h"
#include "library/services/RefusedPacks.h"
#include "library/ui/LibraryPackCard.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using TavrelDAWServices::LibraryPack;

namespace
{
// Expected texts carry accents as UTF-8 bytes. JUCE's plain const char* constructor is meant for
// ASCII, so accented literals go through here before they are compared.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The folder where the cards look for packs while the sandbox is in force. What a test writes
// below it decides the state a card shows, so it must be written before the card or page reads it.
juce::File libraries(const librarytest::Sandbox& s)
{
    return s.root.getChildFile("data/Libraries");
}

// A pack the user is entitled to: with included left false the card would show a price instead of
// a download. The default version 2 matches the marker that the refresh test writes for "cordas".
LibraryPack catalogPack(const juce::String& id, int version = 2)
{
    auto p = packtest::pack(id, 1, 1000, version);
    p.included = true;
    p.name = "Pack " + id;
    return p;
}

// Writes the record that marks a folder as an installed pack, for example
// {"id":"cordas","version":2}. The folder is created first because writing the text does not
// create it. The id is pasted in unescaped, so use plain ids only.
void writeMarker(const juce::File& folder, const juce::String& id, int version)
{
    folder.createDirectory();
    folder.getChildFile(".tavreldaw-library.json")
        .replaceWithText("{\"id\":\"" + id + "\",\"version\":" + juce::String(version) + "}");
}

// The text is no playable audio. The table expects the same bytes to count as a sample under .wav,
// .flac and .aiff, so these cases depend on the file's name and place, not on decoding it.
void writeSample(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("RIFF....WAVE");
}

// One row of the state table: how to prepare the pack and the disk, then what the card must show
// for them.
struct CardCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    // Runs before the card is built and may change both the pack and the disk. The folder it
    // receives is only a path, which a row must create itself; "NotInstalled" leaves it absent.
    std::function<void(LibraryPack&, const juce::File& folder)> setUp;
    bool validated;
    // UTF-8 bytes, compared through utf8(). A hex escape swallows every hex digit after it, which
    // is why "INCLU\xc3\x8d" is closed before "DA": joined, the D and the A would be read as part
    // of the escape.
    const char* badge;
    // Alpha comes first: 0x6bffffff is white at 107/255, about 42% opacity, while the 0xff colours
    // are opaque.
    juce::uint32 colour;
    const char* button;
    bool enabled;
    bool installed;
};

// The rows differ in few conditions, so neighbours show which one decides. Marker and audio
// together give "INSTALADA", either one alone gives "PRECISA DE REPARO", and an absent folder
// gives a download.
const CardCase cardCases[] = {
    { "Installed",
      [](LibraryPack& p, const juce::File& f) {
          writeMarker(f, p.id, p.version);
          writeSample(f.getChildFile("Pads/a.wav"));
      },
      true, "INSTALADA", 0xff63d28b, "Instalada", false, true },
    { "InstalledBeforeValidationKeepsItsButton",
      [](LibraryPack& p, const juce::File& f) {
          // Same state as the row above but with a catalog not yet validated. An installed pack
          // keeps its button text, while a pack not installed shows the waiting text until
          // validation.
          writeMarker(f, p.id, p.version);
          writeSample(f.getChildFile("a.flac"));
      },
      false, "INSTALADA", 0xff63d28b, "Instalada", false, true },
    { "SoldSeparatelyShowsThePriceInCapitals",
      [](LibraryPack& p, const juce::File&) {
          // Lower case on purpose: the badge must come out as "R$ 29,90", which shows that the
          // card raises the label to capitals.
          p.included = false;
          p.price_label = "r$ 29,90";
      },
      true, "R$ 29,90", 0xffe2ad54, "Em breve", false, false },
    { "SoldSeparatelyWithoutPrice", [](LibraryPack& p, const juce::File&) { p.included = false; }, true,
      "VENDIDA SEPARADAMENTE", 0xffe2ad54, "Em breve", false, false },
    { "FolderWithoutAudioNeedsRepair",
      [](LibraryPack& p, const juce::File& f) {
          // The marker agrees with the pack, yet a text file is all the folder holds, so the
          // marker alone must not count as installed.
          writeMarker(f, p.id, p.version);
          f.getChildFile("leia.txt").replaceWithText("x");
      },
      true, "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
    { "MarkerMissingNeedsRepair", [](LibraryPack&, const juce::File& f) { writeSample(f.getChildFile("a.wav")); }, true,
      "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
    { "FileWhereTheFolderShouldBe", [](LibraryPack&, const juce::File& f) { f.replaceWithText("x"); }, true,
      "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
    { "OlderVersionInstalled",
      [](LibraryPack& p, const juce::File& f) {
          // The catalog offers 4 and the marker says 3. The audio is there, so the card must ask
          // for an update rather than a repair, and must not report the pack as installed.
          p.version = 4;
          writeMarker(f, p.id, 3);
          writeSample(f.getChildFile("a.aiff"));
      },
      true, "ATUALIZA\xc3\x87\xc3\x83O DISPON\xc3\x8dVEL", 0xffe2ad54, "Atualizar", true, false },
    { "NotInstalled", [](LibraryPack&, const juce::File&) {}, true,
      "INCLU\xc3\x8d"
      "DA",
      0xffff5a6e, "Baixar", true, false },
    { "NotInstalledBeforeValidation", [](LibraryPack&, const juce::File&) {}, false,
      "INCLU\xc3\x8d"
      "DA",
      0xffff5a6e, "Verificando...", false, false },
    { "NoDownload",
      [](LibraryPack& p, const juce::File&) {
          // Both the parts and the total are emptied, so nothing can be fetched. Even with a
          // validated catalog the button stays disabled.
          p.parts.clear();
          p.download_bytes = 0;
      },
      true, "EM BREVE", 0x6bffffff, "Indispon\xc3\xadvel", false, false },
    { "PadsSplitOverTwoFoldersNeedRepair",
      [](LibraryPack& p, const juce::File& f) {
          // The test passes the "cordas" folder, but this row renames the pack, so its files go to
          // the sibling folder that install_folder now names. Written to f itself, they would be
          // outside the pack's folder.
          p.id = "pad-continuo";
          p.install_folder = "pad-continuo";
          writeMarker(f.getSiblingFile("pad-continuo"), p.id, p.version);
          // Seven pads, A to G, are split as three in "um" and four in "dois". Marker and audio
          // are both present, so the repair state comes from no single folder holding the full
          // set.
          for (const char* n : { "A", "B", "C" })
              writeSample(f.getSiblingFile("pad-continuo").getChildFile(juce::String("um/pad_") + n + ".wav"));
          for (const char* n : { "D", "E", "F", "G" })
              writeSample(f.getSiblingFile("pad-continuo").getChildFile(juce::String("dois/pad_") + n + ".wav"));
      },
      true, "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false },
    { "PadsTogetherInASubFolder",
      [](LibraryPack& p, const juce::File& f) {
          p.id = "pad-continuo";
          p.install_folder = "pad-continuo";
          writeMarker(f.getSiblingFile("pad-continuo"), p.id, p.version);
          // The same seven pads in one folder are enough, and that folder may lie below the pack's
          // own.
          for (const char* n : { "A", "B", "C", "D", "E", "F", "G" })
              writeSample(f.getSiblingFile("pad-continuo").getChildFile(juce::String("pads/pad_") + n + ".wav"));
      },
      true, "INSTALADA", 0xff63d28b, "Instalada", false, true },
};

class PackCardStates : public ::testing::TestWithParam<CardCase>
{};
} // namespace

TEST_P(PackCardStates, FollowTheTable)
{
    // Components reach the display: a test's own, never whatever DISPLAY names.
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    const auto& c = GetParam();
    librarytest::Sandbox sandbox;
    // The sandbox comes first so that the paths lead into it, then setUp, then the card. The card
    // is checked right after construction, so a setUp that ran later would not be seen.
    auto pack = catalogPack("cordas");
    c.setUp(pack, libraries(sandbox).getChildFile("cordas"));
    // The last argument is the button text for a pack that cannot be offered yet; the row
    // "NotInstalledBeforeValidation" expects to read it back.
    LibraryPackCard card(pack, c.validated, "Verificando...");
    EXPECT_EQ(card.getBadge(), utf8(c.badge));
    EXPECT_EQ(card.getBadgeColour().getARGB(), c.colour) << card.getBadgeColour().toDisplayString(true);
    EXPECT_EQ(card.getButton().getButtonText(), utf8(c.button));
    EXPECT_EQ(card.getButton().isEnabled(), c.enabled);
    EXPECT_EQ(card.isInstalled(), c.installed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackCardStates, ::testing::ValuesIn(cardCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

TEST(PackCard, ButtonSizesAndDescriptions)
{
    // Components reach the display: a test's own, never whatever DISPLAY names.
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    librarytest::Sandbox sandbox;
    auto pack = catalogPack("tavrel-live");
    // With no description of its own, this pack must show a built-in text, checked below.
    pack.description = {};
    LibraryPackCard card(pack, true, {});
    // Each button keeps a right margin and is centred vertically. At height 130 the margin is 18
    // and the width 136, so x is 600 - 18 - 136 = 446 and y is (130 - 42) / 2 = 44.
    struct Size
    {
        int height;
        juce::Rectangle<int> button;
    } sizes[] = { { 100, { 600 - 10 - 112, 32, 112, 36 } },
                  { 112, { 600 - 14 - 150, 32, 150, 48 } },
                  { 130, { 600 - 18 - 136, 44, 136, 42 } } };
    for (const auto& s : sizes)
    {
        card.setSize(600, s.height);
        EXPECT_EQ(card.getButton().getBounds(), s.button) << s.height;
    }
    EXPECT_EQ(card.descriptionText(), utf8("Pianos, pads, strings, bells e synths (v\xc3\xa1rios GB)."));
    // While busy, the progress text takes the place of the description and the button is disabled,
    // so a second click cannot start the install again.
    card.setBusy(0.4f, "Baixando parte 1/2...");
    EXPECT_EQ(card.descriptionText(), "Baixando parte 1/2...");
    EXPECT_EQ(card.getButton().getButtonText(), "Instalando...");
    EXPECT_FALSE(card.getButton().isEnabled());
    card.setFailed("Sem espaco livre");
    EXPECT_EQ(card.getBadge(), "TENTE NOVAMENTE");
    EXPECT_EQ(card.getButton().getButtonText(), "Tentar novamente");
    EXPECT_TRUE(card.getButton().isEnabled());
    EXPECT_EQ(card.descriptionText(), "Sem espaco livre");
}

// A pack refused for its own contents in this run (its parts broke the pack
// rules, so a new download would bring the same bytes): its card says so, with
// the reason, and offers no retry; a pack with other digests is offered again.
TEST(PackCard, ARefusedPackOffersNoRetry)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    librarytest::Sandbox sandbox;
    const auto pack = catalogPack("pads-noite");
    LibraryPackCard card(pack, true, {});
    EXPECT_EQ(card.getButton().getButtonText(), "Baixar");
    // This call makes the difference: the card test above calls setFailed without it and gets an
    // enabled "Tentar novamente". It must come before setFailed, which is where this card picks up
    // the refusal.
    TavrelDAWServices::refusedpacks::remember(pack, "Pack contem uma entrada ZIP nao permitida");
    card.setFailed("Pack contem uma entrada ZIP nao permitida");
    EXPECT_EQ(card.getBadge(), "PACOTE RECUSADO");
    EXPECT_FALSE(card.getButton().isEnabled());
    EXPECT_NE(card.getButton().getButtonText(), "Tentar novamente");
    EXPECT_EQ(card.descriptionText(), "Pack contem uma entrada ZIP nao permitida");
    // The page opened again shows the same.
    LibraryPackCard reopened(pack, true, {});
    EXPECT_EQ(reopened.getBadge(), "PACOTE RECUSADO");
    EXPECT_FALSE(reopened.getButton().isEnabled());
    EXPECT_EQ(reopened.descriptionText(), "Pack contem uma entrada ZIP nao permitida");

    auto corrected = pack;
    // Id and version stay the same and only the digest changes, to 64 characters as in a hex
    // SHA-256. A refusal must therefore follow the contents, not the pack's name.
    corrected.parts[0].sha256 = juce::String::repeatedString("b", 64);
    LibraryPackCard offered(corrected, true, {});
    EXPECT_EQ(offered.getButton().getButtonText(), "Baixar");
    EXPECT_TRUE(offered.getButton().isEnabled());
}

namespace
{
// The page's first refresh (against the refusing port) has come back.
void settle(LibraryCatalogPanel& page)
{
    // The page starts a refresh by itself. Tests wait for it here, or its late result could
    // replace the one they apply. A timeout is recorded as a failure but returns only from this
    // helper, so the calling test goes on.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !page.isRefreshing(); }, 20000));
    tavreltest::pumpFor(30);
}

// A successful refresh holding the given packs in their order, with the status codes left at their
// defaults.
TavrelDAWServices::StartupCheck liveCheck(std::vector<LibraryPack> packs)
{
    TavrelDAWServices::StartupCheck check;
    check.catalogLive = true;
    check.manifest.valid = true;
    check.manifest.libraries = std::move(packs);
    return check;
}
} // namespace

TEST(CatalogPage, StatusTable)
{
    const auto s1 = LibraryCatalogPanel::statusMessage(1, true);
    EXPECT_EQ(s1.badge, utf8("Sem conex\xc3\xa3o"));
    EXPECT_EQ(s1.statusLine, utf8("Sem conex\xc3\xa3o. Bibliotecas instaladas continuam dispon\xc3\xadveis."));
    EXPECT_EQ(s1.emptyText,
              utf8("Cat\xc3\xa1logo indispon\xc3\xadvel.\nConecte-se e clique em Atualizar cat\xc3\xa1logo."));
    const auto s3 = LibraryCatalogPanel::statusMessage(3, false);
    EXPECT_EQ(s3.badge, utf8("N\xc3\xa3o validado"));
    EXPECT_EQ(s3.emptyText, utf8("N\xc3\xa3o foi poss\xc3\xadvel validar o cat\xc3\xa1logo.\nClique em Atualizar "
                                 "cat\xc3\xa1logo para tentar novamente."));
    EXPECT_EQ(LibraryCatalogPanel::statusMessage(2, false).statusLine,
              utf8("Cat\xc3\xa1logo indispon\xc3\xadvel no servidor. Tente novamente."));
    EXPECT_EQ(LibraryCatalogPanel::statusMessage(0, true).badge, utf8("Indispon\xc3\xadvel"));
    // Code 4 has no text of its own and gives an empty badge, unlike 0, which still reads as
    // unavailable.
    EXPECT_TRUE(LibraryCatalogPanel::statusMessage(4, true).badge.isEmpty());
}

TEST(CatalogPage, PageRectangleAndLayout)
{
    // A large window gets a centred 900 x 590 page: (1280 - 900) / 2 = 190 and (720 - 590) / 2 =
    // 65. A small one gets the whole window less 4 on each side, so 800 becomes 792.
    EXPECT_EQ(LibraryCatalogPanel::pageBounds({ 0, 0, 1280, 720 }), juce::Rectangle<int>(190, 65, 900, 590));
    EXPECT_EQ(LibraryCatalogPanel::pageBounds({ 0, 0, 800, 480 }), juce::Rectangle<int>(4, 4, 792, 472));

    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    librarytest::Sandbox sandbox;
    LibraryCatalogPanel page;
    settle(page);
    page.setBounds(0, 0, 1280, 720);
    // Inner area (216, 91, 848, 538): header 82 with 38-high buttons, filter row, viewport.
    EXPECT_EQ(page.getRefreshButton().getBounds(), juce::Rectangle<int>(768, 113, 176, 38));
    // The buttons are packed to the right: 954 + 110 = 1064, the inner edge 216 + 848, with a gap
    // of 10 to the refresh button. Their y is 91 + (82 - 38) / 2 = 113.
    EXPECT_EQ(page.getCloseButton().getBounds(), juce::Rectangle<int>(954, 113, 110, 38));
    EXPECT_EQ(page.getFilterButton(0).getBounds(), juce::Rectangle<int>(216, 185, 137, 36));
    // Each filter takes 137 plus a gap of 4, so the third starts at 216 + 2 * 141 = 498.
    EXPECT_EQ(page.getFilterButton(2).getBounds(), juce::Rectangle<int>(498, 185, 137, 36));
    // The list starts 10 below the filters, 185 + 36 + 10 = 231, and fills the rest: 231 + 398 =
    // 629, the inner bottom 91 + 538.
    EXPECT_EQ(page.getViewport().getBounds(), juce::Rectangle<int>(216, 231, 848, 398));
}

TEST(CatalogPage, CardsFromARefreshAndTheFilters)
{
    // Components reach the display: a test's own, never whatever DISPLAY names.
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    librarytest::Sandbox sandbox;
    LibraryCatalogPanel page;
    page.setBounds(0, 0, 1280, 720);
    settle(page);
    // The refusing port: no connection, no manifest, nothing installed.
    EXPECT_FALSE(page.isValidated());
    EXPECT_EQ(page.cardCount(), 0);
    EXPECT_TRUE(page.getEmptyLabel().isVisible());
    EXPECT_EQ(page.getEmptyLabel().getText(), LibraryCatalogPanel::statusMessage(1, false).emptyText);

    // One pack is installed; the manifest adds two more and two keyboard packs.
    auto installed = catalogPack("cordas");
    writeMarker(libraries(sandbox).getChildFile("cordas"), "cordas", 2);
    writeSample(libraries(sandbox).getChildFile("cordas/a.wav"));
    auto grand = catalogPack("grand-hall");
    auto named = catalogPack("extra");
    // Its id says nothing about keyboards, so this pack shows that the name alone can keep a pack
    // off the page. "grand-hall" carries the word in both id and name.
    named.name = "Rhodes Classic";
    // "cordas" arrives in the manifest and in the installed list. Five packs less two keyboard
    // packs leave three cards, so the installed copy must not add a fourth.
    page.applyRefreshResult(liveCheck({ catalogPack("pads"), installed, grand, named, catalogPack("bells") }),
                            { installed });
    EXPECT_TRUE(page.isValidated());
    EXPECT_EQ(page.getStatusText(), utf8("Cat\xc3\xa1logo atualizado e pronto"));
    ASSERT_EQ(page.cardCount(), 3); // pads, cordas (once), bells
    EXPECT_EQ(page.card(1)->getPack().id, "cordas");
    EXPECT_TRUE(page.card(1)->isInstalled());

    // Filter 1 shows installed packs and 2 the others. Cards are hidden, not removed, so their
    // indexes hold. triggerClick only posts a message, hence the pumping before the checks.
    page.getFilterButton(1).triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(page.getFilter(), 1);
    EXPECT_FALSE(page.card(0)->isVisible());
    EXPECT_TRUE(page.card(1)->isVisible());
    page.getFilterButton(2).triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_TRUE(page.card(0)->isVisible());
    EXPECT_FALSE(page.card(1)->isVisible());
    EXPECT_TRUE(page.card(2)->isVisible());
    EXPECT_FALSE(page.getEmptyLabel().isVisible());

    // Offline with the installed pack: its own card from the record, not validated.
    page.applyFilter(0);
    TavrelDAWServices::StartupCheck offline;
    offline.updateStatus = 1;
    offline.catalogStatus = 1;
    // This result brings no manifest, so the cards come from the earlier one. The pack not
    // installed now shows the connection state on a disabled button.
    page.applyRefreshResult(offline, { installed });
    EXPECT_FALSE(page.isValidated());
    EXPECT_EQ(page.getStatusText(), LibraryCatalogPanel::statusMessage(1, true).statusLine);
    ASSERT_EQ(page.cardCount(), 3); // the manifest held from before, and the installed pack
    EXPECT_EQ(page.card(0)->getButton().getButtonText(), utf8("Sem conex\xc3\xa3o"));
    EXPECT_FALSE(page.card(0)->getButton().isEnabled());
    EXPECT_EQ(page.card(1)->getButton().getButtonText(), "Instalada");
}

TEST(CatalogPage, LargeDownloadsAskFirstAndAFailedInstallOffersARetry)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    librarytest::Sandbox sandbox;
    juce::Component parent;
    parent.setSize(1280, 720);
    LibraryCatalogPanel page;
    parent.addAndMakeVisible(page);
    page.setBounds(parent.getLocalBounds());
    settle(page);
    bool closed = false;
    page.onClose = [&] { closed = true; };

    auto big = catalogPack("amplo");
    // Exactly 100 * 1024 * 1024 bytes, the smallest size that asks; the other pack is one byte
    // below it. Part and total are changed together so that they agree.
    big.parts[0].download_bytes = 104857600;
    big.download_bytes = 104857600;
    auto small = catalogPack("pequeno");
    small.parts[0].download_bytes = 104857599;
    small.download_bytes = 104857599;
    page.applyRefreshResult(liveCheck({ big, small }), {});
    ASSERT_EQ(page.cardCount(), 2);

    page.card(0)->getButton().triggerClick();
    tavreltest::pumpFor(30);
    ASSERT_NE(page.getQuestion(), nullptr);
    EXPECT_FALSE(page.isInstalling());
    // The answer reaches the page through the message loop, so the install state is checked only
    // after pumping.
    page.getQuestion()->exitModalState(0); // "Cancelar"
    tavreltest::pumpFor(30);
    EXPECT_FALSE(page.isInstalling());

    // One byte less installs at once; the service refuses, so the install fails.
    page.card(1)->getButton().triggerClick();
    tavreltest::pumpFor(10);
    EXPECT_EQ(page.getQuestion(), nullptr);
    // The refusal may arrive within the 10 ms just pumped, so either state is accepted here and
    // the Escape check runs only if the install is still going.
    EXPECT_TRUE(page.isInstalling() || page.card(1)->getBadge() == "TENTE NOVAMENTE");
    // Escape does not close the page while it installs.
    if (page.isInstalling())
    {
        EXPECT_FALSE(page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_EQ(page.getCloseButton().getButtonText(), "Cancelar");
    }
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !page.isInstalling(); }, 30000));
    auto* card = page.card(1);
    EXPECT_EQ(card->getBadge(), "TENTE NOVAMENTE");
    EXPECT_EQ(card->getButton().getButtonText(), "Tentar novamente");
    EXPECT_TRUE(card->getButton().isEnabled());
    EXPECT_FALSE(card->getMessage().isEmpty());
    EXPECT_EQ(page.getStatusText(), card->getMessage());
    EXPECT_EQ(page.getCloseButton().getButtonText(), "Fechar");
    // The same key that was left unhandled during the install is now consumed and calls onClose.
    EXPECT_TRUE(page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(closed);
}

// Closing the page while a pack downloads: the page goes at once, the
// install is cancelled and its installer finishes its clean-up in the
// background, leaving the finished bytes for the next attempt.
TEST(CatalogPage, ClosingDuringAnInstallCancelsItInTheBackground)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    servicetest::ServiceSandbox box;
    ASSERT_TRUE(box.service.isRunning());
    juce::MemoryBlock body(600000);
    juce::Random(7).fillBitsRandomly(body.getData(), body.getSize());
    // 600000 bytes in chunks of 16384 make 37 chunks, 100 ms apart: between three and four
    // seconds, enough to close the page midway.
    box.service.serve("/api/v1/library/files/lento-1.zip", body,
                      servicetest::object({ "ranges", true, "chunk", 16384, "chunk_delay_ms", 100 }));
    auto pack = packtest::pack("lento", 1, 1000);
    pack.included = true;
    pack.parts[0].download_bytes = (juce::int64) body.getSize();
    pack.download_bytes = (juce::int64) body.getSize();
    // The part being downloaded, wherever the installer keeps it.
    auto partBytes = [] {
        juce::int64 bytes = 0;
        // The pattern is matched against file names, at any depth. JSON files are left out so that
        // a rewritten record cannot pass for downloaded bytes.
        for (const auto& f : packtest::libraries().findChildFiles(juce::File::findFiles, true, "*lento*"))
            if (!f.getFileName().endsWith(".json"))
                bytes += f.getSize();
        return bytes;
    };
    {
        auto page = std::make_unique<LibraryCatalogPanel>();
        page->setBounds(0, 0, 1280, 720);
        settle(*page);
        page->applyRefreshResult(liveCheck({ pack }), {});
        ASSERT_EQ(page->cardCount(), 1);
        page->card(0)->getButton().triggerClick();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return page->isInstalling(); }, 2000));
        // Waiting for visible progress ensures that bytes have arrived, which the check for kept
        // bytes below relies on.
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return page->card(0)->getProgress() > 0.1f; }, 20000));
        EXPECT_TRUE(page->card(0)->isBusy());
        const auto before = juce::Time::getMillisecondCounterHiRes();
        // Most of the slow download is still to come, so staying under a second shows that the
        // destructor does not wait for it.
        page.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    }
    // The download stops: the part file stops growing and stays for a resume.
    tavreltest::pumpFor(600);
    const auto kept = partBytes();
    // A download still running would add about six chunks in this time, some 98000 bytes, so equal
    // sizes mean it has stopped.
    tavreltest::pumpFor(600);
    EXPECT_EQ(partBytes(), kept);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, (juce::int64) body.getSize());
    // An interrupted install must leave nothing under the pack's final name, or a card would take
    // it for a pack in need of repair.
    EXPECT_FALSE(packtest::libraries().getChildFile("lento").exists());
}
