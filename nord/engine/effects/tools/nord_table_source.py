"""Helpers shared by the effect-table generators in this folder: single
precision rounding, C++ float literals, and the biquads the voicings are
designed from. Imported by the make_*.py scripts (run as scripts, their folder
is on the import path)."""
import math
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def float_literal(v):
    """The C++ literal of v rounded to single precision, with its comma."""
    if v == 0.0:
        return '0.0f,'
    text = '%.9g' % f32(v)
    if '.' not in text and 'e' not in text:
        text += '.0'
    return text + 'f,'


def float_lines(values, per_line=6):
    return '\n'.join('    ' + ' '.join(float_literal(v) for v in values[k:k + per_line])
                     for k in range(0, len(values), per_line))


def rbj(kind, f, rate, q=0.7071, db=0.0):
    """A biquad (b0, b1, b2, a1, a2), denominator 1 + a1 z^-1 + a2 z^-2:
    'lp', 'hp', 'bp' or 'peak' (db of gain) at f Hz."""
    w = 2 * math.pi * f / rate
    c, s = math.cos(w), math.sin(w)
    alpha = s / (2 * q)
    a = 10 ** (db / 40)
    if kind == 'lp':
        b, den = [(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + alpha, -2 * c, 1 - alpha]
    elif kind == 'hp':
        b, den = [(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + alpha, -2 * c, 1 - alpha]
    elif kind == 'bp':
        b, den = [alpha, 0.0, -alpha], [1 + alpha, -2 * c, 1 - alpha]
    else:
        b, den = [1 + alpha * a, -2 * c, 1 - alpha * a], [1 + alpha / a, -2 * c, 1 - alpha / a]
    return [b[0] / den[0], b[1] / den[0], b[2] / den[0], den[1] / den[0], den[2] / den[0]]


def impulse(sections, n):
    """The first n samples of the impulse response of a biquad cascade."""
    x = [1.0] + [0.0] * (n - 1)
    for b0, b1, b2, a1, a2 in sections:
        s1 = s2 = 0.0
        y = []
        for v in x:
            o = b0 * v + s1
            s1 = b1 * v - a1 * o + s2
            s2 = b2 * v - a2 * o
            y.append(o)
        x = y
    return x
