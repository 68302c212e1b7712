#!/usr/bin/env python3
"""Writes nord/engine/effects/detail/NordAmpTables.cpp: the amplifier's tables.

- Drive gains P (pre-gain) and Q (post-gain), 129 entries, entry 128 repeating
  entry 127: a monotone cubic (Fritsch-Carlson) through the voicing rows in the
  logarithm of the gain, so P rises and Q falls smoothly through them.
- Saturation curve, 1025 entries for x = (i - 512) / 512: a tanh on each side,
  each fitted so it passes exactly through its end value and its first step
  (positive side 0.3125 at full scale, negative side -0.9999999): steep and
  soon flat on the positive side, nearly a sine on the negative one. Strictly
  increasing, 0 at the centre.
- Preamp coefficient sets: the six voicings, as they are.
- Cabinets: three sets of 192 values (tail delay, tail gain, 128 head taps, two
  spare zeros, twelve tail biquads). The head is the first 128 samples of a
  speaker model (high-pass, presence peak, fourth-order low-pass) faded out over
  its last 32 taps and normalised to a peak magnitude of 1; the tail is a
  cascade of a high-pass, two low-pass sections and nine body resonances,
  normalised to a peak magnitude of 1. Designed at 86804.6875 Hz.
- Tone frequency: 129 values x 2^-23, a monotone cubic in the logarithm
  through the rows at positions 0, 64 and 127 (entry 128 repeats 127).
- Tone damping rows A and B, 121 entries for -15..+15 dB in quarter decibels:
  A a monotone cubic in the logarithm through 0.5, 0.17678 and 0.0027621;
  B exactly 0.5 up to 0 dB, then a monotone cubic leaving 0.5 flat and
  falling to 0.0077344.

Run from the repository root:  python3 nord/engine/effects/tools/make_amp_tables.py
"""
import cmath
import math
import os

from nord_table_source import float_lines, impulse, rbj as rbj_at

RATE = 86804.6875

P_ROWS = [(0, 0.0036652), (62, 0.0692296), (127, 0.6979561)]
Q_ROWS = [(0, 0.126), (62, 0.0117290), (127, 0.0032963)]
SAT_POSITIVE_END, SAT_POSITIVE_FIRST = 0.31250, 0.0030569
SAT_NEGATIVE_END, SAT_NEGATIVE_FIRST = 0.9999999, 0.0030681
TONE_ROWS = [(0, 521), (64, 21049), (127, 8388607)]
DAMPING_A_ROWS = [(0, 0.5), (60, 0.17678), (120, 0.0027621)]
DAMPING_B_ROWS = [(60, 0.5), (120, 0.0077344)]

PREAMP_SETS = [
    [2.97951, -5.50204, 2.55516, -1.72874, 0.761372, 3.25942, -6.41982, 3.17117, -1.60495, 0.607649, 16, 10],
    [1, -1.98465, 0.984763, -1.98465, 0.984763, 3.23049, -6.40759, 3.18398, -1.83074, 0.832706, 16, 10],
    [13.2473, -24.8805, 11.6952, -1.52202, 0.591041, 0.702772, -1.39966, 0.696898, -1.99951, 0.999528, 16, 10],
    [0.996591, -1.98617, 0.98974, -1.98617, 0.986331, 3.38162, -6.70764, 3.33041, -1.91647, 0.917725, -3, 10],
    [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 16, 10],
    [1.66521, -3.33042, 1.66521, -1.95866, 0.959482, 0.017286, 0.0345721, 0.017286, -1.59208, 0.661224, 16, 10],
]

# Per cabinet: tail delay, tail gain, head (high-pass Hz, presence Hz, presence
# dB, low-pass Hz), tail (high-pass Hz, low-pass Hz, nine resonances (Hz, dB, Q)).
CABINETS = [
    (114, 0.05823, (85.0, 2200.0, 5.0, 5200.0),
     (75.0, 4800.0, [(110, 5, 3), (180, -3, 2), (420, 3, 2.5), (760, -2, 2), (1300, 3, 3), (1900, -4, 3),
                     (2600, 4, 2.5), (3300, -3, 3), (4100, 2, 3)])),
    (114, 0.11979, (65.0, 1600.0, 4.0, 4300.0),
     (60.0, 4000.0, [(95, 6, 2.5), (150, 2, 2), (330, -3, 2), (640, 2, 2), (1150, 3, 3), (1700, -3, 3),
                     (2300, 5, 2.5), (2900, -4, 3), (3600, 2, 3)])),
    (121, 0.026131, (140.0, 2800.0, 6.0, 3700.0),
     (130.0, 3500.0, [(170, 4, 3), (260, -3, 2), (520, 3, 2.5), (900, -3, 2), (1400, 4, 3), (2000, -2, 3),
                      (2700, 5, 2.5), (3200, -3, 3), (3900, 2, 3)])),
]


def pchip(rows, n_from, n_to, log=True, flat_start=False):
    """Monotone cubic through (index, value) rows, values at every integer."""
    xs = [float(r[0]) for r in rows]
    ys = [math.log(r[1]) if log else float(r[1]) for r in rows]
    h = [xs[k + 1] - xs[k] for k in range(len(xs) - 1)]
    d = [(ys[k + 1] - ys[k]) / h[k] for k in range(len(h))]
    m = [0.0] * len(xs)
    m[0], m[-1] = d[0], d[-1]
    for k in range(1, len(xs) - 1):
        if d[k - 1] * d[k] <= 0.0:
            m[k] = 0.0
        else:
            w1, w2 = 2 * h[k] + h[k - 1], h[k] + 2 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])
    # End slopes of a three-point monotone cubic: keep them inside 0..3 d.
    for k, dk in ((0, d[0]), (len(xs) - 1, d[-1])):
        if m[k] * dk <= 0.0:
            m[k] = 0.0
        elif abs(m[k]) > 3.0 * abs(dk):
            m[k] = 3.0 * dk
    if flat_start:
        m[0] = 0.0
    out = []
    for i in range(n_from, n_to + 1):
        k = max(j for j in range(len(h)) if xs[j] <= i) if i < xs[-1] else len(h) - 1
        t = (i - xs[k]) / h[k]
        h00, h10 = 2 * t ** 3 - 3 * t ** 2 + 1, t ** 3 - 2 * t ** 2 + t
        h01, h11 = -2 * t ** 3 + 3 * t ** 2, t ** 3 - t ** 2
        v = h00 * ys[k] + h10 * h[k] * m[k] + h01 * ys[k + 1] + h11 * h[k] * m[k + 1]
        out.append(math.exp(v) if log else v)
    exact = dict(rows)
    return [exact.get(i, out[i - n_from]) for i in range(n_from, n_to + 1)]


def tanh_through(end, first, step):
    """a, b with a tanh(b) = end and a tanh(b step) = first."""
    lo, hi = 1e-6, 60.0
    for _ in range(200):
        b = (lo + hi) / 2
        ratio = math.tanh(b * step) / math.tanh(b)
        if ratio > first / end:
            hi = b
        else:
            lo = b
    b = (lo + hi) / 2
    return end / math.tanh(b), b


def saturation():
    ap, bp = tanh_through(SAT_POSITIVE_END, SAT_POSITIVE_FIRST, 1.0 / 512)
    an, bn = tanh_through(SAT_NEGATIVE_END, SAT_NEGATIVE_FIRST, 1.0 / 512)
    out = []
    for i in range(1025):
        x = (i - 512) / 512.0
        out.append(ap * math.tanh(bp * x) if x >= 0 else an * math.tanh(bn * x))
    out[0], out[511], out[512], out[513], out[1024] = (-SAT_NEGATIVE_END, -SAT_NEGATIVE_FIRST, 0.0,
                                                       SAT_POSITIVE_FIRST, SAT_POSITIVE_END)
    return out


def rbj(kind, f, q=0.7071, db=0.0):
    return rbj_at(kind, f, RATE, q, db)


def response(sections, f):
    z = cmath.exp(-1j * 2 * math.pi * f / RATE)
    h = 1.0
    for b0, b1, b2, a1, a2 in sections:
        h *= (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
    return h


def grid():
    return [10.0 * (RATE / 2 / 10.0) ** (k / 1999.0) for k in range(2000)]


def fir_peak(taps):
    return max(abs(sum(t * cmath.exp(-1j * 2 * math.pi * f / RATE * k) for k, t in enumerate(taps)))
               for f in grid()[::8])


def cabinet(spec):
    delay, gain, (hp, pf, pdb, lp), (thp, tlp, resonances) = spec
    head_sections = [rbj('hp', hp, 0.8), rbj('peak', pf, 1.2, pdb), rbj('lp', lp, 0.5412), rbj('lp', lp, 1.3066)]
    head = impulse(head_sections, 128)
    for k in range(96, 128):
        head[k] *= 0.5 * (1 + math.cos(math.pi * (k - 95) / 33.0))
    peak = fir_peak(head)
    head = [t / peak for t in head]
    tail = [rbj('hp', thp, 0.7071), rbj('lp', tlp, 0.5412), rbj('lp', tlp, 1.3066)]
    tail += [rbj('peak', f, q, db) for f, db, q in resonances]
    tpeak = max(abs(response(tail, f)) for f in grid())
    tail[0] = [tail[0][0] / tpeak, tail[0][1] / tpeak, tail[0][2] / tpeak, tail[0][3], tail[0][4]]
    values = [float(delay), gain] + head + [0.0, 0.0]
    for b0, b1, b2, a1, a2 in tail:
        values += [b0, b1, a1, b2, a2]
    assert len(values) == 192
    return values


def fmt(values, per_line=6, integer=False):
    lines = []
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        if integer:
            lines.append('    ' + ' '.join('%d,' % v for v in chunk))
        else:
            lines.append(float_lines(chunk, per_line))
    return '\n'.join(lines)


def main():
    p = pchip(P_ROWS, 0, 127)
    q = pchip(Q_ROWS, 0, 127)
    tone = [int(round(v)) for v in pchip(TONE_ROWS, 0, 127)]
    damping_a = pchip(DAMPING_A_ROWS, 0, 120)
    damping_b = [0.5] * 60 + pchip(DAMPING_B_ROWS, 60, 120, flat_start=True)
    parts = ['// Generated by nord/engine/effects/tools/make_amp_tables.py: do not edit by hand.',
             '#include "nord/engine/effects/detail/NordAmpTables.h"', '']
    parts.append('const float kNordAmpPreGain[129] = {\n' + fmt(p + [p[-1]]) + '\n};\n')
    parts.append('const float kNordAmpPostGain[129] = {\n' + fmt(q + [q[-1]]) + '\n};\n')
    parts.append('const float kNordAmpSaturation[1025] = {\n' + fmt(saturation()) + '\n};\n')
    parts.append('const float kNordAmpPreampSets[6][12] = {\n'
                 + '\n'.join('  {\n' + fmt(s) + '\n  },' for s in PREAMP_SETS) + '\n};\n')
    parts.append('const float kNordAmpCabinets[3][192] = {\n'
                 + '\n'.join('  {\n' + fmt(cabinet(c)) + '\n  },' for c in CABINETS) + '\n};\n')
    parts.append('const std::int32_t kNordAmpToneFrequency[129] = {\n' + fmt(tone + [tone[-1]], 8, True) + '\n};\n')
    parts.append('const float kNordAmpToneDampingA[121] = {\n' + fmt(damping_a) + '\n};\n')
    parts.append('const float kNordAmpToneDampingB[121] = {\n' + fmt(damping_b) + '\n};\n')
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'detail', 'NordAmpTables.cpp'), 'w') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
