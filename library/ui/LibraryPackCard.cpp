/*
 * Turns the folder state on disk, the manifest's data and the list of refused packs into one
 * card's badge, colour, button and text. computeState decides and keeps nothing; statusLabel
 * copies its answer into the fields that paint and descriptionText read. During an install the
 * page overrides that answer with setBusy and setFailed, and the next statusLabel call brings the
 * disk's view back. paint and resized choose among the same three height classes (up to 100, up to
 * 118, taller), so their button widths have to change together.
 */
#include "library/ui/LibraryPackCard.h"
#include "platform/OutsidePath.h"

#include "library/InstalledPacks.h"
#include "library/LibraryFolders.h"
#include "library/LibraryServices.h"
#include "library/services/LibraryDetection.h"
#include "library/services/RefusedPacks.h"
#include "ui/skin/NordLookAndFeel.h"

namespace
{
// Needed for accented text: juce::String's plain const char* constructor expects ASCII, while
// these literals hold UTF-8 bytes.
juce::String card_utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

const juce::Colour card_green { 0xff63d28b }, card_amber { 0xffe2ad54 }, card_red { 0xffee6b6b },
    card_accent { 0xffff5a6e }, card_muted { 0xffa3a1ad };

bool card_isPadsPack(const juce::String& id)
{
    return id.equalsIgnoreCase("pad-continuo") || id.equalsIgnoreCase("pad-continuos");
}

// Searches all depths and stops at the first name with a listed extension, whatever its case. The
// file is not opened, so an empty or damaged one still counts as audio.
bool card_hasAudioFile(const juce::File& folder)
{
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
    {
        const auto f = item.getFile();
        if (f.hasFileExtension("flac;wav;aif;aiff"))
            return true;
    }
    return false;
}

// One subfolder must hold the whole set by itself: A to D in one folder and E to G in another give
// false. The top folder is not among the items visited, which is why hasPlayableContent tests it
// separately.
bool card_anyFolderHasAllPadFiles(const juce::File& folder)
{
    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findDirectories))
        if (LibraryPackCard::hasAllPadFiles(item.getFile()))
            return true;
    return false;
}
} // namespace

// Reads the disk through statusLabel, so a new card shows its real state at once. onAction is
// looked up at click time and may be set after construction; it receives a reference to the card's
// own pack, valid only while the card lives.
LibraryPackCard::LibraryPackCard(TavrelDAWServices::LibraryPack p, bool isValidated, juce::String text)
    : pack(std::move(p)), validated(isValidated), badgeText(std::move(text))
{
    addAndMakeVisible(button);
    button.onClick = [this] {
        if (onAction)
            onAction(pack);
    };
    statusLabel();
}

bool LibraryPackCard::hasAllPadFiles(const juce::File& folder)
{
    for (const char* note : { "A", "B", "C", "D", "E", "F", "G" })
        if (!tavrel::paths::plainChild(folder, juce::String("pad_") + note + ".wav").existsAsFile())
            return false;
    return true;
}

bool LibraryPackCard::hasPlayableContent(const TavrelDAWServices::LibraryPack& p, const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    if (card_isPadsPack(p.id))
        return hasAllPadFiles(folder) || card_anyFolderHasAllPadFiles(folder);
    return card_hasAudioFile(folder);
}

LibraryPackCard::State LibraryPackCard::computeState(const TavrelDAWServices::LibraryPack& p, bool isValidated,
                                                     const juce::String& text)
{
    const auto folder = packInstallFolder(p);
    const bool exists = folder.exists();
    const bool isDir = folder.isDirectory();
    // A negative answer becomes 0, so every test below can read "greater than 0" as "a version is
    // recorded".
    const int installedVersion = juce::jmax(0, TavrelDAWServices::readInstalledLibraryVersion(folder, p.id));
    const bool playable = isDir && hasPlayableContent(p, folder);
    // A folder is sound only with playable content, the marker file and a recorded version
    // together; lacking one of them means repair. A plain file standing where the folder belongs
    // also needs repair, while nothing there at all is simply a pack not yet downloaded.
    const bool needsRepair =
        isDir ? !(playable && folder.getChildFile(".tavreldaw-library.json").existsAsFile() && installedVersion > 0)
              : exists;
    State s;
    s.installed = installedVersion >= p.version && !needsRepair;
    const bool updateAvailable = installedVersion > 0 && installedVersion < p.version && !(exists && !playable);
    const bool downloadable = p.included && p.hasValidDownload();
    // The first match wins, so the order carries meaning. Installed comes before the included
    // test, so a pack sold separately but present here still shows as installed. Repair comes
    // before update: with version 2 on disk and 3 published, a complete folder gives "Atualizar",
    // but the same folder without its marker file gives "Reparar". The split literal in the
    // included badge keeps the letters D and A from being read as more digits of the hex escape.
    if (s.installed)
        s = { "INSTALADA", card_green, "Instalada", false, true };
    else if (!p.included)
        s = { p.price_label.isNotEmpty() ? p.price_label.toUpperCase() : juce::String("VENDIDA SEPARADAMENTE"),
              card_amber, "Em breve", false, false };
    else if (downloadable && needsRepair)
        s = { "PRECISA DE REPARO", card_red, "Reparar", true, false };
    else if (downloadable && updateAvailable)
        s = { card_utf8("ATUALIZA\xc3\x87\xc3\x83O DISPON\xc3\x8dVEL"), card_amber, "Atualizar", true, false };
    else if (downloadable)
        s = { card_utf8("INCLU\xc3\x8d"
                        "DA"),
              card_accent, "Baixar", true, false };
    else
        s = { "EM BREVE", juce::Colours::white.withAlpha(0.42f), card_utf8("Indispon\xc3\xadvel"), false, false };
    // A pack refused for its own contents in this run: a new download brings
    // the same bytes, so no download is offered until the manifest changes.
    if (!s.installed && p.included && TavrelDAWServices::refusedpacks::isRefused(p))
        s = { "PACOTE RECUSADO", card_red, card_utf8("Indispon\xc3\xadvel"), false, false };
    else if (!s.installed && !isValidated)
    {
        // Only the button changes; the badge keeps what the table chose. An installed pack never
        // gets here, so it still reads "Instalada" without a validated catalog.
        s.buttonText = text.isNotEmpty() ? text : card_utf8("Sem conex\xc3\xa3o");
        s.buttonEnabled = false;
    }
    return s;
}

// Ends both the busy and the failed state. The message is taken again from the refused list, so an
// error left by setFailed disappears here.
void LibraryPackCard::statusLabel()
{
    busy = false;
    progress = 0.0f;
    progressText.clear();
    message = TavrelDAWServices::refusedpacks::reasonFor(pack);
    const auto s = computeState(pack, validated, badgeText);
    installed = s.installed;
    badge = s.badge;
    badgeColour = s.badgeColour;
    button.setButtonText(s.buttonText);
    button.setEnabled(s.buttonEnabled);
    repaint();
}

// Stores the values only. The card looks the same until statusLabel runs, so call that afterwards.
void LibraryPackCard::setValidation(bool isValidated, const juce::String& text)
{
    validated = isValidated;
    badgeText = text;
}

// Safe to repeat for each progress step; a fraction of 1.2 is held at 1.0 so the bar stays within
// its track. The old message is cleared, and the card stays busy until statusLabel or setFailed.
void LibraryPackCard::setBusy(float fraction, const juce::String& text)
{
    busy = true;
    progress = juce::jlimit(0.0f, 1.0f, fraction);
    progressText = text;
    message.clear();
    button.setButtonText("Instalando...");
    button.setEnabled(false);
    repaint();
}

void LibraryPackCard::setFailed(const juce::String& error)
{
    // Refused for its contents: the card says why and offers nothing.
    if (TavrelDAWServices::refusedpacks::isRefused(pack))
        return statusLabel();
    busy = false;
    progressText = error;
    message = error;
    badge = "TENTE NOVAMENTE";
    badgeColour = card_red;
    button.setButtonText("Tentar novamente");
    // A retry needs the same two things as a first download: a validated catalog and a valid
    // download entry. Otherwise the error stays visible with a disabled button.
    button.setEnabled(validated && pack.hasValidDownload());
    repaint();
}

// Progress hides a message, and a message hides the pack's own description, so the card has one
// text area for all three.
juce::String LibraryPackCard::descriptionText() const
{
    if (busy)
        return progressText;
    if (message.isNotEmpty())
        return message;
    if (TavrelDAWServices::isOfflinePadPack(pack.id))
        return card_utf8(
            "Pacote leve para culto sem Wi-Fi: pads A\xe2\x80\x93G. Baixe o Tavrel Live para pianos, pads, "
            "strings e synths.");
    if (pack.id.equalsIgnoreCase("tavrel-live"))
        return pack.description.isNotEmpty() ? pack.description
                                             : card_utf8("Pianos, pads, strings, bells e synths (v\xc3\xa1rios GB).");
    return pack.description;
}

// Keeps the button at the right edge, centred in height. A card 600 wide and 110 high takes the
// middle size: x = 600 - 14 - 150 = 436 and y = (110 - 48) / 2 = 31.
void LibraryPackCard::resized()
{
    const int h = getHeight();
    int bw = 136, bh = 42, margin = 18;
    if (h <= 100)
        bw = 112, bh = 36, margin = 10;
    else if (h <= 118)
        bw = 150, bh = 48, margin = 14;
    button.setBounds(getWidth() - margin - bw, (h - bh) / 2, bw, bh);
}

void LibraryPackCard::paint(juce::Graphics& g)
{
    const bool desktop = isDesktopShell(this);
    const int h = getHeight();
    const bool small = h <= 100, medium = !small && h <= 118;
    const float radius = small ? 8.0f : 10.0f;
    const auto bounds = getLocalBounds().toFloat().reduced(1.0f);
    if (desktop)
    {
        g.setColour(juce::Colour(0xff24242e));
        g.fillRoundedRectangle(bounds, radius);
        g.setColour(juce::Colours::white.withAlpha(0.055f));
        g.drawRoundedRectangle(bounds, radius, 1.0f);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff262630), 0.0f, bounds.getY(), juce::Colour(0xff19191f),
                                               0.0f, bounds.getBottom(), false));
        g.fillRoundedRectangle(bounds, radius);
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        g.drawHorizontalLine((int) bounds.getY(), bounds.getX() + radius, bounds.getRight() - radius);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.drawRoundedRectangle(bounds, radius, 1.0f);
        g.setColour(badgeColour.withAlpha(0.72f));
        g.fillRoundedRectangle(bounds.getX(), bounds.getY() + 8.0f, 2.5f, juce::jmax(6.0f, bounds.getHeight() - 16.0f),
                               1.25f);
    }

    const int insetX = medium ? 14 : (small ? 12 : 18), insetY = medium ? 10 : (small ? 8 : 13);
    // These widths repeat the ones in resized. If only one side changes, the text column runs
    // under the button or leaves a hole beside it.
    const int buttonW = medium ? 150 : (small ? 112 : 136), gap = medium ? 12 : (small ? 8 : 18);
    auto column = getLocalBounds().reduced(insetX, insetY);
    column.setWidth(juce::jmax(1, column.getWidth() - buttonW - gap));

    // Badge line.
    const int badgeH = medium ? 18 : (small ? 16 : 20);
    // Each removeFromTop shortens the column, so the rows must be taken in drawing order; the
    // description gets what is left.
    auto badgeRow = column.removeFromTop(badgeH);
    if (desktop)
    {
        g.setColour(badgeColour);
        g.setFont(juce::Font(medium ? 11.5f : (small ? 9.5f : 11.0f), juce::Font::bold).withExtraKerningFactor(0.025f));
        g.drawText(badge, badgeRow, juce::Justification::centredLeft, true);
    }
    else
    {
        const auto font = juce::Font(small ? 8.5f : 9.5f, juce::Font::bold).withExtraKerningFactor(0.07f);
        const float cw = (float) column.getWidth();
        const float pillW = juce::jmin(cw, juce::jmin(juce::jmax(cw, 60.0f), font.getStringWidthFloat(badge) + 16.0f));
        const auto pill = badgeRow.toFloat().withWidth(pillW);
        g.setColour(badgeColour.withAlpha(0.15f));
        g.fillRoundedRectangle(pill, 4.0f);
        g.setColour(badgeColour.withAlpha(0.48f));
        g.drawRoundedRectangle(pill, 4.0f, 1.0f);
        g.setColour(badgeColour);
        g.setFont(font);
        g.drawText(badge, pill, juce::Justification::centred, true);
    }

    // Title.
    const float titleSize = medium ? 17.0f : (small ? 15.0f : 19.0f);
    auto titleRow = column.removeFromTop((int) (titleSize + 8.0f));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(titleSize, juce::Font::bold));
    g.drawFittedText(TavrelDAWServices::isOfflinePadPack(pack.id) ? juce::String("Culto offline (Pad)") : pack.name,
                     titleRow, juce::Justification::centredLeft, 1, 0.8f);

    // Version and size.
    juce::String line;
    if (pack.version_name.isNotEmpty())
        line = "v" + pack.version_name;
    if (pack.download_bytes > 0)
    {
        // The separator appears only between two values, so a pack lacking a version name or a
        // size shows the other one alone.
        if (line.isNotEmpty())
            line += "  /  ";
        line += TavrelDAWServices::formatByteSize(pack.download_bytes);
    }
    const float small1 = small ? 9.5f : 11.5f;
    auto versionRow = column.removeFromTop((int) (small1 + 6.0f));
    g.setColour(desktop ? card_muted : juce::Colours::white.withAlpha(0.42f));
    g.setFont(juce::Font(small1));
    g.drawText(line, versionRow, juce::Justification::centredLeft, true);

    // Description.
    g.setColour(desktop ? card_muted : juce::Colours::white.withAlpha(0.62f));
    g.setFont(juce::Font(medium ? 12.0f : (small ? 10.5f : 12.5f)));
    // Allows one line for every 15 pixels left, and at least one. At height 110 the column starts
    // with 90; badge 18, title 25 and version 17 leave 30, so two lines fit.
    g.drawFittedText(descriptionText(), column, juce::Justification::topLeft, juce::jmax(1, column.getHeight() / 15),
                     0.8f);

    if (busy)
    {
        const float trackH = small ? 4.0f : 6.0f;
        auto full = getLocalBounds().reduced(insetX, insetY);
        // Spans the text column's width along its bottom edge, drawn last so that it lies over the
        // description. With a 300 pixel track, progress 0.25 fills 75.
        juce::Rectangle<float> track((float) full.getX(), (float) full.getBottom() - trackH,
                                     (float) juce::jmax(1, full.getWidth() - buttonW - gap), trackH);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.fillRoundedRectangle(track, 3.0f);
        g.setColour(card_accent);
        g.fillRoundedRectangle(track.withWidth(track.getWidth() * progress), 3.0f);
    }
}
