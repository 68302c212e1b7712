#!/usr/bin/env python3
"""Writes nord/engine/effects/detail/NordEqGainTable.cpp: the equaliser's gain
table, a linear gain minus 1 for every quarter decibel from -15 to +15 dB.

Cut side (g <= 0): exactly 10^(g/20) - 1.
Boost side (g > 0): slightly compressed, 10^(c(g) g / 20) - 1, where the
exponent factor c(g) is chosen so that the curve passes exactly through the
boost rows the equaliser is voiced by (1, 5, 10 and 15 dB) and is linearly
interpolated between them (held below 1 dB), which keeps the table smooth and
strictly increasing. Entry 121 is 0 (the interpolation's guard).

Run from the repository root:  python3 nord/engine/effects/tools/make_eq_gain_table.py
"""
import math
import struct

from table_source import write_float_table

# Boost rows the curve must pass through: dB -> linear gain minus 1.
BOOST_ROWS = [(1.0, 0.12004), (5.0, 0.76236), (10.0, 2.10590), (15.0, 4.47370)]


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def exponent_factor(g):
    knots = [(g_k, 20.0 * math.log10(1.0 + v_k) / g_k) for g_k, v_k in BOOST_ROWS]
    if g <= knots[0][0]:
        return knots[0][1]
    for (g0, c0), (g1, c1) in zip(knots, knots[1:]):
        if g <= g1:
            return c0 + (c1 - c0) * (g - g0) / (g1 - g0)
    return knots[-1][1]


def entry(i):
    g = (i - 60) / 4.0
    rows = dict(BOOST_ROWS)
    if g in rows:
        return rows[g]
    if g <= 0.0:
        return 10.0 ** (g / 20.0) - 1.0
    return 10.0 ** (exponent_factor(g) * g / 20.0) - 1.0


def main():
    values = [f32(entry(i)) for i in range(121)] + [0.0]
    write_float_table('nord/engine/effects/tools/make_eq_gain_table.py', 'nord/engine/effects/detail/NordEqGainTable.h',
                      'kNordEqGainTable', 'kNordEqGainTableSize', values, 'NordEqGainTable.cpp')


if __name__ == '__main__':
    main()
