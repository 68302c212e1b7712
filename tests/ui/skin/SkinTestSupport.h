#pragma once

#include "RecordingContext.h"
#include "support/TestEnv.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

// Writes image as a PNG named fileName into the binary's own screenshot folder
// under the build folder, kept as an artefact for people to look at.
// Returns the file, or a default File when it could not be written.
inline juce::File writeScreenshot (const juce::Image& image, const juce::String& fileName)
{
    auto file = tavreltest::screenshotFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    out.flush();
    return file;
}

// Fixture: the dark skin is the default look and feel (so default fonts resolve
// to the embedded faces) and two parents stand for the desktop shell and the
// compact layout.
class SkinDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavreltest::ensureDisplay();
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        // The framework caches the typeface chosen for each font name; drop
        // what was resolved under another default look.
        juce::Typeface::clearTypefaceCache();
        desktop.getProperties().set ("tavrelDesktopShell", true);
        compact.getProperties().set ("tavrelDesktopShell", false);
        desktop.setBounds (0, 0, 800, 600);
        compact.setBounds (0, 0, 800, 600);
    }
    void TearDown() override
    {
        desktop.removeAllChildren();
        compact.removeAllChildren();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Draws a text button as the framework does: background in the colour for
    // its toggle state, then the label.
    tavreltest::RecordingContext paintButton (juce::TextButton& b, bool over, bool down, juce::LookAndFeel* skin = nullptr)
    {
        tavreltest::RecordingContext rec;
        juce::Graphics g (rec);
        auto& l = skin != nullptr ? *skin : static_cast<juce::LookAndFeel&> (lf);
        const auto colour = b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId
                                                             : juce::TextButton::buttonColourId);
        l.drawButtonBackground (g, b, colour, over, down);
        l.drawButtonText (g, b, over, down);
        return rec;
    }

    // The characters drawn, read back from the glyph numbers (the skin's
    // typefaces number glyphs by character code).
    static juce::String textOf (const tavreltest::RecordingContext& rec)
    {
        juce::String s;
        for (auto& op : rec.glyphs())
            s << juce::String::charToString ((juce::juce_wchar) op.glyph);
        return s;
    }

    NordLookAndFeel lf;
    juce::Component desktop, compact;
};
