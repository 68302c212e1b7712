// The sink's rotary choice and the engine's render pass forwarding rotary
// changes: the remembered choice is exchanged by the audio thread while the
// editor writes it, so both sides must use atomic accesses (ThreadSanitizer
// runs this binary too).
#include "../OrganEngineRig.h"
#include "engine/EngineAudioThread.h"
#include "organ/ui/TimbresTavrelOrganUiSink.h"

#include <thread>

namespace
{
struct OrganSinkRotaryRace : organtest::OrganEngineRig
{};
} // namespace

TEST_F(OrganSinkRotaryRace, EditorRotaryWritesDuringRenderingStayConsistent)
{
    prepareWithOrgan(0, 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    {
        enginetest::AudioThread audio(*engine);
        for (int i = 0; i < 400; ++i)
        {
            sink.setRotarySpeed(i % 4);
            if (i % 50 == 0)
                std::this_thread::yield();
        }
        while (audio.blocks.load() < 20)
            std::this_thread::yield();
    }
    // The last speed asked was BRAKE on a tonewheel organ; the render pass
    // leaves it in place because the choice it remembers is the current one.
    render(2);
    EXPECT_FLOAT_EQ(organ(0)->getParameter(44), 3.0f);
}
