#pragma once

#include "library/services/DesktopPolicy.h"
#include "library/services/DownloadLimits.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace TavrelDAWServices
{
struct HttpsCancelState;
}

// The installer named by an accepted desktop policy: downloaded into the
// private folder "TavrelDAWUpdate" of the temporary folder under our own fixed
// file name, checked for exactly the announced size and SHA-256, judged by the
// system's signature check, and started with "/SILENT /RELAUNCH". Every failed
// download or check deletes the file, so nothing that failed a check is left
// runnable on disk (a file becomes runnable only when it is started).
// Thread: the download and the checks run on the gate's download thread;
// startInstaller on the message thread.
namespace TavrelDAWDesktopUpdate
{
// How long the download may wait and how slow it may get before it is given
// up: a server that sends a byte now and then would otherwise hold the player
// at a few per cent for ever. The tests shorten the stretch.
struct InstallerTransferLimits
{
    int connectTimeoutMs = TavrelDAWServices::kDownloadStallMs;
    int lowSpeedBytesPerSecond = TavrelDAWServices::kDownloadFloorBytesPerSecond;
    int lowSpeedWindowMs = TavrelDAWServices::kDownloadFloorWindowMs;
};

// Downloads and checks size and digest. progress receives total / announced
// after every chunk; shouldStop is asked before every chunk (and between the
// digest's blocks) and the cancel state, when given, reaches the open stream.
// On failure error holds the text shown to the player and the file is gone.
bool downloadInstaller(const DesktopUpdatePolicy& policy, juce::File& installerFile, juce::String& error,
                       const std::function<void(double)>& progress, const std::function<bool()>& shouldStop,
                       TavrelDAWServices::HttpsCancelState* cancel = nullptr,
                       const InstallerTransferLimits& limits = {});

// The system's signature check: true for a trusted signature, and for a file
// that carries no signature the system can judge (logged; the policy's digest
// vouches for it); false with error for a missing file or an untrusted signature.
bool verifyInstallerAuthenticode(const juce::File& installer, juce::String& error);

// Starts the installer with "/SILENT /RELAUNCH". Empty on success, else the
// failure text ("Instalador nao encontrado", "Nao foi possivel iniciar o instalador").
juce::String startInstaller(const juce::File& installer);

// The arguments the installer is started with.
juce::StringArray installerArguments();
} // namespace TavrelDAWDesktopUpdate
