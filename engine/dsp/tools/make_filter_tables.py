#!/usr/bin/python3
"""Writes engine/dsp/detail/FilterTables.cpp: the constant lookup tables of the
voice filter (drive shapers, feedback clipper, coefficient maps).

The two drive curves and the ladder maps are known at a few anchor rows; the
full tables are natural cubic splines through those rows. The ladder stage
split keeps every stage at unity gain at DC: a + b = 1 + c.

Run from the repository root: /usr/bin/python3 engine/dsp/tools/make_filter_tables.py
Needs python3-numpy and python3-scipy (Debian)."""
import math
import os
import numpy as np
from scipy.interpolate import CubicSpline

# Rows every 32 entries: (drive shaper, ladder output shaper).
SHAPER_ROWS = [
    (-0.9999999, -0.9985245), (-0.9898298, -0.9987169), (-0.9816661, -0.9984443),
    (-0.9706796, -0.998998), (-0.9529648, -0.9970888), (-0.9255292, -0.9933488),
    (-0.8863086, -0.9881828), (-0.834594, -0.9782739), (-0.7710382, -0.9567396),
    (-0.6970438, -0.9157186), (-0.6139834, -0.8492892), (-0.5228062, -0.7552469),
    (-0.4242551, -0.6352855), (-0.3195331, -0.4939454), (-0.2110354, -0.3370888),
    (-0.1027427, -0.170636), (0.0, 0.00001056), (0.0913578, 0.1698378),
    (0.1663032, 0.3337176), (0.2219135, 0.4860197), (0.2582034, 0.6207685),
    (0.2781556, 0.7325058), (0.2868788, 0.8176522), (0.2901386, 0.8758283),
    (0.2927157, 0.9104389), (0.297127, 0.9279795), (0.3031857, 0.9360081),
    (0.3087372, 0.9404712), (0.3115848, 0.943798), (0.3118941, 0.9453698),
    (0.313136, 0.9448488), (0.317904, 0.9452545), (0.3125014, 0.9451128),
]

# Ladder rows every 8 pitch positions: a, b, c, feedback, drive compensation.
LADDER_ROWS = [
    (0.00050946, 0.00050946, -0.9989811, 3.971421, -0.0099441),
    (0.00178878, 0.00036012, -0.9978511, 4.002888, -0.00209959),
    (0.00289052, 0.0005174, -0.996592, 4.005354, -0.00148471),
    (0.00403841, 0.00136975, -0.9945918, 3.999699, -0.00289463),
    (0.00648305, 0.00208702, -0.9914299, 4.000853, -0.00260692),
    (0.01021808, 0.00335245, -0.9864295, 4.000551, -0.00268203),
    (0.01610144, 0.00535679, -0.9785417, 3.999892, -0.00284648),
    (0.02541817, 0.00843172, -0.9661501, 3.99991, -0.00284183),
    (0.0399297, 0.01328341, -0.9467869, 3.998866, -0.00310218),
    (0.06241092, 0.02079033, -0.9167987, 3.996558, -0.00367755),
    (0.09675679, 0.03228291, -0.8709602, 3.990768, -0.00512107),
    (0.1482154, 0.04956767, -0.8022169, 3.976586, -0.0086566),
    (0.2231523, 0.07513539, -0.7017123, 3.940139, -0.01774251),
    (0.3284369, 0.1122269, -0.5593362, 3.851549, -0.03982749),
    (0.469948, 0.1670618, -0.3629901, 3.633316, -0.09423193),
    (0.6516203, 0.256797, -0.0915826, 3.128251, -0.2201423),
    (0.8703117, 0.4570964, 0.3274082, 2.108207, -0.4744343),
]

OUT_COMP_ROWS = [(0, 1.0), (8, 1.159195), (16, 1.295103), (24, 1.39848), (32, 1.46388),
                 (40, 1.509073), (48, 1.560515), (56, 1.660881), (64, 1.831293),
                 (72, 1.970852), (80, 1.988925), (88, 1.93944), (96, 1.852985),
                 (104, 1.728163), (112, 1.465672), (120, 1.323262), (127, 1.258925)]


def spline(xs, ys, at):
    return CubicSpline(np.array(xs, float), np.array(ys, float), bc_type="natural")(at)


def literal(v):
    s = f"{float(v):.9g}"
    if "." not in s and "e" not in s:
        s += ".0"
    return s + "f"


def closed_form(rule, last=None):
    vals = [rule(i / 128.0) for i in range(128)]
    vals.append(vals[127] if last is None else last)
    return vals


def main():
    idx = np.arange(1025, dtype=float)
    knots = [32 * i for i in range(33)]
    drive = spline(knots, [r[0] for r in SHAPER_ROWS], idx)
    ladder_out = spline(knots, [r[1] for r in SHAPER_ROWS], idx)
    for k, r in zip(knots, SHAPER_ROWS):  # anchors stay exact
        drive[k], ladder_out[k] = r
    clip = []
    for i in range(1025):
        z = min(1.0, max(-1.0, (i - 512) / 81.0))
        clip.append(0.6316406 * (1.5 * z - 0.5 * z ** 3))

    q = np.arange(129, dtype=float)
    qk = [8 * i for i in range(17)]
    one_plus_c = np.exp(spline(qk, [math.log(1.0 + r[2]) for r in LADDER_ROWS], q))
    ratio = spline(qk, [r[1] / r[0] for r in LADDER_ROWS], q)
    lad_a = one_plus_c / (1.0 + ratio)
    lad_b = lad_a * ratio
    lad_c = one_plus_c - 1.0
    fb = spline(qk, [r[3] for r in LADDER_ROWS], q)
    dcomp = spline(qk, [r[4] for r in LADDER_ROWS], q)
    for k, r in zip(qk, LADDER_ROWS):
        lad_a[k], lad_b[k], lad_c[k], fb[k], dcomp[k] = r
    out_comp = list(spline([r[0] for r in OUT_COMP_ROWS], [r[1] for r in OUT_COMP_ROWS], q[:128]))
    for k, v in OUT_COMP_ROWS:
        out_comp[k] = v
    out_comp.append(out_comp[127])

    tables = [
        ("driveShaperTable", list(drive)),
        ("ladderOutputShaperTable", list(ladder_out)),
        ("ladderFeedbackClipTable", clip),
        ("dampingLp12Table", closed_form(lambda x: 2.0 * (1.0 - x) ** 2)),
        ("dampingOtherTable", closed_form(lambda x: max(2.0 * (1.0 - x) ** 2, math.sqrt(2.0) * (1.0 - x)))),
        ("inputGainTable", closed_form(lambda x: min(1.0, 1.98 * (1.0 - x)))),
        ("inputGainBpTable", closed_form(lambda x: 1.98 * (1.0 - x))),
        ("lpHpHalfCoefficientTable", closed_form(lambda x: (2 * x) / math.sqrt(1 + 2 * x + 2 * (2 * x) ** 2))),
        ("lpHpDampingTable", closed_form(lambda x: 2.0 / math.sqrt(1 + 2 * x + 2 * (2 * x) ** 2))),
        ("lpHpHighPassCornerTable",
         closed_form(lambda x: math.tan(math.pi * 440.0 * 2 ** ((x * 128 - 54) / 12.0) / 86804.6875), last=1.99)),
        ("ladderATable", list(lad_a)),
        ("ladderBTable", list(lad_b)),
        ("ladderCTable", list(lad_c)),
        ("ladderFeedbackTable", list(fb)),
        ("ladderDriveCompTable", list(dcomp)),
        ("ladderOutCompTable", out_comp),
    ]

    out = ["// Generated by engine/dsp/tools/make_filter_tables.py: do not edit by hand.",
           '#include "engine/dsp/detail/FilterTables.h"', "", "namespace filtertables", "{"]
    for name, vals in tables:
        out.append(f"const float {name}[{len(vals)}] = {{")
        for i in range(0, len(vals), 6):
            out.append("    " + ", ".join(literal(v) for v in vals[i:i + 6]) + ",")
        out.append("};")
        out.append("")
    out.append("} // namespace filtertables")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "detail", "FilterTables.cpp"), "w") as f:
        f.write("\n".join(out) + "\n")
    # Values between rows, for checking against worked examples.
    qq = 68.4535
    i = int(qq)
    lerp = lambda t: t[i] + (t[i + 1] - t[i]) * (qq - i)
    print("feedback at 68.4535:", lerp(fb), "drive comp:", lerp(dcomp))


if __name__ == "__main__":
    main()
