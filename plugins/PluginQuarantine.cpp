/*
 * Keeps two lists in step, the known list's blacklist and the program's own quarantine list, and
 * writes them to the settings. Changes to the own list end in persist(), which cleans it, stores
 * it and saves; quarantineFault() touches only the known list and saves by itself. A revalidation
 * ends in settleRevalidation(), or in restoreReleased() when its panel closes early. The own list
 * is a reference to the owner's, so every change and cleaning shows there at once.
 */
#include "plugins/PluginQuarantine.h"

#include "plugins/PluginFaultReasons.h"
#include "plugins/PluginIdentity.h"

PluginQuarantine::PluginQuarantine(juce::KnownPluginList& k, juce::StringArray& q, juce::PropertiesFile* s)
    : known(k), quarantine(q), settings(s)
{}

juce::StringArray PluginQuarantine::withoutBlankOrDuplicates(const juce::StringArray& list)
{
    juce::StringArray out;
    // The first spelling wins and the order is kept: "A.vst3", "", "a.vst3" gives just "A.vst3".
    for (const auto& e : list)
        if (e.trim().isNotEmpty() && !out.contains(e, true))
            out.add(e);
    return out;
}

void PluginQuarantine::dropSystemAudioUnits(juce::StringArray& list)
{
    list = withoutNonMusicalSystemAudioUnits(withoutBlankOrDuplicates(list));
}

juce::File PluginQuarantine::settingsFolder() const
{
    return settings != nullptr ? settings->getFile().getParentDirectory() : juce::File();
}

juce::File PluginQuarantine::crashGuardFile() const
{
    return settings != nullptr ? settingsFolder().getChildFile("PluginsComProblema.txt") : juce::File();
}

bool PluginQuarantine::persist(bool includeKnownList)
{
    // Cleaning comes before the null check, so the shared list is tidied even when nothing can be
    // stored.
    dropSystemAudioUnits(quarantine);
    if (settings == nullptr)
        return false;
    settings->setValue("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString("\n"));
    settings->setValue("pluginBlacklistMigrationPending", !quarantine.isEmpty());
    // The version moves to 3 only with an empty quarantine; while entries remain, the stored value
    // is left as it was.
    if (quarantine.isEmpty())
        settings->setValue("pluginBlacklistSemanticsVersion", 3);
    if (includeKnownList)
        if (auto xml = known.createXml())
            settings->setValue("pluginList", xml.get());
    return settings->saveIfNeeded();
}

bool PluginQuarantine::disableSafely(const juce::PluginDescription& description)
{
    const auto id = description.fileOrIdentifier;
    if (id.isEmpty())
        return false;
    // This test is case-sensitive; a spelling that differs only in case is added here and dropped
    // again by the cleaning in persist().
    if (!quarantine.contains(id))
        quarantine.add(id);
    known.addToBlacklist(id);
    known.removeType(description);
    return persist(true);
}

bool PluginQuarantine::contains(const juce::String& id) const
{
    return quarantine.contains(id, true) || isPluginQuarantined(known, id, true);
}

bool PluginQuarantine::quarantineFault(const juce::String& id, const juce::String& reason)
{
    if (id.isEmpty())
        return false;
    // One file can hold several types, so the loop does not stop at the first match. getTypes()
    // returns a copy, which makes removal inside the loop possible.
    for (const auto& type : known.getTypes())
        if (type.fileOrIdentifier.equalsIgnoreCase(id))
            known.removeType(type);
    if (!known.getBlacklistedFiles().contains(id, true))
        known.addToBlacklist(id);
    // Without settings the blacklist change still holds in memory, although the result is false.
    if (settings == nullptr)
        return false;
    pluginfaults::setReason(*settings, id, reason);
    if (auto xml = known.createXml())
        settings->setValue("pluginList", xml.get());
    return settings->saveIfNeeded();
}

juce::String PluginQuarantine::faultReason(const juce::String& id) const
{
    return settings != nullptr ? pluginfaults::reasonFor(*settings, id) : juce::String();
}

void PluginQuarantine::noteFaultReason(const juce::String& id, const juce::String& reason)
{
    if (settings != nullptr)
        pluginfaults::setReason(*settings, id, reason);
}

bool PluginQuarantine::settleRevalidation(const juce::StringArray& released, const juce::StringArray& inconclusive,
                                          bool cancelled)
{
    auto back = inconclusive;
    if (cancelled)
        back.addArray(released);
    const auto blacklist = known.getBlacklistedFiles();
    // Example: A and B were released and the new scan blacklisted A. Then back holds A, B leaves
    // together with its reason, and the result is false because A returned.
    for (const auto& e : released)
        if (blacklist.contains(e, true) && !back.contains(e, true))
            back.add(e);
    back = withoutBlankOrDuplicates(back);

    for (const auto& e : released)
    {
        // Every released entry is taken out first and the returning ones are added afterwards; the
        // other order would strip them again.
        quarantine.removeString(e, true);
        // A plug-in that passed its new scan leaves with its old reason.
        if (!back.contains(e, true))
            noteFaultReason(e, {});
    }
    quarantine.addArray(back);
    const bool saved = persist(true);
    if (!saved)
    {
        // Entries that are already back become duplicates here, which persist() removes before it
        // tries to write once more.
        quarantine.addArray(released);
        persist(false);
        juce::Logger::writeToLog("PLUGIN_SCAN quarantine_persist_failed during=batch_finish");
        if (showWarning)
            showWarning(juce::String::fromUTF8("Plugins continuam protegidos"),
                        juce::String::fromUTF8("A validação terminou, mas o resultado não pôde ser gravado. Os plugins "
                                               "permanecem desativados para não serem liberados sem segurança."));
    }
    return saved && back.isEmpty();
}

void PluginQuarantine::restoreReleased(const juce::StringArray& released)
{
    quarantine.addArray(released);
    if (!persist(false))
        juce::Logger::writeToLog("PLUGIN_SCAN quarantine_persist_failed during=holder_shutdown");
}
