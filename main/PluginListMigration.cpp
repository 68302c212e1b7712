/*
 * Restores the plug-in list from the settings, strips system audio units from it and from the
 * legacy text file, then merges that file's entries into both the list's blacklist and the
 * quarantine. run keeps a fixed order: the list is restored before it is cleaned, and the legacy
 * file is cleaned before it is read for merging. The version step comes last because it gathers
 * the blacklist after the legacy entries have joined it. Progress between starts is kept in the
 * settings, under the quarantine, pending, backups-ready and version keys.
 */
#include "main/PluginListMigration.h"

#include "platform/BoundedXml.h"
#include "platform/OutsideText.h"
#include "plugins/PluginIdentity.h"

namespace
{
// Runs from the last index down, because remove shifts the later entries and a forward loop would
// skip the one after each removal. A line of spaces counts as blank; the lines that stay are not
// trimmed.
void dropBlank(juce::StringArray& a)
{
    for (int i = a.size(); --i >= 0;)
        if (a[i].trim().isEmpty())
            a.remove(i);
}

void dropSystemUnitsFromEnd(juce::StringArray& a)
{
    for (int i = a.size(); --i >= 0;)
        if (isNonMusicalSystemAudioUnitId(a[i]))
            a.remove(i);
}

// The legacy crash list: one plug-in identifier a line. Nothing for a file
// that is missing, far larger than such a list or not UTF-8.
std::optional<juce::String> readLegacyText(const juce::File& legacy)
{
    return tavrel::text::readTextFile(legacy, 16 << 20);
}

// Legacy crash-list clean-up: returns the number of system units removed,
// -1 when the rewrite failed.
int cleanLegacyFile(const juce::File& legacy)
{
    if (!legacy.existsAsFile())
        return 0;
    // Text that cannot be read becomes an empty list here, so nothing counts as removed and the
    // file is left as it is.
    auto lines = PluginListMigration::splitLines(readLegacyText(legacy).value_or(juce::String()));
    dropBlank(lines);
    // Counted after the blank lines are gone, so blank lines alone neither cause a rewrite nor
    // raise the returned number.
    const int before = lines.size();
    dropSystemUnitsFromEnd(lines);
    const int removed = before - lines.size();
    if (removed > 0 && !PluginListMigration::writeLines(legacy, lines))
        return -1;
    return removed;
}
} // namespace

juce::StringArray PluginListMigration::splitLines(const juce::String& text)
{
    juce::StringArray lines;
    // CR LF has to be replaced before the lone CR, or each pair would become two breaks and add an
    // empty line.
    lines.addTokens(text.replace("\r\n", "\n").replaceCharacter('\r', '\n'), "\n", "");
    // A final newline ends the last line instead of starting another: "a\r\nb\n" splits into "a",
    // "b" and an empty token, which is removed. Empty lines further up stay.
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty() && text.endsWithChar('\n'))
        lines.remove(lines.size() - 1);
    return lines;
}

bool PluginListMigration::writeLines(const juce::File& file, const juce::StringArray& lines)
{
    // The text goes to a temporary file that replaces the target only at the end, so an early
    // return leaves the old file untouched. The inner block closes the stream before the swap.
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (!out.writeText(lines.joinIntoString("\n"), true, true, "\r\n"))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

PluginListMigration::Result PluginListMigration::run(juce::PropertiesFile& settings, juce::KnownPluginList& list,
                                                     juce::StringArray& quarantine, const juce::File& folder)
{
    Result r;
    const auto legacyFile = folder.getChildFile("PluginsComProblema.txt");

    if (auto xml = tavrel::xml::parseValue(settings, "pluginList"))
        list.recreateFromXml(*xml);

    r.roleMigrations = normaliseInstrumentRoles(list);
    r.systemUnitsRemoved = removeSystemAudioUnitsFromList(list);

    const int cleaned = cleanLegacyFile(legacyFile);
    r.legacyWriteFailed = cleaned < 0;
    r.legacyUnitsDropped = cleaned > 0 ? cleaned : 0;

    if (r.systemUnitsRemoved > 0 || r.roleMigrations > 0)
        if (auto xml = list.createXml())
            settings.setValue("pluginList", xml.get());

    quarantine = splitLines(settings.getValue("pluginBlacklistMigrationQuarantine", {}));

    juce::StringArray legacy;
    // A missing file counts as read, since it holds nothing to carry over; one that exists must
    // yield its text before this turns true.
    r.legacyReadOk = !legacyFile.exists();
    if (legacyFile.existsAsFile())
    {
        if (const auto text = readLegacyText(legacyFile))
        {
            legacy = splitLines(*text);
            r.legacyReadOk = true;
        }
    }
    dropBlank(legacy);
    dropSystemUnitsFromEnd(legacy);
    legacy.removeDuplicates(true);

    for (const auto& entry : legacy)
        if (!list.getBlacklistedFiles().contains(entry, false))
            list.addToBlacklist(entry);
    quarantine.addArray(legacy);

    // Non-empty legacy entries are backed up and recorded. With no entries, a clean read and no
    // failed rewrite, there is nothing to record. Otherwise the trouble itself is recorded, and
    // the ready flag below still comes out false because it also tests the read and the rewrite.
    bool record = true;
    if (!legacy.isEmpty())
        r.backupsOk = writeLines(folder.getChildFile("PluginsComProblema-crash-backup.txt"), legacy);
    else if (r.legacyReadOk && !r.legacyWriteFailed)
        record = false;
    else
        r.backupsOk = true;

    if (record)
    {
        quarantine.removeEmptyStrings(true);
        quarantine.removeDuplicates(true);
        settings.setValue("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString("\n"));
        settings.setValue("pluginBlacklistMigrationPending", true);
        settings.setValue("pluginBlacklistMigrationBackupsReady", r.backupsOk && r.legacyReadOk && !r.legacyWriteFailed);
        if (auto xml = list.createXml())
            settings.setValue("pluginList", xml.get());
        juce::Logger::writeToLog("PLUGIN_SCAN startup_dead_man_quarantined count=" + juce::String(legacy.size())
                                 + " read_ok=" + (r.legacyReadOk ? "1" : "0"));
    }

    if (settings.getIntValue("pluginBlacklistSemanticsVersion", 0) < 3)
    {
        r.versionStepRan = true;
        // The legacy entries were added to this blacklist above, so both counts include them:
        // blacklist A and legacy B give a policy count of 2 and a legacy count of 1. Repeats are
        // dropped from the quarantine afterwards, not from the counts.
        const auto blacklist = list.getBlacklistedFiles();
        quarantine.addArray(blacklist);
        r.policyBlacklistCount = blacklist.size();
        quarantine.addArray(legacy);
        r.legacyCount = legacy.size();
        dropBlank(quarantine);
        quarantine.removeDuplicates(true);
        dropSystemUnitsFromEnd(quarantine);

        bool backupsOk = r.legacyReadOk && !r.legacyWriteFailed;
        if (!quarantine.isEmpty())
        {
            // The write stands on the left of && so that it is still attempted when an earlier
            // part has failed.
            backupsOk = writeLines(folder.getChildFile("PluginsDesativados-v1-backup.txt"), quarantine) && backupsOk;
            if (r.legacyCount > 0)
                backupsOk = writeLines(folder.getChildFile("PluginsComProblema-v1-backup.txt"), legacy) && backupsOk;
        }
        r.backupsOk = backupsOk;
        const bool pending = !quarantine.isEmpty() || r.legacyWriteFailed;
        settings.setValue("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString("\n"));
        settings.setValue("pluginBlacklistMigrationPending", pending);
        settings.setValue("pluginBlacklistMigrationBackupsReady", backupsOk);
        // The step marks itself done only when nothing is pending; until the version reaches 3, it
        // runs again at the next start.
        if (!pending)
            settings.setValue("pluginBlacklistSemanticsVersion", 3);
        else if (!backupsOk)
            juce::Logger::writeToLog("PLUGIN_SCAN legacy_migration_blocked reason=backup_or_dead_man_write_failed");
    }

    quarantine.removeEmptyStrings(true);
    quarantine.removeDuplicates(true);
    settings.saveIfNeeded();

    if (r.policyBlacklistCount > 0 || r.legacyCount > 0 || r.systemUnitsRemoved > 0 || r.legacyUnitsDropped > 0
        || r.roleMigrations > 0)
        juce::Logger::writeToLog("PLUGIN_SCAN legacy_blacklist_pending retry=" + juce::String(r.policyBlacklistCount)
                                 + " legacy_dead_mans=" + juce::String(r.legacyCount)
                                 + " policy_blacklist=" + juce::String(r.systemUnitsRemoved)
                                 + " policy_dead_mans=" + juce::String(r.legacyUnitsDropped)
                                 + " role_migrations=" + juce::String(r.roleMigrations));
    return r;
}
