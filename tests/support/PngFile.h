#pragma once

#include <juce_graphics/juce_graphics.h>

// An image written as a PNG file (replacing any file there): the file, or an
// invalid File when it could not be written. For the screenshots tests leave
// for review under the build folder.
namespace tavreltest
{
inline juce::File writePng(const juce::Image& image, juce::File file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
        return {};
    out.flush();
    return file;
}

// Where a screenshot left for review goes: the "screenshots" folder beside the
// test program (under the build folder), whatever the working folder is.
inline juce::File reviewShotFile(const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile("screenshots");
    folder.createDirectory();
    return folder.getChildFile(name);
}
} // namespace tavreltest
