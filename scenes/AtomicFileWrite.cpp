/*
 * Replaces a file by filling a temporary beside it and swapping that in once the bytes are on
 * disk, and reads a whole file into memory under a size limit.
 */
#include "scenes/AtomicFileWrite.h"
#include "platform/OutsideBytesFile.h"

bool sceneio::replaceFileAtomically(const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        // The stream has its own block so that it is closed before the rename below.
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (size > 0 && !out.write(data, size))
            return false;
        // flush() syncs the file to the disk before the rename publishes it.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool sceneio::replaceFileAtomically(const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool sceneio::readWholeFile(const juce::File& file, juce::MemoryBlock& out, juce::int64 maxBytes)
{
    out.reset();
    if (!file.existsAsFile())
        return false;
    const auto size = file.getSize();
    // An empty file counts as a failure, so true means at least one byte was read.
    if (size <= 0 || size > maxBytes)
        return false;
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return false;
    out.setSize((size_t) size);
    // A short read, as when the file shrank after getSize, drops the partial block.
    if (in.read(out.getData(), (int) size) != (int) size)
    {
        out.reset();
        return false;
    }
    return true;
}
