#pragma once

#include <juce_core/juce_core.h>

// Brazilian Portuguese texts for the framework's own components (device
// selector, plug-in list and scanner dialogs, alert buttons), as the text of a
// localisation file: "language: pt-BR", "countries: br", then "key" = "text".
juce::String portugueseFrameworkTexts();

// Makes them the framework's current localised-strings mapping.
// Thread: message thread, at start-up.
void installPortugueseFrameworkTexts();
