#pragma once

#include "platform/OutsideBytesFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tavrel::outside
{
// A reader of an audio file opened through the checked open: the formats that
// claim the file's extension try it in turn, as the framework's own
// file-based lookup does, but a FIFO, a device or a socket named like an audio
// file is refused at once instead of holding the caller in its open.
//
// Threads: any thread but the audio thread.
inline std::unique_ptr<juce::AudioFormatReader> createAudioReader(juce::AudioFormatManager& formats,
                                                                  const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(file))
            continue;
        auto in = openRegularFile(file);
        if (in == nullptr)
            return nullptr;
        if (auto* reader = format->createReaderFor(in.release(), true))
            return std::unique_ptr<juce::AudioFormatReader>(reader);
    }
    return nullptr;
}
} // namespace tavrel::outside
