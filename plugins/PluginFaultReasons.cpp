/*
 * Keeps the reasons for failed plug-ins as XML in the settings and composes the Portuguese
 * sentences the user reads. reasonFor and setReason both start from readFaults, so they share one
 * view of absent or malformed data. quarantineInSettings joins that store to an edit of the saved
 * plug-in list and is the one function here that asks for the file to be saved.
 */
#include "plugins/PluginFaultReasons.h"

#include "platform/BoundedXml.h"
#include "plugins/ScanProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pluginfaults
{
namespace
{
std::unique_ptr<juce::XmlElement> readFaults(const juce::PropertiesFile& settings)
{
    // The result is never null: a missing value, unreadable XML or another root tag gives an empty
    // FAULTS element, so callers need no check.
    auto xml = tavrel::xml::parseValue(settings, settingsKey);
    if (xml == nullptr || !xml->hasTagName("FAULTS"))
        xml = std::make_unique<juce::XmlElement>("FAULTS");
    return xml;
}
} // namespace

juce::String reasonFor(const juce::PropertiesFile& settings, const juce::String& id)
{
    if (id.isEmpty())
        return {};
    const auto faults = readFaults(settings);
    for (auto* f : faults->getChildWithTagNameIterator("FAULT"))
        if (f->getStringAttribute("id").equalsIgnoreCase(id))
            return f->getStringAttribute("reason");
    return {};
}

void setReason(juce::PropertiesFile& settings, const juce::String& id, const juce::String& reason)
{
    if (id.isEmpty())
        return;
    // Every element with this id is removed before the new one is added, so an id differing only
    // in case is replaced, not doubled.
    auto faults = readFaults(settings);
    for (auto* f = faults->getFirstChildElement(); f != nullptr;)
    {
        // Taken before the removal, which deletes `f` and with it the link to the next element.
        auto* next = f->getNextElement();
        if (f->hasTagName("FAULT") && f->getStringAttribute("id").equalsIgnoreCase(id))
            faults->removeChildElement(f, true);
        f = next;
    }
    if (reason.isNotEmpty())
    {
        auto* f = faults->createNewChildElement("FAULT");
        f->setAttribute("id", id);
        f->setAttribute("reason", reason);
    }
    // Without children the key itself goes; readFaults treats a missing key as an empty set, so
    // reading gives the same answer.
    if (faults->getNumChildElements() == 0)
        settings.removeValue(settingsKey);
    else
        settings.setValue(settingsKey, faults.get());
}

juce::String reasonForScanReport(const juce::XmlElement& report)
{
    const auto status = report.getStringAttribute("status");
    // The most precise place available is used: the call, else the stage, else a fixed phrase for
    // an unknown stage. Trimming first makes a value of blanks count as absent.
    auto call = report.getStringAttribute("failureCall").trim();
    if (call.isEmpty())
        call = report.getStringAttribute("failureStage").trim();
    if (call.isEmpty())
        call = juce::String::fromUTF8("etapa desconhecida");
    const auto message = report.getStringAttribute("errorMessage").trim();
    const auto withMessage = message.isNotEmpty() ? " (" + message + ")" : juce::String();
    // Crash and timeout are told without the error message; the sentences further down append it
    // in brackets when there is one.
    if (status == "crash")
        return juce::String::fromUTF8("Fechou o verificador em ") + call;
    if (status == "timeout")
        return juce::String::fromUTF8("Não respondeu a tempo em ") + call;
    // Has to stand before the general initialization_failure test, which would catch this case too
    // and word it by call.
    if (status == "initialization_failure" && report.getStringAttribute("errorCode") == TavrelDAWPluginScan::moduleNotLoadedCode)
        return juce::String::fromUTF8("O sistema não conseguiu carregar o arquivo do plugin") + withMessage;
    if (status == "initialization_failure")
        return juce::String::fromUTF8("Não pôde ser iniciado em ") + call + withMessage;
    return juce::String::fromUTF8("Falhou na verificação em ") + call + withMessage;
}

juce::String callPhrase(tavrelplatform::PluginCall call)
{
    using tavrelplatform::PluginCall;
    // With no default label a compiler can warn when an enumerator is added; `none` leaves the
    // switch and gets the general phrase.
    switch (call)
    {
        case PluginCall::editorOpen: return juce::String::fromUTF8("ao abrir a janela dele");
        case PluginCall::process: return juce::String::fromUTF8("enquanto processava o som");
        case PluginCall::stateRestore: return juce::String::fromUTF8("ao restaurar o estado salvo dele");
        case PluginCall::parameterChange: return juce::String::fromUTF8("ao mudar um parâmetro dele");
        case PluginCall::create: return juce::String::fromUTF8("ao ser carregado");
        case PluginCall::none: break;
    }
    return juce::String::fromUTF8("durante o uso");
}

juce::String reasonForFault(bool hang, tavrelplatform::PluginCall call)
{
    // Both openings end in a space because the phrase follows directly: a hang in `process` gives
    // "Travou o áudio enquanto processava o som".
    return juce::String::fromUTF8(hang ? "Travou o áudio " : "Fechou o TavrelDAW ") + callPhrase(call);
}

bool quarantineInSettings(juce::PropertiesFile& settings, const juce::String& id, const juce::String& reason)
{
    if (id.isEmpty())
        return false;
    // When nothing usable is stored the list stays empty, and the id is still blacklisted and
    // written.
    juce::KnownPluginList known;
    if (auto xml = tavrel::xml::parseValue(settings, "pluginList"))
        known.recreateFromXml(*xml);
    // getTypes returns a copy, so types can be removed from the list during the loop. One file can
    // hold several types, hence no early exit.
    for (const auto& type : known.getTypes())
        if (type.fileOrIdentifier.equalsIgnoreCase(id))
            known.removeType(type);
    if (!known.getBlacklistedFiles().contains(id, true))
        known.addToBlacklist(id);
    if (auto xml = known.createXml())
        settings.setValue("pluginList", xml.get());
    // Both values are set before the single save, so list and reason reach the file together.
    // saveIfNeeded also returns true when nothing had changed.
    setReason(settings, id, reason);
    return settings.saveIfNeeded();
}
} // namespace pluginfaults
