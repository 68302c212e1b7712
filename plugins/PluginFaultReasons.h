#pragma once

#include "platform/PluginCallTrace.h"

#include <juce_data_structures/juce_data_structures.h>

// Why a quarantined plug-in is there, in the user's words: the call a scan's
// validation failed in, or what the plug-in did while the program used it
// (stopped the sound, crashed the program). Kept in the settings file under
// "pluginFaultReasons" as one element FAULTS with a FAULT child per plug-in
// (attributes `id`, the file or identifier the quarantine holds, and
// `reason`), so the manager's "Com erro" cards can say it after a restart.
// Thread: message thread (the settings file is not shared across threads).
namespace pluginfaults
{
constexpr const char* settingsKey = "pluginFaultReasons";

// The reason stored for a file or identifier (compared ignoring case), or "".
juce::String reasonFor(const juce::PropertiesFile& settings, const juce::String& id);
// Stores (replaces) the reason of one id; an empty reason removes it. The
// caller saves the settings file.
void setReason(juce::PropertiesFile& settings, const juce::String& id, const juce::String& reason);

// The user's words for a scan report of a plug-in that failed: what went
// wrong and the call it went wrong in, e.g. "Falhou na verificação em VST3
// IEditController::createView (erro de teste)".
juce::String reasonForScanReport(const juce::XmlElement& report);

// What the plug-in was doing, as the user is told: "ao abrir a janela dele",
// "enquanto processava o som", "ao restaurar o estado salvo dele", "ao mudar
// um parâmetro dele", or "durante o uso".
juce::String callPhrase(tavrelplatform::PluginCall call);
// The reason kept for a plug-in that crashed the program ("Fechou o TavrelDAW
// " + the phrase) or stopped its audio ("Travou o áudio " + the phrase).
juce::String reasonForFault(bool hang, tavrelplatform::PluginCall call);

// Puts a plug-in that failed in use into the quarantine kept in the settings
// file, for a start that has no plug-in list of its own yet (boot recovery):
// its file or identifier goes on the blacklist inside "pluginList", every
// known type of that file leaves the list (so the manager shows it under
// "Com erro"), and the reason is stored. True when the file was saved.
bool quarantineInSettings(juce::PropertiesFile& settings, const juce::String& id, const juce::String& reason);
} // namespace pluginfaults
