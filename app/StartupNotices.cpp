/*
 * Turns the findings of a start into the title and message of a notice, with no state kept between
 * calls. recoveryNotice() picks by priority: a plug-in fault goes to pluginFaultNotice(), an empty
 * kind gives an empty notice, and otherwise the kind selects the text. Literals with accents go
 * through utf8(), since juce::String expects plain ASCII from a char pointer.
 */
#include "app/StartupNotices.h"
#include "platform/Utf8Text.h"
#include "plugins/PluginFaultReasons.h"

namespace
{
using tavrel::text::utf8;

// Gives the phrase that follows "uma cópia" in the recovery text. A key without a phrase of its
// own keeps its raw name, so "foo" gives "de foo".
juce::String keyLabel(const juce::String& key)
{
    if (key == "audioSetup")
        return utf8("da configuração de áudio");
    if (key == "chain")
        return utf8("da cadeia de plugins");
    return "de " + key;
}

// Ends without a full stop, because the text that uses it adds one and goes on.
const char* const unconfirmedSetup = "O TavrelDAW fechou de forma anormal antes de confirmar a configuração de áudio "
                                     "escolhida por último";
// Starts in lower case because it completes a sentence the caller has begun, and it brings its own
// full stop.
const char* const safeModeSession = "esta sessão usa o modo seguro: áudio padrão, sem carregar a cadeia de plugins.";

// Where the user goes next: the audio page, by the name the notices give it.
const char* const tryAgain = " Se quiser tentar de novo, abra Configurações de áudio.";
// Starts with a space, like the endings on either side of it, so that it can be appended straight
// after a full stop.
const char* const chooseDriver = " Escolha o driver em Configurações de áudio.";
const char* const chooseDriverAgain = " Reescolha o driver em Configurações de áudio.";
} // namespace

StartupNotice pluginFaultNotice(const tavrelplatform::PluginFaultRecord::Fault& fault)
{
    StartupNotice notice;
    // Without a recorded name the file's name stands in: "/x/Synth.vst3" gives "Synth". The field
    // may hold an identifier instead of a path, which createFileWithoutCheckingPath() accepts
    // without asserting.
    const auto name = fault.name.isNotEmpty()
                          ? fault.name
                          : juce::File::createFileWithoutCheckingPath(fault.fileOrIdentifier).getFileNameWithoutExtension();
    const auto what = fault.hang ? utf8(" travou o áudio ") : utf8(" fechou o TavrelDAW ");
    notice.title = fault.hang ? utf8("Um plugin travou o áudio") : utf8("Um plugin fechou o TavrelDAW");
    notice.message = utf8("O plugin \"") + name + "\"" + what + pluginfaults::callPhrase(fault.call)
                     + utf8(". Ele foi colocado em quarentena e não foi carregado nesta abertura; o resto da cadeia foi "
                            "restaurado como estava.\n\nEle aparece em Plugins, em \"Com erro\". Para tentar de novo, use "
                            "\"Revalidar este plugin\" no card dele.");
    return notice;
}

StartupNotice recoveryNotice(const BootRecovery::Outcome& outcome, const juce::File& settingsFolder)
{
    // Tested before the kind, so a run ended by a plug-in shows that plug-in's notice even when a
    // kind is set as well.
    if (outcome.pluginFault.has_value())
        return pluginFaultNotice(*outcome.pluginFault);
    StartupNotice notice;
    const auto& kind = outcome.notice;
    // The empty title is what tells SettingsStartCheck::run() to add no notice.
    if (kind.isEmpty())
        return notice;

    // The three boxes of a recovery say what was done in the words the player
    // already knows; the copies' paths are in the log line of the same start.
    if (kind == "restaurada")
    {
        notice.title = utf8("Abrimos com o seu áudio anterior");
        notice.message = utf8("O driver escolhido na última vez travou a abertura, então voltamos para a configuração "
                              "que funcionava antes.")
                         + utf8(tryAgain);
    }
    else if (kind == "descartada")
    {
        notice.title = utf8("Abrimos com o áudio padrão");
        notice.message = utf8("O driver escolhido na última vez travou a abertura e não tinha uma configuração "
                              "anterior salva.")
                         + utf8(chooseDriver);
    }
    else if (kind == "mantida")
    {
        // This is the one recovery text that shows the settings folder: no copy was made, so the
        // setup is still in there.
        notice.title = utf8("Abrimos em modo seguro");
        notice.message = utf8(unconfirmedSetup)
                         + utf8(". Não foi possível guardar uma cópia dela, então ela ficou como estava e ")
                         + utf8(safeModeSession) + utf8(chooseDriverAgain) + utf8("\n\nPasta de configurações:\n")
                         + settingsFolder.getFullPathName();
    }
    else
    {
        // Any other kind that is not empty lands here, so a new kind without a branch of its own
        // is told as a start that set both the audio setup and the chain aside.
        notice.title = utf8("Abrimos em modo seguro");
        notice.message = utf8("A última abertura terminou de forma anormal, então o setup de áudio e a cadeia de plugins "
                              "foram preservados em arquivos *.recovered-* e não foram restaurados.")
                         + utf8(chooseDriverAgain);
        if (! outcome.keptKeys.isEmpty())
        {
            juce::StringArray labels;
            // Two keys read "da configuração de áudio e da cadeia de plugins" and take the plural
            // verb below; one key takes the singular.
            for (const auto& key : outcome.keptKeys)
                labels.add(keyLabel(key));
            notice.message << utf8("\n\nNão foi possível guardar uma cópia ") << labels.joinIntoString(" e ")
                           << (labels.size() > 1 ? utf8(", que continuam") : utf8(", que continua"))
                           << utf8(" nas configurações, sem uso nesta sessão.");
        }
    }
    return notice;
}

StartupNotice unreadableSettingsNotice(const juce::File& copy)
{
    StartupNotice notice;
    notice.title = utf8("Configurações danificadas");
    notice.message = utf8("O arquivo de configurações do TavrelDAW estava danificado e não pôde ser lido, então esta "
                          "sessão começou com as configurações padrão.");
    // An empty copy means that keeping the file failed, not that it was readable: the caller asks
    // for this notice only after finding it unreadable.
    if (copy != juce::File())
        notice.message << utf8("\n\nO arquivo danificado foi guardado em:\n") << copy.getFullPathName();
    else
        notice.message << utf8(" Não foi possível guardar uma cópia do arquivo danificado.");
    return notice;
}

// The path can also be that of a folder standing where the settings file belongs;
// SettingsStartCheck::run() passes it in that case.
StartupNotice unwritableSettingsNotice(const juce::File& settingsFolder)
{
    StartupNotice notice;
    notice.title = utf8("Configurações não serão salvas");
    notice.message = utf8("Não foi possível gravar na pasta de configurações do TavrelDAW:\n")
                     + settingsFolder.getFullPathName()
                     + utf8("\n\nO programa funciona normalmente, mas as configurações desta sessão não serão salvas "
                            "e, se ele fechar de forma anormal, a próxima abertura não saberá disso.");
    return notice;
}
