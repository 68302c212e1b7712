#!/usr/bin/env python3
"""Writes nord/engine/piano/detail/NordPianoTonePresets.cpp: the 25 tone presets
of the piano tone filter as biquad sections at 43402.34375 Hz, stored as
b0, b1, c1, b2, c2 (y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2).

Presets 16, 17 and 20 are given section by section and copied as they are.
Every other preset is known only by its magnitude at eleven frequencies and
its number of sections: each is fitted here with that many sections, each a
pole pair and a zero pair (radius and angle) and one overall gain, to the
tabled magnitudes and to the straight lines between them over log frequency
(so nothing rings between the tabled points). The fit is a seeded random
coordinate search run with two budgets, keeping the closer result, so the
output is the same on every run (about ten minutes).

Run from the repository root:  python3 nord/engine/piano/tools/make_tone_presets.py
"""
import cmath
import math
import os
import random

FS = 43402.34375
FREQS = [50, 100, 250, 500, 1000, 2000, 3500, 5000, 8000, 12000, 16000]

# preset: (sections, magnitudes in dB at FREQS)
TABLE = {
    0: (0, [0] * 11),
    1: (3, [-9.1, -3.9, -0.1, -1.5, -5.9, -9.9, -11.5, -12.0, -12.3, -12.4, -12.4]),
    2: (3, [-14.0, -8.3, -2.3, -0.1, 0.3, -1.1, -2.5, -2.9, -3.1, -3.2, -3.2]),
    3: (3, [-12.4, -7.1, -2.1, -0.6, -0.6, -1.9, -3.2, -3.5, -3.7, -3.8, -3.8]),
    4: (2, [-15.2, -2.4, 3.5, 4.2, 6.6, 5.8, 3.6, 2.8, 2.3, 2.1, 2.0]),
    5: (3, [-5.4, -5.8, -5.2, -1.5, 4.8, 4.7, 3.1, 2.5, 2.1, 2.0, 1.9]),
    6: (4, [-13.4, -8.4, -4.2, -1.8, 3.7, 4.6, 2.9, 2.4, 2.1, 2.0, 1.9]),
    7: (4, [-10.1, -6.4, -4.1, -2.6, 2.8, 4.2, 2.6, 2.2, 1.9, 1.8, 1.8]),
    8: (3, [-27.0, -21.0, -13.0, -6.9, -0.5, 6.5, 9.4, 8.0, 6.1, 5.4, 5.1]),
    9: (4, [-5.7, -5.9, -7.0, -15.8, -5.4, 4.9, 7.0, 6.1, 4.8, 4.1, 3.9]),
    10: (5, [-15.2, -9.9, -5.2, -4.0, -4.8, 0.3, 6.8, 6.0, 4.6, 4.0, 3.8]),
    11: (5, [-10.2, -5.3, -1.6, -0.7, -0.2, 4.1, 9.1, 8.2, 6.7, 6.2, 6.0]),
    12: (3, [-14.8, -2.0, 9.1, 8.4, 7.7, 5.7, -2.6, 9.0, 7.7, 7.8, 7.9]),
    13: (3, [-8.7, -9.0, -8.2, -2.9, 2.1, 3.4, 5.5, 6.6, 3.8, 3.1, 2.9]),
    14: (5, [-18.2, -12.3, -4.9, -0.3, 3.3, 4.0, -6.2, 8.0, 4.7, 3.7, 3.4]),
    15: (5, [-4.4, -4.3, -3.7, -1.8, 2.9, 3.1, -7.8, 6.7, 3.7, 2.3, 1.8]),
    18: (2, [0, 0, 0, 0.1, 0.2, 1.1, 5.3, 10.0, 9.9, 7.7, 6.7]),
    19: (2, [2.0, 2.0, 2.0, 2.0, 1.9, 0.5, -7.2, -17.7, -35.9, -56.3, -79.2]),
    21: (2, [0, 0.1, 0.4, 1.6, 5.5, 12.7, 12.5, 14.0, 10.5, 4.3, 1.4]),
    22: (10, [-4.4, -2.6, -2.1, -1.9, 2.6, 16.1, 17.5, 18.3, 19.0, 18.7, 17.5]),
    23: (9, [5.7, 8.4, -1.5, -3.8, -3.6, 10.5, 17.1, 19.3, 20.6, 20.8, 20.1]),
    24: (8, [5.1, 6.9, -6.4, -22.1, -2.3, 11.6, 17.5, 19.4, 20.6, 20.6, 19.4]),
}

GIVEN = {
    16: [(0.03454864025115967, 0.06909728795289993, 1.5947976112365723, 0.03454864025115967, -0.6640589237213135)],
    17: [(1.0614655017852783, -1.9005589485168457, 1.9005589485168457, 0.8488937020301819, -0.9103592038154602)],
    20: [(1.222455620765686, -1.719559907913208, 1.719559907913208, 0.5717840194702148, -0.7942395806312561)],
}

# Fit points: the tabled ones (weighted) and points between them on straight
# lines over log frequency.
def targets(db):
    pts = [(f, d, 20.0) for f, d in zip(FREQS, db)]
    for (f0, d0), (f1, d1) in zip(zip(FREQS, db), list(zip(FREQS, db))[1:]):
        for t in (0.25, 0.5, 0.75):
            f = math.exp(math.log(f0) + t * (math.log(f1) - math.log(f0)))
            pts.append((f, d0 + t * (d1 - d0), 0.5))
    return [(cmath.exp(-2j * math.pi * f / FS), d, w) for f, d, w in pts]


def sections_of(params, n):
    out = []
    for i in range(n):
        rz, tz, rp, tp = params[4 * i:4 * i + 4]
        rp = min(max(rp, 0.0), 0.995)
        rz = min(max(rz, 0.0), 1.5)
        b = (1.0, -2.0 * rz * math.cos(tz), rz * rz)
        a1, a2 = -2.0 * rp * math.cos(tp), rp * rp
        out.append([b[0], b[1], b[2], a1, a2])
    g = 10.0 ** (params[4 * n] / 20.0)
    out[0] = [out[0][0] * g, out[0][1] * g, out[0][2] * g, out[0][3], out[0][4]]
    return out


def response_db(secs, z1):
    h = 1.0
    for b0, b1, b2, a1, a2 in secs:
        h *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1)
    return 20.0 * math.log10(max(abs(h), 1e-12))


def cost(params, n, pts):
    secs = sections_of(params, n)
    return sum(w * (response_db(secs, z1) - d) ** 2 for z1, d, w in pts)


def fit(preset, n, db, iterations):
    rng = random.Random(1000 + preset)
    pts = targets(db)
    best_params, best_cost = None, float('inf')
    for attempt in range(8):
        params = []
        for i in range(n):
            f = math.exp(math.log(60.0) + (i + 0.5) / n * (math.log(15000.0) - math.log(60.0)))
            t = 2.0 * math.pi * f / FS * rng.uniform(0.7, 1.4)
            params += [0.9, t, 0.9, t]
        params.append(db[4])
        c = cost(params, n, pts)
        step = [0.05, 0.1, 0.05, 0.1] * n + [2.0]
        for it in range(iterations):
            i = rng.randrange(len(params))
            trial = list(params)
            trial[i] += rng.gauss(0.0, step[i])
            if i % 4 in (1, 3) and i < 4 * n:
                trial[i] = min(max(trial[i], 0.0), math.pi)
            tc = cost(trial, n, pts)
            if tc < c:
                params, c = trial, tc
                step[i] *= 1.3
            else:
                step[i] *= 0.93
                step[i] = max(step[i], 1e-5)
        if c < best_cost:
            best_params, best_cost = params, c
    secs = sections_of(best_params, n)
    err = max(abs(response_db(secs, cmath.exp(-2j * math.pi * f / FS)) - d) for f, d in zip(FREQS, db))
    return secs, err


def main():
    presets = {}
    report = []
    for p in range(25):
        if p in GIVEN:
            presets[p] = [tuple(s) for s in GIVEN[p]]
            continue
        if p not in TABLE or TABLE[p][0] == 0:
            presets[p] = []
            continue
        n, db = TABLE[p]
        # Two search budgets from the same seed; the closer fit is kept.
        secs, err = min((fit(p, n, db, iterations) for iterations in (9000, 24000)), key=lambda r: r[1])
        presets[p] = [(b0, b1, -a1, b2, -a2) for b0, b1, b2, a1, a2 in secs]
        report.append('preset %d: %d sections, worst tabled error %.2f dB' % (p, n, err))
    lines = [
        '// Generated by nord/engine/piano/tools/make_tone_presets.py: do not edit.',
        '#include "nord/engine/piano/detail/NordPianoTonePresets.h"',
        '',
        'namespace NordPianoTonePresets',
        '{',
        'const Preset kPresets[25] = {',
    ]
    for p in range(25):
        secs = presets[p]
        body = ', '.join('{ %s }' % ', '.join('%.17g' % v for v in s) for s in secs)
        lines.append('    { %d, { %s } }, // %d' % (len(secs), body, p))
    lines += ['};', '} // namespace NordPianoTonePresets', '']
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'detail', 'NordPianoTonePresets.cpp'), 'w') as f:
        f.write('\n'.join(lines))
    print('\n'.join(report))


if __name__ == '__main__':
    main()
