/*
 * Reads a wave table out of a chosen update file, hands it to the synth and tries to keep a copy
 * of the file. install() works in a fixed order (read, count, publish, copy), so a failed copy
 * still leaves the new waves in force. The box functions only supply dialog text, chosen by a wave
 * count such as the one install() returns.
 */
#include "engine/session/NordOsUpdateImport.h"
#include "platform/OutsidePath.h"

#include "nord/engine/synth/osc/NordFirmwareWave.h"
#include "nord/memory/NordProgramMemory.h"

void publishNordFirmwareWaves(std::unique_ptr<NordOsWaveTable> table)
{
    if (table != nullptr)
        NordSynth::publishFirmwareWaves(std::move(table->waves));
}

namespace NordOsUpdateImport
{
Installed install(const juce::File& file)
{
    Installed result;
    juce::String whyNone;
    auto table = NordFirmwareWaves::readUpdateFile(file, whyNone);
    if (table == nullptr || table->waves.empty())
    {
        juce::Logger::writeToLog("NORD-WAVES: 0 ondas lidas de " + file.getFullPathName() + " (" + whyNone + ")");
        return result;
    }
    // Counted before the move below, which leaves `table` null.
    result.waves = (int) table->waves.size();
    publishNordFirmwareWaves(std::move(table));
    juce::Logger::writeToLog("NORD-WAVES: " + juce::String(result.waves) + " ondas importadas de "
                             + file.getFullPathName());
    // A file already inside the folder is not copied again; `copied` then stays false, as it does
    // when the folder can't be created.
    const auto nord = NordProgramMemory::nordFolder();
    if (!file.isAChildOf(nord) && nord.createDirectory().wasOk())
        result.copied = file.copyFileTo(tavrel::paths::plainChild(nord, file.getFileName()));
    return result;
}

juce::String boxTitle()
{
    return "Ondas do Stage 4";
}

juce::String boxMessage(int waves)
{
    if (waves > 0)
        return juce::String(waves)
               + juce::String::fromUTF8(" ondas do synth lidas da atualização do Nord. Os osciladores Wave e os Super "
                                        "Organ, Saw Bright e Square Bright passam a tocar as ondas do instrumento.");
    return juce::String::fromUTF8("Não encontrei as ondas do synth neste arquivo. Use o \"Update Nord Stage 4 OS\" "
                                  "(.zip) baixado do site da Nord.");
}
} // namespace NordOsUpdateImport
