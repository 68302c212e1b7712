#pragma once

#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/KeyRender.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The stage-keyboard editor overlay over a real engine at 48 kHz, with its
// own home and data folder, for tests that drive the overlay and listen to
// the engine.
namespace overlayrig
{
using EditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;
constexpr int blockSize = 256;

// Organ A (and organ B when asked) in panel A, each at level 100 over the
// whole keyboard with the 16' drawbar out.
inline tavreldaw::nord::Stage4Program organProgram(bool withLayerB = false, const char* name = "Organ")
{
    nordtest::ProgramFile f;
    f.set(0, 276, 3, 4);
    f.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8);
    if (withLayerB)
        f.set(1, 1, 1, 1).set(1, 37, 7, 100).set(5, 0, 4, 5).set(6, 0, 4, 8);
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), name, &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

struct OverlayRig
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    std::unique_ptr<TimbresProcessor> engine;
    std::unique_ptr<EditorOverlay> overlay;

    // A program placed from channel 0 as a load places it; without one, an
    // empty session that controls every layer.
    explicit OverlayRig(std::optional<tavreldaw::nord::Stage4Program> program)
    {
        start([&](TimbresProcessor& e) {
            if (program.has_value())
                EXPECT_TRUE(NordProgramPlacement(e, e.stageSession()).loadProgram(0, *program, {}, {}, true));
            else
                e.stageSession().replaceRecord(controllingSession());
        });
    }
    // The engine's session is the given record.
    explicit OverlayRig(const NordSessionRecord& session)
    {
        start([&](TimbresProcessor& e) { e.stageSession().replaceRecord(session); });
    }
    // An active session, exclusive: it controls every layer.
    static NordSessionRecord controllingSession()
    {
        NordSessionRecord record;
        record.active = true;
        record.exclusive = true;
        return record;
    }
    ~OverlayRig()
    {
        overlay.reset();
        engine->releaseResources();
    }
    OverlayRig(const OverlayRig&) = delete;
    OverlayRig& operator=(const OverlayRig&) = delete;

    juce::File nord() const { return home.file().getChildFile("data").getChildFile("Nord"); }
    tavreldaw::nord::Stage4Program& program() { return engine->stageSession().record().program; }

private:
    template <typename Place>
    void start(Place&& place)
    {
        tavreltest::ensureDisplay();
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(48000.0, blockSize);
        place(*engine);
        overlay = std::make_unique<EditorOverlay>(*engine, 0);
        overlay->stopTimer();
        overlay->getCanvas().stopTimer();
    }
};
} // namespace overlayrig
