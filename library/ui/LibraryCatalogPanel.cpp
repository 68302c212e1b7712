/*
 * Shows the store page for sound libraries: a list of pack cards with three filters, a refresh
 * button, and a close button that becomes the cancel button while a pack installs. A refresh runs
 * on a detached thread that shares a LibraryCatalogFetch with the page and posts its result to the
 * message thread, where the cards are rebuilt from the manifest and the installed packs. The flag
 * validated is set by a live, valid catalogue and is required before an install can start; a
 * non-null installer marks an install in progress and blocks refreshing and a second install.
 * Cards are looked up by pack id and callbacks hold weak references, since either the cards or the
 * page can go away while work is running.
 */
#include "library/ui/LibraryCatalogPanel.h"
#include "platform/DetachedTask.h"

#include "library/InstalledPacks.h"
#include "library/LibraryServices.h"
#include "ui/skin/NordLookAndFeel.h"

#include <limits>
#include <thread>

namespace
{
// Text with accents is spelled as UTF-8 byte escapes and must pass through here: the plain
// juce::String constructor expects ASCII and would not decode the two-byte sequences. Literals
// that are pure ASCII are used directly.
juce::String page_utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

const juce::Colour page_accent { 0xffff5a6e }, page_muted { 0xffa3a1ad };

// Cards are never deleted under a running callback of their own button: the
// page rebuilds them from posted work or its own buttons.
void page_log(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}
} // namespace

LibraryCatalogPanel::LibraryCatalogPanel()
{
    refreshButton.setButtonText(page_utf8("Atualizar cat\xc3\xa1logo"));
    addAndMakeVisible(closeButton);
    addAndMakeVisible(refreshButton);
    closeButton.onClick = [this] { closeClicked(); };
    refreshButton.onClick = [this] { refreshClicked(); };
    const char* names[] = { "Todas", "Instaladas", "Dispon\xc3\xadveis" };
    for (int i = 0; i < 3; ++i)
    {
        auto& b = filterButtons[i];
        b.setButtonText(page_utf8(names[i]));
        b.setRadioGroupId(1);
        // A click must not flip the button by itself; applyFilter sets all three toggle states, so
        // the highlighted button and the filter value stay in step.
        b.setClickingTogglesState(false);
        b.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff262630));
        b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd92b40));
        b.setColour(juce::TextButton::textColourOffId, page_muted);
        b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        b.onClick = [this, i] { applyFilter(i); };
        addAndMakeVisible(b);
    }
    filterButtons[0].setToggleState(true, juce::dontSendNotification);
    viewport.setScrollBarsShown(true, false);
    // The false leaves ownership of content with the page, which is why the destructor detaches it
    // from the viewport instead of letting the viewport delete it.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
    emptyLabel.setJustificationType(juce::Justification::centred);
    emptyLabel.setColour(juce::Label::textColourId, juce::Colours::white.withAlpha(0.52f));
    emptyLabel.setFont(juce::Font(15.0f));
    content.addChildComponent(emptyLabel);
    setSize(900, 590);
    setWantsKeyboardFocus(true);

    // The saved manifest fills the page at once, before the network answers. Its packs are listed
    // but cannot be installed, because validated stays false until a live catalogue arrives.
    manifest = TavrelDAWServices::loadCachedManifest();
    validated = false;
    badgeText = "Verificando...";
    if (manifest.valid)
        statusText = TavrelDAWServices::isManifestCacheFresh(7)
                         ? page_utf8("Cat\xc3\xa1logo salvo. Validando a conex\xc3\xa3o...")
                         : page_utf8("Cat\xc3\xa1logo salvo expirado. Conecte para atualizar.");
    else
        statusText = page_utf8("Buscando o cat\xc3\xa1logo...");
    // Set before rebuildCards, which ends in applyFilter and copies this text into the label shown
    // when no card is visible.
    emptyText = page_utf8("Buscando o cat\xc3\xa1logo...");
    rebuildCards();
    // Comes last: the result is delivered as a posted message, so on the message thread it cannot
    // be applied to a half-built page.
    startRefresh();
}

LibraryCatalogPanel::~LibraryCatalogPanel()
{
    if (fetch != nullptr)
    {
        // refreshJob reads cancelled under the same mutex before it posts. If it has already
        // passed that check, its posted message still finds a null weak reference once the page is
        // gone.
        std::lock_guard<std::mutex> guard(fetch->mutex);
        fetch->cancelled = true;
        fetch->cancelHook.cancel();
    }
    if (installer != nullptr)
    {
        installer->cancel();
        // The normal close waits at most 60 ms so the interface does not freeze; shutdown allows 2
        // seconds. A thread still running after that is handed over below rather than destroyed
        // here.
        if (installer->isThreadRunning())
            installer->waitForThreadToExit(shuttingDown ? 2000 : 60);
        if (installer->isThreadRunning())
        {
            // Its clean-up finishes in the background; the destructor waits for the thread there.
            std::thread([doomed = installer.release()] { delete doomed; }).detach();
        }
        installer.reset();
    }
    // At shutdown the detached job gets up to 16 seconds to signal that it is done. On an ordinary
    // close nobody waits: the job holds its own shared pointer to the fetch state, so that state
    // outlives the page.
    if (shuttingDown && fetch != nullptr)
        fetch->finished.wait(16000);
    restoreScreenSaver();
    // A question about this page must not stay modal after it.
    if (question != nullptr)
        question->exitModalState(0);
    // Detach the list before the cards are deleted, so the viewport no longer refers to content
    // while the page is being taken apart.
    viewport.setViewedComponent(nullptr, false);
    cards.clear();
}

bool LibraryCatalogPanel::isRefreshing() const
{
    // The zero timeout makes this a poll that does not block. A job counts as running until it
    // signals finished, which it does after posting its result; with no job ever started the
    // answer is false.
    return fetch != nullptr && !fetch->finished.wait(0);
}

//==============================================================================
LibraryCatalogPanel::StatusTexts LibraryCatalogPanel::statusMessage(int status, bool hasInstalled)
{
    const auto retry = page_utf8("Clique") + page_utf8(" em Atualizar cat\xc3\xa1logo para tentar novamente.");
    switch (status)
    {
        case 1:
            return { page_utf8("Sem conex\xc3\xa3o"),
                     hasInstalled
                         ? page_utf8("Sem conex\xc3\xa3o. Bibliotecas instaladas continuam dispon\xc3\xadveis.")
                         : page_utf8("Sem conex\xc3\xa3o com o cat\xc3\xa1logo. Tente atualizar."),
                     page_utf8("Cat\xc3\xa1logo indispon\xc3\xadvel.\nConecte-se e ") + "clique"
                         + page_utf8(" em Atualizar cat\xc3\xa1logo.") };
        case 2:
            return { page_utf8("Indispon\xc3\xadvel"),
                     hasInstalled ? page_utf8(
                         "Servidor indispon\xc3\xadvel. Bibliotecas instaladas continuam dispon\xc3\xadveis.")
                                  : page_utf8("Cat\xc3\xa1logo indispon\xc3\xadvel no servidor. Tente novamente."),
                     page_utf8("Cat\xc3\xa1logo temporariamente indispon\xc3\xadvel.\n") + retry };
        case 3:
            return { page_utf8("N\xc3\xa3o validado"),
                     hasInstalled ? page_utf8(
                         "Cat\xc3\xa1logo n\xc3\xa3o validado. Bibliotecas instaladas continuam dispon\xc3\xadveis.")
                                  : page_utf8(
                                      "N\xc3\xa3o foi poss\xc3\xadvel validar o cat\xc3\xa1logo. Tente atualizar."),
                     page_utf8("N\xc3\xa3o foi poss\xc3\xadvel validar o cat\xc3\xa1logo.\n") + retry };
        case 0:
            return { page_utf8("Indispon\xc3\xadvel"),
                     hasInstalled ? page_utf8(
                         "Cat\xc3\xa1logo indispon\xc3\xadvel. Bibliotecas instaladas continuam dispon\xc3\xadveis.")
                                  : page_utf8("Cat\xc3\xa1logo indispon\xc3\xadvel. Tente atualizar."),
                     page_utf8("Cat\xc3\xa1logo indispon\xc3\xadvel.\n") + retry };
        default: return {};
    }
}

bool LibraryCatalogPanel::isKeyboardPack(const TavrelDAWServices::LibraryPack& pack)
{
    // Matching ignores case and looks for the word anywhere in the id or name, so "Concert Grand"
    // matches through "grand". rebuildCards leaves such packs out entirely, installed or not; a
    // short word added here hides each pack that contains those letters.
    for (const char* word :
         { "piano", "keys", "organ", "orgao", "grand", "upright", "rhodes", "wurli", "clavinet", "b3", "farf" })
        if (pack.id.containsIgnoreCase(word) || pack.name.containsIgnoreCase(word))
            return true;
    return false;
}

juce::int64 LibraryCatalogPanel::peakInstallBytes(const TavrelDAWServices::LibraryPack& pack)
{
    // Estimates the disk space needed at the worst moment, for the question in showPackInfo. The
    // largest part is counted rather than the sum, as the parts are downloaded and released one
    // after another. A pack with no parts starts from 0.
    juce::int64 largest = 0;
    for (const auto& part : pack.downloadParts())
        largest = juce::jmax(largest, part.download_bytes);
    // A negative installed size means no usable figure, so the result is the largest download
    // alone, without the reserve.
    if (pack.installed_bytes < 0)
        return largest;
    // The reserve is 1,292,435,456 bytes. With a largest part of 200,000,000 and an installed size
    // of 500,000,000, the result is 1,992,435,456.
    constexpr juce::int64 reserve = 1024000000 + 268435456;
    const auto limit = std::numeric_limits<juce::int64>::max();
    // The limits are compared by subtraction because adding first could overflow a signed 64-bit
    // value. The order matters: once the first test has passed, limit - reserve - largest cannot
    // be negative. Sizes that do not fit are reported as the maximum.
    if (largest > limit - reserve || pack.installed_bytes > limit - reserve - largest)
        return limit;
    return largest + pack.installed_bytes + reserve;
}

juce::Rectangle<int> LibraryCatalogPanel::pageBounds(juce::Rectangle<int> b)
{
    // Centres a page of at most 900 by 590 inside the given area. 1280 by 800 gives the full 900
    // by 590, while 800 by 400 uses the 4-pixel margin and gives 792 by 392. The jmax keeps both
    // sides at 1 or more in a tiny window.
    const bool compact = b.getHeight() < 500;
    const int margin = compact ? 4 : 12;
    const int w = juce::jmax(1, juce::jmin(b.getWidth() - 2 * margin, 900));
    const int h = juce::jmax(1, juce::jmin(b.getHeight() - 2 * margin, 590));
    const auto space = b.reduced(margin);
    return juce::Rectangle<int>(w, h).withCentre(space.getCentre());
}

bool LibraryCatalogPanel::isCompact() const
{
    // Tests the height of the page, not of the window: a window 510 high has margins of 12, so its
    // page is 486 high and counts as compact. resized and paint apply the same test and must agree
    // with it.
    return pageBounds(getLocalBounds()).getHeight() < 500;
}

//==============================================================================
void LibraryCatalogPanel::startRefresh()
{
    // Each refresh gets its own state object, so a cancel or a finished signal belongs to exactly
    // one job.
    auto state = std::make_shared<LibraryCatalogFetch>();
    fetch = state;
    juce::WeakReference<LibraryCatalogPanel> weak(this);
    if (!tavrelplatform::launchDetached([weak, state] { refreshJob(weak, state); }))
    {
        // No job will run to signal this, so it is done here; otherwise isRefreshing would stay
        // true and block every later refresh.
        state->finished.signal();
        refreshButton.setEnabled(true);
    }
}

// Runs on the detached thread, where the blocking fetch and the scan of installed packs do not
// hold up the interface. The page itself is touched solely inside the posted lambda, on the
// message thread. Results travel in shared pointers, which keeps the lambda cheap to copy.
void LibraryCatalogPanel::refreshJob(juce::WeakReference<LibraryCatalogPanel> page,
                                     std::shared_ptr<LibraryCatalogFetch> state)
{
    auto result = std::make_shared<TavrelDAWServices::StartupCheck>(
        TavrelDAWServices::fetchPublishedManifest(7000, &state->cancelHook));
    auto installed = std::make_shared<std::vector<TavrelDAWServices::LibraryPack>>(
        TavrelDAWServices::collectInstalledLibraryPacks());
    bool cancelled;
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        cancelled = state->cancelled;
    }
    if (!cancelled)
        juce::MessageManager::callAsync([page, result, installed] {
            if (auto* p = page.get())
                p->applyRefreshResult(*result, std::move(*installed));
        });
    // Signalled last and also after a cancel, so a wait on finished covers the fetch, the scan and
    // the posting.
    state->finished.signal();
}

void LibraryCatalogPanel::applyRefreshResult(const TavrelDAWServices::StartupCheck& result,
                                             std::vector<TavrelDAWServices::LibraryPack> installed)
{
    installedPacks = std::move(installed);
    refreshButton.setEnabled(installer == nullptr);
    // The update status takes precedence and the catalogue status is used when the former is 0:
    // update 1 with catalogue 2 is shown as 1.
    const int status = result.updateStatus != 0 ? result.updateStatus : result.catalogStatus;
    if (result.catalogLive && result.manifest.valid)
    {
        manifest = result.manifest;
        validated = true;
        badgeText.clear();
        statusText = page_utf8("Cat\xc3\xa1logo atualizado e pronto");
        emptyText = page_utf8("Nenhum pack publicado.\nAs bibliotecas instaladas continuam dispon\xc3\xadveis.");
    }
    else
    {
        // A valid manifest that is not live still replaces the list, but an invalid one leaves the
        // previous list on the page. Either way validated becomes false and installs stay blocked.
        if (result.manifest.valid)
            manifest = result.manifest;
        validated = false;
        // The badge and the empty-list text must be ready before rebuildCards uses them. Whether
        // packs are installed is not known yet, so the header line from this call is provisional.
        const auto texts = statusMessage(status, false);
        badgeText = texts.badge;
        statusText = texts.statusLine;
        emptyText = texts.emptyText;
        page_log("Library catalog unavailable: update=" + result.updateError + " catalog=" + result.catalogError);
    }
    rebuildCards();
    // hasInstalledPacks has just been recomputed by rebuildCards, so the header line can now say
    // whether installed libraries remain available.
    if (!validated)
        statusText = statusMessage(status, hasInstalledPacks).statusLine;
    logCards();
    repaint();
}

void LibraryCatalogPanel::refreshClicked()
{
    if (isRefreshing() || installer != nullptr)
        return;
    refreshButton.setEnabled(false);
    // Blocks new installs until this refresh is answered. The existing cards stay in place and
    // merely change their badge, so the list does not go blank in the meantime.
    validated = false;
    badgeText = "Verificando...";
    statusText = page_utf8("Buscando o cat\xc3\xa1logo seguro...");
    for (auto* c : cards)
    {
        c->setValidation(false, badgeText);
        c->statusLabel();
    }
    logCards();
    repaint();
    startRefresh();
}

void LibraryCatalogPanel::rebuildCards()
{
    // Everything below builds the list anew: catalogue packs first, then installed packs the
    // catalogue does not list. Cards are added hidden, and the applyFilter call at the end decides
    // which ones appear and lays them out.
    cards.clear();
    hasInstalledPacks = false;
    juce::StringArray seen;
    juce::WeakReference<LibraryCatalogPanel> weak(this);
    auto add = [&](const TavrelDAWServices::LibraryPack& pack, bool cardValidated, const juce::String& text) {
        auto* c = cards.add(new LibraryPackCard(pack, cardValidated, text));
        c->onAction = [weak](const TavrelDAWServices::LibraryPack& p) {
            if (auto* page = weak.get())
                page->showPackInfo(p);
        };
        content.addChildComponent(c);
        seen.add(pack.id);
    };
    if (manifest.valid)
        for (const auto& p : manifest.libraries)
            if (!isKeyboardPack(p))
                add(p, validated, badgeText);
    for (const auto& p : installedPacks)
    {
        if (isKeyboardPack(p))
            continue;
        // Set before the duplicate test, so a pack that already has a catalogue card still counts
        // as installed.
        hasInstalledPacks = true;
        // One card per installed pack that the catalogue lacks. It is never validated, whatever
        // the state of the page, as no catalogue entry stands behind it.
        if (!seen.contains(p.id))
            add(p, false, page_utf8("Sem conexao"));
    }
    if (cards.isEmpty() && manifest.valid && validated)
        statusText = page_utf8("Nenhum pack publicado. As bibliotecas instaladas continuam dispon\xc3\xadveis.");
    applyFilter(filter);
}

void LibraryCatalogPanel::applyFilter(int newFilter)
{
    // Filter 0 shows all cards, 1 the installed ones and 2 the others; values outside that range
    // are clamped.
    filter = juce::jlimit(0, 2, newFilter);
    for (int i = 0; i < 3; ++i)
        filterButtons[i].setToggleState(i == filter, juce::dontSendNotification);
    int visible = 0;
    for (auto* c : cards)
    {
        const bool show = filter == 0 || (filter == 1 ? c->isInstalled() : !c->isInstalled());
        c->setVisible(show);
        visible += show ? 1 : 0;
    }
    emptyLabel.setText(filter == 1   ? juce::String("Nenhuma biblioteca instalada.")
                       : filter == 2 ? page_utf8("Nenhuma biblioteca dispon\xc3\xadvel.")
                                     : emptyText,
                       juce::dontSendNotification);
    emptyLabel.setVisible(visible == 0);
    // Visibility has to be settled first, because resized stacks the visible cards without gaps
    // and sizes the scrolled area from their number.
    resized();
    repaint();
}

LibraryPackCard* LibraryCatalogPanel::findCard(const juce::String& packId) const
{
    for (auto* c : cards)
        if (c->getPack().id == packId)
            return c;
    return nullptr;
}

//==============================================================================
void LibraryCatalogPanel::showPackInfo(const TavrelDAWServices::LibraryPack& pack)
{
    if (installer != nullptr || !validated || !pack.included || !pack.hasValidDownload())
        return;
    // Packs under 100 MiB (104,857,600 bytes) start without a question; one of exactly that size
    // asks first.
    if (pack.download_bytes < 104857600)
        return startInstall(pack);
    using TavrelDAWServices::formatByteSize;
    const auto message =
        "Este e um pack completo, baixado como um unico conjunto.\n\nDownload: " + formatByteSize(pack.download_bytes)
        + "\nPico conservador de espaco: " + formatByteSize(peakInstallBytes(pack))
        + "\nCada parte e validada, extraida e liberada antes da proxima."
        + "\nPartes ja instaladas no staging reduzem ainda mais o restante."
        + "\n\nPrefira Wi-Fi, mantenha o app aberto e ligado durante a instalacao.";
    juce::WeakReference<LibraryCatalogPanel> weak(this);
    auto* box =
        new juce::AlertWindow("Baixar " + pack.name + "?", message, juce::MessageBoxIconType::QuestionIcon, this);
    box->addButton("Baixar agora", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("Cancelar", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    question = box;
    // The call returns at once and the answer comes later, so the lambda copies the pack and
    // checks that the page still exists. The final true lets JUCE delete the window when it is
    // dismissed. Result 0, which the destructor also sends, installs nothing.
    box->enterModalState(true, juce::ModalCallbackFunction::create([weak, pack](int result) {
                             if (result != 0)
                                 if (auto* page = weak.get())
                                     page->startInstall(pack);
                         }),
                         true);
}

void LibraryCatalogPanel::startInstall(const TavrelDAWServices::LibraryPack& pack)
{
    // Checked again although showPackInfo did so, because the page may have changed while the
    // question was open.
    if (installer != nullptr || !validated || !pack.hasValidDownload())
        return;
    // The user's setting is recorded once and kept until restoreScreenSaver; reading it again
    // while it is switched off would lose the original value.
    if (!screenSaverTaken)
    {
        screenSaverWasOn = juce::Desktop::isScreenSaverEnabled();
        screenSaverTaken = true;
        if (screenSaverWasOn)
            juce::Desktop::setScreenSaverEnabled(false);
    }
    cancelRequested = false;
    // Set before the thread starts, since the progress and finish handlers find their card through
    // this id.
    installingPackId = pack.id;
    closeButton.setButtonText("Cancelar");
    closeButton.setEnabled(true);
    refreshButton.setEnabled(false);
    statusText = "Download seguro em andamento...";
    repaint();
    page_log("BIBLIOTECA: instalando pack id=" + pack.id);
    juce::WeakReference<LibraryCatalogPanel> weak(this);
    installer = std::make_unique<TavrelDAWServices::LibraryInstaller>(
        pack,
        [weak](float fraction, const juce::String& text) {
            if (auto* page = weak.get())
                page->onInstallProgress(fraction, text);
        },
        [weak](bool ok, const juce::String& error) {
            if (auto* page = weak.get())
                page->onInstallFinished(ok, error);
        });
    // A thread that cannot start takes the same path as a failed install, which drops the
    // installer and restores the buttons and the screen saver setting.
    if (!installer->startThread())
        onInstallFinished(false, page_utf8("N\xc3\xa3o foi poss\xc3\xadvel iniciar o instalador"));
}

void LibraryCatalogPanel::onInstallProgress(float fraction, const juce::String& text)
{
    // Looked up anew for each report, so no card pointer is kept between reports; without a
    // matching card the report is ignored.
    if (auto* c = findCard(installingPackId))
        c->setBusy(fraction, text);
}

void LibraryCatalogPanel::onInstallFinished(bool success, const juce::String& error)
{
    // A null installer is the page's sign for idle, so it is cleared before the buttons come back
    // and before onLibraryChanged calls out to other code.
    installer.reset();
    restoreScreenSaver();
    cancelRequested = false;
    closeButton.setButtonText("Fechar");
    closeButton.setEnabled(true);
    refreshButton.setEnabled(true);
    if (auto* c = findCard(installingPackId))
    {
        if (success)
        {
            c->statusLabel();
            statusText = page_utf8("Biblioteca instalada e pronta para uso.");
        }
        else
        {
            c->setFailed(error);
            statusText = error;
        }
    }
    page_log(success ? "BIBLIOTECA: pack instalado id=" + installingPackId
                     : "BIBLIOTECA: falha ao instalar id=" + installingPackId + " motivo=" + error);
    if (success && onLibraryChanged)
        onLibraryChanged();
    // A card whose isInstalled answer has changed now belongs under the other filter, so
    // visibility and layout are worked out again.
    applyFilter(filter);
    logCards();
}

void LibraryCatalogPanel::closeClicked()
{
    // The same button closes the page when idle and cancels during an install. Cancelling does not
    // close the page: the button stays disabled until onInstallFinished resets it.
    if (installer == nullptr)
    {
        if (onClose)
            onClose();
        return;
    }
    if (cancelRequested)
        return;
    cancelRequested = true;
    closeButton.setButtonText("Cancelando...");
    closeButton.setEnabled(false);
    // The literal is split because a hex escape takes in all hex digits that follow: joined
    // together, the letter a after \xa7 would be read as part of the escape.
    statusText = page_utf8("Cancelando com seguran\xc3\xa7"
                           "a. Partes v\xc3\xa1lidas ser\xc3\xa3o preservadas...");
    page_log("BIBLIOTECA: cancelando pack id=" + installingPackId);
    installer->cancel();
    repaint();
}

void LibraryCatalogPanel::restoreScreenSaver()
{
    // Does nothing unless startInstall took the setting, so both onInstallFinished and the
    // destructor may call it. A screen saver that was already off stays off.
    if (!screenSaverTaken)
        return;
    if (screenSaverWasOn)
        juce::Desktop::setScreenSaverEnabled(true);
    screenSaverTaken = false;
}

//==============================================================================
bool LibraryCatalogPanel::keyPressed(const juce::KeyPress& key)
{
    // During an install Escape is not consumed, so it cannot close the page while a pack is being
    // written.
    if (key == juce::KeyPress::escapeKey && installer == nullptr)
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void LibraryCatalogPanel::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void LibraryCatalogPanel::resized()
{
    // In a 900 by 590 component the page is 876 by 566 and its inner area 824 by 514. The header
    // takes 82, a gap 10, the filter row 40 and another gap 8, which leaves a list 374 high.
    const auto card = pageBounds(getLocalBounds());
    const bool compact = card.getHeight() < 500;
    auto inner = card.reduced(compact ? 12 : 26);

    auto header = inner.removeFromTop(juce::jmin(inner.getHeight(), compact ? 64 : 82));
    const int buttonH = compact ? 48 : 38;
    auto buttons = header.removeFromRight(compact ? 290 : 296);
    buttons = buttons.withSizeKeepingCentre(buttons.getWidth(), buttonH);
    refreshButton.setBounds(buttons.removeFromLeft(compact ? 174 : 176));
    closeButton.setBounds(buttons.removeFromRight(compact ? 106 : 110));

    inner.removeFromTop(juce::jmin(inner.getHeight(), compact ? 6 : 10));
    auto row = inner.removeFromTop(juce::jmin(inner.getHeight(), compact ? 36 : 40));
    if (!compact)
    {
        // A 420-wide row at the left edge; narrower inner areas get the whole width.
        row = row.withWidth(juce::jmin(row.getWidth(), 420)).withSizeKeepingCentre(juce::jmin(row.getWidth(), 420), 36);
    }
    const int gap = compact ? 7 : 4;
    // A row 420 wide gives (420 - 8) / 3 = 137 per button, placed at offsets 0, 141 and 282.
    const int third = juce::jmax(1, (row.getWidth() - 2 * gap) / 3);
    for (int i = 0; i < 3; ++i)
    {
        filterButtons[i].setBounds(row.getX() + i * (third + gap), row.getY(), third, row.getHeight());
    }

    inner.removeFromTop(juce::jmin(inner.getHeight(), compact ? 6 : 8));
    viewport.setBounds(inner);

    const int step = compact ? 120 : 142, cardH = compact ? 112 : 130;
    const int width = juce::jmax(1, viewport.getWidth() - viewport.getScrollBarThickness());
    int visible = 0;
    // Hidden cards are skipped and take up no slot. Three visible cards at the normal step of 142
    // sit at 0, 142 and 284, each 130 high with 12 between them.
    for (auto* c : cards)
        if (c->isVisible())
            c->setBounds(0, step * visible++, width, cardH);
    // At least as tall as the viewport, so the empty-list label is centred in the visible area
    // even with no cards.
    content.setSize(width, juce::jmax(viewport.getHeight(), visible * step));
    emptyLabel.setBounds(content.getLocalBounds().reduced(24));
    logLayout();
}

void LibraryCatalogPanel::logLayout()
{
    // Writes the geometry when the page is on screen and the line differs from the last one,
    // because resized also runs on each filter change and would repeat it.
    if (!isShowing())
        return;
    auto rect = [](juce::Rectangle<int> r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + ","
               + juce::String(r.getHeight());
    };
    const auto origin = localPointToGlobal(juce::Point<int>());
    const auto line = "BIBLIOTECA_LAYOUT: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                      + " tamanho=" + juce::String(getWidth()) + "," + juce::String(getHeight())
                      + " atualizar=" + rect(refreshButton.getBounds()) + " fechar=" + rect(closeButton.getBounds())
                      + " filtros=" + rect(filterButtons[0].getBounds()) + ";" + rect(filterButtons[1].getBounds())
                      + ";" + rect(filterButtons[2].getBounds()) + " lista=" + rect(viewport.getBounds());
    if (line != lastLayoutLine)
        page_log(line);
    lastLayoutLine = line;
}

void LibraryCatalogPanel::logCards()
{
    juce::StringArray items;
    // Each entry reads id=badge/button text, with (x) appended when the button is disabled.
    for (auto* c : cards)
        items.add(c->getPack().id + "=" + c->getBadge() + "/" + c->getButton().getButtonText()
                  + (c->getButton().isEnabled() ? "" : "(x)"));
    page_log("BIBLIOTECA_CARTOES: " + juce::String(validated ? "validado" : "nao-validado") + " "
             + items.joinIntoString("|"));
}

void LibraryCatalogPanel::paint(juce::Graphics& g)
{
    const bool desktop = isDesktopShell(this);
    g.fillAll(juce::Colours::black.withAlpha(desktop ? 0.58f : 0.72f));
    const auto cardRect = pageBounds(getLocalBounds());
    const bool compact = cardRect.getHeight() < 500;
    const auto card = cardRect.toFloat();
    if (desktop)
    {
        g.setColour(juce::Colour(0xff1e1e26));
        g.fillRoundedRectangle(card, 14.0f);
        g.setColour(juce::Colour(0xff3e3e4e));
        g.drawRoundedRectangle(card, 14.0f, 1.0f);
    }
    else
    {
        const float radius = compact ? 14.0f : 20.0f;
        g.setColour(juce::Colours::black.withAlpha(0.48f));
        g.fillRoundedRectangle(card.translated(0.0f, 3.0f), radius);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff21212a), 0.0f, card.getY(), juce::Colour(0xff15151a),
                                               0.0f, card.getBottom(), false));
        g.fillRoundedRectangle(card, radius);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.drawHorizontalLine((int) card.getY(), card.getX() + radius, card.getRight() - radius);
        g.setColour(juce::Colours::white.withAlpha(0.09f));
        g.drawRoundedRectangle(card, radius, 1.0f);
        const float barW = juce::jmin(card.getWidth() * 0.2f, 92.0f);
        g.setColour(page_accent.withAlpha(0.88f));
        g.fillRect(juce::Rectangle<float>(card.getCentreX() - barW / 2.0f, card.getY(), barW, 2.0f));
        // The frame is drawn from the buttons' current bounds, so it follows whatever resized laid
        // out; the buttons are child components and paint on top of it.
        auto frame = filterButtons[0].getBounds().getUnion(filterButtons[2].getBounds()).toFloat();
        frame = juce::Rectangle<float>(frame.getX() - 3.0f, frame.getY() - 2.5f, frame.getWidth() + 6.0f,
                                       frame.getHeight() + 5.0f);
        g.setColour(juce::Colour(0xff0f0f13));
        g.fillRoundedRectangle(frame, 8.0f);
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.drawRoundedRectangle(frame, 8.0f, 1.0f);
    }

    // These insets and header heights repeat those in resized and must change together with them.
    // The text width leaves out 320, or 296 when compact, to clear the button block of 296 or 290.
    auto inner = cardRect.reduced(compact ? 12 : 26);
    const int headerH = juce::jmin(inner.getHeight(), compact ? 64 : 82);
    auto text = inner.withHeight(headerH).withWidth(juce::jmax(1, inner.getWidth() - (compact ? 296 : 320)));
    g.setColour(validated ? juce::Colour(0xff8e8c99) : page_accent);
    g.setFont(juce::Font(compact ? 10.5f : 11.0f, juce::Font::bold).withExtraKerningFactor(0.1f));
    g.drawText("TAVRELDAW STORE", text.removeFromTop(compact ? 15 : 20), juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(compact ? 22.0f : 24.0f, juce::Font::bold));
    g.drawText("Bibliotecas", text.removeFromTop(compact ? 28 : 36), juce::Justification::centredLeft, true);
    g.setColour(validated ? page_muted : juce::Colours::white.withAlpha(0.46f));
    g.setFont(juce::Font(compact ? 11.5f : 13.0f));
    // The normal header leaves 82 - 20 - 36 = 26 for this line and the compact one 64 - 15 - 28 =
    // 21; the minimum of 16 matters when the page is too low for a full header. Long text may be
    // squeezed to 72 percent of its width to stay on one line.
    g.drawFittedText(statusText, text.withHeight(juce::jmax(16, text.getHeight())), juce::Justification::topLeft, 1,
                     0.72f);
}
