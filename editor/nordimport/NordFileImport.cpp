/*
 * Takes a chosen file through its checks and questions into the program memory and on to a
 * channel. importChosenNordFile sends an operating-system update to its own install; other files
 * pass the damage check, the bank menu where it applies and the replace-or-join question, and end
 * in runNordImport. A NordImportRequest is copied from step to step with the channel, the file,
 * the bank and the import-copy flag. A path that gives up on an existing file before the commit
 * deletes the copy through dropCopy. Steps after a wait test the editor pointer again.
 */
#include "editor/nordimport/NordFileImport.h"

#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordOsUpdateImport.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/DetachedTask.h"

namespace nordimport
{
namespace
{
const juce::String& importTitle()
{
    static const juce::String title("Importar backup");
    return title;
}

void dropCopy(const NordImportRequest& request)
{
    // The flag protects the user's own file: without it, giving up an import would delete the
    // chosen original.
    if (request.isImportCopy)
        request.file.deleteFile();
}

void refreshStrips(EditorPointer editor)
{
    if (editor != nullptr)
        editor->refreshChannelStrips();
}

// Nothing was taken: an import copy goes and the strips show the channel as it was.
void abandon(EditorPointer editor, const NordImportRequest& request)
{
    dropCopy(request);
    refreshStrips(editor);
}

void warn(EditorPointer editor, const juce::String& message)
{
    // The box is asynchronous, so this returns before the user has read or closed it.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle(importTitle())
                                     .withMessage(message)
                                     .withButton("OK")
                                     .withAssociatedComponent(editor.getComponent()),
                                 nullptr);
}

// A damaged package or program never reaches the memory: the banks would
// list programs that cannot load, and a backup could not copy them.
void goOnAfterCheck(EditorPointer editor, const NordImportRequest& request, const juce::String& reason)
{
    // The editor may have closed while the file was being read, so the import ends here without a
    // question.
    if (editor == nullptr)
    {
        dropCopy(request);
        return;
    }
    if (reason.isNotEmpty())
    {
        abandon(editor, request);
        warn(editor, NordImport::refusalMessage(NordProgramMemory::importTargetFile(request.file), reason));
        return;
    }
    chooseImportBank(editor, request);
}

// The check reads the whole file (a backup's every entry against its CRC,
// gigabytes for one with pianos): a worker thread does it and the import goes
// on on the message thread, so the window never waits for the disk.
void checkThenGoOn(EditorPointer editor, const NordImportRequest& request)
{
    // The worker only carries the editor pointer along. It is tested in goOnAfterCheck, on the
    // message thread, where components are created and deleted.
    const bool started = tavrelplatform::launchDetached([editor, request] {
        const auto reason = NordImport::refusalReason(request.file);
        juce::MessageManager::callAsync([editor, request, reason] { goOnAfterCheck(editor, request, reason); });
    });
    // Without a worker the check runs here and the window waits for it, but no file goes on
    // unchecked.
    if (!started)
        goOnAfterCheck(editor, request, NordImport::refusalReason(request.file));
}
} // namespace

void chooserCompleted(EditorPointer editor, int channel, const juce::File& chosen)
{
    if (editor == nullptr)
        return;
    const auto nord = NordProgramMemory::nordFolder();
    NordProgramMemory::removeStaleImportFiles(nord);
    const auto names = NordImport::fileNamesIn(nord);
    // A cancelled chooser and a file that has vanished both continue as an empty File, which ends
    // in a plain refresh of the strips.
    importChosenNordFile(editor, channel, chosen.existsAsFile() ? chosen : juce::File(), names);
}

void importChosenNordFile(EditorPointer editor, int channel, const juce::File& file,
                          const juce::StringArray& nordNamesBefore)
{
    NordImportRequest request;
    request.channel = channel;
    request.file = file;
    // Settled before the first early return, because dropCopy relies on the flag when the editor
    // is already gone.
    request.isImportCopy = NordImport::isImportCopy(file, NordProgramMemory::nordFolder(), nordNamesBefore);
    if (editor == nullptr)
    {
        dropCopy(request);
        return;
    }
    if (!file.existsAsFile())
    {
        editor->refreshChannelStrips();
        return;
    }
    // An update leaves the route here, so it meets neither the damage check nor the bank menu nor
    // the replace question.
    if (NordImport::isOsUpdate(file))
    {
        importOsUpdate(editor, file, request.isImportCopy);
        return;
    }
    checkThenGoOn(editor, request);
}

juce::PopupMenu makeBankMenu(const NordImportBankMenu& menu)
{
    juce::PopupMenu popup;
    popup.addSectionHeader(menu.header());
    // Ids start at 1 because a dismissed PopupMenu reports 0; bank 0 is item 1 and bank 7 is item
    // 8.
    for (int bank = 0; bank < 8; ++bank)
        popup.addItem(bank + 1, menu.itemText(bank), true, bank == menu.chosenBank);
    return popup;
}

void applyBankMenuResult(EditorPointer editor, const NordImportRequest& request, const NordImportBankMenu& menu,
                         int result)
{
    // Dismissing the menu cancels the whole import, not just the choice of bank. A closed editor
    // ends it too, since the user has confirmed nothing yet.
    if (editor == nullptr || result <= 0)
    {
        abandon(editor, request);
        return;
    }
    auto chosen = request;
    chosen.bank = menu.bankForItem(result);
    confirmBackupImport(editor, chosen);
}

void chooseImportBank(EditorPointer editor, const NordImportRequest& request)
{
    // A negative value means there is no bank to ask about; a file without a package extension
    // gets it without a call to bundleProgramBank.
    const int packageBank = tavreldaw::nord::isNordBundleExtension(request.file.getFileExtension())
                                ? NordImport::bundleProgramBank(request.file)
                                : -1;
    if (packageBank < 0 || editor == nullptr)
    {
        auto plain = request;
        // The bank is cleared so that an import that showed no menu cannot carry a bank over from
        // the request it was given.
        plain.bank.reset();
        confirmBackupImport(editor, plain);
        return;
    }
    const auto menu = NordImport::describeBankMenu(request.file, packageBank, request.isImportCopy);
    // The menu call returns at once, so the callback keeps its own copies. The result is read with
    // the same description that built the items.
    makeBankMenu(menu).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(editor.getComponent()).withMinimumWidth(380),
        [editor, request, menu](int result) { applyBankMenuResult(editor, request, menu, result); });
}

std::unique_ptr<juce::AlertWindow> makeReplaceQuestion(juce::LookAndFeel& lookAndFeel)
{
    const auto message =
        juce::String::fromUTF8("Este backup tem programas, e já há outros na memória (bancos A–H).\n\n"
                               "Substituir: só este backup fica nos bancos, como ao carregar um backup no Nord.\n"
                               "Somar: os programas dele entram junto com os que já estão.\n\n"
                               "Nenhum arquivo é apagado.");
    std::unique_ptr<juce::AlertWindow> window(lookAndFeel.createAlertWindow(
        importTitle(), message, "Substituir", "Somar", "Cancelar", juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    // A first letter typed by accident must not replace the memory: only the
    // mouse chooses, and Return cancels as Escape does.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            button->clearShortcuts();
            // The button is recognised by its text, so this string must match the label passed to
            // createAlertWindow. If they differed, Return would no longer cancel.
            if (button->getButtonText() == "Cancelar")
            {
                button->addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
                button->addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
            }
            else
            {
                // A focused button reacts to Return by itself, even without a shortcut, so these
                // two never take the focus.
                button->setWantsKeyboardFocus(false);
            }
        }
    // A question behind an always-on-top plug-in window would never be seen.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* other = desktop.getComponent(i); other != nullptr && other != window.get() && other->isAlwaysOnTop())
        {
            window->setAlwaysOnTop(true);
            break;
        }
    return window;
}

void applyReplaceAnswer(EditorPointer editor, const NordImportRequest& request, int result)
{
    // 1 replaces and 2 joins; any other result, including the 0 of a cancelled question, gives the
    // import up.
    if (result == 1 || result == 2)
        runNordImport(editor, request, result == 1);
    else
        abandon(editor, request);
}

void confirmBackupImport(EditorPointer editor, const NordImportRequest& request)
{
    // With nothing to ask, the import goes ahead as a join, so programs already in the memory are
    // not replaced.
    if (!NordImport::asksReplaceOrJoin(request.file))
    {
        runNordImport(editor, request, false);
        return;
    }
    // The question can be put even after the editor has closed; it then uses the default look and
    // feel.
    auto& lookAndFeel = editor != nullptr ? editor->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    // Ownership leaves the unique_ptr here: the last argument of enterModalState makes the window
    // delete itself when it is dismissed.
    auto* window = makeReplaceQuestion(lookAndFeel).release();
    window->enterModalState(true, juce::ModalCallbackFunction::create([editor, request](int result) {
                                applyReplaceAnswer(editor, request, result);
                            }),
                            true);
}

void runNordImport(EditorPointer editor, const NordImportRequest& request, bool replace)
{
    // The commit must stay ahead of the editor test below: the import is already decided, and a
    // closed window only skips the loading and the messages.
    const auto committed = NordImport::commitToMemory(request, replace);
    if (!committed.ok)
    {
        if (editor != nullptr)
        {
            editor->refreshChannelStrips();
            warn(editor, committed.message);
        }
        return;
    }
    if (editor == nullptr)
        return;
    // The steps below follow the file the commit returned, not the path in the request.
    const auto& file = committed.file;
    auto& engine = editor->getTimbresProcessor();
    const auto root = NordProgramMemory::resolveNordPath(file);
    NordProgramMemory::saveUserFolders(file); // only a file outside the Nord folder adds its root
    engine.nordLibrary().ensureNordFirmwareWaves(root);
    // A file directly in the root needs no scan here. For a file in a subfolder of the root, that
    // subfolder is scanned into the resolver, if there is one.
    if (file.getParentDirectory() != root)
        if (const auto resolver = engine.nordLibrary().getNordLibraryResolver(); resolver != nullptr)
            tavreldaw::nord::scanNordLibrary(*resolver, file.getParentDirectory(), 3);
    // Comes after the scan, so the list is rebuilt once the new file's folder has been read.
    editor->rebuildTimbreList();
    // When the load reports failure, the strips are refreshed here so that they show what the
    // channel really holds.
    if (!engine.getNordSoundLoader().loadSoundFileIntoChannel(request.channel, file, {}, true))
        editor->refreshChannelStrips();
}

void importOsUpdate(EditorPointer editor, const juce::File& chosen, bool isImportCopy)
{
    // An import copy is committed first and installed from the path this returns; a user's own
    // file is installed from where it lies.
    const auto file = isImportCopy ? NordProgramMemory::commitImportedFile(chosen) : chosen;
    const auto installed = NordOsUpdateImport::install(file);
    // No waves installed turns the icon into a warning. The box is tied to no component, so it
    // appears even when the editor has closed.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(installed.waves > 0 ? juce::MessageBoxIconType::InfoIcon
                                                                       : juce::MessageBoxIconType::WarningIcon)
                                     .withTitle(NordOsUpdateImport::boxTitle())
                                     .withMessage(NordOsUpdateImport::boxMessage(installed.waves))
                                     .withButton("OK"),
                                 nullptr);
    refreshStrips(editor);
}
} // namespace nordimport
