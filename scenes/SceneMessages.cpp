/*
 * Turns a SceneResult into Portuguese status text; sceneBusyMessage words the two "try again"
 * cases itself and leaves the others to sceneResultMessage.
 */
#include "scenes/SceneMessages.h"

juce::String sceneResultMessage(SceneResult result, int index)
{
    const auto n = juce::String(index + 1);
    switch (result)
    {
        case SceneResult::Empty: return "CENA " + n + juce::String::fromUTF8(" EST\xc3\x81 VAZIA");
        case SceneResult::Busy: return juce::String::fromUTF8("CARREGANDO TIMBRE\xe2\x80\xa6 J\xc3\x81 VAI");
        case SceneResult::NotSaved: return juce::String::fromUTF8("N\xc3\x83O GRAVOU NO DISCO");
        case SceneResult::Unavailable: return "MOTOR AINDA INICIANDO";
        case SceneResult::PageDamaged:
            return "CENA " + n + juce::String::fromUTF8(" \xe2\x80\x94 P\xc3\x81GINA DE SOM AUSENTE OU DANIFICADA");
        // Success and unlisted values give an empty string, meaning there is nothing to show.
        case SceneResult::Ok:
        default: return {};
    }
}

// byScene selects whether the user is told to touch the scene or the save button again. The index
// matters only for the results passed on: Empty with index 2 names "CENA 3".
juce::String sceneBusyMessage(SceneResult result, bool byScene, int index)
{
    if (result == SceneResult::Busy)
        return juce::String::fromUTF8(byScene ? "CARREGANDO TIMBRE\xe2\x80\xa6 TOQUE A CENA DE NOVO"
                                              : "CARREGANDO TIMBRE\xe2\x80\xa6 TOQUE SALVAR DE NOVO");
    if (result == SceneResult::Unavailable)
        return juce::String::fromUTF8(byScene ? "MOTOR INICIANDO\xe2\x80\xa6 TOQUE A CENA DE NOVO"
                                              : "MOTOR INICIANDO\xe2\x80\xa6 TOQUE SALVAR DE NOVO");
    return sceneResultMessage(result, index);
}
