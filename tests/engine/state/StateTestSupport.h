/*
 * Moves saved state in and out of an engine for the tests. Saving yields the engine's binary
 * block, which can be decoded to XML or text; restoring ends in setStateInformation, whether it
 * starts from an XML element or from raw text. The parameter and log helpers let a test set values
 * and observe the effects.
 */
#pragma once

#include "support/MessagePump.h"
#include "engine/TimbresProcessor.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace statetest
{
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) { return tavreltest::pumpUntil(done, timeoutMs); }

inline juce::MemoryBlock save(TimbresProcessor& e)
{
    juce::MemoryBlock b;
    e.getStateInformation(b);
    return b;
}

inline std::unique_ptr<juce::XmlElement> saveXml(TimbresProcessor& e)
{
    const auto b = save(e);
    // Null when the block is not a valid envelope around parsable XML, so callers check before
    // dereferencing.
    return juce::AudioProcessor::getXmlFromBinary(b.getData(), (int) b.getSize());
}

inline void restoreXml(TimbresProcessor& e, const juce::XmlElement& x)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary(x, b);
    e.setStateInformation(b.getData(), (int) b.getSize());
}

// Restores from XML text wrapped in the binary envelope by hand: content that the
// framework's own single-line writer cannot write still reaches the reader.
inline void restoreText(TimbresProcessor& e, const juce::String& xmlText)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(0x21324356);
    // The length is in UTF-8 bytes, not characters; a character count would cut the end off text
    // with non-ASCII content.
    out.writeInt((int) xmlText.getNumBytesAsUTF8());
    out.write(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte(0);
    // Trims the block to the bytes written. Until then its size can include spare capacity, which
    // would reach the engine as state.
    out.flush();
    e.setStateInformation(b.getData(), (int) b.getSize());
}

// The XML text of a saved block (for readable comparisons).
inline juce::String text(const juce::MemoryBlock& b)
{
    auto x = juce::AudioProcessor::getXmlFromBinary(b.getData(), (int) b.getSize());
    return x != nullptr ? x->toString(juce::XmlElement::TextFormat().singleLine()) : juce::String("<none>");
}

inline float plain(const juce::RangedAudioParameter* p) { return p->convertFrom0to1(p->getValue()); }
inline void setPlain(juce::RangedAudioParameter* p, float v) { p->setValueNotifyingHost(p->convertTo0to1(v)); }

// Collects log lines written while it lives.
struct LogCapture : juce::Logger
{
    juce::StringArray lines;
    // Initialised before the constructor body installs this object, so it holds the earlier
    // logger; nested captures must end in reverse order.
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override { lines.add(m); }
    // Counts matching lines, not occurrences: a line holding the text twice adds 1.
    int count(const juce::String& text) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }
};
} // namespace statetest
