#pragma once

// Synth oscillator selections (wave, index) of programs older than format 309
// are numbered differently; these are the steps between the two numberings.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord
{
// One step from the older numbering to the current one (in place).
void convertOscillatorToCurrent(int& wave, int& index) noexcept;

// The inverse step; false (pair unchanged) when the older numbering has no equivalent.
bool convertOscillatorToOlder(int& wave, int& index) noexcept;
} // namespace tavreldaw::nord
