#!/usr/bin/env python3
"""Writes nord/engine/effects/detail/NordPhaserSweepTable.cpp: the phaser's
sweep table, 129 first-order allpass tangent values tan(pi f / 86804.6875) on a
logarithmic frequency grid from about 10.5 Hz (entry 0) to 12 kHz (entry 128),
about 2^(1/12.5) apart.

The phaser is voiced by eleven rows (entries 0, 16, ..., 112, 127 and 128);
they are kept exactly. Between two of them the frequency rises by one constant
ratio per entry (straight lines in log frequency), so the grid is smooth and
the table strictly increasing.

Run from the repository root:  python3 nord/engine/effects/tools/make_phaser_sweep_table.py
"""
import math
import struct

from table_source import write_float_table

REFERENCE_RATE = 86804.6875
# Entry -> tangent value the sweep is voiced by.
ROWS = [(0, 0.000379), (16, 0.000914), (32, 0.002206), (48, 0.005322), (64, 0.012842), (80, 0.030992),
        (96, 0.074889), (112, 0.182327), (127, 0.436789), (128, 0.46483)]


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def frequency_of(tangent):
    return math.atan(tangent) * REFERENCE_RATE / math.pi


def entry(i):
    rows = dict(ROWS)
    if i in rows:
        return rows[i]
    for (i0, t0), (i1, t1) in zip(ROWS, ROWS[1:]):
        if i0 < i < i1:
            l0, l1 = math.log(frequency_of(t0)), math.log(frequency_of(t1))
            f = math.exp(l0 + (l1 - l0) * (i - i0) / (i1 - i0))
            return math.tan(math.pi * f / REFERENCE_RATE)
    raise ValueError(i)


def main():
    values = [f32(entry(i)) for i in range(129)]
    write_float_table('nord/engine/effects/tools/make_phaser_sweep_table.py',
                      'nord/engine/effects/detail/NordPhaserSweepTable.h', 'kNordPhaserSweepTable',
                      'kNordPhaserSweepTableSize', values, 'NordPhaserSweepTable.cpp')


if __name__ == '__main__':
    main()
