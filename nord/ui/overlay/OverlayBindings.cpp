// Which section and layer the overlay's Studio and effect controls act on,
// which channel plays the selected piano or synth layer, and the Studio EQ and
// filter widgets bound to that channel's own parameters. A binding that moves
// away from a channel while a program is loaded hands the channel's values
// back into the program, once.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordPanelOperations.h"
#include "engine/sources/PadLikeChannel.h"
#include "nord/engine/layer/NordLayerInstance.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace overlaybindings
{
// The bound every channel index must pass here before it is used as a shift count or an array
// index: 0 to 13 are accepted, while -1, the usual answer for no channel, and 14 are refused.
bool isEngineChannel(int c) noexcept
{
    return c >= 0 && c < 14;
}

// On and not muted (a missing parameter counts as on / not muted).
bool soundsOn(const TimbresProcessor& engine, int c)
{
    const auto& p = engine.channelParameters(c);
    return (p.on == nullptr || p.on->get()) && (p.mute == nullptr || !p.mute->get());
}
} // namespace overlaybindings

// Tells whether channel c holds a sound of the asked kind: 0 organ, 1 piano, 2 synth or pad;
// another kind gives false. It does not look at the on and mute parameters, so a muted channel
// still counts, and callers that care combine it with soundsOn.
bool Overlay::isChannelSounding(int c, int kind) const
{
    using namespace overlaybindings;
    // Must come first: the shifts by c and the channelSources index below rely on c being in
    // range.
    if (!isEngineChannel(c))
        return false;
    // Channels the active session has claimed in its mask are not reported. With a mask of 0b101,
    // channels 0 and 2 answer false for each kind.
    const auto& session = processor.stageSession();
    if (session.isActive() && (session.record().channelMask & (1u << c)) != 0)
        return false;
    const bool organ = processor.isChannelOrgan(c);
    // Any one of four signs is enough for the channel to count as holding something: its bit in
    // the sound mask, a channel processor, an enabled Nord source or the organ flag.
    const bool holds = (processor.getSoundMask() & (1u << c)) != 0 || processor.getChannelProcessor(c) != nullptr
                       || processor.channelSources()[(size_t) c].nordEnabled || organ;
    if (!holds)
        return false;
    // A layer instance decides between piano and synth by its own kind. Without one, the organ
    // flag and the pad-like test split the channels, so a channel that holds something matches
    // exactly one of the three kinds.
    const auto* layer = processor.nordLayers().layer(c);
    switch (kind)
    {
        case 0: return organ;
        case 1:
            return layer != nullptr ? layer->kind() == NordLayerInstance::piano
                                    : !organ && !isPadLikeChannel(processor.channelSources(), c);
        case 2:
            return layer != nullptr ? layer->kind() == NordLayerInstance::synth
                                    : !organ && isPadLikeChannel(processor.channelSources(), c);
        default: return false;
    }
}

// Channel that plays the selected piano layer (0 or 1), looked up from the overlay's own channel;
// an index outside that range gives -1 without asking the session.
int Overlay::pianoLayerChannel() const
{
    return pianoLayer >= 0 && pianoLayer < 2 ? processor.stageSession().resolveNordPanelChannel(channel, 1, pianoLayer) : -1;
}

// The same lookup for the three synth layers. The constructor passes the result to
// rebindChannelAttachments as the filter's channel.
int Overlay::synthLayerChannel() const
{
    return synthLayer >= 0 && synthLayer < 3 ? processor.stageSession().resolveNordPanelChannel(channel, 2, synthLayer) : -1;
}

// Answers with a kind (0 organ, 1 piano, 2 synth) and the layer selected in that section. The
// first three tabs map straight to their section; the FX tab has none of its own, so the answer
// there can change as sections start and stop.
std::pair<int, int> Overlay::targetSection() const
{
    if (activeSection == sectionOrgan)
        return { 0, organLayer };
    if (activeSection == sectionPiano)
        return { 1, pianoLayer };
    if (activeSection == sectionSynth)
        return { 2, synthLayer };
    // FX & SPLITS: the section that sounds, piano first.
    if (processor.stageSession().isNordSectionActive(channel, 1, pianoLayer)
        || processor.stageSession().resolveNordPanelChannel(channel, 1, pianoLayer) >= 0)
        return { 1, pianoLayer };
    const auto& session = processor.stageSession();
    const auto& pads = session.getPadHostCallbacks();
    // The synth is chosen when the loaded program has the layer active, when a channel resolves
    // for it, or when the layer sits on the pad and the pad is running. The padActive callback may
    // be empty, so it is tested before it is called.
    const bool programSynth = session.isActive() && session.record().program.isSynthLayerActive(synthLayer);
    if (programSynth || processor.stageSession().resolveNordPanelChannel(channel, 2, synthLayer) >= 0
        || (processor.stageSession().isNordSectionOnPad(channel, 2, synthLayer) && pads.padActive && pads.padActive()))
        return { 2, synthLayer };
    if (processor.stageSession().isNordSectionActive(channel, 0, organLayer))
        return { 0, organLayer };
    // The organ is not active at this point. With no channel for it either, piano layer is the
    // fallback, so a silent instrument still yields a valid target.
    if (processor.stageSession().resolveNordPanelChannel(channel, 0, organLayer) < 0)
        return { 1, pianoLayer };
    return { 0, organLayer };
}

// Effect state of the current target, returned by value: edits to it take effect only when written
// back, as stepEffectType does. A loaded program answers from its record; otherwise the state is a
// snapshot of the resolved channel, or a default one when there is no channel.
NordLayerFxState Overlay::targetFxState()
{
    auto& session = processor.stageSession();
    const auto [kind, layer] = targetSection();
    if (session.isActive())
    {
        // While the EQ widgets edit a channel, the program's record carries its EQ.
        if (eqBinding[0] >= 0 && eqBinding[1] >= 0 && eqBinding[2] >= 0)
            processor.stageSession().syncNordAmpEqFromChannel(eqBinding[1], eqBinding[2], eqBinding[0]);
        const auto& p = session.record().program;
        if (kind == 0)
            return p.organ.fx;
        if (kind == 1)
            return p.piano.layers[(size_t) juce::jlimit(0, 1, layer)].fx;
        return p.synth.layers[(size_t) juce::jlimit(0, 2, layer)].fx;
    }
    const int c = processor.stageSession().resolveNordPanelChannel(channel, kind, layer);
    if (c < 0)
        return {};
    return processor.stageSession().snapshotNordLayerState(c);
}

// Moves effect unit 0 or 1 of the target section to a neighbouring type by reading the whole
// state, changing it and writing it back, then refreshes the controls.
void Overlay::stepEffectType(int unit, int step)
{
    auto r = targetFxState();
    // Wraps over 12 types in both directions. The added 12 is needed because % keeps the sign:
    // type 0 with step -1 gives (-1 + 12) % 12 = 11, and type 11 with step 1 gives 0.
    const auto stepType = [step](std::int32_t type) { return ((type + step) % 12 + 12) % 12; };
    if (unit == 0)
    {
        // Choosing a type also switches the unit on, and an amount of 0 is raised to 64 so that
        // the new type can be heard; an amount already set is kept.
        r.mod1On = 1;
        r.mod1Type = stepType(r.mod1Type);
        if (r.mod1Amount == 0)
            r.mod1Amount = 64;
    }
    else if (unit == 1)
    {
        r.mod2On = 1;
        r.mod2Type = stepType(r.mod2Type);
        if (r.mod2Amount == 0)
            r.mod2Amount = 64;
    }
    const auto [kind, layer] = targetSection();
    NordPanelOperations(processor, processor.stageSession()).setNordSectionFxState(channel, kind, layer, r);
    refresh();
}

// Picks the starting layer of each section and the section in focus, from the program when one is
// loaded and from the channels otherwise. It has to run before the first rebindChannelAttachments,
// which reads these choices.
void Overlay::chooseInitialSection()
{
    using namespace overlaybindings;
    organLayer = pianoLayer = synthLayer = 0;
    int section = sectionPiano;
    const auto& session = processor.stageSession();
    if (session.isActive())
    {
        const auto& p = session.record().program;
        // The lower layer wins when both are active; with neither active the index stays at 0 from
        // the reset above.
        if (p.isOrganLayerActive(0) || p.isOrganLayerActive(1))
            organLayer = p.isOrganLayerActive(0) ? 0 : 1;
        if (p.isPianoLayerActive(0) || p.isPianoLayerActive(1))
            pianoLayer = p.isPianoLayerActive(0) ? 0 : 1;
        for (int n = 0; n < 3; ++n)
            if (p.isSynthLayerActive(n))
            {
                synthLayer = n;
                break;
            }
        const bool piano = p.isPianoLayerActive(0) || p.isPianoLayerActive(1);
        const bool synth = p.isSynthLayerActive(0) || p.isSynthLayerActive(1) || p.isSynthLayerActive(2);
        const bool organ = p.isOrganLayerActive(0) || p.isOrganLayerActive(1);
        section = piano ? sectionPiano : synth ? sectionSynth : organ ? sectionOrgan : sectionPiano;
    }
    else
    {
        // The n-th candidate: the overlay's channel first, then 0..13.
        const auto candidate = [this](int kind, int n) {
            // The decrement sits behind &&, so n counts down on matching channels alone. With n =
            // 1 and the overlay's channel matching, n drops to 0 and the first other match is
            // returned.
            if (isChannelSounding(channel, kind) && n-- == 0)
                return channel;
            for (int c = 0; c < 14; ++c)
                if (c != channel && isChannelSounding(c, kind) && n-- == 0)
                    return c;
            return -1;
        };
        // The second organ layer is taken when the first candidate is absent, off or muted and the
        // second one is on and unmuted. In any other case layer 0 stays.
        const int first = candidate(0, 0);
        if (!(first >= 0 && soundsOn(processor, first)))
            if (const int second = candidate(0, 1); second >= 0 && soundsOn(processor, second))
                organLayer = 1;
        if (!processor.stageSession().isNordSectionActive(channel, 1, 0) && processor.stageSession().isNordSectionActive(channel, 1, 1))
            pianoLayer = 1;
        const auto& pads = session.getPadHostCallbacks();
        for (int n = 0; n < 3; ++n)
        {
            // First synth layer whose candidate is on and unmuted. A running pad can stand in for
            // a channel, but for layer 0 alone.
            const int c = candidate(2, n);
            const bool padPlays =
                n == 0 && processor.stageSession().isNordSectionOnPad(channel, 2, 0) && pads.padActive && pads.padActive();
            if ((c >= 0 && soundsOn(processor, c)) || padPlays)
            {
                synthLayer = n;
                break;
            }
        }
        if (const auto* layer = isEngineChannel(channel) ? processor.nordLayers().layer(channel) : nullptr)
            section = layer->kind() == NordLayerInstance::synth ? sectionSynth : sectionPiano;
        else
            section = processor.isChannelOrgan(channel) ? sectionOrgan : sectionPiano;
    }
    activeSection = section;
    if (canvas.sectionFocus != section)
    {
        canvas.sectionFocus = section;
        canvas.repaint();
    }
    canvas.organLayer = juce::jlimit(0, 1, organLayer);
    canvas.pianoLayer = juce::jlimit(0, 1, pianoLayer);
    canvas.synthLayer = juce::jlimit(0, 2, synthLayer);
}

// Points the filter widgets at channel s and the EQ widgets at channel t; an index outside 0 to 13
// leaves them unbound. Each binding is compared with the one in place, so repeated calls with the
// same target keep the attachments.
void Overlay::rebindChannelAttachments(int s, int t)
{
    using namespace overlaybindings;
    const auto [kind, layer] = targetSection();
    const bool programLoaded = processor.stageSession().isActive();

    const int eqChannel = t >= 0 && t < 14 ? t : -1;
    if (eqBinding != std::array<int, 3> { eqChannel, kind, layer })
    {
        // Has to run before eqBinding is overwritten, since the old triple (channel, kind, layer)
        // still names where the values come from and where they belong.
        if (programLoaded && eqBinding[0] >= 0 && eqBinding[1] >= 0 && eqBinding[2] >= 0)
            processor.stageSession().syncNordAmpEqFromChannel(eqBinding[1], eqBinding[2], eqBinding[0]);
        // The old attachments go before new ones are made. A new attachment moves its widget to
        // the new parameter's value, and an old one still listening would write that value into
        // the previous channel.
        for (int i = 0; i < 5; ++i)
            parameterAttachments[(size_t) (eqAttachmentFirst + i)].reset();
        eqBinding = { eqChannel, kind, layer };
        eqOnButton.setClickingTogglesState(true);
        if (eqChannel >= 0)
        {
            const auto& p = processor.channelParameters(eqChannel);
            if (p.nAmpEqOn != nullptr)
                parameterAttachments[(size_t) eqAttachmentFirst].button =
                    std::make_unique<juce::ButtonParameterAttachment>(*p.nAmpEqOn, eqOnButton);
            // Same order as eqKnobs, whose ranges buildStudio sets: bass, mid, mid frequency,
            // treble. A null parameter leaves its knob unattached.
            juce::RangedAudioParameter* const knobs[4] = { p.nAmpBass, p.nAmpMid, p.nAmpMidHz, p.nAmpTreble };
            for (size_t i = 0; i < 4; ++i)
                if (knobs[i] != nullptr)
                    parameterAttachments[(size_t) eqAttachmentFirst + 1 + i].slider =
                        std::make_unique<juce::SliderParameterAttachment>(*knobs[i], eqKnobs[i]);
        }
    }

    // The filter follows the selected synth layer whatever section is in focus, so its binding is
    // a pair and does not use targetSection.
    const int filterChannel = s >= 0 && s < 14 ? s : -1;
    if (filterBinding != std::array<int, 2> { filterChannel, synthLayer })
    {
        if (programLoaded && filterBinding[0] >= 0 && filterBinding[1] >= 0)
            processor.stageSession().syncNordSynthFilterFromChannel(filterBinding[1], filterBinding[0]);
        for (int i = 0; i < 5; ++i)
            parameterAttachments[(size_t) (filterAttachmentFirst + i)].reset();
        filterBinding = { filterChannel, synthLayer };
        filterOnButton.setClickingTogglesState(true);
        brightButton.setClickingTogglesState(true);
        if (filterChannel >= 0)
        {
            const auto& p = processor.channelParameters(filterChannel);
            if (p.nFilterOn != nullptr)
                parameterAttachments[(size_t) filterAttachmentFirst].button =
                    std::make_unique<juce::ButtonParameterAttachment>(*p.nFilterOn, filterOnButton);
            if (p.nFilterBright != nullptr)
                parameterAttachments[(size_t) filterAttachmentFirst + 1].button =
                    std::make_unique<juce::ButtonParameterAttachment>(*p.nFilterBright, brightButton);
            juce::RangedAudioParameter* const knobs[3] = { p.nFilterCut, p.nFilterRes, p.nFilterEnvAmt };
            for (size_t i = 0; i < 3; ++i)
                if (knobs[i] != nullptr)
                    parameterAttachments[(size_t) filterAttachmentFirst + 2 + i].slider =
                        std::make_unique<juce::SliderParameterAttachment>(*knobs[i], filterKnobs[i]);
        }
    }
    // The filter card shows only while it can act: a channel taking the synth
    // layer, or a session, brings it back (and their going takes it away).
    if (filterCardActs() != filterCardLaidOutActing)
        resized();
}
} // namespace tavreldaw::nord
