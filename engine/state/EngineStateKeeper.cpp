/*
 * Holds per-channel slots so that a save can write back what a restore read but could not load. A
 * restore fills a slot through keepUnloadedSource, writeKeptSource copies it out without emptying
 * it, and the drop calls clear it. Revisions and effect texts sit in parallel arrays under the
 * same lock. A channel number out of range changes nothing, and readers answer it with zero, false
 * or empty text.
 */
#include "engine/state/EngineStateKeeper.h"

namespace
{
bool valid(int c) noexcept { return c >= 0 && c < EngineStateKeeper::numChannels; }

bool isSourceAttribute(const juce::String& name, bool organFamily)
{
    // The channel's effect state (nordFx, nordFxBpm) is no part of its source:
    // the session's effect mirror writes it.
    if (name == "nordFx" || name == "nordFxBpm")
        return false;
    // Must follow the effect test above, since "nordFx" also starts with "nord". "soundFont" is
    // named in full because the "sf" prefix does not match it.
    if (name == "soundFont" || name == "lib" || name.startsWith("sf") || name.startsWith("nord"))
        return true;
    // Without the internal organ in this engine the organ's own attributes are kept too.
    return organFamily && (name == "timbre" || name == "tavrelOrgan" || name.startsWith("organ"));
}
} // namespace

void EngineStateKeeper::keepUnloadedSource(int c, const juce::XmlElement& layer, bool organFamily)
{
    if (!valid(c))
        return;
    // Filled before the lock is taken, so the lock covers little more than the pointer swap. Even
    // with no attributes copied, the element counts as a kept source.
    auto source = std::make_unique<juce::XmlElement>("SOURCE");
    for (int i = 0; i < layer.getNumAttributes(); ++i)
    {
        const auto name = layer.getAttributeName(i);
        // An attribute given twice keeps its first value, the one the reader
        // acted on: the next save then restores to the same source.
        if (isSourceAttribute(name, organFamily) && !source->hasAttribute(name))
            source->setAttribute(name, layer.getAttributeValue(i));
    }
    std::lock_guard<std::mutex> g(lock);
    keptSource[(size_t) c] = std::move(source);
}

void EngineStateKeeper::dropKeptSource(int c)
{
    if (!valid(c))
        return;
    std::lock_guard<std::mutex> g(lock);
    keptSource[(size_t) c].reset();
}

void EngineStateKeeper::dropAllKeptSources()
{
    std::lock_guard<std::mutex> g(lock);
    for (auto& k : keptSource)
        k.reset();
}

bool EngineStateKeeper::writeKeptSource(int c, juce::XmlElement& layer) const
{
    if (!valid(c))
        return false;
    std::lock_guard<std::mutex> g(lock);
    const auto& k = keptSource[(size_t) c];
    if (k == nullptr)
        return false;
    // Overwrites attributes of the same name already on the layer and leaves its others alone.
    for (int i = 0; i < k->getNumAttributes(); ++i)
        layer.setAttribute(k->getAttributeName(i), k->getAttributeValue(i));
    return true;
}

bool EngineStateKeeper::hasKeptSource(int c) const
{
    std::lock_guard<std::mutex> g(lock);
    // The range test comes first, so a bad channel never indexes the array.
    return valid(c) && keptSource[(size_t) c] != nullptr;
}

int EngineStateKeeper::getToneProfileRevision(int c) const
{
    std::lock_guard<std::mutex> g(lock);
    return valid(c) ? revision[(size_t) c] : 0;
}

void EngineStateKeeper::setToneProfileRevision(int c, int r)
{
    std::lock_guard<std::mutex> g(lock);
    // Clamped: -5 is stored as 0 and 2000000 as 1000000.
    if (valid(c))
        revision[(size_t) c] = juce::jlimit(0, 1000000, r);
}

int EngineStateKeeper::getPendingToneProfileRevision(int c) const
{
    std::lock_guard<std::mutex> g(lock);
    return valid(c) ? pendingRevision[(size_t) c] : 0;
}

void EngineStateKeeper::setPendingToneProfileRevision(int c, int r)
{
    std::lock_guard<std::mutex> g(lock);
    if (valid(c))
        pendingRevision[(size_t) c] = juce::jlimit(0, 1000000, r);
}

void EngineStateKeeper::keepRestoredFxText(int c, const juce::String& text, int bpm)
{
    std::lock_guard<std::mutex> g(lock);
    if (!valid(c))
        return;
    restoredFx[(size_t) c] = text;
    restoredFxBpm[(size_t) c] = bpm;
}

juce::String EngineStateKeeper::getRestoredFxText(int c, int& bpm) const
{
    std::lock_guard<std::mutex> g(lock);
    // Here bpm keeps the caller's value, while a valid channel with nothing stored sets it to 0.
    if (!valid(c))
        return {};
    bpm = restoredFxBpm[(size_t) c];
    return restoredFx[(size_t) c];
}
