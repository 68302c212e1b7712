#include "app/SettingsStartCheck.h"
#include "platform/OutsideBytesFile.h"
#include "platform/LogLine.h"

#include "platform/AppSettings.h"
#include "platform/BoundedXml.h"
#include "platform/OutsideText.h"
#include "platform/StaleTemporaryFiles.h"

namespace
{
using tavrel::logging::logLine;

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

constexpr int maxCopies = 999;

// Whether the framework's reader may be asked about the file. It parses XML
// recursively with no depth limit, so a file nested too deep would end the
// program before the reader could refuse it; such a file (or any text the
// bounded check refuses) counts as unreadable. The framework's binary form is
// no XML and goes to its reader as it is.
bool mayProbe(const juce::File& file)
{
    tavrel::outside::RegularFileInput in(file);
    if (in.openedOk() && in.getTotalLength() >= 4)
    {
        const auto magic = in.readInt();
        if (magic == (int) juce::ByteOrder::makeInt('P', 'R', 'O', 'P')
            || magic == (int) juce::ByteOrder::makeInt('C', 'P', 'R', 'P'))
            return true;
    }
    // Larger than any settings file this program writes: not read, not whole.
    constexpr std::size_t largestSettingsFile = 256 << 20;
    const auto text = tavrel::text::readTextFile(file, largestSettingsFile);
    return text && tavrel::xml::canParse(*text);
}
} // namespace

juce::File SettingsStartCheck::keepUnreadableSettingsFile(bool* failed)
{
    const auto options = settingsFileOptions();
    const auto file = options.getDefaultFile();
    if (! file.existsAsFile())
        return {};
    if (mayProbe(file))
    {
        // The framework's own reader decides: what it cannot load, it would
        // overwrite with whatever the program saves next.
        juce::PropertiesFile probe(file, options);
        if (probe.isValidFile())
            return {};
    }

    const auto bytes = file.getSize();
    for (int n = 1; n <= maxCopies; ++n)
    {
        const auto copy = file.getSiblingFile(file.getFileName() + ".unreadable-" + juce::String(n));
        if (copy.exists())
            continue;
        if (file.moveFileTo(copy) || tavrel::outside::copyRegularFile(file, copy))
        {
            logLine("SETTINGS: arquivo de configuracoes ilegivel bytes=" + juce::String(bytes) + " copia="
                + quoted(copy.getFullPathName()) + "; abrindo com as configuracoes padrao");
            return copy;
        }
        break;
    }
    logLine("SETTINGS: arquivo de configuracoes ilegivel bytes=" + juce::String(bytes) + " arquivo="
        + quoted(file.getFullPathName()) + "; nao foi possivel guardar uma copia; abrindo com as configuracoes padrao");
    if (failed != nullptr)
        *failed = true;
    return {};
}

int SettingsStartCheck::removeInterruptedSaves()
{
    const auto name = settingsFileOptions().getDefaultFile().getFileName();
    const int removed = tavrel::tempfiles::removeStale(
        settingsFolder(), [&name](const juce::String& target) { return target == name; });
    if (removed > 0)
        logLine("SETTINGS: " + juce::String(removed) + " arquivo(s) temporario(s) de gravacoes interrompidas removido(s)");
    return removed;
}

SettingsStartCheck::Result SettingsStartCheck::run(bool commandLineSafeMode, juce::Time now)
{
    Result result;
    removeInterruptedSaves();

    bool copyFailed = false;
    const auto copy = keepUnreadableSettingsFile(&copyFailed);
    if (copy != juce::File() || copyFailed)
        result.notices.add(unreadableSettingsNotice(copy));

    const auto recovery = BootRecovery::runAtStart(commandLineSafeMode, now);
    result.safeMode = recovery.safeMode;
    if (const auto notice = recoveryNotice(recovery, settingsFolder()); notice.title.isNotEmpty())
        result.notices.add(notice);

    if (! recovery.flagWritten)
    {
        logLine("SETTINGS: pasta de configuracoes sem gravacao pasta=" + quoted(settingsFolder().getFullPathName())
            + "; as configuracoes desta sessao nao serao salvas");
        result.notices.add(unwritableSettingsNotice(settingsFolder()));
    }
    else if (const auto file = settingsFileOptions().getDefaultFile(); file.isDirectory())
    {
        // The folder takes writes, but a folder stands where the settings
        // file goes: no save could ever replace it.
        logLine("SETTINGS: uma pasta ocupa o lugar do arquivo de configuracoes arquivo=" + quoted(file.getFullPathName())
            + "; as configuracoes desta sessao nao serao salvas");
        result.notices.add(unwritableSettingsNotice(file));
    }
    return result;
}
