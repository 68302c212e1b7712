/*
 * Builds each message from its arguments alone and turns text and pictures into the 7-bit bytes
 * that a system exclusive message may carry. Display commands go through sysEx, which puts the
 * shared header in front; mode and pad messages are plain channel messages. A title passes through
 * drawTitleImage, packImage and titleImage in that order.
 */
#include "midi/surface/LaunchkeyMessages.h"

namespace launchkey
{
namespace
{
const std::uint8_t header[] = { 0x00, 0x20, 0x29, 0x02, 0x14 };

juce::MidiMessage sysEx(std::initializer_list<std::uint8_t> command, const std::uint8_t* body = nullptr,
                        size_t bodySize = 0)
{
    std::vector<std::uint8_t> data(std::begin(header), std::end(header));
    data.insert(data.end(), command.begin(), command.end());
    if (body != nullptr)
        data.insert(data.end(), body, body + bodySize);
    // JUCE adds the F0 and F7 around these bytes, so neither the header nor a body may contain
    // them.
    return juce::MidiMessage::createSysExMessage(data.data(), (int) data.size());
}
} // namespace

juce::MidiMessage dawModeOn()
{
    return juce::MidiMessage::noteOn(16, 12, (juce::uint8) 127);
}

juce::MidiMessage afterDawModeOn()
{
    return juce::MidiMessage::controllerEvent(7, 70, 127);
}

juce::MidiMessage dawModeOff()
{
    return juce::MidiMessage::noteOn(16, 12, (juce::uint8) 0);
}

juce::MidiMessage displayConfig(int target, int value)
{
    // A data byte with its top bit set would read as a status byte. Values out of range wrap
    // instead of being refused: 200 becomes 72.
    return sysEx({ 0x04, (std::uint8_t) (target & 0x7f), (std::uint8_t) (value & 0x7f) });
}

juce::MidiMessage displayText(int target, int field, const juce::String& text)
{
    const auto bytes = encodeText(text);
    return sysEx({ 0x06, (std::uint8_t) (target & 0x7f), (std::uint8_t) (field & 0x7f) },
                 reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

juce::MidiMessage titleImage(const std::vector<std::uint8_t>& imageBytes)
{
    return sysEx({ 0x09, 0x21 }, imageBytes.data(), imageBytes.size());
}

juce::MidiMessage padColour(int note, int colour, bool channel3)
{
    // The mask wraps here too: colour 128 becomes velocity 0, which is the light switched off.
    return juce::MidiMessage::noteOn(channel3 ? 3 : 1, note & 0x7f, (juce::uint8) (colour & 0x7f));
}

std::string encodeText(const juce::String& text)
{
    // One entry for each of U+00C0..U+00FF.
    static const char latin1[] = "AAAAAA?CEEEEIIII?NOOOOO?OUUUUY??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y";
    // 64 letters and the closing zero, so c - 0xc0 stays inside the table: U+00C9 gives index 9,
    // an E.
    static_assert(sizeof(latin1) == 64 + 1, "one letter per Latin-1 code");
    std::string out;
    // The limit counts characters written, so skipped line breaks use up no room.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && (int) out.size() < maxTextCharacters;)
    {
        const auto c = (std::uint32_t) p.getAndAdvance();
        if (c == '\r' || c == '\n')
            continue;
        if (c >= 32 && c <= 126)
            out.push_back((char) c);
        else if (c >= 0xc0 && c <= 0xff)
            out.push_back(latin1[c - 0xc0]);
        else
            out.push_back('?');
    }
    return out;
}

std::vector<std::uint8_t> packImage(const juce::Image& image)
{
    std::vector<std::uint8_t> bytes;
    // 64 rows of 19 bytes make 1216. A row has 133 bit places for 128 columns, so the low five
    // bits of its last byte stay 0.
    bytes.reserve((size_t) (imageHeight * imageBytesPerRow));
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < imageHeight; ++y)
        for (int group = 0; group < imageBytesPerRow; ++group)
        {
            std::uint8_t b = 0;
            for (int k = 0; k < 7; ++k)
            {
                const int x = group * 7 + k;
                // A smaller image is filled up with dark pixels and a larger one is cropped, so
                // the size of the result is fixed.
                if (x >= imageWidth || x >= image.getWidth() || y >= image.getHeight())
                    continue;
                const auto colour = pixels.getPixelColour(x, y);
                // The strongest channel decides, so pure blue counts as lit: 128 passes the test
                // (0.502), 127 does not (0.498).
                const auto brightest = juce::jmax(colour.getRed(), colour.getGreen(), colour.getBlue());
                if (brightest / 255.0f > 0.5f)
                    b = (std::uint8_t) (b | (1u << (6 - k)));
            }
            bytes.push_back(b);
        }
    return bytes;
}

juce::Image drawTitleImage(const juce::String& title)
{
    juce::Image image(juce::Image::RGB, imageWidth, imageHeight, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(26.0f, juce::Font::bold | juce::Font::italic));
    g.drawText(title, 0, 8, 128, 34, juce::Justification::centred, true);
    g.setFont(juce::Font(11.0f, juce::Font::plain));
    g.drawText("teclado ao vivo", 0, 42, 128, 14, juce::Justification::centred, true);
    return image;
}
} // namespace launchkey
