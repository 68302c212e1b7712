#!/usr/bin/env python3
"""Writes nord/engine/effects/detail/NordRotaryTables.cpp: the rotary speaker's
tables, all at 43402.34375 Hz.

Rotation rows have 65 entries per turn (entry 64 closes the cycle, equal to
entry 0). The delay rows follow the distance of a turning source to the
microphone, a raised cosine between each row's nearest and farthest delay;
the gain rows follow its beam, max * ((1 + cos) / 2)^k, so the horn is loud and
bright when it faces the microphone (the second and third gain rows, the
later taps of the path's short filter, are narrower beams). Each reflection
path faces the microphone at its own angle.
Drum: three delay rows (the direct sound, the far wall and an almost fixed
floor reflection) and two pairs of gain rows for the ambient and close
microphones.
Drive gain: 129 entries for drive 0..1, 1 + 7 d^2 (entry 128 repeats 127).
Saturation: 1025 entries for x = (i - 512) / 512, tanh(2x) / tanh(2), odd,
exactly -1, 0, 1 at the ends and the centre.
Responses: the horn's 360-tap and the drum's 400-tap bodies, each the impulse
response of a small resonant model (horn: band-pass around 2 kHz; drum:
low-pass with a cabinet resonance) faded out over its last quarter and
normalised so that, together with the path's fixed biquad cascade and output
scale, the path peaks at a magnitude of 1.
Input filter: a second-order high-pass at 30 Hz (b0, b1, a1, b2, a2).
Doppler kernels: 64 fractional positions (plus the closing one) of 4-tap
Hann-windowed sinc interpolators, each normalised to a sum of 1; the drum's
is cut off at half the band.

Run from the repository root:  python3 nord/engine/effects/tools/make_rotary_tables.py
"""
import cmath
import math
import os

from nord_table_source import float_lines, impulse, rbj as rbj_at

RATE = 43402.34375

# Horn paths: delay range (samples), gain maxima of the three rows, facing angle.
HORN_PATHS = [
    ((0.0, 31.1), (1.0, 0.659, 0.251), 0.0),
    ((31.5, 62.6), (0.42, 0.25, 0.10), 0.5),
    ((32.3, 63.4), (0.35, 0.21, 0.08), 0.3),
    ((41.8, 72.9), (0.30, 0.18, 0.07), 0.7),
]
DRUM_DELAYS = [(12.1, 42.6, 0.0), (142.6, 185.4, 0.5), (117.8, 120.2, 0.25)]
# Gain rows 3..6: ambient 1, close 1, ambient 2, close 2 as (low, high, facing, sharpness).
DRUM_GAINS = [(0.375, 1.0, 0.0, 1), (0.0, 0.992, 0.0, 2), (0.523, 0.703, 0.5, 1), (0.0, 1.0, 0.5, 2)]


def turn(k, facing):
    return (1.0 + math.cos(2 * math.pi * (k / 64.0 - facing))) / 2.0


def horn_rows():
    rows = []
    for (near, far), gains, facing in HORN_PATHS:
        rows.append([near + (far - near) * (1.0 - turn(k, facing)) for k in range(65)])
        for n, g in enumerate(gains):
            rows.append([g * turn(k, facing) ** (1 + n) for k in range(65)])
    return rows


def drum_rows():
    rows = [[near + (far - near) * (1.0 - turn(k, facing)) for k in range(65)] for near, far, facing in DRUM_DELAYS]
    for low, high, facing, sharp in DRUM_GAINS:
        rows.append([low + (high - low) * turn(k, facing) ** sharp for k in range(65)])
    return rows


def rbj(kind, f, q=0.7071, db=0.0):
    return rbj_at(kind, f, RATE, q, db)


HORN_CASCADE = [(0.05099213, 0.05027914, -1.9434977, 0.00083744526, 0.9480498),
                (0.1004529, -0.18611228, -1.9727066, 0.08805573, 0.9804195),
                (0.8496268, -1.7182515, -1.9868076, 0.8722174, 0.9870478),
                (0.84192634, -1.596463, -1.9449017, 0.7997427, 0.99015415)]
HORN_SCALE = 0.20164537
DRUM_CASCADE = [(0.13076663, -0.048743606, -1.4654214, 0.048632264, 0.81332576),
                (0.61930513, -1.1577792, -1.8607669, 0.58074546, 0.9632695)]
DRUM_SCALE = 0.013752341


def cascade_magnitude(cascade, f):
    z = cmath.exp(-1j * 2 * math.pi * f / RATE)
    h = 1.0
    for b0, b1, a1, b2, a2 in cascade:
        h *= (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
    return abs(h)


def body(sections, n, cascade, scale):
    h = impulse(sections, n)
    fade = n // 4
    for k in range(n - fade, n):
        h[k] *= 0.5 * (1 + math.cos(math.pi * (k - (n - fade) + 1) / (fade + 1)))
    peak = 0.0
    for j in range(300):
        f = 20.0 * (RATE / 2 / 20.0) ** (j / 299.0)
        own = abs(sum(t * cmath.exp(-1j * 2 * math.pi * f / RATE * k) for k, t in enumerate(h)))
        peak = max(peak, own * cascade_magnitude(cascade, f) * scale)
    return [t / peak for t in h]


def kernel(cutoff):
    out = []
    for p in range(65):
        frac = p / 64.0
        taps = []
        for t in range(-1, 3):
            x = t - frac
            s = cutoff * (math.sin(math.pi * cutoff * x) / (math.pi * cutoff * x) if x != 0 else 1.0)
            w = 0.5 * (1 + math.cos(math.pi * x / 2.5))
            taps.append(s * w)
        total = sum(taps)
        out.append([v / total for v in taps])
    return out


def array2(name, rows):
    return ('const float %s[%d][%d] = {\n' % (name, len(rows), len(rows[0]))
            + '\n'.join('  {\n' + float_lines(r) + '\n  },' for r in rows) + '\n};\n')


def main():
    drive = [1.0 + 7.0 * (i / 127.0) ** 2 for i in range(128)]
    drive.append(drive[-1])
    sat = [math.tanh(2.0 * (i - 512) / 512.0) / math.tanh(2.0) for i in range(1025)]
    sat[0], sat[512], sat[1024] = -1.0, 0.0, 1.0
    horn = body([rbj('hp', 800.0, 0.5412), rbj('hp', 800.0, 1.3066), rbj('peak', 2000.0, 1.5, 6.0),
                 rbj('lp', 7000.0, 0.7071)], 360, HORN_CASCADE, HORN_SCALE)
    drum = body([rbj('hp', 60.0, 0.7071), rbj('peak', 180.0, 2.0, 5.0), rbj('lp', 700.0, 0.5412),
                 rbj('lp', 700.0, 1.3066)], 400, DRUM_CASCADE, DRUM_SCALE)
    hp = rbj('hp', 30.0, 0.7071)
    parts = ['// Generated by nord/engine/effects/tools/make_rotary_tables.py: do not edit by hand.',
             '#include "nord/engine/effects/detail/NordRotaryTables.h"', '']
    parts.append(array2('kNordRotaryHornRows', horn_rows()))
    parts.append(array2('kNordRotaryDrumRows', drum_rows()))
    parts.append('const float kNordRotaryDriveGain[129] = {\n' + float_lines(drive) + '\n};\n')
    parts.append('const float kNordRotarySaturation[1025] = {\n' + float_lines(sat) + '\n};\n')
    parts.append('const float kNordRotaryHornResponse[360] = {\n' + float_lines(horn) + '\n};\n')
    parts.append('const float kNordRotaryDrumResponse[400] = {\n' + float_lines(drum) + '\n};\n')
    parts.append('const float kNordRotaryInputFilter[5] = {\n' + float_lines([hp[0], hp[1], hp[3], hp[2], hp[4]]) + '\n};\n')
    parts.append(array2('kNordRotaryHornKernel', kernel(1.0)))
    parts.append(array2('kNordRotaryDrumKernel', kernel(0.5)))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'detail', 'NordRotaryTables.cpp'), 'w') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
