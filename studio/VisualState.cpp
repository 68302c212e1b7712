#include "studio/VisualState.h"

namespace tavrelstudio
{
bool VisualState::pushFrame(const juce::Image& image, double timeMs)
{
    if (!recording.load())
        return false;
    int s1, n1, s2, n2;
    frameFifo.prepareToWrite(1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
    {
        droppedFrames.fetch_add(1);
        return false;
    }
    auto& slot = frames[(size_t) (n1 > 0 ? s1 : s2)];
    slot.image = image;
    slot.timeMs = timeMs;
    frameFifo.finishedWrite(1);
    return true;
}

bool VisualState::popFrame(Frame& out)
{
    int s1, n1, s2, n2;
    frameFifo.prepareToRead(1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return false;
    auto& slot = frames[(size_t) (n1 > 0 ? s1 : s2)];
    // The slot lets go of its image before the writer may reuse it, so the
    // writer never changes an image object the reader still refers to.
    out.image = std::move(slot.image);
    slot.image = {};
    out.timeMs = slot.timeMs;
    frameFifo.finishedRead(1);
    return true;
}

void VisualState::discardFrames()
{
    Frame dropped;
    while (popFrame(dropped))
    {}
}

std::shared_ptr<VisualState> makeVisualState()
{
    return std::make_shared<VisualState>();
}
} // namespace tavrelstudio
