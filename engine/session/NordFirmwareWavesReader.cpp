#include "engine/session/NordFirmwareWavesReader.h"
#include "platform/OutsideBytesFile.h"

#include "engine/session/NordFirmwareWaves.h"
#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"

#include <mutex>

namespace
{
// The path last handed to a reader of this process, under its own lock.
struct OsWaveHandOver
{
    std::mutex lock;
    juce::String lastPath;
    bool absenceLogged = false;
};

OsWaveHandOver& osWaveHandOver()
{
    static OsWaveHandOver h;
    return h;
}

bool osWaveListsFolder(const juce::Array<juce::File>& list, const juce::File& folder)
{
    for (const auto& f : list)
        if (f.getFullPathName() == folder.getFullPathName())
            return true;
    return false;
}

bool osWaveIsUpdateFileName(const juce::File& f)
{
    const auto ext = f.getFileExtension();
    return f.getFileName().contains("Nord Stage 4 OS")
           && (ext.equalsIgnoreCase(".zip") || ext.equalsIgnoreCase(".exe") || ext.equalsIgnoreCase(".bin"));
}
} // namespace

NordFirmwareWavesReader::NordFirmwareWavesReader() : juce::Thread("Nord OS waves") {}

NordFirmwareWavesReader::~NordFirmwareWavesReader()
{
    // A read in progress ends on its own; nothing of it is torn down halfway.
    stopThread(-1);
}

std::shared_ptr<NordFirmwareWavesReader> NordFirmwareWavesReader::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<NordFirmwareWavesReader> current;
    const juce::SpinLock::ScopedLockType held(lock);
    auto reader = current.lock();
    if (reader == nullptr)
    {
        reader = std::make_shared<NordFirmwareWavesReader>();
        current = reader;
    }
    return reader;
}

juce::String NordFirmwareWavesReader::findUpdateFile()
{
    auto folders = nordSearchFolders();
    const bool qaData = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_DATA_DIR", {}).trim().isNotEmpty();
    if (!NordProgramMemory::hasNordFolderOverride() && !qaData)
    {
        const auto downloads = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Downloads");
        for (const auto& f : { downloads, downloads.getChildFile("Nord") })
            if (f.isDirectory() && !osWaveListsFolder(folders, f))
                folders.add(f);
    }
    juce::File chosen;
    for (const auto& folder : folders)
    {
        if (!folder.isDirectory())
            continue;
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
            if (osWaveIsUpdateFileName(f) && tavrel::outside::isRegularFile(f)
                && (chosen == juce::File() || f.getLastModificationTime() > chosen.getLastModificationTime()))
                chosen = f;
    }
    return chosen == juce::File() ? juce::String() : chosen.getFullPathName();
}

void NordFirmwareWavesReader::handOver(const juce::String& newPath)
{
    auto& h = osWaveHandOver();
    std::lock_guard<std::mutex> held(h.lock);
    if (newPath.isEmpty() && h.lastPath.isEmpty() && !h.absenceLogged)
    {
        // Said once per process: whoever wonders why the synth's system waves
        // sound plain finds the reason in the log.
        h.absenceLogged = true;
        juce::Logger::writeToLog(juce::String::fromUTF8(
            "NORD-WAVES: nenhum arquivo de sistema do Nord Stage 4 encontrado; o sintetizador usa as ondas substitutas"));
    }
    if (newPath.isEmpty() || newPath == h.lastPath)
        return;
    h.lastPath = newPath;
    stopThread(-1);
    {
        const juce::ScopedLock lock(pathLock);
        path = newPath;
    }
    startThread();
}

bool NordFirmwareWavesReader::waitUntilIdle(int timeoutMs)
{
    return waitForThreadToExit(timeoutMs);
}

void NordFirmwareWavesReader::run()
{
    juce::String file;
    {
        const juce::ScopedLock lock(pathLock);
        file = path;
    }
    juce::String whyNone;
    auto table = NordFirmwareWaves::readUpdateFile(juce::File(file), whyNone);
    juce::Logger::writeToLog("NORD-WAVES: " + juce::String(table != nullptr ? (int) table->waves.size() : 0)
                             + " ondas lidas de " + file + (table != nullptr ? juce::String() : " (" + whyNone + ")"));
    if (table != nullptr)
        NordSynth::publishFirmwareWaves(std::move(table->waves));
}
