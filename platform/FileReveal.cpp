/*
 * Sends a reveal request to a replaceable handler kept in a function-local static, or to JUCE's
 * own revealToUser while that handler is empty.
 */
#include "platform/FileReveal.h"

namespace tavrelplatform
{
namespace
{
RevealHandler& handlerSlot()
{
    static RevealHandler handler;
    return handler;
}
} // namespace

void revealInFileManager(const juce::File& file)
{
    if (auto& handler = handlerSlot())
        handler(file);
    else
        file.revealToUser();
}

void setRevealHandler(RevealHandler handler)
{
    handlerSlot() = std::move(handler);
}
} // namespace tavrelplatform
