#pragma once

#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/Stage4Program.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The sample set a sample-pad preview draws for a stage-keyboard source: a
// sample file, a program (the sample its first playing synth layer names,
// found in the files around it), or a bundle entry of either kind. It keeps
// its own library index, used by the preview alone.
//
// Thread: message thread (one caller at a time; it reads files synchronously).
class NordPadPreviewSamples
{
public:
    // Larger sample files and bundle entries are not previewed.
    static constexpr std::int64_t kMaxPreviewBytes = 64 * 1024 * 1024;

    // The sample set of `file` (its stage-keyboard kind given), of the bundle
    // entry `entry` for a bundle; none when there is none.
    std::shared_ptr<tavreldaw::nord::NsmpBank> load(const juce::File& file, int kind, const juce::String& entry);

    // The zone a preview shows: the one playing key 60 at velocity 100, else
    // the middle zone; its name and audio. False without zones.
    static bool previewAudio(const tavreldaw::nord::NsmpBank& bank, juce::String& name, juce::AudioBuffer<float>& audio);

private:
    std::shared_ptr<tavreldaw::nord::NsmpBank> programSample(const tavreldaw::nord::Stage4Program& program,
                                                            const juce::File& file, bool inBundle);

    tavreldaw::nord::NordLibraryResolver resolver;
    juce::File lastIndexedFolder;
};
