#pragma once

#include "engine/TimbresProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace edithistorytest
{
inline juce::RangedAudioParameter* findParameter(TimbresProcessor& engine, const juce::String& id)
{
    for (auto* p : engine.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}

// The value the engine reads: the stored plain value of a float or int, the
// state of a switch, the index of a choice; the raw value of anything else.
inline float engineValue(const juce::AudioProcessorParameter& p)
{
    if (auto* f = dynamic_cast<const juce::AudioParameterFloat*>(&p))
        return f->get();
    if (auto* i = dynamic_cast<const juce::AudioParameterInt*>(&p))
        return (float) i->get();
    if (auto* b = dynamic_cast<const juce::AudioParameterBool*>(&p))
        return b->get() ? 1.0f : 0.0f;
    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*>(&p))
        return (float) c->getIndex();
    return p.getValue();
}

// One change gesture as a host or a control attachment makes it: begin, each
// normalised value through the notifying setter, end.
inline void gesture(juce::AudioProcessorParameter& p, std::initializer_list<float> values)
{
    p.beginChangeGesture();
    for (float v : values)
        p.setValueNotifyingHost(v);
    p.endChangeGesture();
}

// Counts what a host sees of a parameter: gesture starts and ends and values.
struct GestureProbe : juce::AudioProcessorParameter::Listener
{
    juce::AudioProcessorParameter& parameter;
    int starts = 0, ends = 0, values = 0;
    explicit GestureProbe(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureProbe() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? starts : ends); }
};
} // namespace edithistorytest
