#!/usr/bin/env python3
"""Compiles every header of the source folders alone: each in a translation
unit of its own that includes only that header. A header that leans on what its
includer happened to include before it fails here; the build never shows it,
since unity batches and the precompiled framework headers put other code in
front of every header. The build's `header_check` target runs this
(cmake/TavrelHeaderCheck.cmake); scripts/check-layering.sh builds that target.

Parsing the framework's headers again for each of some 600 headers would cost
more than half the main build, so each unit starts from a precompiled header
holding exactly the framework modules its header reaches: those it includes,
directly or through the project headers it includes. That is the framework code
the header brings in alone, so a header that forgets a framework module or a
standard header fails as it would with no precompiled header. The include scan
is plain text, so a header gets a precompiled header only where the scan cannot
be wrong: if any file on the way has an include inside a conditional block or
after its first line of code (the precompiled header would come before that
code), a quoted include outside the project or a framework include other than a
module's own header, the unit is compiled with no precompiled header at all, as
is a header whose module set has none built.

The units are parsed through libclang, loaded once per worker: a compiler
process per unit spent most of its time starting up. Every unit is still a
parse of its own, with nothing carried over from the one before. A unit
libclang cannot parse at all (a crash inside the library) is compiled by the
clang program instead, with no precompiled header, and that result counts.

  header-check.py groups ROOT JUCE_MODULES
      The module sets that deserve a precompiled header (used by two headers
      or more), one per line, modules joined by "+".
  header-check.py check ROOT JUCE_MODULES LIBCLANG CLANGXX FLAGS PCHS UNITS_DIR
      Checks every header. FLAGS: the compiler arguments, one per line. PCHS:
      the precompiled headers built, one per line: module set, tab, file.
      UNITS_DIR: where the units' sources are written. Workers: TAVREL_JOBS, or
      one per processor. Exit code 1 if a header fails.
"""
import ctypes
import multiprocessing
import os
import re
import subprocess
import sys

# The source folders whose headers must stand alone.
SOURCE_DIRS = ("platform app main engine ui editor nord organ pads master midi scenes library "
               "plugins shell studio remote").split()

OPEN_BLOCK = re.compile(r"^\s*#\s*(if|ifdef|ifndef)\b")
CLOSE_BLOCK = re.compile(r"^\s*#\s*endif\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')
MODULE_HEADER = re.compile(r"^(juce_[a-z0-9_]+)/\1\.h$")
NOT_CODE = re.compile(r"^\s*($|#|//|/\*|\*)")


def scan(path):
    """(framework modules, project includes, sure) of one file, read line by line."""
    modules, includes, sure = [], [], True
    depth, code = 0, False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if OPEN_BLOCK.match(line):
                depth += 1
            elif CLOSE_BLOCK.match(line):
                depth -= 1
            elif INCLUDE.match(line):
                kind, name = INCLUDE.match(line).groups()
                if depth != 0 or code:
                    sure = False
                if kind == '"':
                    includes.append(name)
                elif MODULE_HEADER.match(name):
                    modules.append(MODULE_HEADER.match(name).group(1))
                elif name.startswith("juce_"):
                    sure = False
            elif not NOT_CODE.match(line):
                code = True
    return modules, includes, sure


class Scanner:
    def __init__(self, root, juce_modules):
        self.root = root
        self.juce_modules = juce_modules
        self.reached = {}
        self.implied = {}

    def modules(self, header):
        """(framework modules the header reaches, whether every file on the way was sure)."""
        if header in self.reached:
            return self.reached[header]
        self.reached[header] = (set(), False)  # a cycle of includes ends here, unsure
        modules, includes, sure = scan(os.path.join(self.root, header))
        reached = set(modules)
        for name in includes:
            if not os.path.isfile(os.path.join(self.root, name)):
                sure = False
                continue
            more, more_sure = self.modules(name)
            reached |= more
            sure = sure and more_sure
        self.reached[header] = (reached, sure)
        return self.reached[header]

    def implies(self, module):
        """The modules whose headers this module's header always includes (outside
        any conditional block), directly or through them."""
        if module not in self.implied:
            self.implied[module] = set()
            implied = set()
            depth = 0
            with open(os.path.join(self.juce_modules, module, module + ".h"), encoding="utf-8",
                      errors="replace") as f:
                for line in f:
                    if OPEN_BLOCK.match(line):
                        depth += 1
                    elif CLOSE_BLOCK.match(line):
                        depth -= 1
                    elif depth == 0 and INCLUDE.match(line):
                        m = MODULE_HEADER.match(INCLUDE.match(line).group(2))
                        if m:
                            implied |= {m.group(1)} | self.implies(m.group(1))
            self.implied[module] = implied
        return self.implied[module]

    def group(self, header):
        """The header's module set, named by the members no other member implies
        (sets with the same framework code share a name); None if it reaches no
        module or the scan is unsure."""
        modules, sure = self.modules(header)
        if not sure or not modules:
            return None
        top = [m for m in modules if not any(m in self.implies(o) for o in modules if o != m)]
        return "+".join(sorted(top))


def headers(root):
    found = []
    for d in SOURCE_DIRS:
        for dirpath, _, files in os.walk(os.path.join(root, d)):
            found += [os.path.relpath(os.path.join(dirpath, f), root) for f in files if f.endswith(".h")]
    return sorted(found)


class CXString(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("flags", ctypes.c_uint)]


SEVERITY_WARNING = 2
SEVERITY_ERROR = 3

_lib = _index = _clangxx = _flags = None


def _load(libclang, clangxx, flags):
    global _lib, _index, _clangxx, _flags
    lib = ctypes.CDLL(libclang)
    lib.clang_createIndex.restype = ctypes.c_void_p
    lib.clang_createIndex.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.clang_parseTranslationUnit2.restype = ctypes.c_int
    lib.clang_parseTranslationUnit2.argtypes = [
        ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
        ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(ctypes.c_void_p)]
    lib.clang_getNumDiagnostics.restype = ctypes.c_uint
    lib.clang_getNumDiagnostics.argtypes = [ctypes.c_void_p]
    lib.clang_getDiagnostic.restype = ctypes.c_void_p
    lib.clang_getDiagnostic.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    lib.clang_getDiagnosticSeverity.restype = ctypes.c_int
    lib.clang_getDiagnosticSeverity.argtypes = [ctypes.c_void_p]
    lib.clang_defaultDiagnosticDisplayOptions.restype = ctypes.c_uint
    lib.clang_formatDiagnostic.restype = CXString
    lib.clang_formatDiagnostic.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    lib.clang_getCString.restype = ctypes.c_char_p
    lib.clang_getCString.argtypes = [CXString]
    lib.clang_disposeString.argtypes = [CXString]
    lib.clang_disposeDiagnostic.argtypes = [ctypes.c_void_p]
    lib.clang_disposeTranslationUnit.argtypes = [ctypes.c_void_p]
    _lib, _index, _clangxx, _flags = lib, lib.clang_createIndex(0, 0), clangxx, flags


def check(unit):
    """(header, passed, messages) for one unit: (header, its source, precompiled header or None)."""
    header, source, pch = unit
    args = _flags + (["-include-pch", pch] if pch else [])
    argv = (ctypes.c_char_p * len(args))(*[a.encode() for a in args])
    tu = ctypes.c_void_p()
    rc = _lib.clang_parseTranslationUnit2(_index, source.encode(), argv, len(args), None, 0, 0,
                                          ctypes.byref(tu))
    if rc != 0 or not tu:
        run = subprocess.run([_clangxx] + _flags + ["-fsyntax-only", source],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return header, run.returncode == 0, run.stdout
    passed, messages = True, []
    try:
        options = _lib.clang_defaultDiagnosticDisplayOptions()
        for i in range(_lib.clang_getNumDiagnostics(tu)):
            diagnostic = _lib.clang_getDiagnostic(tu, i)
            severity = _lib.clang_getDiagnosticSeverity(diagnostic)
            passed = passed and severity < SEVERITY_ERROR
            if severity >= SEVERITY_WARNING:
                text = _lib.clang_formatDiagnostic(diagnostic, options)
                messages.append(_lib.clang_getCString(text).decode(errors="replace") + "\n")
                _lib.clang_disposeString(text)
            _lib.clang_disposeDiagnostic(diagnostic)
    finally:
        _lib.clang_disposeTranslationUnit(tu)
    return header, passed, "".join(messages)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().split("\n") if line]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def groups_command(root, juce_modules):
    scanner = Scanner(root, juce_modules)
    counts = {}
    for h in headers(root):
        g = scanner.group(h)
        if g:
            counts[g] = counts.get(g, 0) + 1
    sys.stdout.write("".join(g + "\n" for g in sorted(counts) if counts[g] > 1))
    return 0


def check_command(root, juce_modules, libclang, clangxx, flags_file, pchs_file, units_dir):
    flags = read_lines(flags_file)
    pchs = dict(line.split("\t", 1) for line in read_lines(pchs_file))
    scanner = Scanner(root, juce_modules)
    units = []
    for h in headers(root):
        source = os.path.join(units_dir, h[:-2] + ".cpp")
        write_if_changed(source, '#include "%s"\n' % h)
        units.append((h, source, pchs.get(scanner.group(h))))
    jobs = int(os.environ.get("TAVREL_JOBS") or os.cpu_count() or 1)
    failed = []
    # Forked workers, each with the library loaded once; units are handed out
    # one at a time, so a slow one holds up no other.
    with multiprocessing.get_context("fork").Pool(max(1, min(jobs, len(units))), initializer=_load,
                                                  initargs=(libclang, clangxx, flags)) as pool:
        for header, passed, messages in pool.imap_unordered(check, units):
            sys.stdout.write(messages)
            if not passed:
                failed.append(header)
                sys.stdout.write("FAILED: %s does not compile alone\n" % header)
            sys.stdout.flush()
    if failed:
        sys.stdout.write("%d of %d headers do not compile alone:\n" % (len(failed), len(units)))
        sys.stdout.write("".join("  %s\n" % h for h in sorted(failed)))
        return 1
    with_pch = sum(1 for u in units if u[2])
    sys.stdout.write("Every one of the %d headers compiles alone (%d from a precompiled framework "
                     "module set).\n" % (len(units), with_pch))
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "groups":
        return groups_command(*argv[2:])
    if len(argv) == 9 and argv[1] == "check":
        return check_command(*argv[2:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
