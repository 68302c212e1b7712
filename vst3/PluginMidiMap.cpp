/*
 * Filters blocks of MIDI against a slot table and turns the matches into parameter changes and
 * actions. applyToBuffer takes mapped messages out of the buffer and queues what they trigger;
 * drainEvents later applies it. Learning takes the same path: armValue stores a name and arms a
 * value, the next eligible message claims it for its slot, and drainEvents then builds the
 * description. createXml and loadXml save and restore the slots with their names.
 */
#include "vst3/PluginMidiMap.h"

#include "engine/detail/MidiAppend.h"

namespace
{
bool isReservedCommon(int cc) noexcept
{
    // Bank select (0, 32), data entry LSB (38), increment/decrement, NRPN and
    // RPN (96-101) and the channel-mode messages (120-127) keep their meaning.
    return cc <= 0 || cc == 32 || cc == 38 || (cc >= 96 && cc <= 101) || cc >= 120;
}

bool isPedal(int cc) noexcept
{
    return cc == 64 || cc == 66 || cc == 67;
}

// Collects the channels that carry All Sound Off, Reset All Controllers or All Notes Off, for
// pressedNow. Bit 0 stands for channel 1: a message starting B2 79 sets bit 2, channel 3.
std::uint16_t channelsWithReset(const juce::MidiBuffer& buffer) noexcept
{
    std::uint16_t mask = 0;
    for (const auto meta : buffer)
    {
        if (meta.numBytes < 3 || (meta.data[0] & 0xF0) != 0xB0)
            continue;
        const int cc = meta.data[1];
        if (cc == 120 || cc == 121 || cc == 123)
            mask = (std::uint16_t)(mask | (1u << (meta.data[0] & 0x0F)));
    }
    return mask;
}
} // namespace

PluginMidiMap::PluginMidiMap() noexcept
{
    for (auto& s : slots)
        s.store(0);
}

bool PluginMidiMap::ccAllowedForParameter(int cc) noexcept
{
    if (cc < 0 || cc > 127 || isReservedCommon(cc))
        return false;
    // The sustain, sostenuto and soft pedals are switches: they never drive a parameter.
    return !isPedal(cc);
}

bool PluginMidiMap::ccAllowedForAction(int cc) noexcept
{
    if (cc < 0 || cc > 127 || isReservedCommon(cc))
        return false;
    // Data entry MSB belongs to RPN/NRPN sequences: never a button.
    return cc != 6;
}

// Kind 0, which is what applyToBuffer passes when nothing is armed, allows no controller.
bool PluginMidiMap::ccAllowedForKind(int kind, int cc) noexcept
{
    if (kind == 1)
        return ccAllowedForParameter(cc);
    if (kind == 2)
        return ccAllowedForAction(cc);
    return false;
}

juce::String PluginMidiMap::describeSource(int slot)
{
    // Undoes slotIndex: 2236 is 2048 + 128 + 60, so a note, channel 2, number 60.
    const bool note = (slot & 0x800) != 0;
    const int channel = ((slot >> 7) & 15) + 1;
    const int number = slot & 127;
    if (note)
        return "Nota " + juce::MidiMessage::getMidiNoteName(number, true, true, 4) + " (canal " + juce::String(channel)
               + ")";
    return "CC " + juce::String(number) + " (canal " + juce::String(channel) + ")";
}

void PluginMidiMap::prepare(int samplesPerBlock)
{
    // Eight bytes per sample with a floor of 2048 bytes, reserved ahead so that filling the buffer
    // on the audio thread does not normally allocate.
    filterBuffer.ensureSize((size_t) juce::jmax(256, samplesPerBlock) * 8);
}

bool PluginMidiMap::pressedNow(int channel, int cc, int value, bool inverted, std::uint16_t resetMask) const noexcept
{
    // An inverted sustain pedal is down at low values, so a 0 sent along with a controller reset
    // would look like a press; a reset on the same channel anywhere in the block rules that out.
    if (cc == 64 && inverted)
        return value < 64 && (resetMask & (1u << (channel - 1))) == 0;
    return value > 63;
}

void PluginMidiMap::recount() noexcept
{
    mappingCount.store(countUsedSlots());
}

int PluginMidiMap::countUsedSlots() const noexcept
{
    int n = 0;
    for (const auto& s : slots)
        n += s.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    return n;
}

void PluginMidiMap::applyToBuffer(juce::MidiBuffer& buffer, bool pedalInverted) noexcept
{
    const bool learnOn = learnActive.load();
    if (!learnOn && mappingCount.load() == 0)
        return;

    const int pending = pendingTarget.load();
    const int pendingKind = (pending >> 24) & 0xFF;
    // Scanned before the loop because a reset may follow the pedal message in the block.
    const std::uint16_t resetMask = pedalInverted ? channelsWithReset(buffer) : 0;
    filterBuffer.clear();
    bool consumed = false;
    // What passes is appended in the buffer's order (inserting each would scan
    // the buffer from its start: quadratic for a burst).
    tavrel::engine::detail::OrderedAdder passed { filterBuffer, 0 };

    for (const auto meta : tavrel::engine::detail::eventsOf(buffer))
    {
        const auto* d = meta.data;
        const int status = meta.numBytes > 0 ? (d[0] & 0xF0) : 0;
        const bool isCc = status == 0xB0 && meta.numBytes >= 3;
        const bool isNoteMsg = (status == 0x90 || status == 0x80) && meta.numBytes >= 3;
        if (!isCc && !isNoteMsg)
        {
            passed.add(d, meta.numBytes, meta.samplePosition);
            continue;
        }

        const int channel = (d[0] & 0x0F) + 1;
        const int number = d[1] & 127;
        const int data2 = d[2] & 127;
        const bool noteOn = status == 0x90 && data2 > 0;
        const int slot = slotIndex(isNoteMsg, channel, number);
        const int pressIndex = ((channel - 1) << 7) | number;
        const bool pressed = isCc && pressedNow(channel, number, data2, pedalInverted, resetMask);

        // A note or pedal is learned from its press: note-offs never qualify, and letting a pedal
        // go while learn is armed does not bind it. Other permitted controllers qualify at any
        // value.
        bool eligible = false;
        if (isNoteMsg)
            eligible = noteOn;
        else
            eligible = ccAllowedForKind(pendingKind, number) && (!isPedal(number) || pressed);

        int expected = pending;
        // The exchange succeeds only if the armed value is still the one read at the start of the
        // block; if the message thread has changed it, the message is handled as an ordinary one.
        if (learnOn && pending != 0 && eligible && pendingTarget.compare_exchange_strong(expected, 0))
        {
            // Learning leaves a target with one source: earlier slots holding it are freed, and
            // whatever the new slot held is replaced.
            for (auto& s : slots)
                if (s.load(std::memory_order_relaxed) == pending)
                    s.store(0);
            slots[(size_t) slot].store(pending);
            recount();
            lastLearnedSlot.store(slot);
            // Remembers the current position so that a button still held does not fire its action
            // on the next message.
            if (isCc)
                pressedState[(size_t) pressIndex] = pressed ? 1 : 0;
            consumed = true;
            continue;
        }

        const int value = slots[(size_t) slot].load();
        if (value != 0)
        {
            // Mapped messages never stay in the buffer, not even a mapped note's release, which
            // queues nothing.
            consumed = true;
            const int kind = (value >> 24) & 0xFF;
            if (isCc)
            {
                // A parameter follows the value, so 64 becomes about 0.504; an action fires only
                // when pressedState goes from 0 to 1, so 100 followed by 110 triggers it once.
                if (kind == 1)
                    pushEvent(value, (float) data2 / 127.0f);
                else if (kind == 2 && pressed && pressedState[(size_t) pressIndex] == 0)
                    pushEvent(value, 1.0f);
                pressedState[(size_t) pressIndex] = pressed ? 1 : 0;
            }
            else if (noteOn)
                pushEvent(value, kind == 1 ? -1.0f : 1.0f);
            continue;
        }

        passed.add(d, meta.numBytes, meta.samplePosition);
    }

    if (consumed)
        buffer.swapWith(filterBuffer);
}

bool PluginMidiMap::pushEvent(int value, float amount) noexcept
{
    // The write is published when scope is destroyed, after the slot is filled. AbstractFifo keeps
    // one place free, so 511 events fit.
    const auto scope = eventFifo.write(1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    eventQueue[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = Event { value, amount };
    return true;
}

bool PluginMidiMap::drainEvents(juce::AudioProcessor& processor, const std::function<void(int)>& onAction)
{
    for (;;)
    {
        Event e;
        {
            // The inner block ends the read before the event is applied, so its place is already
            // free while a callback runs.
            const auto scope = eventFifo.read(1);
            if (scope.blockSize1 + scope.blockSize2 < 1)
                break;
            e = eventQueue[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }
        const int kind = (e.value >> 24) & 0xFF;
        const int target = e.value & maxTarget;
        if (kind == 2)
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            if (onAction && mm != nullptr && mm->isThisTheMessageThread())
                onAction(target);
            continue;
        }
        const auto& params = processor.getParameters();
        if (target >= params.size())
            continue;
        auto* p = params[target];
        if (p == nullptr)
            continue;
        float amount = e.amount;
        // A note mapped to a parameter queues -1, meaning toggle: a value of 0.7 goes to 0 and 0.2
        // goes to 1.
        if (amount < 0.0f)
            amount = p->getValue() >= 0.5f ? 0.0f : 1.0f;
        // The gesture pair lets the host treat the change as a user's edit, as when recording
        // automation.
        p->beginChangeGesture();
        p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, amount));
        p->endChangeGesture();
    }

    // Taking the slot and leaving -1 reports a learn once; if two finish between calls, only the
    // later is reported.
    const int slot = lastLearnedSlot.exchange(-1);
    if (slot < 0 || slot >= numSlots)
        return false;
    const int value = slots[(size_t) slot].load();
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType lock(namesLock);
        name = targetNames[value];
    }
    lastLearnDescription = name + " / " + describeSource(slot);
    learnSerial.fetch_add(1);
    return true;
}

void PluginMidiMap::setLearnActive(bool on) noexcept
{
    learnActive.store(on);
    pendingTarget.store(0);
}

bool PluginMidiMap::selectTarget(int kind, int target, const juce::String& displayName)
{
    if (!learnActive.load() || (kind != 1 && kind != 2) || target < 0 || target > maxTarget)
        return false;
    // The kind is at least 1 here, so even target 0 gives a nonzero value: parameter 0 is
    // 0x01000000, distinct from an empty slot.
    armValue(makeValue(kind, target), displayName);
    return true;
}

void PluginMidiMap::armValue(int value, const juce::String& displayName)
{
    {
        const juce::SpinLock::ScopedLockType lock(namesLock);
        targetNames[value] = displayName;
    }
    // Armed after the name is stored, so a learn that completes at once already finds it.
    pendingTarget.exchange(value);
}

void PluginMidiMap::clearSlots() noexcept
{
    for (auto& s : slots)
        s.store(0);
    mappingCount.store(0);
}

juce::String PluginMidiMap::getTargetName(int value) const
{
    const juce::SpinLock::ScopedLockType lock(namesLock);
    const auto it = targetNames.find(value);
    return it != targetNames.end() ? it->second : juce::String();
}

juce::String PluginMidiMap::getLastLearnDescription() const
{
    return lastLearnDescription;
}

std::unique_ptr<juce::XmlElement> PluginMidiMap::createXml() const
{
    auto element = std::make_unique<juce::XmlElement>("PLUGINMIDIMAP");
    const juce::SpinLock::ScopedLockType lock(namesLock);
    for (int i = 0; i < numSlots; ++i)
    {
        const int value = slots[(size_t) i].load();
        if (value == 0)
            continue;
        auto* m = element->createNewChildElement("M");
        m->setAttribute("note", (i & 0x800) != 0 ? 1 : 0);
        m->setAttribute("ch", ((i >> 7) & 15) + 1);
        m->setAttribute("nr", i & 127);
        m->setAttribute("kind", (value >> 24) & 0xFF);
        m->setAttribute("idx", value & maxTarget);
        const auto it = targetNames.find(value);
        if (it != targetNames.end())
            m->setAttribute("name", it->second);
    }
    return element;
}

int PluginMidiMap::loadXml(const juce::XmlElement& element)
{
    int dropped = 0;
    {
        const juce::SpinLock::ScopedLockType lock(namesLock);
        int seen = 0;
        for (auto* m : element.getChildWithTagNameIterator("M"))
        {
            // Malformed entries count towards this limit of 8192 too, though not towards dropped.
            if (++seen > maxLoadedEntries)
                break;
            const int kind = m->getIntAttribute("kind", 0);
            const int idx = m->getIntAttribute("idx", -1);
            const int ch = m->getIntAttribute("ch", 0);
            const int nr = m->getIntAttribute("nr", -1);
            const int note = m->getIntAttribute("note", 0);
            if ((kind != 1 && kind != 2) || idx < 0 || idx > maxTarget || ch < 1 || ch > 16 || nr < 0 || nr > 127)
                continue;
            if (note == 0 && !ccAllowedForKind(kind, nr))
            {
                ++dropped;
                continue;
            }
            const int value = makeValue(kind, idx);
            // Slots the element does not mention keep their mapping, and of two entries for one
            // source the later wins. Unlike learning, loading lets several sources share a target.
            slots[(size_t) slotIndex(note != 0, ch, nr)].store(value);
            targetNames[value] = m->getStringAttribute("name").substring(0, maxNameLength);
        }
    }
    recount();
    if (dropped > 0)
        juce::Logger::writeToLog("PLUGIN MIDI MAP: " + juce::String(dropped)
                                 + " mapa(s) antigo(s) em CC reservado (pedal, banco, RPN, 120-127) descartado(s)");
    return dropped;
}
