#include "app/StartupNotices.h"
#include "platform/Utf8Text.h"
#include "plugins/PluginFaultReasons.h"

namespace
{
using tavrel::text::utf8;

juce::String pathList(const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add(f.getFullPathName());
    return paths.joinIntoString("\n");
}

juce::String keyLabel(const juce::String& key)
{
    if (key == "audioSetup")
        return utf8("da configuração de áudio");
    if (key == "chain")
        return utf8("da cadeia de plugins");
    return "de " + key;
}

const char* const unconfirmedSetup = "O TavrelDAW fechou de forma anormal antes de confirmar a configuração de áudio "
                                     "escolhida por último";
const char* const safeModeSession = "esta sessão usa o modo seguro: áudio padrão, sem carregar a cadeia de plugins.";

// Where the user goes next: the audio page, by the name the notices give it.
const char* const tryAgain = " Se quiser tentar de novo, abra Configurações de áudio.";
const char* const chooseDriver = " Escolha o driver em Configurações de áudio.";
const char* const chooseDriverAgain = " Reescolha o driver em Configurações de áudio.";
} // namespace

StartupNotice pluginFaultNotice(const tavrelplatform::PluginFaultRecord::Fault& fault)
{
    StartupNotice notice;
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
    if (outcome.pluginFault.has_value())
        return pluginFaultNotice(*outcome.pluginFault);
    StartupNotice notice;
    const auto& kind = outcome.notice;
    if (kind.isEmpty())
        return notice;

    const auto droppedCopy = outcome.backups.isEmpty()
                                 ? juce::String()
                                 : utf8("\n\nA configuração descartada foi guardada em:\n") + pathList(outcome.backups);

    if (kind == "restaurada" && outcome.secondCrash)
    {
        notice.title = utf8("Abrimos com o seu áudio anterior");
        notice.message = utf8("O TavrelDAW fechou de forma anormal duas vezes seguidas, então voltamos para a última "
                              "configuração de áudio que funcionou. A cadeia de plugins foi mantida.")
                         + utf8(tryAgain);
    }
    else if (kind == "restaurada")
    {
        notice.title = utf8("Abrimos com o seu áudio anterior");
        notice.message = utf8(unconfirmedSetup) + utf8(", então voltamos para a configuração que funcionava antes.")
                         + utf8(tryAgain) + droppedCopy;
    }
    else if (kind == "descartada")
    {
        notice.title = utf8("Abrimos com o áudio padrão");
        notice.message = utf8(unconfirmedSetup)
                         + utf8(" e não havia uma configuração anterior que funcionasse, então abrimos com o áudio "
                                "padrão.")
                         + utf8(chooseDriver) + droppedCopy;
    }
    else if (kind == "mantida")
    {
        notice.title = utf8("Abrimos em modo seguro");
        notice.message = utf8(unconfirmedSetup)
                         + utf8(". Não foi possível guardar uma cópia dela, então ela ficou como estava e ")
                         + utf8(safeModeSession) + utf8(chooseDriverAgain) + utf8("\n\nPasta de configurações:\n")
                         + settingsFolder.getFullPathName();
    }
    else
    {
        notice.title = utf8("Abrimos em modo seguro");
        notice.message = utf8("O TavrelDAW fechou de forma anormal três vezes seguidas, então ") + utf8(safeModeSession)
                         + utf8(chooseDriverAgain);
        if (! outcome.backups.isEmpty())
            notice.message << utf8("\n\nO que estava salvo foi retirado das configurações e guardado em:\n")
                           << pathList(outcome.backups);
        if (! outcome.keptKeys.isEmpty())
        {
            juce::StringArray labels;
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
    if (copy != juce::File())
        notice.message << utf8("\n\nO arquivo danificado foi guardado em:\n") << copy.getFullPathName();
    else
        notice.message << utf8(" Não foi possível guardar uma cópia do arquivo danificado.");
    return notice;
}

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
