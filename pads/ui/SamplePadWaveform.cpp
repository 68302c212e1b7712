// The sample-pad page's waveform: the framework's thumbnail for audio files,
// and for stage-keyboard files the envelope of the zone that plays middle C.
#include "pads/ui/SamplePadEditorPanel.h"
#include "platform/OutsideBytesFile.h"

#include "pads/ui/NordPadFormats.h"
#include "pads/ui/NordPadRows.h"

namespace
{
constexpr juce::int64 previewSizeLimit = 67108864; // 64 MiB: larger files are not decoded for a preview
}

SamplePadEditorPanel::Waveform::Waveform()
{
    formats.registerBasicFormats();
    thumbnail.addChangeListener(this);
}

// Unsubscribes before dropping the source, so the change that drop may signal can't call back into
// an object being destroyed.
SamplePadEditorPanel::Waveform::~Waveform()
{
    thumbnail.removeChangeListener(this);
    thumbnail.setSource(nullptr);
}

// Resetting hasSourceSet matters beyond the display: the next setSource then loads even the file
// that was shown before.
void SamplePadEditorPanel::Waveform::clear()
{
    file = juce::File();
    description.clear();
    title.clear();
    envelope.clear();
    nordSource = false;
    thumbnailSet = false;
    hasSourceSet = false;
    thumbnail.clear();
    repaint();
}

void SamplePadEditorPanel::Waveform::setSource(const juce::File& newFile, const juce::String& newDescription)
{
    // Repeated calls for the shown source cost nothing, but a file rewritten under the same path
    // isn't read again until clear() or a different source comes between.
    if (hasSourceSet && newFile == file && newDescription == description)
        return;
    auto& nord = NordPadFormats::current();
    hasSourceSet = true;
    file = newFile;
    description = newDescription;
    envelope.clear();
    title.clear();
    // A missing file also gets kind 0, so it ends with neither thumbnail nor envelope and paint
    // falls through to the prompt.
    const int kind = newFile.existsAsFile() ? nordpadrows::fileKind(nord, newFile) : 0;
    nordSource = kind != 0;
    thumbnail.clear();
    thumbnailSet = false;
    if (!nordSource)
    {
        if (newFile.existsAsFile())
        {
            // The thumbnail takes ownership of the source object. The flag is set whether or not
            // the file could be read; paint therefore checks the length as well.
            thumbnail.setSource(new tavrel::outside::RegularFileSource(newFile));
            thumbnailSet = true;
        }
        repaint();
        return;
    }
    // Takes the part before the first '#': "Warm#2" gives "Warm", and a description without '#' is
    // used whole.
    const auto entry = description.upToFirstOccurrenceOf("#", false, false).trim();
    title = nordpadrows::previewTitle(nord, newFile, entry);
    NordPadFormats::PreviewSample sample;
    // The size limit holds for kinds 2 to 4 only, and a file of exactly 64 MiB still passes. When
    // loading is skipped or fails, the envelope stays empty and paint shows just the title.
    const bool tooLarge = (kind >= 2 && kind <= 4) && newFile.getSize() > previewSizeLimit;
    if (!tooLarge && nord.loadPreviewSample(newFile, kind, entry, sample))
    {
        if (sample.name.isNotEmpty())
            title = sample.name;
        envelope = nordpadrows::envelope(sample.audio);
    }
    repaint();
}

void SamplePadEditorPanel::Waveform::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff09090b));
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(juce::Colour(0xff333341));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f, 1.0f);
    const auto inner = getLocalBounds().reduced(12);
    if (thumbnailSet && thumbnail.getTotalLength() > 0.0)
    {
        g.setColour(juce::Colour(0xffef3153).withAlpha(0.88f));
        thumbnail.drawChannels(g, inner, 0.0, thumbnail.getTotalLength(), 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.10f));
        g.drawVerticalLine(inner.getCentreX(), (float) inner.getY(), (float) inner.getBottom());
        return;
    }
    if (nordSource)
    {
        const auto shown = title.isNotEmpty() ? title : file.getFileNameWithoutExtension();
        if (envelope.empty())
        {
            g.setColour(juce::Colour(0xffef3153));
            g.setFont(juce::Font(13.0f));
            g.drawText(juce::String::fromUTF8("Nord Synth Engine  ·  ") + shown, inner, juce::Justification::centred,
                       true);
            return;
        }
        const float w = (float) inner.getWidth(), h = (float) inner.getHeight();
        const float centre = (float) inner.getCentreY();
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.drawHorizontalLine(inner.getCentreY(), (float) inner.getX(), (float) inner.getRight());
        g.setColour(juce::Colour(0xffef3153).withAlpha(0.86f));
        // Bars sit on a grid of 160 columns: at w = 480 the step is 3 px and a bar 2.16 px,
        // leaving a gap. Below about 267 px the 1.2 px minimum applies.
        const float barW = juce::jmax(1.2f, 0.72f * w / 160.0f);
        for (size_t i = 0; i < envelope.size(); ++i)
        {
            const float x = (float) inner.getX() + (float) i * w / 160.0f;
            // Screen y grows downward, so the pair's second value, the upper one, is subtracted to
            // give the top. With h = 100 and centre = 50, the pair (-1, 1) spans 6 to 94; a silent
            // pair still draws 1.5 px.
            const float top = centre - 0.44f * h * envelope[i].second;
            const float bottom = centre - 0.44f * h * envelope[i].first;
            g.fillRect(x, top, barW, juce::jmax(1.5f, bottom - top));
        }
        const auto caption = juce::String::fromUTF8("NORD SAMPLE · ") + shown;
        const auto box = juce::Rectangle<float>((float) inner.getX(), (float) inner.getY(), juce::jmin(260.0f, w),
                                                juce::jmin(18.0f, h));
        // Drawn after the bars, so the translucent box dims those behind the caption and keeps it
        // readable.
        g.setColour(juce::Colour(0xff09090b).withAlpha(0.72f));
        g.fillRoundedRectangle(box, 4.0f);
        g.setColour(juce::Colour(0xffff6b84));
        g.setFont(juce::Font(10.0f));
        g.drawText(caption, box.reduced(4.0f, 0.0f), juce::Justification::centredLeft, true);
        return;
    }
    g.setColour(juce::Colour(0xff777e89));
    g.setFont(juce::Font(12.0f));
    g.drawText(juce::String::fromUTF8("Selecione um pad sampleado para ver o áudio real"), inner,
               juce::Justification::centred, true);
}
