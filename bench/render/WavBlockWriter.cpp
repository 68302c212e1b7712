#include "render/WavBlockWriter.h"

bool WavBlockWriter::open(const juce::File& file, double sampleRate, juce::String& error)
{
    target = file;
    failed = false;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
    {
        error = "nao foi possivel gravar " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        error = "nao foi possivel gravar " + file.getFullPathName();
        return false;
    }
    stream.release(); // the writer owns it now
    return true;
}

bool WavBlockWriter::write(const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr || failed)
        return false;
    if (numSamples > 0 && !writer->writeFromAudioSampleBuffer(block, 0, numSamples))
        failed = true;
    return !failed;
}

bool WavBlockWriter::close(juce::String& error)
{
    const bool opened = writer != nullptr;
    writer.reset(); // writes the header's final sizes
    if (!opened || failed)
    {
        error = "falha ao gravar " + target.getFullPathName();
        return false;
    }
    return true;
}
