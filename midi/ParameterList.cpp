/*
 * Finds a parameter by id, or by name when no id is given, and accepts a single hit only. The
 * reverse check, isIndexResolvable, runs the same search, so what it approves can be found again
 * in the same list.
 */
#include "midi/ParameterList.h"

juce::String getHostedParameterId(const juce::AudioProcessorParameter* parameter)
{
    // A null parameter fails both casts and yields an empty id.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameter))
        return hosted->getParameterID();
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
        return withId->getParameterID();
    return {};
}

bool isAmbiguousTransposeName(const juce::String& id, const juce::String& name)
{
    // An id settles the identity, so the name is then ignored.
    if (id.isNotEmpty())
        return false;
    return name.containsIgnoreCase("transpose") || name.containsIgnoreCase("transpor")
           || name.containsIgnoreCase(juce::CharPointer_UTF8("transposi\xc3\xa7"));
}

namespace ParameterList
{
int findParameter(const juce::Array<juce::AudioProcessorParameter*>& params, const juce::String& id,
                  const juce::String& name)
{
    if (isAmbiguousTransposeName(id, name))
        return -1;
    int found = -1;
    if (id.isNotEmpty())
    {
        // The scan goes on after a hit to catch duplicates: an id at indices 2 and 5 gives -1, not
        // 2.
        for (int i = 0; i < params.size(); ++i)
            if (params[i] != nullptr && getHostedParameterId(params[i]) == id)
            {
                if (found >= 0)
                    return -1;
                found = i;
            }
        // An id that is not found gives -1; the name is not tried instead.
        return found;
    }
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < params.size(); ++i)
    {
        if (params[i] == nullptr)
            continue;
        // Both lengths are tried because a parameter may return a shorter name for 32 characters.
        if (params[i]->getName(128) == name || params[i]->getName(32) == name)
        {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

int findParameter(const juce::AudioProcessor& processor, const juce::String& id, const juce::String& name)
{
    return findParameter(processor.getParameters(), id, name);
}

bool isIndexResolvable(const juce::AudioProcessor& processor, int index)
{
    const auto& params = processor.getParameters();
    if (index < 0 || index >= params.size() || params[index] == nullptr)
        return false;
    const auto id = getHostedParameterId(params[index]);
    const auto name = id.isEmpty() ? params[index]->getName(128) : juce::String();
    // Two parameters sharing an id or name make the search return -1, so neither index passes.
    return findParameter(params, id, name) == index;
}
} // namespace ParameterList
