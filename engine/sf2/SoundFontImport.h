#pragma once

#include <juce_core/juce_core.h>

namespace tavrelsf2
{
struct SoundFontImportResult
{
    bool copied = false;     // true when the file now lies in the SoundFonts folder
    juce::File target;       // the file to load (preset 0, defaults applied)
    juce::String errorText;  // Portuguese text for the editor on failure
};

// The file part of importing a SoundFont: a file from outside the SoundFonts
// folder is copied into it under a temporary name ending ".importando" and
// then moved to its own name (replacing an older copy), so an interrupted
// copy never leaves a half-written bank under the real name. A file already
// inside the folder is used as it is. Logs "SF2: falha ao copiar para "
// followed by the target on failure.
// Thread: message thread (file I/O).
SoundFontImportResult importSoundFontFile(const juce::File& chosen, const juce::File& soundFontFolder);
} // namespace tavrelsf2
