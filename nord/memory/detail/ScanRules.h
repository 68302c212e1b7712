#pragma once

#include <juce_core/juce_core.h>

// File rules every scan of the program memory applies.
//
// Thread contract: pure functions of a file's name.
namespace nordmemory::detail
{
// A hidden temporary file left by an interrupted write (".<name>_temp<hex><ext>").
bool isLeftoverTemporaryFile(const juce::File& file);
// A file an import is still copying (its name holds " (importando)").
bool isImportInProgress(const juce::File& file);
} // namespace nordmemory::detail
