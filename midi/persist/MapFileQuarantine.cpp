/*
 * Copies an unreadable regular file to a free name beside it and logs the outcome, leaving the
 * original in place.
 */
#include "midi/persist/MapFileQuarantine.h"

#include "midi/persist/DurableFileIo.h"

#include <sys/stat.h>

juce::File nextQuarantineFile(const juce::File& file)
{
    // The millisecond counter can repeat after a restart, so the next call still looks for an
    // unused name.
    const auto name = file.getFileName() + ".corrupt-" + juce::String(juce::Time::getMillisecondCounter());
    return file.getParentDirectory().getNonexistentChildFile(name, {}, false);
}

void quarantineUnreadableFile(const juce::File& file, const juce::String& label)
{
    struct stat s
    {};
    if (::lstat(file.getFullPathName().toRawUTF8(), &s) != 0 || !S_ISREG(s.st_mode))
        return;
    const auto copy = nextQuarantineFile(file);
    // An empty file is not copied and takes the second message.
    if (s.st_size > 0 && copyFileDurably(file, copy))
        juce::Logger::writeToLog(label + ": arquivo ILEGIVEL; copia em " + copy.getFileName());
    else
        juce::Logger::writeToLog(label + ": arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)");
}
