/*
 * Collects stereo float blocks in one fixed buffer and hands it to a 24-bit WAV writer whenever it
 * fills. open() has to succeed before write() accepts anything. A failed disk write sets a flag
 * that stops later writes and that close() reports after flushing the partial run.
 */
#include "render/WavBlockWriter.h"

bool WavBlockWriter::open(const juce::File& file, double sampleRate, juce::String& error)
{
    target = file;
    failed = false;
    gathered = 0;
    // FileOutputStream appends to a file that exists, so old contents would otherwise stay in
    // front of the new header.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
    {
        error = "nao foi possivel gravar " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // On a null result the stream still belongs to the unique_ptr, which closes it on return.
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        error = "nao foi possivel gravar " + file.getFullPathName();
        return false;
    }
    stream.release(); // the writer owns it now
    return true;
}

bool WavBlockWriter::flush()
{
    if (gathered > 0 && !failed && !writer->writeFromAudioSampleBuffer(run, 0, gathered))
        failed = true;
    gathered = 0;
    return !failed;
}

bool WavBlockWriter::write(const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr || failed)
        return false;
    const int sides = juce::jmin(2, block.getNumChannels());
    for (int done = 0; done < numSamples && !failed;)
    {
        // Takes what still fits: 3000 frames into an empty run go as 2048, flushed, then 952 that
        // wait.
        const int n = juce::jmin(numSamples - done, runFrames - gathered);
        for (int ch = 0; ch < 2; ++ch)
        {
            // A side the block lacks is written as silence, as the format writer does.
            if (ch < sides)
                run.copyFrom(ch, gathered, block, ch, done, n);
            else
                run.clear(ch, gathered, n);
        }
        gathered += n;
        done += n;
        if (gathered == runFrames)
            flush();
    }
    return !failed;
}

bool WavBlockWriter::close(juce::String& error)
{
    const bool opened = writer != nullptr;
    if (opened)
        flush();
    writer.reset(); // writes the header's final sizes
    if (!opened || failed)
    {
        error = "falha ao gravar " + target.getFullPathName();
        return false;
    }
    return true;
}
