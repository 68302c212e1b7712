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
// How it is called: a pure function with no state, shared by the engine and the
// editor. The engine's program layer binding (NordLayerBinder) calls it when it
// puts a program's organ layer on a channel and writes the result into the
// channel's organ as its scanner mode while the layer's vibrato switch is on,
// and 0 otherwise.
//
// Thread contract: any thread, no lock, no allocation.
std::int32_t organModelOptionMode(std::int32_t model, std::int32_t option0, std::int32_t option1,
                                  std::int32_t option2) noexcept;
