/*
 * Turns plain numbers, device names and channel views into the header's strings and strip items,
 * keeping no state between calls. The small formatters build on each other: rateText serves both
 * technicalLine and latencyText, and levelDb serves levelText. On top of them oledStatus numbers
 * the visible channels, builds the title, picks up to five channels by priority and fills one
 * strip item for each.
 */
#include "main/HeaderStatusTexts.h"

#include <algorithm>
#include <cmath>

namespace headerstatus
{
namespace
{
// One decimal with a comma, as the Brazilian header writes numbers.
juce::String oneDecimal(double value)
{
    return juce::String(value, 1).replaceCharacter('.', ',');
}

bool statusContainsAny(const juce::String& text, std::initializer_list<const char*> fragments)
{
    for (auto* f : fragments)
        if (text.containsIgnoreCase(f))
            return true;
    return false;
}

const juce::String bullet = juce::String::fromUTF8("  \xe2\x80\xa2  ");
} // namespace

juce::String rateText(double sampleRate)
{
    const double khz = sampleRate / 1000.0;
    // The tolerance absorbs rates slightly off a whole kHz: 47995 Hz is 47.995, within 0.01 of 48,
    // and reads "48"; 44100 Hz is 0.1 away from 44 and keeps its decimal.
    const double whole = std::round(khz);
    if (std::abs(khz - whole) <= 0.01)
        return juce::String((int) whole);
    return oneDecimal(khz);
}

// cpuLoad is a fraction of one, so 0.256 shows as "26%".
juce::String technicalLine(double sampleRate, int bufferSize, double cpuLoad)
{
    return rateText(sampleRate) + " kHz" + bullet + juce::String(bufferSize) + " smp" + bullet + "CPU "
           + juce::String(juce::roundToInt(cpuLoad * 100.0)) + "%";
}

juce::String latencyText(double sampleRate, int bufferSize)
{
    // One buffer's duration: 256 samples at 48000 Hz give 5.33 ms. A rate of zero or less yields 0
    // instead of a division by zero.
    const double ms = sampleRate > 0.0 ? bufferSize * 1000.0 / sampleRate : 0.0;
    return oneDecimal(ms) + juce::String::fromUTF8(" ms \xc2\xb7 ") + rateText(sampleRate) + " kHz";
}

juce::String noDeviceLine(bool errorHeld)
{
    return juce::String::fromUTF8(errorHeld ? "Falha de áudio / abra Áudio" : "Sem áudio / abra Áudio para reabrir");
}

juce::String deviceErrorTooltip(const juce::String& driverError)
{
    return driverError + juce::String::fromUTF8(" / Abra Áudio para reabrir a interface.");
}

juce::String keyboardTag(const juce::String& name)
{
    // Bluetooth is tested before USB, so a name that carries both is tagged "BLE"; audioTag tests
    // in the opposite order.
    if (statusContainsAny(name, { "Bluetooth", "BLE", "BT-MIDI", "BT MIDI", "BluetoothMIDI", "Midi Through Bluetooth" }))
        return "BLE";
    if (statusContainsAny(name, { "USB", "OTG" }))
        return "USB";
    return {};
}

juce::String audioTag(const juce::String& name)
{
    // "USB" by itself is not enough here: it needs one of these phrases, or "Audio" anywhere in
    // the same name.
    if (statusContainsAny(name, { " USB device", " USB accessory", " USB headset", "USB Audio" })
        || (name.containsIgnoreCase("USB") && name.containsIgnoreCase("Audio")))
        return "USB";
    if (statusContainsAny(name, { "Bluetooth", "A2DP", "SCO" }))
        return "BT";
    return {};
}

juce::String keyboardLine(const juce::StringArray& names)
{
    if (names.isEmpty())
        return {};
    auto line = names[0];
    if (names.size() > 1)
        line << "  +" << (names.size() - 1);
    return line;
}

float levelDb(float volume)
{
    // The cutoff keeps zero and negative volumes away from log10. The result drops from about -80
    // dB just above it to the fixed -200 at or below it.
    return volume <= 1.0e-4f ? -200.0f : 20.0f * std::log10(volume);
}

juce::String levelText(float volume)
{
    if (volume <= 1.0e-4f)
        return juce::String::fromUTF8("\xe2\x88\x92\xe2\x88\x9e"); // −∞
    const float db = levelDb(volume);
    // The number brings its own minus sign, so just the plus is added. Unlike the kHz and ms
    // texts, this one keeps the decimal point.
    return (db >= 0.0f ? "+" : "") + juce::String(db, 1) + " dB";
}

juce::String channelText(const ChannelViews& channels)
{
    // Hidden and unnamed channels count in neither number, so a nameless channel that is on does
    // not change the text.
    int named = 0, on = 0;
    for (auto& c : channels)
        if (c.visible && c.displayName.isNotEmpty())
        {
            ++named;
            on += c.on ? 1 : 0;
        }
    if (named == 0)
        return "Nenhum timbre";
    if (on == named)
        return juce::String(on) + " canais ativos";
    return juce::String(on) + " / " + juce::String(named) + " canais ativos";
}

int iconKindFor(bool hostsPlugin, int kind)
{
    // A hosted plugin overrides the artwork kind. Kinds without a case fall back to icon 0.
    if (hostsPlugin)
        return 6;
    switch (kind)
    {
        case 1: case 9: return 1;
        case 2: return 2;
        case 3: return 3;
        case 5: case 6: return 4;
        case 7: return 5;
        case 10: case 11: return 6;
        default: return 0;
    }
}

OledStatus oledStatus(const ChannelViews& channels, int selected, bool masterView, const juce::String& scenePrefix)
{
    OledStatus out;
    std::vector<int> visible;
    // Positions are 1-based among visible channels, and hidden ones stay at 0: with channel 1
    // hidden, channel 2 gets position 2.
    std::array<int, tavrel::engine::kNumChannels> position {};
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        if (channels[(size_t) c].visible)
        {
            visible.push_back(c);
            position[(size_t) c] = (int) visible.size();
        }

    const auto text = channelText(channels);
    if (masterView)
    {
        out.title = juce::String("MASTER") + juce::String::fromUTF8(" \xc2\xb7 ") + scenePrefix + text;
        out.subtitle = juce::String::fromUTF8("Saída principal");
    }
    else if (selected < 0)
    {
        out.title = "Tavrel Live";
        out.subtitle = scenePrefix + text;
    }
    else
    {
        out.title = "Canal " + juce::String(position[(size_t) selected]) + juce::String::fromUTF8(" \xc2\xb7 ")
                    + scenePrefix + text;
        const auto& name = channels[(size_t) selected].displayName;
        out.subtitle = name.isNotEmpty() ? name : juce::String("vazio");
    }

    // Channels are chosen in falling priority until five are held; choose ignores duplicates and
    // anything after the fifth. With eight visible named channels, 0 and 1 on and 6 selected, the
    // picks are 6, 5, 0, 1, 2.
    std::vector<int> chosen;
    auto choose = [&](int c) {
        if (chosen.size() < 5 && c >= 0 && std::find(chosen.begin(), chosen.end(), c) == chosen.end())
            chosen.push_back(c);
    };
    if (!masterView && selected >= 0)
    {
        choose(selected);
        // pos is 1-based, so pos - 2 indexes the visible channel just before the selected one.
        // From the sixth position on, that neighbour takes a place ahead of the channels that are
        // on.
        const int pos = position[(size_t) selected];
        if (pos >= 6)
            choose(visible[(size_t) pos - 2]);
    }
    for (int c : visible)
        if (channels[(size_t) c].displayName.isNotEmpty() && channels[(size_t) c].on)
            choose(c);
    for (int c : visible)
        if (channels[(size_t) c].displayName.isNotEmpty())
            choose(c);
    for (int c : visible)
        choose(c);
    // Priority decided who got in; sorting restores channel order for display, so the picks above
    // become 0, 1, 2, 5, 6.
    std::sort(chosen.begin(), chosen.end());

    for (int c : chosen)
    {
        const auto& ch = channels[(size_t) c];
        StripItem item;
        item.position = position[(size_t) c];
        item.iconKind = iconKindFor(ch.hostsPlugin, ch.artworkKind);
        item.unnamed = ch.displayName.isEmpty();
        item.name = item.unnamed ? juce::String::fromUTF8("\xe2\x80\x94") : ch.displayName;
        item.levelText = levelText(ch.volume);
        item.level = levelDb(ch.volume);
        item.on = ch.on;
        item.selected = c == selected && !masterView;
        item.channel = c;
        out.items.push_back(item);
    }
    return out;
}
} // namespace headerstatus
