/*
 * Decides how a start proceeds when the previous run left its flag file behind, and records clean
 * ends so that the next start finds none. runAtStart checks the old flag, hands over to
 * runForPluginFault or run, then deletes the plug-in note and writes a new flag. run rolls the
 * audio setup back or takes values out through quarantineSettingsValue, with the strike file as
 * its memory between starts. confirmHealthyStart clears that memory, and recordCleanShutdown
 * stores the current setup as the last good one. The methods share state only through the settings
 * and three small files next to each other.
 */
#include "app/BootRecovery.h"
#include "platform/LogLine.h"
#include "platform/OutsidePath.h"

#include "platform/AppSettings.h"
#include "platform/BoundedXml.h"
#include "plugins/PluginFaultReasons.h"
#include "platform/OutsideText.h"

namespace
{
using tavrel::logging::logLine;

// True when file exists and parses back to the same element as xml.
bool backupMatches(const juce::File& file, const juce::XmlElement& xml)
{
    if (! file.existsAsFile())
        return false;
    const auto back = tavrel::xml::parseFile(file);
    // Passing false makes attribute order count as well. A file that cannot be parsed is no match.
    return back != nullptr && back->isEquivalentTo(&xml, false);
}
} // namespace

juce::File bootRecoveryFlagFile()
{
    return settingsFolder().getChildFile("boot-recovery.flag");
}

juce::File bootRecoveryStrikesFile()
{
    return bootRecoveryFlagFile().getSiblingFile("boot-recovery.strikes");
}

juce::File bootRecoveryPluginFaultFile()
{
    return bootRecoveryFlagFile().getSiblingFile("boot-recovery.plugin-fault");
}

void writeBootRecoveryStrikes(int count)
{
    const auto file = bootRecoveryStrikesFile();
    if (count <= 0)
    {
        file.deleteFile();
        return;
    }
    file.getParentDirectory().createDirectory();
    file.replaceWithText(juce::String(count), false, false, nullptr);
}

juce::String isoTimeWithOffset(juce::Time t)
{
    auto text = t.toISO8601(true);
    // JUCE writes a zero offset as "Z", so "19:04:05.120Z" becomes "19:04:05.120+00:00" and the
    // text has one offset form everywhere.
    if (text.endsWithChar('Z'))
        text = text.dropLastCharacters(1) + "+00:00";
    return text;
}

juce::String recoveryStamp(juce::Time t)
{
    // The stamp has a resolution of one second and no character that file names forbid. Two copies
    // of one key within the same second get the same base name, which the numbering in
    // quarantineSettingsValue resolves.
    return t.formatted("%Y%m%d-%H%M%S");
}

bool writeBootRecoveryFlag(juce::Time now)
{
    const auto flag = bootRecoveryFlagFile();
    const auto text = isoTimeWithOffset(now);
    flag.getParentDirectory().createDirectory();
    flag.replaceWithText(text, false, false, nullptr);
    // Reading the file back decides the result, not the return value of the write. An older flag
    // that a failed write left in place holds another time and so gives false as well.
    return tavrel::text::readTextFile(flag, 256) == text;
}

bool quarantineSettingsValue(juce::PropertiesFile& settings, const juce::String& key, const juce::String& stamp,
                             juce::File* backupUsed)
{
    const auto xml = tavrel::xml::parseValue(settings, key);
    if (xml == nullptr)
        return false;

    const auto base = key + ".recovered-" + stamp;
    const auto folder = settings.getFile().getParentDirectory();
    folder.createDirectory();

    // With key "audioSetup" and stamp "20260301-190405" the names tried are
    // "audioSetup.recovered-20260301-190405.xml", then the same with "-2", up to "-99". Only a
    // name that is already taken moves the loop on; a failed write ends it.
    for (int n = 1; n <= 99; ++n)
    {
        const auto backup =
            tavrel::paths::plainChild(folder, n == 1 ? base + ".xml" : base + "-" + juce::String(n) + ".xml");
        const bool alreadySaved = backup.existsAsFile() && backupMatches(backup, *xml);
        if (! alreadySaved && backup.existsAsFile())
            continue; // someone else's file: keep it, try the next name
        if (! alreadySaved && backup.exists())
            continue; // a folder of that name: no backup, try the next name
        // The order matters: the key goes only after a copy on disk has compared equal, so a
        // half-written file never replaces the value. A matching file from before is used without
        // writing it again.
        if (alreadySaved || (xml->writeTo(backup) && backupMatches(backup, *xml)))
        {
            settings.removeValue(key);
            if (backupUsed != nullptr)
                *backupUsed = backup;
            return true;
        }
        break; // the folder refuses the write: keep the value where it is
    }

    // Reached when a write or its check failed, or when all 99 names were taken. The settings are
    // unchanged in both cases.
    logLine("RECOVERY: nao foi possivel gravar a copia de " + key + " em " + base + ".xml; valor mantido nas configuracoes");
    return false;
}

juce::String discardPendingAudioSetup(juce::PropertiesFile& settings, const juce::String& stamp, juce::File* backupUsed)
{
    juce::File backup;
    // A false result can mean that there was nothing to copy or that the copy failed. Parsing the
    // key again tells them apart: XML still present means a failed copy, while an absent or
    // unreadable value lets the discard continue with an empty backup.
    if (! quarantineSettingsValue(settings, "audioSetup", stamp, &backup)
        && tavrel::xml::parseValue(settings, "audioSetup") != nullptr)
    {
        // Replacing it now would lose it: it stays, still pending, until a
        // later start can keep its copy.
        logLine("RECOVERY: setup de audio pendente mantido sem alteracao: a copia em "
            + settings.getFile().getParentDirectory().getFullPathName() + " falhou");
        return "mantida";
    }
    // An empty value reads back as 0 through getIntValue, so the next start no longer takes the
    // pending branch in run.
    settings.setValue("audioSetupPending", juce::String());
    if (backupUsed != nullptr)
        *backupUsed = backup;

    // The name of the copy actually written (a numbered one when the plain
    // name was taken), or that there was nothing to copy.
    const auto backupNote = backup != juce::File() ? "(backup em " + backup.getFileName() + ")"
                                                   : juce::String("(sem backup: nenhum setup salvo)");
    if (const auto good = tavrel::xml::parseValue(settings, "audioSetupGood"))
    {
        settings.setValue("audioSetup", good.get());
        logLine("RECOVERY: setup de audio pendente descartado; ultima configuracao boa restaurada " + backupNote);
        return "restaurada";
    }
    logLine("RECOVERY: setup de audio pendente descartado; sem configuracao boa conhecida, abrindo com o audio padrao "
        + backupNote);
    return "descartada";
}

BootRecovery::Outcome BootRecovery::run(bool commandLineSafeMode, juce::Time now)
{
    logLine("RECOVERY: fechamento anterior terminou de forma anormal");
    Outcome outcome;
    // Safe mode is the default here, and the branches that reopen a usable setup lower it to the
    // command line's choice. It stays on when a pending setup could not be copied and after the
    // quarantine of the third strike.
    outcome.safeMode = true;

    const auto stamp = recoveryStamp(now);
    juce::PropertiesFile settings(settingsFileOptions());

    // An unconfirmed setup is taken as the cause before strikes are considered. This branch
    // neither reads nor changes the strike file.
    if (settings.getIntValue("audioSetupPending") == 1)
    {
        juce::File backup;
        outcome.notice = discardPendingAudioSetup(settings, stamp, &backup);
        if (backup != juce::File())
            outcome.backups.add(backup);
        if (outcome.notice == "mantida")
        {
            // The unconfirmed setup is still the one a normal start would
            // open: this start opens the default audio instead.
            outcome.keptKeys.add("audioSetup");
        }
        else
        {
            outcome.safeMode = commandLineSafeMode;
            logLine(outcome.notice == "restaurada"
                    ? "RECOVERY: abrindo normalmente com a ultima configuracao boa (modo seguro desligado)"
                    : "RECOVERY: abrindo com o audio padrao e a Mesa salva (modo seguro desligado)");
        }
    }
    else
    {
        int count = 1;
        bool firstStrike = true;
        // The file holds the number of abnormal ends so far. No file: 1 is written and the saved
        // setup opens. It holds 1: 2 is written and the last good setup is restored. It holds 2 or
        // more: the audio setup and the chain are quarantined and the file is deleted.
        const auto strikes = bootRecoveryStrikesFile();
        if (strikes.existsAsFile())
        {
            // Text that is no number (or a negative one) counts as 0.
            const auto text = tavrel::text::readTextFile(strikes, 256).value_or(juce::String()).trim();
            // The upper limit keeps the sum below small whatever the file holds; 250 is read as 9
            // and still leads to the quarantine branch.
            const auto previous = juce::jlimit(0, 9, text.getIntValue());
            writeBootRecoveryStrikes(previous + 1);
            if (previous == 1)
            {
                firstStrike = false;
                outcome.safeMode = commandLineSafeMode;
                if (const auto good = tavrel::xml::parseValue(settings, "audioSetupGood"))
                {
                    settings.setValue("audioSetup", good.get());
                    logLine("RECOVERY: segunda queda seguida; ultima configuracao boa copiada por cima do audioSetup (sem backup do anterior); cadeia mantida");
                    outcome.notice = "restaurada";
                    outcome.secondCrash = true;
                }
                else
                {
                    // Nothing in the settings changes here and the notice stays empty. The strike
                    // file now holds 2, so one more abnormal end leads to quarantine.
                    logLine("RECOVERY: segunda queda seguida; sem configuracao boa salva, abrindo com a atual; cadeia mantida");
                }
            }
            else if (previous >= 2)
            {
                firstStrike = false;
                juce::StringArray saved;
                for (const auto* key : { "audioSetup", "chain" })
                {
                    juce::File backup;
                    if (quarantineSettingsValue(settings, key, stamp, &backup))
                    {
                        outcome.backups.add(backup);
                        // The name is taken from the file really written, which may be a numbered
                        // one.
                        saved.add(backup.getFileName());
                    }
                    else if (tavrel::xml::parseValue(settings, key) != nullptr)
                    {
                        // Only a value that exists and could not be copied is listed. A key that
                        // was empty or not XML appears in neither list.
                        outcome.keptKeys.add(key);
                    }
                }
                // Counting starts again after a quarantine, even when a key had to stay in the
                // settings. The next abnormal end is then a first strike.
                strikes.deleteFile();
                logLine("RECOVERY: quedas seguidas e nenhuma configuracao boa abriu; audioSetup/chain anteriores preservados em "
                    + (saved.isEmpty() ? juce::String("(nada salvo)") : saved.joinIntoString(", "))
                    + (outcome.keptKeys.isEmpty() ? juce::String()
                                                  : "; sem copia, mantidos nas configuracoes: "
                                                        + outcome.keptKeys.joinIntoString(", ")));
                outcome.notice = "quarentena";
            }
        }
        else
        {
            writeBootRecoveryStrikes(1);
        }

        // Also true when the strike file existed but read as 0, since neither branch above cleared
        // it.
        if (firstStrike)
        {
            outcome.safeMode = commandLineSafeMode;
            logLine("RECOVERY: fechamento anormal (" + juce::String(count)
                + "/2); abrindo com a configuracao salva, sem quarentena. Se o app cair de novo no proximo boot, o setup entra em quarentena.");
        }
    }

    if (outcome.safeMode)
        logLine("RECOVERY: iniciando em MODO SEGURO (audio padrao, sem restaurar cadeia/plugins; reescolha o driver em Configuracoes de audio)");

    // Saved before returning, so that whoever opens the settings next reads the recovered values.
    settings.saveIfNeeded();
    return outcome;
}

BootRecovery::Outcome BootRecovery::runForPluginFault(const tavrelplatform::PluginFaultRecord::Fault& fault,
                                                     bool commandLineSafeMode)
{
    Outcome outcome;
    outcome.safeMode = commandLineSafeMode;
    outcome.pluginFault = fault;
    juce::PropertiesFile settings(settingsFileOptions());
    // The result only chooses the wording of the log line. The outcome names the plug-in even when
    // the quarantine could not be stored.
    const bool kept = pluginfaults::quarantineInSettings(settings, fault.fileOrIdentifier,
                                                         pluginfaults::reasonForFault(fault.hang, fault.call));
    logLine("RECOVERY: o plugin \"" + fault.name + "\" " + (fault.hang ? "travou o audio" : "fechou o programa")
            + " call=" + tavrelplatform::pluginCallName(fault.call) + " id=\"" + fault.fileOrIdentifier + "\"; "
            + (kept ? "em quarentena" : "quarentena nao gravada")
            + "; cadeia restaurada sem ele; nao conta como queda do programa (modo seguro desligado)");
    return outcome;
}

BootRecovery::Outcome BootRecovery::runAtStart(bool commandLineSafeMode, juce::Time now)
{
    Outcome outcome;
    outcome.safeMode = commandLineSafeMode;
    const auto note = bootRecoveryPluginFaultFile();
    // The old flag must be tested before the new one is written below, or each start would take
    // its own flag for an abnormal end. It is not deleted in between, so a start that dies during
    // recovery also leaves it for the next one.
    if (bootRecoveryFlagFile().existsAsFile())
    {
        // An end a plug-in caused is that plug-in's, not one of the program's.
        if (const auto fault = tavrelplatform::PluginFaultRecord::read(note))
            outcome = runForPluginFault(*fault, commandLineSafeMode);
        else
            outcome = run(commandLineSafeMode, now);
    }
    // Deleted even when no flag was found, so that an old note cannot be blamed for a later
    // abnormal end.
    note.deleteFile();
    outcome.flagWritten = writeBootRecoveryFlag(now);
    return outcome;
}

bool BootRecovery::confirmHealthyStart()
{
    juce::PropertiesFile settings(settingsFileOptions());
    if (settings.getIntValue("audioSetupHealthy") != 1)
        return false;
    // JUCE's deleteFile also returns true when the file does not exist, so a healthy start without
    // strikes gives true too.
    return bootRecoveryStrikesFile().deleteFile();
}

void BootRecovery::recordCleanShutdown()
{
    {
        juce::PropertiesFile settings(settingsFileOptions());
        bool promoted = false;
        // Only a setup marked healthy is promoted. Otherwise the earlier good setup and the
        // pending mark stay for the next start.
        if (settings.getIntValue("audioSetupHealthy") == 1)
        {
            if (const auto current = tavrel::xml::parseValue(settings, "audioSetup"))
            {
                settings.setValue("audioSetupGood", current.get());
                settings.setValue("audioSetupPending", juce::String());
                promoted = true;
            }
        }
        // The next start reads the file, so only a promotion that reached it
        // is the last good setup.
        const bool saved = settings.saveIfNeeded();
        if (promoted && saved)
            logLine("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa");
        else if (promoted)
            logLine("AUDIO_GOOD failed: configuracao boa nao gravada file=\""
                    + settings.getFile().getFullPathName() + "\"");
    }
    // The files go last, after the settings were saved and closed: a crash during the promotion
    // still leaves the flag and counts as an abnormal end. They are deleted even when the save
    // failed.
    bootRecoveryFlagFile().deleteFile();
    bootRecoveryStrikesFile().deleteFile();
    bootRecoveryPluginFaultFile().deleteFile();
}
