// The main window's side of service files: the native choosers, the boxes that
// report, and the folders an imported file may name. The file itself is the
// scenes subsystem's (ServiceFile); the chain is the audio host's.
#include "main/MainComponent.h"
#include "platform/OutsidePath.h"
#include "platform/ChooserFolder.h"

#include "engine/TimbresProcessor.h"
#include "library/LibraryFolders.h"
#include "main/GraphSlots.h"
#include "main/OwnedAlerts.h"
#include "platform/AppSettings.h"
#include "scenes/SceneStore.h"
#include "scenes/ServiceFile.h"

namespace
{
// The ok flag only picks the icon, so a cancelled dialog, passed as false, shows the warning icon
// as well.
void showServiceBox(const MainComponent& owner, bool ok, const juce::String& title, const juce::String& text)
{
    // Without a display the box is skipped, and the caller carries on: importServiceFile still
    // returns its result.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    ownedalerts::showAsync(
        &owner, juce::MessageBoxOptions()
                    .withIconType(ok ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon)
                    .withTitle(title)
                    .withMessage(text)
                    .withButton(servicetext::button()));
}

juce::File serviceStartFolder()
{
    return tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory);
}
} // namespace

// The steps are handed over as callbacks, so the "chain" value is read when prepareExport asks for
// it and not before the host has had a chance to save it. Without a settings file the chain step
// answers false and the text is empty. An empty return means there is nothing to export.
juce::String MainComponent::prepareServiceFileText()
{
    auto* settings = host->getSettingsFile();
    return ServiceFile::prepareExport(
        [this] { return sceneStore->saveLiveScenes(); },
        [this, settings] { return settings != nullptr && host->saveChainState(); }, sceneStore->liveScenesFile(),
        [settings] { return settings != nullptr ? settings->getValue("chain") : juce::String(); });
}

void MainComponent::exportServiceFile()
{
    // The text is fixed before the dialog opens: the file gets the state of this moment, and
    // changes made while the user picks a name are not in it.
    const auto text = prepareServiceFileText();
    if (text.isEmpty())
    {
        showServiceBox(*this, false, servicetext::exportBoxTitle(), servicetext::exportNotValidated());
        return;
    }
    // launchAsync returns at once, so the chooser is kept in a member to outlive this method; a
    // local one would be destroyed while its dialog is open.
    serviceChooser = std::make_unique<juce::FileChooser>(
        servicetext::exportDialogTitle(), tavrel::paths::plainChild(serviceStartFolder(), ServiceFile::defaultFileName),
        ServiceFile::filePattern);
    juce::Component::SafePointer<MainComponent> safe(this);
    serviceChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe, text](const juce::FileChooser& chooser) {
                                    if (safe != nullptr)
                                        safe->writeServiceFile(chooser.getResult(), text);
                                });
}

// Receives the chooser's result, where an empty File means the user cancelled. The starting values
// describe that case: nothing is written or logged, and the box reports the cancellation.
void MainComponent::writeServiceFile(const juce::File& target, const juce::String& text)
{
    bool ok = false;
    juce::String message = servicetext::exportCancelled();
    if (target != juce::File())
    {
        ok = ServiceFile::write(target, text);
        message = ok ? servicetext::exportDone() : servicetext::exportFailed();
        juce::Logger::writeToLog((ok ? "LIVE: culto exportado em " : "LIVE: FALHA ao exportar o culto em ")
                                 + target.getFullPathName());
    }
    showServiceBox(*this, ok, servicetext::exportBoxTitle(), message);
    // Not deleted inside its own callback.
    juce::Component::SafePointer<MainComponent> safe(this);
    // The posted reset runs once the chooser's callback has returned, and the SafePointer covers a
    // window closed in the meantime.
    juce::MessageManager::callAsync([safe] {
        if (safe != nullptr)
            safe->serviceChooser.reset();
    });
}

void MainComponent::chooseServiceImportFile()
{
    serviceChooser = std::make_unique<juce::FileChooser>(servicetext::importDialogTitle(), serviceStartFolder(),
                                                         ServiceFile::filePattern);
    juce::Component::SafePointer<MainComponent> safe(this);
    serviceChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe](const juce::FileChooser& chooser) {
                                    if (safe == nullptr)
                                        return;
                                    // As in the export, an empty File is a cancelled dialog. Both
                                    // branches reach the posted reset below, so the chooser is
                                    // released after an import as well as after a cancel.
                                    const auto file = chooser.getResult();
                                    if (file == juce::File())
                                        showServiceBox(*safe, false, servicetext::importBoxTitle(),
                                                       servicetext::importCancelled());
                                    else
                                        safe->importServiceFile(file);
                                    juce::MessageManager::callAsync([safe] {
                                        if (safe != nullptr)
                                            safe->serviceChooser.reset();
                                    });
                                });
}

// Reading comes before installing, so a file that ServiceFile::read refuses never reaches the
// scenes file or the settings. The result is true only when both steps succeed.
bool MainComponent::importServiceFile(const juce::File& file)
{
    auto* settings = host->getSettingsFile();
    // Absolute paths inside the file may name only our own folders.
    juce::Array<juce::File> folders { getAppDataFolder(), settingsFolder() };
    // The library roots and the first engine's own root are added because a sound may be named by
    // a path under either. With no engine loaded the list simply goes without that last folder.
    folders.addArray(libraryRootFolders());
    if (auto* engine = host->getGraphSlots().firstEngine())
        folders.add(engine->soundList().getLibraryRoot());

    ServiceFile::Contents contents;
    // The reason separates a refusal from a failed installation: a missing settings file sets it
    // here, read gets it to fill, and install reports through the log callback instead.
    juce::String reason;
    bool ok = false;
    if (settings == nullptr)
        reason = "sem arquivo de configuracao";
    else if (ServiceFile::read(file, folders, contents, reason))
        ok = ServiceFile::install(contents, sceneStore->liveScenesFile(), *settings,
                                  [](const juce::String& line) { juce::Logger::writeToLog(line); });
    if (ok)
    {
        // The files now hold the imported service; this run must not write over them.
        sceneStore->holdWritesUntilRestart();
        host->holdStoredChainUntilRestart();
    }
    else if (reason.isNotEmpty())
        juce::Logger::writeToLog("LIVE: culto recusado (" + file.getFileName() + "): " + reason);
    showServiceBox(*this, ok, servicetext::importBoxTitle(),
                   ok ? servicetext::importDone() : servicetext::importFailed());
    return ok;
}
