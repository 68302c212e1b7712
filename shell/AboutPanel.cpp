/*
 * Builds five buttons, places them from the bottom edge upwards and paints everything else from
 * the top down. The constructor fills in openWebPage and revealFile, and the click handlers look
 * the callbacks up only when clicked, so an owner may replace them afterwards. resized takes its
 * bounds from the static layoutButtons, and paint meets that layout at one point: the update
 * status fills the gap down to the update button. setUpdateCheckRunning and
 * showUpdateCheckFinished share that status and the button's state.
 */
#include "shell/AboutPanel.h"

#include "platform/OutsideText.h"
#include "platform/Utf8Text.h"
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelDAWArtwork.h"

using tavrel::text::utf8;

namespace
{
// Without a JUCE application object there is no version to ask for, and a placeholder takes its
// place in both texts that show it.
juce::String runningVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return "--";
}

// ownerName holds a non-ASCII letter, so paint decodes it with utf8; ownerContact is plain ASCII
// and is drawn as it is.
const char* const ownerName = "Tavrel Música";
const char* const ownerContact = "contato@tavreldaw.com.br";
} // namespace

const char* AboutPanel::privacyAddress()
{
    return "https://tavreldaw.com.br/privacidade";
}

const char* AboutPanel::contactAddress()
{
    return "https://tavreldaw.com.br/whatsapp";
}

AboutPanel::AboutPanel() : juce::Component(utf8("Sobre o TavrelDAW"))
{
    logo = TavrelDAWArtwork::brandSource();
    versionText = utf8("Versão ") + runningVersion();
    openWebPage = [](const juce::URL& url) { url.launchInDefaultBrowser(); };
    revealFile = [](const juce::File& f) { f.revealToUser(); };

    privacyButton.setButtonText("Privacidade");
    privacyButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2d35));
    privacyButton.onClick = [this] {
        // Calling an empty std::function throws, so a cleared callback is tested for first; the
        // click then does nothing.
        if (openWebPage)
            openWebPage(juce::URL(privacyAddress()));
    };
    contactButton.setButtonText("Falar no WhatsApp");
    contactButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1f8f4d));
    contactButton.onClick = [this] {
        if (openWebPage)
            openWebPage(juce::URL(contactAddress()));
    };
    closeButton.setButtonText("Fechar");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    logButton.setButtonText(utf8("Enviar log de diagnóstico"));
    logButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2d35));
    logButton.onClick = [this] {
        juce::SystemClipboard::copyTextToClipboard(diagnosticLogText(juce::Logger::getCurrentLogger(), revealFile));
    };
    updateButton.setButtonText(utf8("Verificar atualizações"));
    updateButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2d35));
    updateButton.onClick = [this] {
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
    for (auto* b : { &privacyButton, &contactButton, &closeButton, &logButton, &updateButton })
        addAndMakeVisible(*b);
    // Growing from zero size calls resized, so the buttons have bounds before the owner places the
    // panel.
    setSize(defaultWidth, defaultHeight);
}

juce::String AboutPanel::diagnosticLogText(juce::Logger* logger, const std::function<void(const juce::File&)>& reveal)
{
    // The cast also yields null for a null logger, so no logger and a logger of another kind both
    // end in the notice.
    auto* fileLogger = dynamic_cast<juce::FileLogger*>(logger);
    if (fileLogger == nullptr)
        return utf8("Log de arquivo indisponível neste modo.");
    const auto file = fileLogger->getLogFile();
    juce::String text = file.getFullPathName();
    if (file.existsAsFile())
    {
        if (reveal)
            reveal(file);
        // When the read gives no value, the result still holds the path and the line breaks.
        text << "\r\n\r\n" << tavrel::text::readTextFile(file, 16 << 20).value_or(juce::String());
    }
    return text;
}

void AboutPanel::setUpdateCheckRunning(bool running)
{
    updateButton.setEnabled(!running);
    updateButton.setButtonText(running ? utf8("Verificando atualizações...") : utf8("Verificar atualizações"));
    // Only a starting check wipes the previous answer; with running false it stays.
    if (running)
        updateStatus.clear();
    repaint();
}

void AboutPanel::showUpdateCheckFinished()
{
    setUpdateCheckRunning(false);
    updateStatus = utf8("Nenhuma atualização foi instalada; o TavrelDAW segue na versão ") + runningVersion() + ".";
    repaint();
}

// Works upwards from 18 pixels above the bottom. For 428 x 512 at the origin: x = 42, a = 344,
// bottom = 494, rowY = 432, third = 109; the row's buttons start at 42, 159 and 276, the log
// button at y = 388 and the update button at y = 344. In a low panel the bands shrink, down to
// zero, so that no button starts above the local top.
AboutPanel::ButtonLayout AboutPanel::layoutButtons(juce::Rectangle<int> local)
{
    ButtonLayout l;
    const int x = local.getX() + 42, a = juce::jmax(0, local.getWidth() - 84);
    const int f = juce::jmax(0, local.getHeight() - 36);
    const int bottom = local.getY() + 18 + f;
    const int band = juce::jmin(f, 62);
    const int rowHeight = juce::jmin(band, 38);
    const int rowY = bottom - band;
    const int third = (a - 16) / 3;
    l.privacy = { x, rowY, third, rowHeight };
    l.contact = { x + third + 8, rowY, third, rowHeight };
    // The last button takes the rest of the width, so the pixels lost in the division by three do
    // not leave a ragged right edge: 110 here against 109 at the default size.
    l.close = { x + 2 * (third + 8), rowY, juce::jmax(0, a - 2 * (third + 8)), rowHeight };
    // 44 pixels above the row are the log button's; the update check's are above those.
    const int logBand = juce::jmin(44, juce::jmax(0, rowY - local.getY()));
    l.log = { x, rowY - logBand, a, juce::jmin(logBand, 38) };
    const int updateBand = juce::jmin(44, juce::jmax(0, l.log.getY() - local.getY()));
    l.update = { x, l.log.getY() - updateBand, a, juce::jmin(updateBand, 38) };
    return l;
}

void AboutPanel::resized()
{
    const auto l = layoutButtons(getLocalBounds());
    privacyButton.setBounds(l.privacy);
    contactButton.setBounds(l.contact);
    closeButton.setBounds(l.close);
    logButton.setBounds(l.log);
    updateButton.setBounds(l.update);
}

// Everything below the logo hangs on the running y, so adding or resizing a row moves all that
// follows. At the default size the contact row ends at y = 293 on the desktop shell and at 321
// otherwise, where the logo is larger and the title is left out; the update button starts at 344.
void AboutPanel::paint(juce::Graphics& g)
{
    const bool desktop = isDesktopShell(this);
    const auto card = getLocalBounds().toFloat().reduced(18.0f);
    g.setColour(juce::Colour(desktop ? 0xff1b1f26 : 0xff14141a));
    g.fillRoundedRectangle(card, 14.0f);
    g.setColour(juce::Colour(desktop ? 0xff3b414b : 0xff2b2b36));
    g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);

    float y = card.getY() + 22.0f;
    const float logoSize = desktop ? 112.0f : 168.0f;
    const auto logoArea =
        juce::Rectangle<float>(logoSize, logoSize).withCentre({ card.getCentreX(), y + logoSize * 0.5f });
    if (logo.isValid())
    {
        // Restores the clip region at the end of this block; without it the circle would also cut
        // off the texts drawn later.
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path circle;
        circle.addEllipse(logoArea);
        g.reduceClipRegion(circle);
        g.drawImage(logo, logoArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }
    y = logoArea.getBottom() + 10.0f;
    // Each call hands out the next strip and moves y below it, so the order of the calls is the
    // order on screen.
    const auto row = [&](float height) {
        const juce::Rectangle<float> r(card.getX() + 24.0f, y, card.getWidth() - 48.0f, height);
        y += height;
        return r.toNearestInt();
    };
    if (desktop)
    {
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(22.0f, juce::Font::bold));
        g.drawText("TavrelDAW", row(28.0f), juce::Justification::centred, false);
    }
    g.setColour(juce::Colour(0xffa3a1ad).withMultipliedAlpha(desktop ? 1.0f : 0.75f));
    g.setFont(juce::Font(12.0f));
    g.drawText(versionText, row(18.0f), juce::Justification::centred, false);
    y += 10.0f;
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRect(card.getX() + 24.0f, y, card.getWidth() - 48.0f, 1.0f);
    y += 11.0f;
    if (desktop)
    {
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(juce::Font(10.5f, juce::Font::bold).withExtraKerningFactor(0.035f));
    }
    else
    {
        g.setColour(juce::Colour(0xffff5a6e).withAlpha(0.9f));
        g.setFont(juce::Font(9.5f, juce::Font::bold).withExtraKerningFactor(0.18f));
    }
    g.drawText(utf8("PROPRIETÁRIO"), row(16.0f), juce::Justification::centred, false);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(21.0f, juce::Font::bold));
    g.drawText(utf8(ownerName), row(28.0f), juce::Justification::centred, false);
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(juce::Font(14.0f));
    g.drawText(ownerContact, row(20.0f), juce::Justification::centred, false);

    if (updateStatus.isNotEmpty())
    {
        // The update check's answer, in the free space above its button.
        const auto button = updateButton.getBounds();
        // Capping the top at the button keeps the height from going negative when the rows already
        // reach past it.
        const int top = juce::jmin((int) y, button.getY());
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(juce::Font(11.5f));
        g.drawFittedText(updateStatus, juce::Rectangle<int>(button.getX(), top, button.getWidth(), button.getY() - top),
                         juce::Justification::centred, 2, 0.8f);
    }
}
