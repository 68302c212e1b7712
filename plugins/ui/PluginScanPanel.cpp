/*
 * Connects the scan batch, the quarantine and the plug-in collection, and draws the footer below
 * the collection. The buttons, the gear menu and managerOpened() can start or cancel work in the
 * batch; its onChanged callback brings the new state back to the buttons, the footer text and the
 * collection. An old blacklist still owed a revalidation goes from managerOpened() through the
 * batch to migrateLegacyPluginBlacklist(), which stores the outcome. The format manager, the known
 * list and the settings belong to the caller and must outlive the panel.
 */
#include "plugins/ui/PluginScanPanel.h"

#include "plugins/PluginListEntry.h"

#include <algorithm>

// The initialisers follow the declaration order in the header: batch takes locations, quarantine
// and listScan, and listScan asks quarantine for a file, so that order must stay.
PluginScanPanel::PluginScanPanel(Links l)
    : juce::Component("Plugins instalados"), formats(l.formats), known(l.known), settings(l.settings),
      locations(l.settings), quarantine(l.known, l.quarantine, l.settings), quarantineEntries(l.quarantine),
      listScan(l.known, quarantine.crashGuardFile(), std::move(l.takeScanInconclusive)),
      batch(l.formats, l.known, locations, quarantine, listScan,
            TavrelDAWPluginScan::ScanBatch::workerSearches(l.workerExecutable))
{
    quarantine.showWarning = [](const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
    };
    locations.load(l.formats);
    batch.takeScanFaults = std::move(l.takeScanFaults);
    for (auto* b : { &scanButton, &closeButton })
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1a1a21));
        b->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffb31b36));
        b->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffe5e7eb));
        addAndMakeVisible(*b);
    }
    scanButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff94172b));
    scanButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    scanButton.onClick = [this] { batch.startScan(); };
    // While a batch runs the press only cancels it and the panel stays; onClose needs a true
    // result.
    closeButton.onClick = [this] {
        if (batch.cancelOrClose() && onClose)
            onClose();
    };
    setLookAndFeel(&lookAndFeel);
    PluginCollectionView::Links links {
        l.formats, l.known, quarantine, l.settings, [this] { return batch.isRunning(); }, l.usage
    };
    links.locations = &locations;
    links.reveal = l.reveal;
    links.inform = l.inform;
    links.chooseFolder = l.chooseFolder;
    links.revalidate = [this](const juce::String& id) { return batch.revalidateQuarantine(juce::StringArray(id)); };
    collection = std::make_unique<PluginCollectionView>(std::move(links));
    addAndMakeVisible(*collection);
    collection->onOptions = [this] { showOptionsMenu(); };
    // The header's "X": a running scan is cancelled, then the manager closes.
    collection->onCloseButton = [this] {
        // Unlike closeButton, this closes whatever cancelOrClose() returns, so one click both
        // cancels and closes.
        if (batch.isRunning())
            batch.cancelOrClose();
        if (onClose)
            onClose();
    };
    // Escape acts like "Fechar": it cancels a running batch, else closes.
    collection->onEscape = [this] { closeButton.onClick(); };
    // Set only now because the handler dereferences collection, which must exist before the batch
    // reports anything.
    batch.onChanged = [this] {
        refresh();
        collection->rebuildEntries();
    };
    refresh();
}

PluginScanPanel::~PluginScanPanel()
{
    // batch is declared before the buttons and collection and so is destroyed after them; a late
    // onChanged would reach members that are gone.
    batch.onChanged = nullptr;
    // The Component base outlives the lookAndFeel member, so the panel lets go of it here.
    setLookAndFeel(nullptr);
}

// Works on a copy, and a plug-in held in both lists counts once: two quarantined and two
// blacklisted with one in common give 3.
int PluginScanPanel::disabledCount() const
{
    juce::StringArray all(quarantineEntries);
    all.addArray(known.getBlacklistedFiles());
    return PluginQuarantine::withoutBlankOrDuplicates(all).size();
}

juce::PopupMenu PluginScanPanel::buildOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Limpar lista de plugins");
    const int n = disabledCount();
    menu.addItem(2, "Revalidar desativados (" + juce::String(n) + ")",
                 n > 0 || quarantine.crashGuardFile().existsAsFile());
    menu.addSeparator();
    // The id carries the format's index in the manager, not its place in the menu, so runOption()
    // can subtract 100: with index 1 left out, index 2 is still 102.
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (auto* format = formats.getFormat(i); format != nullptr && format->canScanForPlugins())
            menu.addItem(100 + i, "Escanear " + format->getName());
    return menu;
}

void PluginScanPanel::runOption(int id)
{
    if (id == 1)
    {
        // The quarantine and the blacklist stay.
        known.clear();
        // Clearing the list does not pass through batch.onChanged, so the collection and the
        // footer counts are brought up to date by hand.
        collection->rebuildEntries();
        repaint();
    }
    else if (id == 2)
        batch.revalidateQuarantine({});
    else if (id >= 100 && id - 100 < formats.getNumFormats())
        if (auto* format = formats.getFormat(id - 100))
            batch.scanSingleFormat(*format);
}

void PluginScanPanel::showOptionsMenu()
{
    // The menu answers after this method has returned, perhaps after the panel is deleted; a
    // result of 0 means it was dismissed.
    juce::WeakReference<PluginScanPanel> weak(this);
    buildOptionsMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&collection->gearButton()),
                                     [weak](int result) {
                                         if (weak != nullptr && result != 0)
                                             weak->runOption(result);
                                     });
}

void PluginScanPanel::refresh()
{
    scanButton.setButtonText(batch.getScanButtonText());
    scanButton.setEnabled(batch.isScanButtonEnabled());
    closeButton.setButtonText(batch.getCloseButtonText());
    repaint();
}

void PluginScanPanel::managerOpened()
{
    const bool pending = settings != nullptr && settings->getBoolValue("pluginBlacklistMigrationPending", false);
    const bool backupsReady =
        settings != nullptr && settings->getBoolValue("pluginBlacklistMigrationBackupsReady", false);
    if (!pending)
    {
        // Clearing the list from the gear menu therefore leads to a full scan at the next opening.
        if (known.getNumTypes() == 0)
            batch.startScan();
        return;
    }
    if (backupsReady)
    {
        auto& held = quarantine.entries();
        held.addArray(known.getBlacklistedFiles());
        held = PluginQuarantine::withoutBlankOrDuplicates(held);
        // Saved before the batch starts, so the merged list is on disk if the program ends during
        // the revalidation.
        settings->setValue("pluginBlacklistMigrationQuarantine", held.joinIntoString("\n"));
        settings->saveIfNeeded();
        juce::WeakReference<PluginScanPanel> alive(this);
        batch.onRevalidationFinished = [alive](bool succeeded) {
            if (alive != nullptr)
                alive->migrateLegacyPluginBlacklist(succeeded);
        };
        // When the batch refuses to start, the callback is dropped, or a later revalidation of
        // something else would run the migration. The pending flag stays set, so the next opening
        // tries again.
        if (!batch.revalidateQuarantine(held))
            batch.onRevalidationFinished = nullptr;
        return;
    }
    juce::Logger::writeToLog("PLUGIN_SCAN legacy_revalidation_blocked reason=backup_not_ready");
    if (quarantine.showWarning)
        quarantine.showWarning(
            "Plugins desativados protegidos",
            juce::String::fromUTF8("O TavrelDAW não conseguiu criar a cópia de segurança da lista antiga. Os plugins "
                                   "continuam desativados e nenhuma lista foi apagada. Verifique o acesso à pasta de "
                                   "configuração e tente abrir Plugins novamente."));
}

void PluginScanPanel::migrateLegacyPluginBlacklist(bool succeeded)
{
    if (settings == nullptr)
        return;
    const auto& held = quarantine.entries();
    settings->setValue("pluginBlacklistMigrationQuarantine", held.joinIntoString("\n"));
    // Anything still held keeps the migration pending: with three plug-ins held and one left
    // afterwards, the flag stays true and the version below is not written.
    settings->setValue("pluginBlacklistMigrationPending", !held.isEmpty());
    if (succeeded && held.isEmpty())
        settings->setValue("pluginBlacklistSemanticsVersion", 3);
    if (auto xml = known.createXml())
        settings->setValue("pluginList", xml.get());
    settings->saveIfNeeded();
    if (onQuarantineSettled)
        onQuarantineSettled();
}

// Example at 1240 x 760: the footer takes 64 and leaves 696 to the collection; scanButton spans x
// 1046 to 1218, closeButton 950 to 1036. The header height only limits the footer: at a height of
// 100 it keeps 54 and the footer gets 46 instead of 50.
void PluginScanPanel::resized()
{
    const bool compact = getWidth() < 920 || getHeight() < 520;
    auto r = getLocalBounds();
    const int headerHeight = juce::jmin(r.getHeight(), compact ? 54 : 88);
    footer = r.removeFromBottom(juce::jmin(r.getHeight() - headerHeight, compact ? 50 : 64));
    collection->setBounds(r);
    progressStrip = footer.withTop(footer.getBottom() - 3);
    const auto top = footer.getY() + (compact ? 5 : 12);
    const int height = juce::jmax(0, footer.getHeight() - (compact ? 10 : 24));
    auto row = footer.withY(top).withHeight(height).withTrimmedRight(compact ? 12 : 22);
    scanButton.setBounds(row.removeFromRight(juce::jmin(row.getWidth(), compact ? 152 : 172)));
    row.removeFromRight(compact ? 8 : 10);
    closeButton.setBounds(row.removeFromRight(juce::jmin(row.getWidth(), compact ? 80 : 86)));
}

juce::String PluginScanPanel::footerText() const
{
    juce::String text;
    if (batch.isRunning())
    {
        // The detail is read as a path and cut to its last part, so /plugins/Foo.vst3 shows as
        // Foo.vst3.
        text = batch.getStatusText();
        if (batch.getDetailText().isNotEmpty())
            text << "  " << juce::File::createFileWithoutCheckingPath(batch.getDetailText()).getFileName();
        return text;
    }
    PluginListInputs inputs;
    inputs.known = known.getTypes();
    inputs.blacklist = known.getBlacklistedFiles();
    inputs.quarantine = quarantineEntries;
    const auto entries = buildPluginListEntries(inputs);
    text = juce::String((int) entries.size()) + " produtos / " + juce::String(known.getNumTypes())
           + " formatos instalados";
    // What a scan (or a plug-in in use) put under "Com erro" is never silent.
    const auto failed = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.failed; });
    if (failed > 0)
        text << juce::String::fromUTF8(" · ") << (int) failed << " com erro (veja \"Com erro\")";
    return text;
}

void PluginScanPanel::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff0a0a0d));
    g.fillRect(footer);
    g.setColour(juce::Colour(0xff22222b));
    g.fillRect(footer.withHeight(1));
    const bool running = batch.isRunning();
    const int dotX = juce::jmin(closeButton.getX() - 18, footer.getX() + 26);
    g.setColour(running ? juce::Colour(0xffff5a6e) : juce::Colour(0xff3ddc84));
    g.fillEllipse((float) dotX, (float) footer.getCentreY() - 3.0f, 6.0f, 6.0f);
    const auto text = footerText();
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(12.0f);
    const int textX = dotX + 16;
    g.drawFittedText(text, textX, footer.getY(), juce::jmax(10, scanButton.getX() - 8 - textX), footer.getHeight(),
                     juce::Justification::centredLeft, 2);
    if (running)
    {
        g.setColour(juce::Colour(0xffd92b40));
        // Drawn last so the strip lies over the footer; a progress of 0.5 on a 1240 wide panel
        // fills 620.
        g.fillRect(progressStrip.withWidth((int) (progressStrip.getWidth() * batch.getProgress())));
    }
}
