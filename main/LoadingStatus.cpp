/*
 * Asks the slot engines in order and returns a text with a fixed progress value for the first one
 * still scanning or loading, or the finished state.
 */
#include "main/LoadingStatus.h"

#include "main/EngineAccess.h"
#include "main/GraphSlots.h"

LoadingStatus LoadingStatus::evaluate(const GraphSlots& slots)
{
    for (int i = 0; i < GraphSlots::numSlots; ++i)
    {
        auto* engine = engineaccess::asEngine(slots[i].processor.load());
        // A slot without an engine does not hold up loading.
        if (engine == nullptr)
            continue;
        if (!engineaccess::soundListScanned(*engine))
            return { true, "Lendo as bibliotecas de samples...", 0.5f };
        if (engineaccess::isBusyLoading(*engine))
            return { true, "Carregando os timbres dos canais...", 0.88f };
    }
    return { false, juce::String::fromUTF8("Preparando áudio e plugins..."), 1.0f };
}
