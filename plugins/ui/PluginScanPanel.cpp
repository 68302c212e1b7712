#include "plugins/ui/PluginScanPanel.h"

#include "plugins/PluginListEntry.h"

PluginScanPanel::PluginScanPanel(Links l)
    : StandInPanel("Plugins instalados"), known(l.known), settings(l.settings), locations(l.settings),
      quarantine(l.known, l.quarantine, l.settings), quarantineEntries(l.quarantine),
      listScan(l.known, quarantine.crashGuardFile(), std::move(l.takeScanInconclusive)),
      batch(l.formats, l.known, locations, quarantine, listScan,
            TavrelDAWPluginScan::ScanBatch::workerSearches(l.workerExecutable))
{
    quarantine.showWarning = [](const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
    };
    locations.load(l.formats);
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
    closeButton.onClick = [this] {
        if (batch.cancelOrClose() && onClose)
            onClose();
    };
    collection = std::make_unique<PluginCollectionView>(PluginCollectionView::Links {
        l.formats, l.known, quarantine, l.settings, [this] { return batch.isRunning(); }, {} });
    addAndMakeVisible(*collection);
    // Escape acts like "Fechar": it cancels a running batch, else closes.
    collection->onEscape = [this] { closeButton.onClick(); };
    batch.onChanged = [this] {
        refresh();
        collection->rebuildEntries();
    };
    refresh();
}

PluginScanPanel::~PluginScanPanel()
{
    batch.onChanged = nullptr;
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
        if (known.getNumTypes() == 0)
            batch.startScan();
        return;
    }
    if (backupsReady)
    {
        auto& held = quarantine.entries();
        held.addArray(known.getBlacklistedFiles());
        held = PluginQuarantine::withoutBlankOrDuplicates(held);
        settings->setValue("pluginBlacklistMigrationQuarantine", held.joinIntoString("\n"));
        settings->saveIfNeeded();
        juce::WeakReference<PluginScanPanel> alive(this);
        batch.onRevalidationFinished = [alive](bool succeeded) {
            if (alive != nullptr)
                alive->migrateLegacyPluginBlacklist(succeeded);
        };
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
    settings->setValue("pluginBlacklistMigrationPending", !held.isEmpty());
    if (succeeded && held.isEmpty())
        settings->setValue("pluginBlacklistSemanticsVersion", 3);
    if (auto xml = known.createXml())
        settings->setValue("pluginList", xml.get());
    settings->saveIfNeeded();
    if (onQuarantineSettled)
        onQuarantineSettled();
}

void PluginScanPanel::resized()
{
    auto r = getLocalBounds();
    footer = r.removeFromBottom(52);
    collection->setBounds(r);
    auto buttons = footer.reduced(12, 10);
    closeButton.setBounds(buttons.removeFromRight(110));
    buttons.removeFromRight(8);
    scanButton.setBounds(buttons.removeFromRight(150));
}

void PluginScanPanel::paint(juce::Graphics& g)
{
    StandInPanel::paint(g);
    g.setColour(juce::Colour(0xff0a0a0d));
    g.fillRect(footer);
    g.setColour(juce::Colour(0xff22222b));
    g.fillRect(footer.withHeight(1));
    const bool running = batch.isRunning();
    const int dotX = juce::jmin(closeButton.getX() - 18, footer.getX() + 26);
    g.setColour(running ? juce::Colour(0xffff5a6e) : juce::Colour(0xff3ddc84));
    g.fillEllipse((float) dotX, (float) footer.getCentreY() - 3.0f, 6.0f, 6.0f);
    juce::String text;
    if (running)
    {
        text = batch.getStatusText();
        if (batch.getDetailText().isNotEmpty())
            text << "  " << juce::File::createFileWithoutCheckingPath(batch.getDetailText()).getFileName();
    }
    else
    {
        PluginListInputs inputs;
        inputs.known = known.getTypes();
        inputs.blacklist = known.getBlacklistedFiles();
        inputs.quarantine = quarantineEntries;
        text = juce::String((int) buildPluginListEntries(inputs).size()) + " produtos / "
               + juce::String(known.getNumTypes()) + " formatos instalados";
        // The outcome of the last batch stays readable under the title.
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(13.0f);
        g.drawFittedText(batch.getStatusText(),
                         getLocalBounds().withTop(getHeight() / 2 + 16).withHeight(40).reduced(16, 0),
                         juce::Justification::centredTop, 2);
    }
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(12.0f);
    const int textX = dotX + 16;
    g.drawFittedText(text, textX, footer.getY(), juce::jmax(10, scanButton.getX() - 8 - textX), footer.getHeight(),
                     juce::Justification::centredLeft, 2);
    if (running)
    {
        g.setColour(juce::Colour(0xffd92b40));
        g.fillRect(footer.getX(), footer.getY(), (int) (footer.getWidth() * batch.getProgress()), 3);
    }
}
