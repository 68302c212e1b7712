/*
 * Gives tests one shape for units whose setParameters calls differ. An entry of allUnitCases() is
 * a recipe and holds no unit; calling its make creates a fresh one, so cases share no audio state.
 * The LiveUnit that comes back owns the unit, takes stereo frames through process, and can be
 * re-set through set between frames.
 */
#pragma once

#include "EffectUnitRender.h"

#include "nord/engine/effects/NordAutoWahUnit.h"
#include "nord/engine/effects/NordChorus2Unit.h"
#include "nord/engine/effects/NordChorusUnit.h"
#include "nord/engine/effects/NordEnsembleUnit.h"
#include "nord/engine/effects/NordFlangerUnit.h"
#include "nord/engine/effects/NordPhaser2Unit.h"
#include "nord/engine/effects/NordPhaserUnit.h"
#include "nord/engine/effects/NordSpinUnit.h"
#include "nord/engine/effects/NordVibeUnit.h"
#include "nord/engine/effects/NordWahUnit.h"

#include <functional>
#include <memory>

// The wah and MOD 2 units behind one interface: each case builds a unit at a
// sample rate with panel rate and amount, and hands back its set and process.
namespace nordfxtest
{
struct LiveUnit
{
    // Shared ownership with the type erased: the pointer still destroys the concrete unit
    // correctly. Copies of a LiveUnit refer to the same unit, so running one copy advances the
    // state of the others.
    std::shared_ptr<void> unit;
    std::function<void(float rate, float amount)> set;
    std::function<void(float&, float&)> processFrame;

    void process(float& l, float& r) { processFrame(l, r); }
};

struct UnitCase
{
    const char* name;
    std::function<LiveUnit(double sampleRate, float rate, float amount)> make;
};

// `setUnit(unit, rate, amount)` is the chain's set call for the type.
template <typename Unit, typename Set>
UnitCase unitCase(const char* name, Set setUnit)
{
    return { name, [setUnit](double sampleRate, float rate, float amount) {
                auto u = std::make_shared<Unit>();
                // Settings go in before prepare, so the unit is prepared with the case's rate and
                // amount already in place. Later calls of `set` reach a unit that is already
                // running.
                setUnit(*u, rate, amount);
                u->prepare(sampleRate);
                LiveUnit live;
                live.unit = u;
                // The closures hold a plain pointer, which is valid while some copy of `unit`
                // lives. A closure copied out of its LiveUnit must not outlast that owner.
                Unit* raw = u.get();
                live.set = [raw, setUnit](float r, float a) { setUnit(*raw, r, a); };
                live.processFrame = [raw](float& l, float& r) { raw->process(l, r); };
                return live;
            } };
}

inline const std::vector<UnitCase>& allUnitCases()
{
    // Built on the first call and then shared. The boolean does not mean "second variant"
    // throughout: A-WAH 1 passes false, but FLANG 1, VIBE 1 and ENS 1 pass true.
    static const std::vector<UnitCase> cases = {
        unitCase<NordAutoWahUnit>("A-WAH 1", [](auto& u, float r, float a) { u.setParameters(r, a, false); }),
        unitCase<NordAutoWahUnit>("A-WAH 2", [](auto& u, float r, float a) { u.setParameters(r, a, true); }),
        unitCase<NordWahUnit>("WAH LFO", [](auto& u, float r, float a) { u.setParameters(r, a, true, 0.0f); }),
        unitCase<NordWahUnit>("WAH PED", [](auto& u, float r, float a) { u.setParameters(r, a, false, 0.0f); }),
        unitCase<NordPhaserUnit>("PHAS 1", [](auto& u, float r, float a) { u.setParameters(r, a); }),
        unitCase<NordPhaser2Unit>("PHAS 2", [](auto& u, float r, float a) { u.setParameters(r, a); }),
        unitCase<NordFlangerUnit>("FLANG 1", [](auto& u, float r, float a) { u.setParameters(r, a, true); }),
        unitCase<NordFlangerUnit>("FLANG 2", [](auto& u, float r, float a) { u.setParameters(r, a, false); }),
        unitCase<NordChorusUnit>("CHOR 1", [](auto& u, float r, float a) { u.setParameters(r, a); }),
        unitCase<NordChorus2Unit>("CHOR 2", [](auto& u, float r, float a) { u.setParameters(r, a); }),
        unitCase<NordVibeUnit>("VIBE 1", [](auto& u, float r, float a) { u.setParameters(r, a, true, false); }),
        unitCase<NordVibeUnit>("VIBE 2", [](auto& u, float r, float a) { u.setParameters(r, a, false, false); }),
        unitCase<NordEnsembleUnit>("ENS 1", [](auto& u, float r, float a) { u.setParameters(r, a, true); }),
        unitCase<NordEnsembleUnit>("ENS 2", [](auto& u, float r, float a) { u.setParameters(r, a, false); }),
        unitCase<NordSpinUnit>("SPIN 1", [](auto& u, float r, float a) { u.setParameters(r, a, false); }),
        unitCase<NordSpinUnit>("SPIN 2", [](auto& u, float r, float a) { u.setParameters(r, a, true); }),
    };
    return cases;
}

// Oscillator frequency of an increment per control tick of `unit`.
inline double lfoHz(std::uint32_t increment, const NordEffectUnitBase& unit)
{
    // Dividing by the control step undoes the scaling for the sample rate. An increment of 2 *
    // kIncrementPerHz reads as 2 Hz at a step of 1.0, and as 1 Hz at a step of 2.0.
    return (double) increment / unit.controlStep / nordlfo::kIncrementPerHz;
}
} // namespace nordfxtest
