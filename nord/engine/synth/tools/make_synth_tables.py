#!/usr/bin/env python3
"""Writes nord/engine/synth/detail/NordSynthDesignedTables.cpp: the synth's
designed tables.

- LFO pitch depth (128 entries, semitones, by LFO amount x 127): voiced rows
  kept exactly; a monotone cubic (Fritsch-Carlson) through the rows up to
  entry 20 (slow, roughly cubic growth); straight lines between the rows above,
  which gives steps of 1/4 semitone from 47 to 59, 1/3 from 59 to 68, about
  1/2 from 73 to 88 and 1/2 to 1 above.
- Modulation-envelope pitch depth (61 entries, fractions of 48 semitones): a
  monotone cubic through the voiced rows.
- Tone curve (3 types x 168 points, 65 Hz to 8000 Hz on a logarithmic grid,
  six values each: y0, y1, y2, y3 and the gain codes c0, c1). Every given row
  is kept. y0 and y1 are 2 sin(pi f / 43402.34375) times a correction that runs
  smoothly (in log frequency) through the rows' corrections; y2, y3 and the two
  gains run through their rows the same way. Type 0 has three rows and sets
  the shape, a monotone cubic in log frequency through them (a quadratic would
  overshoot below the 722 Hz row); types 1 and 2 (two rows each) take type 0's
  shape mapped onto their own end values, so all three curves bend alike.

Run from the repository root:  python3 nord/engine/synth/tools/make_synth_tables.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'effects', 'tools'))
from nord_table_source import f32, float_lines  # noqa: E402

INTERNAL_RATE = 43402.34375

LFO_DEPTH_ROWS = [(0, 0.0), (4, 0.00845), (8, 0.0478), (16, 0.27042), (20, 0.5), (27, 1.0), (36, 2.0), (47, 4.0),
                  (59, 7.0), (62, 8.0), (68, 10.0), (73, 12.0), (82, 16.0), (88, 19.0), (96, 24.0), (109, 33.0),
                  (127, 48.0)]
MOD_DEPTH_ROWS = [(0, 0.0), (8, 0.001), (20, 0.01042), (36, 0.04167), (42, 0.0625), (47, 0.08333), (55, 0.125),
                  (60, 0.15278)]
# type -> [(point, (y0, y1, y2, y3, c0, c1))]
TONE_ROWS = {
    0: [(0, (0.0094, 0.00927, -0.68614, -3.76704, 3.75879, 0.67822)),
        (83, (0.10095, 0.08813, -0.67706, -3.2895, 3.28125, 0.66846)),
        (167, (0.90371, 0.51351, -0.59144, -1.65468, 1.60352, 0.50171))],
    1: [(0, (0.0094, 0.00933, -0.34365, -1.94399, 1.94922, 0.34924)),
        (167, (0.99265, 0.654, -0.3281, -1.0815, 1.05225, 0.28406))],
    2: [(0, (0.0094, 0.00937, -0.17196, -1.00887, 1.01855, 0.18182)),
        (167, (1.04034, 0.78733, -0.17311, -0.67369, 0.65991, 0.15509))],
}
TONE_POINTS = 168


def pchip(rows, x):
    """Monotone cubic (Fritsch-Carlson) through rows [(x, y)] at x."""
    xs = [r[0] for r in rows]
    ys = [r[1] for r in rows]
    n = len(rows)
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = d[0], d[-1]
    for i in range(1, n - 1):
        if d[i - 1] * d[i] <= 0:
            m[i] = 0.0
        else:
            w1 = 2 * (xs[i + 1] - xs[i]) + (xs[i] - xs[i - 1])
            w2 = (xs[i + 1] - xs[i]) + 2 * (xs[i] - xs[i - 1])
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    for i in range(n - 1):
        if xs[i] <= x <= xs[i + 1]:
            h = xs[i + 1] - xs[i]
            t = (x - xs[i]) / h
            return ((2 * t ** 3 - 3 * t ** 2 + 1) * ys[i] + (t ** 3 - 2 * t ** 2 + t) * h * m[i]
                    + (-2 * t ** 3 + 3 * t ** 2) * ys[i + 1] + (t ** 3 - t ** 2) * h * m[i + 1])
    raise ValueError(x)


def linear(rows, x):
    for (x0, y0), (x1, y1) in zip(rows, rows[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    raise ValueError(x)


def lfo_depth(i):
    low = [r for r in LFO_DEPTH_ROWS if r[0] <= 20]
    return pchip(low, i) if i <= 20 else linear([r for r in LFO_DEPTH_ROWS if r[0] >= 20], i)


def mod_depth(i):
    return pchip(MOD_DEPTH_ROWS, i)


def point_frequency(p):
    return 65.0 * (8000.0 / 65.0) ** (p / 167.0)


def scaled_sine(p):
    return 2 * math.sin(math.pi * point_frequency(p) / INTERNAL_RATE)


def column_value(kind, column, p):
    """Column `column` of curve type `kind` at point p (log-frequency grid)."""
    def raw(k, c, q):
        v = dict(TONE_ROWS[k])[q][c]
        return v / scaled_sine(q) if c < 2 else v
    shape0 = [(q, raw(0, column, q)) for q, _ in TONE_ROWS[0]]
    s = pchip(shape0, p)
    if kind == 0:
        v = s
    else:
        a0, a1 = shape0[0][1], shape0[2][1]
        b0, b1 = raw(kind, column, 0), raw(kind, column, 167)
        u = (s - a0) / (a1 - a0) if a1 != a0 else p / 167.0
        v = b0 + (b1 - b0) * u
    return v * scaled_sine(p) if column < 2 else v


def gain_to_code(c):
    if c <= 0:
        return 0
    m, e = math.frexp(c)
    mantissa = int(round((2 * m - 1) * 2048))
    exponent = e + 6
    if mantissa == 2048:
        exponent += 1
        mantissa = 0
    exponent = max(0, min(15, exponent))
    return (exponent << 11) | mantissa


def main():
    lfo = [f32(lfo_depth(i)) for i in range(128)]
    mod = [f32(mod_depth(i)) for i in range(61)]
    tone_floats = []
    tone_codes = []
    for kind in range(3):
        for p in range(TONE_POINTS):
            tone_floats.extend(f32(column_value(kind, c, p)) for c in range(4))
            tone_codes.extend(gain_to_code(column_value(kind, c, p)) for c in (4, 5))
    code_lines = '\n'.join('    ' + ' '.join('0x%04X,' % v for v in tone_codes[k:k + 12])
                           for k in range(0, len(tone_codes), 12))
    text = ('// Generated by nord/engine/synth/tools/make_synth_tables.py: do not edit by hand.\n'
            '#include "nord/engine/synth/detail/NordSynthDesignedTables.h"\n\n'
            'const float kNordSynthLfoDepth[kNordSynthLfoDepthSize] = {\n' + float_lines(lfo) + '\n};\n\n'
            'const float kNordSynthModDepth[kNordSynthModDepthSize] = {\n' + float_lines(mod) + '\n};\n\n'
            'const float kNordSynthToneCurveValues[kNordSynthToneCurveTypes * kNordSynthToneCurvePoints * 4] = {\n'
            + float_lines(tone_floats, 4) + '\n};\n\n'
            'const uint16_t kNordSynthToneCurveCodes[kNordSynthToneCurveTypes * kNordSynthToneCurvePoints * 2] = {\n'
            + code_lines + '\n};\n')
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'detail', 'NordSynthDesignedTables.cpp'), 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
