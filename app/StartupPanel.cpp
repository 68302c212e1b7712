/*
 * Shows one view at a time of the first-run screen: checking, the choice to install or skip,
 * installing, and ready. A view sets its buttons first and then calls setTexts(), which stores the
 * texts, lays the buttons out by their visibility and repaints. An install reports back through
 * two callbacks, one for progress and one for its end, and the end leads to the ready view or to
 * an offer to go on. A finished install or a skip writes the marker file and then calls
 * onContinue, the way out of the panel.
 */
#include "app/StartupPanel.h"
#include "platform/Utf8Text.h"

#include "library/services/RefusedPacks.h"
#include "platform/AppSettings.h"

#include <cmath>

namespace
{
using tavrel::text::utf8;

const juce::Colour red { 0xffd92b40 }, pink { 0xffff5a6e };
} // namespace

StartupPanel::StartupPanel(juce::Image logoImage) : logo(std::move(logoImage))
{
    setOpaque(true);
    primary.setColour(juce::TextButton::buttonColourId, red);
    primary.setColour(juce::TextButton::buttonOnColourId, pink);
    secondary.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2a35));
    secondary.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff353543));
    for (auto* b : { &primary, &secondary })
    {
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        // Added hidden; offerButton() shows a button when a view needs it.
        addChildComponent(*b);
    }
    setSize(820, 540);
}

StartupPanel::~StartupPanel()
{
    // Asks the thread to stop before the reset that waits for it; otherwise closing the panel
    // could last as long as the rest of the install.
    if (installer != nullptr)
        installer->cancel();
    installer.reset(); // waits for its thread
    // A panel destroyed in the middle of an install has not been through handleInstallFinished(),
    // so the screen saver is given back here. After a finished install this does nothing.
    restoreScreenSaver();
}

// The match is exact, so a new id or version suffix in the catalogue must be added here. The
// answer affects both the choice of starter pack and the wording of the first-run view.
bool StartupPanel::isLightweightPack(const juce::String& id)
{
    return id == "pad-continuo" || id == "pad-continuos" || id == "culto-offline" || id == "culto-offline-v1";
}

// Returns a pointer into packs, valid only while that vector is neither changed nor destroyed, or
// null when no pack is included.
const TavrelDAWServices::LibraryPack*
StartupPanel::pickStarterPack(const std::vector<TavrelDAWServices::LibraryPack>& packs)
{
    using Pack = TavrelDAWServices::LibraryPack;
    // The rules go from the most to the least wanted. The third and the fifth accept a pack
    // without a valid download, and showFirstRunChoice() then offers no download for it.
    // "tavrel-live" is passed over by the second and the fourth but can still be taken by those
    // two.
    const std::function<bool(const Pack&)> rules[] = {
        [](const Pack& p) { return p.included && p.hasValidDownload() && isLightweightPack(p.id); },
        [](const Pack& p) { return p.included && p.featured && p.hasValidDownload() && p.id != "tavrel-live"; },
        [](const Pack& p) { return p.included && p.featured; },
        [](const Pack& p) { return p.included && p.hasValidDownload() && p.id != "tavrel-live"; },
        [](const Pack& p) { return p.included; },
    };
    // Rules outside, packs inside: a light pack at the end of the list still beats a featured one
    // at its start, because the first rule sees the whole list before the second is tried.
    for (const auto& rule : rules)
        for (const auto& pack : packs)
            if (rule(pack))
                return &pack;
    return nullptr;
}

juce::File StartupPanel::starterChoiceMarker()
{
    return getAppDataFolder().getChildFile("Services").getChildFile("starter-choice-completed");
}

void StartupPanel::writeStarterChoiceMarker()
{
    const auto marker = starterChoiceMarker();
    // The folder may not exist yet on a first run, and writing the file would not create it.
    marker.getParentDirectory().createDirectory();
    marker.replaceWithText("1");
}

// Gives a button its text and action and makes it usable again, since retryCheck() and
// cancelInstall() leave theirs disabled. Bounds are not touched here; the setTexts() that follows
// places the button.
void StartupPanel::offerButton(juce::TextButton& button, const juce::String& text, void (StartupPanel::*action)())
{
    juce::Component::SafePointer<StartupPanel> safe(this);
    button.setButtonText(text);
    button.onClick = [safe, action] {
        if (safe != nullptr)
            (safe.getComponent()->*action)();
    };
    button.setEnabled(true);
    button.setVisible(true);
}

// p is the progress as paint() reads it: negative draws a moving segment, 0 an empty track and 1 a
// full one.
void StartupPanel::setTexts(int newView, const juce::String& h, const juce::String& t, const juce::String& s,
                            const juce::String& d, float p)
{
    view = newView;
    headline = h;
    title = t;
    status = s;
    detail = d;
    progress = p;
    // Called by hand because the buttons' visibility may have changed while the panel's size has
    // not, and JUCE calls resized() by itself only when the size changes.
    resized();
    repaint();
}

void StartupPanel::showChecking()
{
    primary.setVisible(false);
    secondary.setVisible(false);
    setTexts(checking, utf8("TAVRELDAW  /  ANDROID"), "Preparando seu instrumento",
             utf8("Verificando atualizações e o catálogo de bibliotecas..."), {}, -1.0f);
}

void StartupPanel::showFirstRunChoice(const TavrelDAWServices::LibraryPack* pack, bool reachable)
{
    // Keeps a copy, so a later click does not depend on the caller's catalogue. A null pack clears
    // the choice of an earlier check.
    starterPack = pack != nullptr ? std::make_unique<TavrelDAWServices::LibraryPack>(*pack) : nullptr;
    const bool light = starterPack != nullptr && isLightweightPack(starterPack->id);
    juce::String text;
    // Drops the action of an earlier view; offerButton() sets it again if this view has a use for
    // the button.
    primary.onClick = nullptr;
    primary.setVisible(false);
    if (reachable && starterPack != nullptr && starterPack->hasValidDownload())
    {
        using TavrelDAWServices::formatByteSize;
        // The peak counts the download and the installed files as on disk together, plus a fixed
        // 256 MiB: a 1 GiB download that installs to 2 GiB is shown as 3.25 GiB.
        text = utf8(light ? "CULTO OFFLINE  /  download " : "PACK COMPLETO  /  download ")
               + formatByteSize(starterPack->download_bytes) + "\nPico estimado de espaço: "
               + formatByteSize(starterPack->download_bytes + starterPack->installed_bytes + 268435456)
               + utf8("\nPartes já retomadas podem reduzir esse pico.") + "\n"
               + (light ? utf8("Pads A–G para culto ao vivo sem baixar 12 GB agora.") : starterPack->description)
               + utf8("\nPrefira Wi-Fi e mantenha o app aberto durante a instalação.");
        offerButton(primary, light ? "Baixar Culto offline" : "Baixar pack completo",
                    &StartupPanel::startLibraryInstall);
    }
    else if (reachable)
        text = utf8("O pack inicial ainda não foi publicado no catálogo. Você pode abrir o app e instalar depois em "
                    "Bibliotecas.");
    else
    {
        text = utf8("Não foi possível falar com o servidor agora. Confira a internet do computador e clique em Tentar "
                    "novamente.");
        // Without a handler the button would do nothing, so it is not offered and only the
        // secondary one remains.
        if (onRetry)
            offerButton(primary, "Tentar novamente", &StartupPanel::retryCheck);
    }
    // Offered in every case, so the user can get in with no network and no published pack.
    offerButton(secondary, "Abrir sem baixar", &StartupPanel::openWithoutDownload);
    setTexts(firstRun, utf8("PRIMEIRA CONFIGURAÇÃO"), utf8("Baixe o que quiser — ou entre sem samples"), text,
             light ? utf8("Culto offline (leve) ou pack completo em Bibliotecas. No mixer você também baixa camadas "
                          "extras 1 a 1 (ex.: Pad 2, Strings).")
                   : utf8("Pack completo, pack leve ou timbres 1 a 1 no seletor do canal. Nada é obrigatório para "
                          "abrir o app."),
             0.0f);
}

void StartupPanel::showReady()
{
    primary.setVisible(false);
    secondary.setVisible(false);
    setTexts(ready, "PRONTO", "Abrindo o TavrelDAW", utf8("Iniciando áudio, MIDI e seus timbres..."), {}, 1.0f);
}

void StartupPanel::retryCheck()
{
    primary.setButtonText("Verificando...");
    // Stops a second click while the check runs. The button becomes usable again when a view
    // offers it through offerButton().
    primary.setEnabled(false);
    if (onRetry)
        onRetry();
}

void StartupPanel::startLibraryInstall()
{
    // A live installer means that an install is running, so a second start is refused.
    // handleInstallFinished() resets it, which lets a retry through.
    if (starterPack == nullptr || installer != nullptr)
        return;
    // The setting is read only while it has not been handled: reading it again after switching it
    // off would record false, and the screen saver would stay off.
    if (!screenSaverHandled)
    {
        screenSaverWasEnabled = juce::Desktop::isScreenSaverEnabled();
        screenSaverHandled = true;
        if (screenSaverWasEnabled)
            juce::Desktop::setScreenSaverEnabled(false);
    }
    cancelling = false;
    primary.setVisible(false);
    // The callbacks hold this pointer and not the panel itself, so a report delivered after the
    // panel is destroyed is dropped.
    juce::Component::SafePointer<StartupPanel> safe(this);
    offerButton(secondary, "Cancelar", &StartupPanel::cancelInstall);
    // The view is set before the thread starts, so these first texts cannot overwrite a progress
    // report.
    setTexts(installing, "INSTALADOR DE BIBLIOTECAS", "Instalando " + starterPack->name, "Preparando download...",
             utf8("Pode demorar em packs grandes. Não feche o app durante a instalação."), 0.0f);
    installer = std::make_unique<TavrelDAWServices::LibraryInstaller>(
        *starterPack,
        [safe](float fraction, const juce::String& text) {
            if (safe != nullptr)
                safe->setInstallProgress(fraction, text);
        },
        [safe](bool ok, const juce::String& error) {
            if (safe != nullptr)
                safe->handleInstallFinished(ok, error);
        });
    // A thread that did not start reports nothing, so the failure is sent down the path of a
    // failed install, which frees the installer and restores the screen saver.
    if (!installer->startThread())
        handleInstallFinished(false, utf8("Não foi possível iniciar o instalador"));
}

void StartupPanel::setInstallProgress(float fraction, const juce::String& text)
{
    progress = fraction;
    status = text;
    repaint();
}

// Only asks for the stop. The installer stays alive and the view stays as it is until the finish
// callback reaches handleInstallFinished(); meanwhile cancelling makes further requests do
// nothing.
void StartupPanel::cancelInstall()
{
    if (installer == nullptr || cancelling)
        return;
    cancelling = true;
    status = utf8("Cancelando com segurança... As partes válidas ficam salvas para retomar.");
    secondary.setButtonText("Cancelando...");
    secondary.setEnabled(false);
    installer->cancel();
    repaint();
}

void StartupPanel::restoreScreenSaver()
{
    if (!screenSaverHandled)
        return;
    if (screenSaverWasEnabled)
        juce::Desktop::setScreenSaverEnabled(true);
    screenSaverHandled = false;
}

void StartupPanel::handleInstallFinished(bool success, const juce::String& error)
{
    // Dropped first, because startLibraryInstall() refuses to run while an installer exists and
    // the retry button below calls it.
    installer.reset();
    restoreScreenSaver();
    cancelling = false;
    // Undoes the disabling done by cancelInstall().
    secondary.setEnabled(true);
    juce::Component::SafePointer<StartupPanel> safe(this);
    if (success)
    {
        writeStarterChoiceMarker();
        showReady();
        // The 550 ms keep the ready view on screen for a moment before the app opens. The panel
        // may be destroyed in that time, so it is checked again when the delay ends.
        juce::Timer::callAfterDelay(550, [safe] {
            if (safe != nullptr && safe->onContinue)
                safe->onContinue();
        });
        return;
    }
    // A pack refused for its own contents would come back the same: no retry.
    if (starterPack != nullptr && TavrelDAWServices::refusedpacks::isRefused(*starterPack))
    {
        offerButton(primary, "Abrir sem baixar", &StartupPanel::openWithoutDownload);
        secondary.setVisible(false);
        setTexts(firstRun, "PACOTE RECUSADO", utf8("O pacote baixado não pôde ser instalado"), error,
                 utf8("Os arquivos baixados foram removidos e nada foi ativado."), 0.0f);
        return;
    }
    offerButton(primary, "Tentar novamente", &StartupPanel::startLibraryInstall);
    offerButton(secondary, "Abrir sem baixar", &StartupPanel::openWithoutDownload);
    setTexts(firstRun, utf8("NÃO FOI POSSÍVEL INSTALAR"), utf8("O download não foi concluído"), error,
             utf8("Nada incompleto foi ativado. Você pode tentar de novo."), 0.0f);
}

void StartupPanel::openWithoutDownload()
{
    // Skipping counts as a completed choice, so it leaves the same marker as an install. It is
    // written before onContinue, whose handler may take the panel down.
    writeStarterChoiceMarker();
    if (onContinue)
        onContinue();
}

// Both resized() and paint() take their geometry from here, so the buttons land on the card that
// is drawn. At 820 x 540 the margins are 45 and 32, the card is 730 x 476 and its padding 51 and
// 38, which leaves 628 x 400 for the content.
StartupPanel::Layout StartupPanel::computeLayout() const
{
    const int w = getWidth(), h = getHeight();
    Layout l;
    l.mx = juce::roundToInt(juce::jmax(16.0, 0.055 * w));
    l.my = juce::roundToInt(juce::jmax(14.0, 0.06 * h));
    // Clamped at zero, as are the content sizes below, so a panel smaller than its margins gives
    // empty areas and not negative ones.
    const int iw = juce::jmax(0, w - 2 * l.mx), ih = juce::jmax(0, h - 2 * l.my);
    l.px = juce::roundToInt(juce::jmax(24.0, 0.07 * iw));
    l.py = juce::roundToInt(juce::jmax(22.0, 0.08 * ih));
    l.cw = juce::jmax(0, iw - 2 * l.px);
    l.ch = juce::jmax(0, ih - 2 * l.py);
    return l;
}

void StartupPanel::resized()
{
    const auto l = computeLayout();
    // The button row stands at the foot of the content: at 820 x 540 its top is 32 + 38 + 400 - 58
    // = 412.
    const int rh = juce::jmin(58, l.ch), top = l.my + l.py + l.ch - rh, x = l.mx + l.px;
    const bool p = primary.isVisible(), s = secondary.isVisible();
    // Both are emptied first, so a button this view hides keeps no place from the view before.
    primary.setBounds({});
    secondary.setBounds({});
    if (p && s)
    {
        // The two share the width with a gap of 10 px: 628 gives 309 each.
        const int bw = (l.cw - 10) / 2;
        secondary.setBounds(x, top, bw, rh);
        primary.setBounds(x + bw + 10, top, bw, rh);
    }
    else if (s)
    {
        const int bw = juce::jmin(310, l.cw);
        secondary.setBounds(x + (l.cw - bw) / 2, top, bw, rh);
    }
    else if (p)
    {
        // A lone primary button goes to the right end of the row, while a lone secondary one is
        // centred.
        const int bw = juce::jmin(310, l.cw);
        primary.setBounds(x + l.cw - bw, top, bw, rh);
    }
}

void StartupPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();
    const bool compact = h < 430.0f;
    const auto l = computeLayout();

    // 1. Background and the red glow.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff0a0a0d), 0.0f, 0.0f, juce::Colour(0xff18181f), w, h, false));
    // Covers the whole panel with opaque colours, as setOpaque(true) in the constructor requires.
    g.fillAll();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x42c4112e), w * 0.5f, h * 0.23f,
                                           juce::Colours::transparentBlack, w * 0.5f, h * 0.82f, true));
    g.fillEllipse(juce::Rectangle<float>(w * 0.82f, h * 1.15f).withCentre(bounds.getCentre()));

    // 2. The card.
    const auto card = bounds.reduced((float) l.mx, (float) l.my);
    g.setColour(juce::Colours::black.withAlpha(0.28f));
    g.fillRoundedRectangle(card.translated(0.0f, 8.0f), 24.0f);
    g.setColour(juce::Colour(0xff18181f).withAlpha(0.97f));
    g.fillRoundedRectangle(card, 24.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(card, 24.0f, 1.0f);

    // 3. Header: logo and headline.
    auto area = card.reduced((float) l.px, (float) l.py);
    const float contentHeight = area.getHeight();
    // From here on each section cuts its row off what remains of area, so changing one height
    // moves the rows after it. At the default size the header takes a fifth of 400, which is 80
    // and under its cap of 86.
    auto header =
        area.removeFromTop(juce::jmin(area.getHeight(), juce::jmin(0.2f * contentHeight, compact ? 44.0f : 86.0f)));
    if (logo.isValid())
    {
        const auto square = header.removeFromLeft(juce::jmin(header.getWidth(), header.getHeight())).reduced(4.0f);
        juce::Path circle;
        circle.addEllipse(square);
        // The round clip has to end before the headline is drawn, or the text would be cut to the
        // circle.
        g.saveState();
        g.reduceClipRegion(circle);
        g.drawImage(logo, square, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        g.restoreState();
        header.removeFromLeft(14.0f);
    }
    g.setColour(pink);
    g.setFont(juce::Font(12.5f, juce::Font::bold).withExtraKerningFactor(0.1f));
    g.drawFittedText(headline, header.toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);

    // 4. Title.
    area.removeFromTop(compact ? juce::jmin(area.getHeight(), 4.0f)
                               : juce::jmin(area.getHeight(), juce::jmax(8.0f, 0.035f * area.getHeight())));
    // At the default size 308.8 px remain here, so the row reaches its cap of 74 and the title
    // font comes to about 34.
    const float titleRow = compact ? juce::jmin(area.getHeight(), juce::jmin(0.25f * area.getHeight(), 42.0f))
                                   : juce::jmin(0.24f * area.getHeight(), 74.0f);
    auto titleArea = area.removeFromTop(titleRow);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(compact ? juce::jlimit(20.0f, 29.0f, 0.48f * titleRow)
                                 : juce::jlimit(23.0f, 38.0f, 0.46f * titleRow),
                         juce::Font::bold));
    g.drawFittedText(title, titleArea.toNearestInt(), juce::Justification::centredLeft, 2, 0.86f);

    // 5. Status.
    const float statusRow = juce::jmin(area.getHeight(), compact ? juce::jmax(area.getHeight() - 93.0f, 48.0f)
                                                                 : juce::jmin(0.38f * area.getHeight(), 100.0f));
    g.setColour(juce::Colours::white.withAlpha(0.68f));
    g.setFont(compact ? 13.0f : 15.0f);
    g.drawFittedText(status, area.removeFromTop(statusRow).toNearestInt(), juce::Justification::topLeft,
                     compact ? 7 : 4, compact ? 0.78f : 0.85f);

    // 6. Progress track.
    area.removeFromTop(juce::jmin(area.getHeight(), compact ? 5.0f : 8.0f));
    const auto track = area.removeFromTop(juce::jmin(area.getHeight(), 8.0f));
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRoundedRectangle(track, 4.0f);
    const auto gradient = juce::ColourGradient(red, track.getX(), 0.0f, pink, track.getRight(), 0.0f, false);
    if (progress < 0.0f)
    {
        // phase runs from 0 to 1 every 1400 ms and then starts over. At 700 ms it is 0.5, and the
        // segment, 18 % of the track wide, begins at 41 % of it.
        const float phase = (float) (juce::Time::getMillisecondCounter() % 1400u) / 1400.0f;
        const float segment = 0.18f * track.getWidth();
        g.setGradientFill(gradient);
        g.fillRoundedRectangle(track.withX(track.getX() + phase * (track.getWidth() - segment)).withWidth(segment),
                               4.0f);
        // Asking for the next repaint from inside paint() keeps the segment moving without a
        // timer. It covers only the track, and it ends by itself once progress is no longer
        // negative.
        repaint(track.toNearestInt());
    }
    else if (progress > 0.0f)
    {
        g.setGradientFill(gradient);
        // Capped at 1 so that a larger reported fraction cannot draw past the track.
        g.fillRoundedRectangle(track.withWidth(juce::jmin(progress, 1.0f) * track.getWidth()), 4.0f);
    }

    // 7. Detail, above the button row.
    area.removeFromBottom(juce::jmin(area.getHeight(), compact ? 62.0f : 68.0f));
    const auto detailRow = area.removeFromBottom(juce::jmin(area.getHeight(), compact ? 18.0f : 26.0f));
    g.setColour(juce::Colours::white.withAlpha(0.36f));
    g.setFont(11.5f);
    g.drawFittedText(detail, detailRow.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}
