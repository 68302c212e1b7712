#include "engine/state/NordPanelParameter.h"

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
    std::lock_guard<std::mutex> g(lock);
    return change;
}

void NordPanelLink::sendCommand(int c) const
{
    if (c < 1 || c > 3999)
        return;
    CommandCallback callback;
    {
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
        if (index < 0 || index >= (int) controls.size())
            continue;
        const auto& control = controls[(size_t) index];
        const int k = control.kind;
        if (k == 8)
        {
            entries.push_back({ id, index, 3 });
            entries.push_back({ id, index, 4 });
        }
        else
            entries.push_back({ id, index, (k == 6 || k == 7 || k == 9 || k == 10 || k == 12 || k == 13) ? 0 : 1 });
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

NordPanelParameter::NordPanelParameter(int id, const juce::String& panelDisplayName, NordPanelLink& l)
    : juce::AudioProcessorParameterWithID(juce::ParameterID("nordPanel" + juce::String(id), 1), "Nord " + panelDisplayName),
      panelParameterId(id), link(l)
{
}

void NordPanelParameter::setValue(float v)
{
    v = std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
    value.store(v);
    // Only message-thread changes reach the panel; a host thread just stores.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    if (auto callback = link.getChangeCallback())
        callback(panelParameterId, v);
}

juce::String NordPanelParameter::getText(float v, int maximumLength) const
{
    const auto text = juce::String((int) std::nearbyint(v * 100.0f)) + "%";
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

float NordPanelParameter::getValueForText(const juce::String& text) const
{
    return juce::jlimit(0.0f, 1.0f, text.trim().getFloatValue() / 100.0f);
}
