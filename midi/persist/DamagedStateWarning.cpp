/*
 * Joins the names of the protected files into one lead sentence and adds a title and advice in one
 * of two wordings. A separate check on the scenes file tells whether it is damaged.
 */
#include "midi/persist/DamagedStateWarning.h"

#include "platform/BoundedXml.h"

DamagedStateWarning describeDamagedStateFiles(bool ccMapProtected, bool noteMapProtected, bool liveScenesProtected,
                                              bool scenesFileDamaged)
{
    // Damage counts only together with protection; alone it adds no item and shows no warning.
    const bool damagedScenes = liveScenesProtected && scenesFileDamaged;
    juce::StringArray items;
    if (ccMapProtected)
        items.add("os mapeamentos de knobs/faders");
    if (noteMapProtected)
        items.add("os mapeamentos de teclas");
    if (liveScenesProtected)
        items.add(damagedScenes ? "as 10 cenas do Live Mode (arquivo danificado)" : "as 10 cenas do Live Mode");

    DamagedStateWarning w;
    if (items.isEmpty())
        return w;
    w.show = true;
    // Accented literals go through fromUTF8 because the plain juce::String constructor expects
    // ASCII.
    const auto lead =
        juce::String::fromUTF8("Esta versão do TavrelDAW não consegue ler ") + items.joinIntoString(", ") + ".";
    // Damaged scenes set the wording of the whole box, even when map files are listed in the same
    // lead.
    if (damagedScenes)
    {
        w.title = "Arquivo de cenas protegido";
        w.text = lead + "\n\n"
                 + juce::String::fromUTF8(
                     "O arquivo original foi preservado e o TavrelDAW bloqueou novas gravações de cenas "
                     "para não substituí-lo por um banco vazio. Guarde o original e, se existir, a "
                     "cópia .corrompido para recuperação.");
    }
    else
    {
        w.title = juce::String::fromUTF8("Arquivo de uma versão mais nova");
        w.text =
            lead + "\n\n"
            + juce::String::fromUTF8("Eles foram gravados por uma versão mais recente. Nada foi apagado — o app apenas "
                                     "não vai usá-los nem gravá-los, para não destruir o que está lá.")
            + "\n\n" + "Atualize o TavrelDAW para voltar a usá-los.";
    }
    return w;
}

bool isLiveScenesFileDamaged(const juce::File& scenesFile)
{
    // A missing file is not damage, so a folder without scenes gives false.
    if (!scenesFile.existsAsFile())
        return false;
    const auto root = tavrel::xml::parseFile(scenesFile);
    // The null test must come first, since a failed parse leaves no root to ask for its tag.
    return root == nullptr || !root->hasTagName("LIVESCENES");
}
