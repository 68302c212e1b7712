#pragma once

#include "nord/memory/NordImport.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TimbresEditor;

// What happens to a stage-keyboard file chosen in the instrument editor's
// "Importar arquivo Nord" chooser: an operating-system update installs the
// synth's waves; a damaged package or program is refused; a package whose
// programs all lie in one bank asks which bank it goes to; a package with
// programs that meets other programs asks whether it replaces them or joins
// them; then the file enters the program memory, its folder the library, and
// it is loaded into the editor's channel.
//
// Every step holds a safe pointer to the editor: when the editor is gone, the
// memory is still changed where the user already confirmed, but nothing is
// loaded or shown. An import copy (a file a chooser made in the Nord folder)
// is deleted on every path that does not keep it.
//
// Thread contract: message thread; menus and questions are asynchronous, and
// the check of a chosen package or program (which reads it whole) runs on a
// worker thread of its own before the next step is posted back.
namespace nordimport
{
using EditorPointer = juce::Component::SafePointer<TimbresEditor>;

// The chooser's completion (an empty file when cancelled).
void chooserCompleted(EditorPointer editor, int channel, const juce::File& chosen);
void importChosenNordFile(EditorPointer editor, int channel, const juce::File& file,
                          const juce::StringArray& nordNamesBefore);
void chooseImportBank(EditorPointer editor, const NordImportRequest& request);
void confirmBackupImport(EditorPointer editor, const NordImportRequest& request);
void runNordImport(EditorPointer editor, const NordImportRequest& request, bool replace);
void importOsUpdate(EditorPointer editor, const juce::File& file, bool isImportCopy);

// The bank menu of a package (ids: bank + 1) and what its result does.
juce::PopupMenu makeBankMenu(const NordImportBankMenu& menu);
void applyBankMenuResult(EditorPointer editor, const NordImportRequest& request, const NordImportBankMenu& menu,
                         int result);
// The replace-or-join question: "Substituir" (1), "Somar" (2), "Cancelar" (0,
// on Return and Escape). The caller shows it.
std::unique_ptr<juce::AlertWindow> makeReplaceQuestion(juce::LookAndFeel& lookAndFeel);
void applyReplaceAnswer(EditorPointer editor, const NordImportRequest& request, int result);
} // namespace nordimport
