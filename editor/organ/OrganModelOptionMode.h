#pragma once

#include <cstdint>

// A stage-keyboard program keeps one option selector per organ model (option0
// for every model but 1 and 2, option1 for model 1, option2 for model 2), while
// the engine's internal organ takes one option value. This gives that value,
// 1..6, for the model in use: model 1 passes its selector through (+1, capped at
// 3), model 2 has two settings (1, or 3 from selector 2 up), the others reorder
// selectors 0..5 into the organ's modes and cap higher ones at 5. A negative
// selector gives 1.
//
// How it is called: a pure function with no state and no dependency on the
// editor, so the caller that applies a program's organ section to a channel
// (and re-applies it when one of the three selectors changes) calls
// `organModelOptionMode(model, option0, option1, option2)` and writes the result
// into the channel's organ as its option parameter while the organ section's
// switch enables it, and 0 otherwise. `TimbresEditor` itself does not call it.
//
// Thread contract: any thread, no lock, no allocation.
std::int32_t organModelOptionMode(std::int32_t model, std::int32_t option0, std::int32_t option1,
                                  std::int32_t option2) noexcept;
