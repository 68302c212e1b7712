/*
 * Keeps the source records of a fixed set of channels and guards their texts with one mutex. The
 * text getters and setters hold it just long enough to copy or assign. The later methods that edit
 * the restore reference or switch sources take no lock themselves: the mutex is not recursive, so
 * locking again under a caller that already holds it would deadlock. A restore reference enters
 * through keepRestoreReference, may gain a plug-in identifier, and ends when it is forgotten or an
 * instrument is adopted.
 */
#include "engine/sources/ChannelSources.h"

namespace
{
// Clamps instead of rejecting: -1 gives channel 0 and 99 gives channel 13. Methods that must
// ignore a bad channel test isValid first.
std::size_t index(int channel) noexcept { return (std::size_t) juce::jlimit(0, tavrel::engine::kNumChannels - 1, channel); }
bool isValid(int channel) noexcept { return channel >= 0 && channel < tavrel::engine::kNumChannels; }
} // namespace

juce::String ChannelSourceTable::getSoundName(int channel) const
{
    if (!isValid(channel))
        return {};
    std::lock_guard<std::mutex> sound(lock);
    // The returned copy is built before the guard releases the lock, so the caller's string does
    // not depend on the record afterwards.
    return records[index(channel)].soundName;
}

void ChannelSourceTable::setSoundName(int channel, const juce::String& name, const juce::String& library)
{
    if (!isValid(channel))
        return;
    auto& r = records[index(channel)];
    // One lock spans both assignments, so a reader holding the lock cannot pair the new name with
    // the old library.
    std::lock_guard<std::mutex> sound(lock);
    r.soundName = name;
    r.libraryName = library;
}

juce::String ChannelSourceTable::getChannelSoundPath(int channel) const
{
    if (!isValid(channel))
        return {};
    std::lock_guard<std::mutex> sound(lock);
    return records[(std::size_t) channel].nordPath;
}

juce::String ChannelSourceTable::getChannelNordSubpath(int channel) const
{
    if (!isValid(channel))
        return {};
    std::lock_guard<std::mutex> sound(lock);
    return records[(std::size_t) channel].nordSubpath;
}

juce::String ChannelSourceTable::getCategory(int channel) const
{
    if (!isValid(channel))
        return {};
    std::lock_guard<std::mutex> sound(lock);
    return records[index(channel)].categoryText;
}

void ChannelSourceTable::setCategory(int channel, const juce::String& category)
{
    if (!isValid(channel))
        return;
    std::lock_guard<std::mutex> sound(lock);
    records[index(channel)].categoryText = category;
}

void ChannelSourceTable::clearLoadFailure(int channel)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.loadFailed.store(false);
    r.loadFailureText.clear();
}

void ChannelSourceTable::markLoadFailure(int channel, const juce::String& soundName)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    // The flag can be read without the lock, so it may be seen before the text is written. A
    // reader that then calls getLoadFailureText waits here for the lock and gets the finished
    // text.
    r.loadFailed.store(true);
    // The literal holds raw UTF-8 bytes for the dash, hence fromUTF8; the space after the last
    // escape also ends that escape.
    r.loadFailureText = juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 ") + soundName;
}

juce::String ChannelSourceTable::getLoadFailureText(int channel) const
{
    std::lock_guard<std::mutex> sound(lock);
    return records[index(channel)].loadFailureText;
}

juce::StringArray ChannelSourceTable::getRestoreReference(int channel) const
{
    if (!isValid(channel))
        return {};
    const auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    // Texts can outlast the flag, because setChannelRestoreInForce(false) does not erase them.
    // They are hidden here until the flag is raised again.
    return r.restoredSource ? r.restoreReference : juce::StringArray();
}

void ChannelSourceTable::keepRestoreReference(int channel, const juce::StringArray& texts)
{
    // An empty list is ignored and does not erase a reference already kept; forgetRestoreReference
    // does that.
    if (!isValid(channel) || texts.isEmpty())
        return;
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.restoreReference = texts;
    // Pads to the four slots readers expect: a list of two texts gains two empty ones, for the
    // plug-in identifier and its state.
    while (r.restoreReference.size() < 4)
        r.restoreReference.add({});
    r.restoredSource = true;
}

void ChannelSourceTable::forgetRestoreReference(int channel)
{
    if (!isValid(channel))
        return;
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.restoreReference.clear();
    r.restoredSource = false;
}

bool ChannelSourceTable::anyRestoredSource() const
{
    std::lock_guard<std::mutex> sound(lock);
    for (const auto& r : records)
        if (r.restoredSource)
            return true;
    return false;
}

void ChannelSourceTable::cancelLibraryLoad(int channel)
{
    if (!isValid(channel))
        return;
    auto& token = records[index(channel)].libraryLoadToken;
    if (token != nullptr)
        token->store(true);
    // A new token is made instead of resetting the old one to false. A load still holding the old
    // token must keep seeing true, or it would carry on alongside its successor.
    token = std::make_shared<std::atomic<bool>>(false);
}

// Tokens stay cancelled, as none is replaced here; a later load needs cancelLibraryLoad to supply
// a fresh one.
void ChannelSourceTable::cancelAllLibraryLoads() noexcept
{
    for (auto& r : records)
        if (r.libraryLoadToken != nullptr)
            r.libraryLoadToken->store(true);
}

void ChannelSourceTable::nameInstrumentInRestoreReference(int channel, const juce::String& id,
                                                          const juce::String* stateText)
{
    if (!isValid(channel) || !records[(std::size_t) channel].restoredSource)
        return;
    auto& ref = records[(std::size_t) channel].restoreReference;
    // StringArray::set appends when the index is past the end, so on a list of one text the
    // identifier would land in slot 1 instead of 2 without this padding.
    while (ref.size() < 4)
        ref.add({});
    ref.set(2, id);
    // A null state text leaves the stored plug-in state as it was, whereas an empty string
    // overwrites it.
    if (stateText != nullptr)
        ref.set(3, *stateText);
}

bool ChannelSourceTable::isChannelRestoreInForce(int channel) const noexcept
{
    return isValid(channel) && records[(std::size_t) channel].restoredSource;
}

void ChannelSourceTable::setChannelRestoreInForce(int channel, bool inForce) noexcept
{
    if (isValid(channel))
        records[(std::size_t) channel].restoredSource = inForce;
}

// organWanted is left as it is, so afterwards hasNonPluginSource depends on that flag alone.
void ChannelSourceTable::adoptInstrumentSource(int channel, bool organ)
{
    if (!isValid(channel))
        return;
    auto& r = records[(std::size_t) channel];
    r.restoreReference.clear();
    r.restoredSource = false;
    r.categoryText.clear();
    r.organFlag = organ;
    r.categoryGain = 1.0f;
    r.soundFontEnabled = false;
    r.nordEnabled = false;
}

void ChannelSourceTable::dropInstrumentSourceFlags(int channel) noexcept
{
    if (!isValid(channel))
        return;
    records[(std::size_t) channel].organFlag = false;
    records[(std::size_t) channel].categoryGain = 1.0f;
}

// Tests organWanted rather than organFlag, because a hosted instrument can raise organFlag through
// adoptInstrumentSource and would then be mistaken for a second source.
bool ChannelSourceTable::hasNonPluginSource(int channel) const noexcept
{
    if (!isValid(channel))
        return false;
    const auto& r = records[(std::size_t) channel];
    return r.organWanted || r.soundFontEnabled || r.nordEnabled;
}
