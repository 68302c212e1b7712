#!/usr/bin/env python3
"""Writes nord/engine/effects/detail/NordReverb2Table.cpp: the 30 voicings of
the second reverb kind (BOOTH, ROOM, STAGE, HALL, CATHEDRAL; three tones;
two forms), row = (size * 3 + tone) * 2 + form, 61 four-byte values a row in
the order of NordReverb2Row.

The network (NordReverb2Unit::runNetwork, modelled in `network` below) runs
at 43402.34375 Hz, two samples per run. Per channel: the send is smoothed
(0.35), scaled by the input gain and diffused by four Schroeder allpasses in
the float line; it enters the channel's lane of the compact memory together
with the other channel's loop tail (damped, through a short loop allpass in
the float line, times the decay). Along the memory: an entry delay, allpass A,
a plain stretch, allpass B (its output times the decay again), and the long
tail, read back (slowly modulated) as the loop tail. Six taps along the line
make the output.

Row values:
- gains[10]: input gain; allpass A, allpass B and loop allpass gains; input
  diffusion 1; decay; input diffusion 2; diffuser gain 3; damping (pole of the
  loop's one-pole low-pass); diffuser gain 4.
- loop allpass length (float-line samples).
- four diffuser stages as (left, right) lengths; a negative length gives the
  stage the negative of its gain.
- left and right memory taps as steps from the previous tap (the first from
  the write position): entry end, line end, allpass A end, allpass A start,
  allpass A end, allpass B start, allpass B end, allpass B start, allpass B
  end, then six output taps (far, near, far, near, far, near) and the
  modulated loop tail. The line end bounds the modulated read.
- output gain, six output weights (equal magnitude, alternating sign),
  modulation increment per run (98957 = 0.5 Hz at 21701.171875 runs a second)
  and depth (memory frames), closing 0.

Given rows kept exactly: BOOTH neutral (row 0) and CATHEDRAL neutral, first
form (row 24): its gains, loop length, first three left steps (1788, 17112,
-16676) and output gain. Between them the sizes move with t = size / 4:
input gain and damping linearly, the allpass gains linearly in magnitude,
the loop length and all lengths inside the memory geometrically (entry delay
262 -> 1788, allpasses and plain stretch x 2.2371 so allpass A is 434 at
CATHEDRAL, the tail so the loop read sits 200 frames below the line end
18900), the float-line diffusers x 1.8 at CATHEDRAL (all stages and the loop
allpasses fit the 3140-float line), and the decay on a log-log line
(ln(-ln g) linear in t; at two decay points a half-pass the loop falls by
decay^2, 0.031 at BOOTH and 0.755 at CATHEDRAL: a reverberation time of
about 0.4, 0.8, 1.9, 4.9 and 9 s from BOOTH to CATHEDRAL).
Tones: 0 neutral; 1 dark (damping pole 1 - 0.55 (1 - p), decay^1.15);
2 bright (damping pole 0.4 p, decay^0.98). Second form: longer (decay^0.9,
at most 0.9) and denser (input diffusion 0.7); CATHEDRAL's second form
(CHORALE) also modulates faster and deeper (197914, 138.89).
Normalised: each row's output gain makes the energy of its first half
second of impulse response (both channels, impulse in both) follow a
geometric line between the two given rows' energies; rows 0 and 24 keep their
given gains.

Run from the repository root:  python3 nord/engine/effects/tools/make_reverb2_table.py
"""
import math
import os

from nord_table_source import f32, float_lines

NETWORK_RATE = 43402.34375
MEMORY_LENGTH = 20480
LINE_LENGTH = 3140
WEIGHT = 0.33542
SIGNS = [1, -1, 1, -1, 1, -1]

# Given rows (variation 0, first form).
BOOTH_GAINS = [0.21, -0.035, 0.035, -0.035, 0.62, 0.17579, 0.62, -0.48, 0.12578, 0.7]
CATHEDRAL_GAINS = [0.35, -0.63, 0.63, -0.63, 0.62, 0.86884, 0.62, -0.48, 0.46606, 0.5]
BOOTH_LOOP, CATHEDRAL_LOOP = 62, 140
BOOTH_DIFFUSERS = [-64, 144, -86, 242, -162, 384, -228, 224]
BOOTH_LEFT = [262, 13330, -13134, -194, 194, 798, 668, -668, 668, 8870, -9780, 10616, -9828, 10744, -9966, 10760]
BOOTH_RIGHT = [262, 13416, -13200, -214, 214, 734, 712, -712, 712, 8796, -9640, 10700, -9960, 10524, -9788, 10728]
BOOTH_OUTPUT, CATHEDRAL_OUTPUT = 2.385, 0.37549
CATHEDRAL_ENTRY, CATHEDRAL_LINE_END, CATHEDRAL_ALLPASS_A = 1788, 18900, 434
CATHEDRAL_GAP = 200  # line end minus loop read, left; the right keeps its proportion
DIFFUSER_GROWTH = 1.8
SLOW, FAST = (98957, 34.722), (197914, 138.89)


def addresses(steps):
    out, a = [], 0
    for s in steps:
        a += s
        out.append(a)
    return out


def steps_of(addr):
    return [addr[0]] + [addr[k] - addr[k - 1] for k in range(1, len(addr))]


def memory_layout(booth_steps, t, internal, tail_scale, gap):
    """The sixteen tap addresses of one channel at size fraction t."""
    a = addresses(booth_steps)
    entry = round(a[0] * (CATHEDRAL_ENTRY / a[0]) ** t)
    la, stretch, lb = a[2] - a[3], a[5] - a[4], a[6] - a[5]
    la, stretch, lb = (round(v * internal ** t) for v in (la, stretch, lb))
    tail0 = a[15] - a[6]
    n = [0] * 16
    n[0] = entry
    n[3] = entry + (a[3] - a[0])
    n[2] = n[4] = n[3] + la
    n[5] = n[7] = n[4] + stretch
    n[6] = n[8] = n[5] + lb
    tail = round(tail0 * tail_scale ** t)
    n[15] = n[6] + tail
    n[1] = n[15] + round(gap)

    def place(x, lo0, hi0, lo, hi):
        return lo + round((x - lo0) * (hi - lo) / (hi0 - lo0))

    n[9] = place(a[9], a[6], a[15], n[6], n[15])
    n[10] = place(a[10], a[4], a[5], n[4], n[5])
    n[11] = place(a[11], a[6], a[15], n[6], n[15])
    n[12] = place(a[12], a[5], a[6], n[5], n[6])
    n[13] = place(a[13], a[6], a[15], n[6], n[15])
    n[14] = place(a[14], a[6], a[15], n[6], n[15])
    return n


def internal_scale():
    a = addresses(BOOTH_LEFT)
    return CATHEDRAL_ALLPASS_A / (a[2] - a[3])


def tail_scale():
    """Chosen so the left loop read sits CATHEDRAL_GAP below the line end at CATHEDRAL."""
    k = internal_scale()
    a = addresses(BOOTH_LEFT)
    n6 = CATHEDRAL_ENTRY + (a[3] - a[0]) + round((a[2] - a[3]) * k) + round((a[5] - a[4]) * k) + round(
        (a[6] - a[5]) * k)
    return (CATHEDRAL_LINE_END - CATHEDRAL_GAP - n6) / (a[15] - a[6])


def neutral(size):
    t = size / 4.0
    lerp = lambda a, b: a + (b - a) * t
    g = [lerp(a, b) for a, b in zip(BOOTH_GAINS, CATHEDRAL_GAINS)]
    la, lc = math.log(-math.log(BOOTH_GAINS[5])), math.log(-math.log(CATHEDRAL_GAINS[5]))
    g[5] = math.exp(-math.exp(la + (lc - la) * t))
    if size == 0:
        g = list(BOOTH_GAINS)
    if size == 4:
        g = list(CATHEDRAL_GAINS)
    loop = round(BOOTH_LOOP * (CATHEDRAL_LOOP / BOOTH_LOOP) ** t)
    diffusers = [int(math.copysign(round(abs(v) * DIFFUSER_GROWTH ** t), v)) for v in BOOTH_DIFFUSERS]
    k, ts = internal_scale(), tail_scale()
    a_left, a_right = addresses(BOOTH_LEFT), addresses(BOOTH_RIGHT)
    gap_left = (a_left[1] - a_left[15]) * (CATHEDRAL_GAP / (a_left[1] - a_left[15])) ** t
    gap_right = (a_right[1] - a_right[15]) * (CATHEDRAL_GAP / (a_left[1] - a_left[15])) ** t
    left = memory_layout(BOOTH_LEFT, t, k, ts, gap_left)
    right = memory_layout(BOOTH_RIGHT, t, k, ts, gap_right)
    return g, loop, diffusers, left, right


def row_values(size, tone, form):
    g, loop, diffusers, left, right = neutral(size)
    g = list(g)
    if tone == 1:
        g[8] = 1.0 - 0.55 * (1.0 - g[8])
        g[5] = g[5] ** 1.15
    elif tone == 2:
        g[8] = 0.4 * g[8]
        g[5] = g[5] ** 0.98
    if form == 1:
        g[5] = min(g[5] ** 0.9, 0.9)
        g[4] = g[6] = 0.7
    modulation = FAST if (size == 4 and form == 1) else SLOW
    return g, loop, diffusers, left, right, modulation


def network(g, loop, diffusers, left, right, modulation, seconds=0.5):
    """Float model of NordReverb2Unit::runNetwork: the wet energy (output gain
    1) of the first `seconds` after an impulse in both channels."""
    n = int(seconds * NETWORK_RATE)
    regions = []
    start = 0
    for k in range(4):
        for c in range(2):
            length = abs(diffusers[2 * k + c])
            regions.append((start, start + length, f32(math.copysign(1.0, diffusers[2 * k + c])) * g[(4, 6, 7, 9)[k]]))
            start += length + 1
    loop_regions = [(start, start + loop), (start + loop + 1, start + 2 * loop + 1)]
    line = [0.0] * (LINE_LENGTH + 2)
    memory = [[0.0] * MEMORY_LENGTH, [0.0] * MEMORY_LENGTH]
    lpos, mpos = (LINE_LENGTH + 2) // 2, MEMORY_LENGTH // 2
    smooth, damp = [0.0, 0.0], [0.0, 0.0]
    taps = (left, right)
    phase = 0
    increment, depth = modulation
    energy = 0.0
    L2 = LINE_LENGTH + 2

    def mread(c, age):
        return memory[c][(mpos + age) % MEMORY_LENGTH]

    def mwrite(c, age, v):
        memory[c][(mpos + age) % MEMORY_LENGTH] = v

    for i in range(n):
        if i % 2 == 0:
            phase = (phase + increment) & 0xFFFFFFFF
        x = 1.0 if i == 0 else 0.0
        tails = []
        for c in range(2):
            p = (phase + (0 if c == 0 else 0x80000000)) & 0xFFFFFFFF
            signed = p - (1 << 32) if p >= (1 << 31) else p
            tri = abs(signed * 4.65661287307739257812e-10)
            pos = taps[c][15] + depth * tri
            whole = int(pos)
            f = pos - whole
            tails.append(mread(c, whole) * (1.0 - f) + mread(c, whole + 1) * f)
        for c in range(2):
            smooth[c] += 0.35 * (x - smooth[c])
            v = g[0] * smooth[c]
            for k in range(4):
                s, e, gain = regions[2 * k + c]
                d = line[(lpos + e) % L2]
                w = gain * d + v
                line[(lpos + s) % L2] = w
                v = d - gain * w
            damp[c] = (1.0 - g[8]) * tails[1 - c] + g[8] * damp[c]
            s, e = loop_regions[c]
            d = line[(lpos + e) % L2]
            w = g[3] * d + damp[c]
            line[(lpos + s) % L2] = w
            q = d - g[3] * w
            a = taps[c]
            mwrite(c, 0, v + g[5] * q)
            entry = mread(c, a[0])
            d = mread(c, a[2])
            w = entry + g[1] * d
            mwrite(c, a[3], w)
            mwrite(c, a[4], d - g[1] * w)
            x2 = mread(c, a[5])
            d2 = mread(c, a[6])
            w2 = x2 + g[2] * d2
            mwrite(c, a[7], w2)
            mwrite(c, a[8], g[5] * (d2 - g[2] * w2))
            out = 0.0
            for k in range(6):
                out += SIGNS[k] * WEIGHT * mread(c, a[9 + k])
            energy += out * out
        mpos = (mpos - 1) % MEMORY_LENGTH
        lpos = (lpos - 1) % L2
    return energy


def main():
    rows = []
    energies = {}
    for size in range(5):
        for tone in range(3):
            for form in range(2):
                values = row_values(size, tone, form)
                energies[(size, tone, form)] = network(*values)
                rows.append((size, tone, form, values))
    target0 = BOOTH_OUTPUT ** 2 * energies[(0, 0, 0)]
    target4 = CATHEDRAL_OUTPUT ** 2 * energies[(4, 0, 0)]
    parts = ['// Generated by nord/engine/effects/tools/make_reverb2_table.py: do not edit by hand.',
             '#include "nord/engine/effects/detail/NordReverb2Table.h"', '',
             'const NordReverb2Row kNordReverb2Rows[kNordReverb2RowCount] = {']
    for size, tone, form, (g, loop, diffusers, left, right, modulation) in rows:
        if (size, tone, form) == (0, 0, 0):
            gain = BOOTH_OUTPUT
        elif (size, tone, form) == (4, 0, 0):
            gain = CATHEDRAL_OUTPUT
        else:
            t = size / 4.0
            target = target0 ** (1.0 - t) * target4 ** t
            gain = math.sqrt(target / energies[(size, tone, form)])
        ints = lambda vs: ', '.join(str(v) for v in vs)
        parts.append('    // size %d, tone %d, form %d' % (size, tone, form))
        parts.append('    { {\n' + float_lines(g, 5) + '\n      },')
        parts.append('      %d,' % loop)
        parts.append('      { %s },' % ints(diffusers))
        parts.append('      { %s },' % ints(steps_of(left)))
        parts.append('      { %s },' % ints(steps_of(right)))
        parts.append('      ' + float_lines([gain]).strip())
        parts.append('      {\n' + float_lines([s * WEIGHT for s in SIGNS]) + '\n      },')
        parts.append('      %d, %s 0 },' % (modulation[0], float_lines([modulation[1]]).strip()))
    parts.append('};\n')
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'detail', 'NordReverb2Table.cpp'), 'w') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
