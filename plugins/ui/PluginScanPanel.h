#pragma once

#include "plugins/PluginQuarantine.h"
#include "plugins/PluginScanLocations.h"
#include "plugins/PreparedListScan.h"
#include "plugins/ScanBatch.h"
#include "plugins/ui/PluginCollectionView.h"
#include "plugins/ui/PluginManagerLookAndFeel.h"

#include <functional>
#include <map>

// The plug-in manager window's content: the collection (cards, filters, scan
// folders, detail pane) above the scan footer, where "Escanear plugins"
// starts a batch over the enabled scan folders (each plug-in examined by
// worker processes), "Fechar"/"CANCELAR" closes or cancels, and a status line
// and a progress strip show the batch. The gear's options menu lives here too.
// Thread: message thread.
class PluginScanPanel : public juce::Component
{
public:
    struct Links
    {
        juce::AudioPluginFormatManager& formats;
        juce::KnownPluginList& known;
        juce::StringArray& quarantine;              // the main component's own half of the quarantine
        juce::PropertiesFile* settings;             // may be null
        std::function<bool()> takeScanInconclusive; // the known list's custom scanner's flag
        juce::File workerExecutable;
        // The files the custom scanner found faulty, with their reasons (taken once).
        std::function<std::map<juce::String, juce::String>()> takeScanFaults = {};
        // Where each plug-in is used ("" when unused; the main window's slots).
        std::function<juce::String(const juce::PluginDescription&)> usage = {};
        // Replaceable for tests: revealing a file, information boxes, the folder chooser.
        std::function<void(const juce::File&)> reveal = {};
        std::function<void(const juce::String&, const juce::String&)> inform = {};
        PluginCollectionView::FolderChooser chooseFolder = {};
    };

    explicit PluginScanPanel(Links links);
    ~PluginScanPanel() override;

    // The step that runs each time the manager is opened: an owed
    // revalidation of quarantined plug-ins runs (when its backups exist),
    // otherwise an empty known list starts a full scan.
    void managerOpened();

    TavrelDAWPluginScan::ScanBatch& getBatch() { return batch; }
    PluginCollectionView& getCollection() { return *collection; }
    // Where the quarantine's warnings go (a warning box by default).
    void setWarningHandler(std::function<void(const juce::String&, const juce::String&)> handler)
    {
        quarantine.showWarning = std::move(handler);
    }
    std::function<void()> onClose;
    // Called after a revalidation owed from start-up settled (slot names may change).
    std::function<void()> onQuarantineSettled;

    // The gear's menu: clear the list, revalidate the disabled plug-ins, scan one format.
    juce::PopupMenu buildOptionsMenu();
    void runOption(int id);
    void showOptionsMenu();
    // Distinct non-blank entries of the quarantine and the framework's blacklist.
    int disabledCount() const;
    juce::Button& scanButtonForTest() noexcept { return scanButton; }
    juce::Button& closeOrCancelButton() noexcept { return closeButton; }

    // The footer's status line: the batch's status while one runs, else the
    // counts of products and formats, and of the plug-ins under "Com erro".
    juce::String footerText() const;

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void refresh();
    void migrateLegacyPluginBlacklist(bool succeeded);

    // First, so it outlives every child drawn through it.
    PluginManagerLookAndFeel lookAndFeel;
    juce::AudioPluginFormatManager& formats;
    juce::KnownPluginList& known;
    juce::PropertiesFile* settings;
    PluginScanLocations locations;
    PluginQuarantine quarantine;
    const juce::StringArray& quarantineEntries;
    TavrelDAWPluginScan::PreparedListScan listScan;
    TavrelDAWPluginScan::ScanBatch batch;
    juce::TextButton scanButton { "Escanear plugins" }, closeButton { "Fechar" };
    std::unique_ptr<PluginCollectionView> collection;
    juce::Rectangle<int> footer, progressStrip;
    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginScanPanel)
};
