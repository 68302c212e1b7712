#pragma once

#include <juce_graphics/juce_graphics.h>

// An image written as a PNG file (replacing any file there): the file, or an
// invalid File when it could not be written. For the screenshots tests leave
// for review under the build folder. The image is written beside the file and
// renamed over it, so copies of one test running at once never find the file
// missing or half written.
namespace tavreltest
{
inline juce::File writePng(const juce::Image& image, juce::File file)
{
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
            return {};
        out.flush();
        if (out.getStatus().failed())
            return {};
    }
    return temporary.overwriteTargetFileWithTemporary() ? file : juce::File();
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
