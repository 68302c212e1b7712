#!/usr/bin/env python3
"""Breaks one line of a source file at a time and runs its tests on each break.

Each mutant changes one operator or one constant on one line (a comparison
turned around or made strict, a logical operator swapped, an arithmetic sign
flipped, an integer moved by one, a boolean inverted). For each, the file is
rewritten, the given target is rebuilt in the given build folder and the given
test command runs; the file is put back afterwards, also when the run is
stopped. A mutant the tests pass on "survives": the tests cannot see that
line. One that fails to build is counted apart.

    scripts/mutants.py --build build --target tests_engine \\
        --test 'build/tests/engine/tests_engine --gtest_filter=Reconciler.*' \\
        engine/StuckNoteReconciler.cpp [--lines 38-120] [--limit 40 | --sample 20]

Prints one line per mutant and a summary of the survivors at the end.
"""
import argparse
import re
import shutil
import subprocess
import sys
import time

# (pattern, replacement) pairs; each match on a line is one mutant. The
# patterns keep away from the arrow, increment and shift operators and from
# the insides of words.
OPERATORS = [
    (r"(?<![=!<>])==(?!=)", "!="),
    (r"!=", "=="),
    (r"(?<![<>=-])<(?![<=])", "<="),
    (r"(?<![<>])<=", "<"),
    (r"(?<![<>=-])>(?![>=])", ">="),
    (r"(?<![<>])>=", ">"),
    (r"&&", "||"),
    (r"\|\|", "&&"),
    (r"(?<![+\-])\+(?![+=])", "-"),
    (r"(?<![+\-eE])-(?![-=>])", "+"),
    (r"\btrue\b", "false"),
    (r"\bfalse\b", "true"),
    (r"\bstd::max\b", "std::min"),
    (r"\bstd::min\b", "std::max"),
]
INTEGER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")


def code_part(line):
    """The line without a trailing comment or string literals (not mutated)."""
    stripped = line.strip()
    if stripped.startswith(("//", "#", "*", "/*")):
        return ""
    return re.sub(r'"(?:[^"\\]|\\.)*"', lambda m: " " * len(m.group(0)), line.split("//")[0])


def mutants_of(lines, first, last):
    for number in range(first, min(last, len(lines)) + 1):
        line = lines[number - 1]
        code = code_part(line)
        if not code.strip():
            continue
        for pattern, replacement in OPERATORS:
            for m in re.finditer(pattern, code):
                yield number, line[: m.start()] + replacement + line[m.end():], f"{m.group(0)} -> {replacement}"
        for m in INTEGER.finditer(code):
            value = int(m.group(1))
            for changed in {value + 1, max(value - 1, 0)} - {value}:
                yield number, line[: m.start()] + str(changed) + line[m.end():], f"{value} -> {changed}"


def run(command, timeout):
    try:
        return subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("--build", required=True, help="build folder")
    parser.add_argument("--target", help="target to rebuild after each change")
    parser.add_argument("--rebuild", help="shell command that rebuilds the tests instead of the target (for "
                                          "example the file's own compile and the binary's link into a folder "
                                          "apart, so a build of other targets may run meanwhile)")
    parser.add_argument("--test", required=True, help="shell command; exit 0 means the tests passed")
    parser.add_argument("--lines", default="1-100000", help="first-last line to mutate")
    parser.add_argument("--limit", type=int, default=0, help="at most this many mutants (0: all)")
    parser.add_argument("--sample", type=int, default=0,
                        help="try this many mutants spread evenly over the whole list (0: all); "
                             "the same choice on every run, so a survivor can be tried again")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=600, help="seconds per test run")
    args = parser.parse_args()

    first, last = (int(x) for x in args.lines.split("-"))
    with open(args.source, encoding="utf-8") as f:
        original = f.read()
    lines = original.split("\n")
    backup = args.source + ".mutants-backup"
    shutil.copyfile(args.source, backup)
    if not args.target and not args.rebuild:
        parser.error("give --target or --rebuild")
    build = args.rebuild or f"cmake --build {args.build} -j {args.jobs} --target {args.target}"
    survivors, killed, unbuilt = [], 0, 0
    try:
        if run(build, 3600) != 0 or run(args.test, args.timeout) != 0:
            print("the unchanged source does not build or pass its tests: nothing to learn", file=sys.stderr)
            return 2
        chosen = list(mutants_of(lines, first, last))
        total = len(chosen)
        if args.sample and args.sample < total:
            chosen = [chosen[(i * total) // args.sample] for i in range(args.sample)]
        print(f"{args.source}: {len(chosen)} of {total} mutants", flush=True)
        for count, (number, changed, what) in enumerate(chosen):
            if args.limit and count >= args.limit:
                break
            mutated = list(lines)
            mutated[number - 1] = changed
            with open(args.source, "w", encoding="utf-8") as f:
                f.write("\n".join(mutated))
            started = time.time()
            if run(build, 3600) != 0:
                unbuilt += 1
                verdict = "does not build"
            elif run(args.test, args.timeout) == 0:
                survivors.append((number, what, changed.strip()))
                verdict = "SURVIVES"
            else:
                killed += 1
                verdict = "killed"
            print(f"{args.source}:{number}: {what}: {verdict} ({time.time() - started:.0f} s)", flush=True)
    finally:
        shutil.copyfile(backup, args.source)
        subprocess.run(["rm", "-f", backup])
        run(build, 3600)
    print(f"\n{killed} killed, {len(survivors)} survived, {unbuilt} did not build")
    for number, what, text in survivors:
        print(f"  survives: {args.source}:{number}: {what}: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
