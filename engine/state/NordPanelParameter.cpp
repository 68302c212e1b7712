/*
 * Turns the panel's control table into a list of entries, makes host parameters from those with
 * mode 0, and carries value changes back to the panel. NordPanelLink holds the two callbacks
 * behind a mutex, and a parameter asks it for the change callback each time its value is set on
 * the message thread. Changes from other threads are only stored and flagged as pending.
 */
#include "engine/state/NordPanelParameter.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"

#include <cmath>

void NordPanelLink::setChangeCallback(ChangeCallback c)
{
    std::lock_guard<std::mutex> g(lock);
    change = std::move(c);
}

void NordPanelLink::setCommandCallback(CommandCallback c)
{
    std::lock_guard<std::mutex> g(lock);
    command = std::move(c);
}

NordPanelLink::ChangeCallback NordPanelLink::getChangeCallback() const
{
    // Returns a copy, so the caller runs the callback without holding the lock.
    std::lock_guard<std::mutex> g(lock);
    return change;
}

bool NordPanelLink::hasChangeCallback() const
{
    std::lock_guard<std::mutex> g(lock);
    return static_cast<bool>(change);
}

bool NordPanelLink::hasCommandCallback() const
{
    std::lock_guard<std::mutex> g(lock);
    return static_cast<bool>(command);
}

void NordPanelLink::sendCommand(int c) const
{
    if (c < 1 || c > 3999)
        return;
    CommandCallback callback;
    {
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // callback that used this link again would otherwise deadlock.
        std::lock_guard<std::mutex> g(lock);
        callback = command;
    }
    if (callback)
        callback(c);
}

std::vector<NordPanelLink::Entry> NordPanelLink::buildEntries(const std::vector<Control>& controls,
                                                              const std::vector<std::pair<int, int>>& pairs)
{
    std::vector<Entry> entries;
    for (const auto& [id, index] : pairs)
    {
        // A pair whose index lies outside the table is dropped without an entry.
        if (index < 0 || index >= (int) controls.size())
            continue;
        const auto& control = controls[(size_t) index];
        const int k = control.kind;
        // Kind 8 gets two entries, step down and step up, instead of a single value or press
        // entry.
        if (k == 8)
        {
            entries.push_back({ id, index, 3 });
            entries.push_back({ id, index, 4 });
        }
        else
            entries.push_back({ id, index, (k == 6 || k == 7 || k == 9 || k == 10 || k == 12 || k == 13) ? 0 : 1 });
        // A label with a colon inside its brackets names a secondary function and adds a mode 2
        // entry. In "Rate (Shift: Sync)" the bracket is at 5, the colon at 11 and the closing
        // bracket at 17, leaving " Sync", so one is added. "Rate (Hz)" has no colon and adds none.
        // Without a closing bracket the text runs to the end of the label.
        const int open = control.label.indexOfChar('(');
        if (open >= 0)
        {
            const int colon = control.label.indexOfChar(open + 1, ':');
            const int close = control.label.indexOfChar(open + 1, ')');
            const auto after = control.label.substring(colon + 1, close > colon ? close : control.label.length());
            if (colon > open && (close < 0 || colon < close) && after.trim().isNotEmpty())
                entries.push_back({ id, index, 2 });
        }
    }
    return entries;
}

const std::vector<NordPanelLink::Entry>& NordPanelLink::panelEntries()
{
    // Built once, on first use, and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Entry> entries = [] {
        const auto& table = faithful::controlTable();
        std::vector<Control> controls;
        controls.reserve(table.size());
        // Every row is kept, even without a label, because buildEntries uses the control id as the
        // position in this list.
        for (const auto& c : table)
            controls.push_back({ (int) c.kind, c.label != nullptr ? juce::String::fromUTF8(c.label) : juce::String() });
        std::vector<std::pair<int, int>> pairs;
        for (const auto& p : faithful::controlParameterPairs())
            pairs.emplace_back(p.parameterNumber, p.controlId);
        return buildEntries(controls, pairs);
    }();
    return entries;
}

juce::String NordPanelLink::displayNameOf(const Entry& entry)
{
    // The entry modes are the panel's target variants (value, press, secondary, step down, step up).
    const auto variant = (faithful::TargetVariant) juce::jlimit(0, 4, entry.mode);
    return faithful::parameterDisplayName({ entry.panelParameterId, entry.controlIndex, variant });
}

std::vector<NordPanelParameter*> createNordPanelParameters(
    const std::function<void(std::unique_ptr<juce::AudioProcessorParameter>)>& add, NordPanelLink& link)
{
    // These pointers do not own anything: add receives the ownership, and they are valid only as
    // long as its receiver keeps the parameters.
    std::vector<NordPanelParameter*> created;
    for (const auto& e : NordPanelLink::panelEntries())
    {
        if (e.mode != 0)
            continue;
        auto p = std::make_unique<NordPanelParameter>(e.panelParameterId, NordPanelLink::displayNameOf(e), link);
        // The pointer has to be taken before the move below empties p.
        created.push_back(p.get());
        add(std::move(p));
    }
    return created;
}

// Id 12 gives the parameter ID "nordPanel12". Hosts and saved state find a parameter by this ID,
// so changing the prefix or the numbering breaks existing automation.
NordPanelParameter::NordPanelParameter(int id, const juce::String& panelDisplayName, NordPanelLink& l)
    : juce::AudioProcessorParameterWithID(juce::ParameterID("nordPanel" + juce::String(id), 1), "Nord " + panelDisplayName),
      panelParameterId(id), link(l)
{
}

void NordPanelParameter::setValue(float v)
{
    // Finiteness is tested first because clamping does not catch NaN; infinities become 0 too, not
    // 1.
    v = std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
    value.store(v);
    // Only message-thread changes reach the panel; a host thread just stores.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager the call counts as coming from another thread.
    if (mm == nullptr || !mm->isThisTheMessageThread())
    {
        // Set after the value, so whoever sees the flag also finds that value or a newer one.
        pendingChange.store(true);
        return;
    }
    if (auto callback = link.getChangeCallback())
        callback(panelParameterId, v);
}

juce::String NordPanelParameter::getText(float v, int maximumLength) const
{
    // Halves round to even (0.125 reads 12%); a non-finite value reads as 0.
    const float percent = std::isfinite(v) ? juce::jlimit(-1.0e6f, 1.0e6f, v * 100.0f) : 0.0f;
    // The clamp above keeps the number within the range of int, where the cast is defined.
    const auto text = juce::String((int) std::nearbyint(percent)) + "%";
    // A maximum length of 0 or less means no limit.
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

float NordPanelParameter::getValueForText(const juce::String& text) const
{
    // Reads the leading number and ignores what follows: "50%" gives 0.5, "250" is clamped to 1,
    // and text without a number gives 0.
    return juce::jlimit(0.0f, 1.0f, text.trim().getFloatValue() / 100.0f);
}
