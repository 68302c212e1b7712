#pragma once

// The delay's feedback saturation curve for v = (i - 512) / 512: -1.0 ..
// 0.676668, slope 0.92 at zero (tools/make_delay_saturation_table.py).
extern const float kNordDelaySaturation[1025];
