#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The work of scripts/test-lint, which installs the tools and configures the builds first.

Gathers every C++ source of the project into one compilation database, runs clang-tidy over
each source and include-what-you-use over each compile command, and reports what they find.
A source whose compile commands, preprocessed text, tools and settings are all as they were at
an earlier clean run is not read again: its result is kept in the stage's folder.

Usage: scripts/test-lint.py LINT_DIR
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

Root = os.getcwd()
ProjectDirs = ("rules", "console", "tests", "fuzz", "bench")
# As many tools at a time as the build presets run compilers.
Jobs = 2
MingwTarget = "x86_64-w64-mingw32"
MingwCxx = MingwTarget + "-g++-posix"


def Relative(Path):
    return os.path.relpath(Path, Root)


def Arguments(Entry):
    return Entry["arguments"] if "arguments" in Entry else shlex.split(Entry["command"])


def LoadDatabase(LintDir, Config):
    # C++ sources only: the Windows build compiles its resource script too.
    with open(os.path.join(LintDir, Config, "compile_commands.json"), encoding="utf-8") as File:
        return [Entry for Entry in json.load(File) if Entry["file"].endswith(".cpp")]


def MingwHeaders():
    """The cross compiler's folders of headers: its C++ library's, and the sysroot above the
    Windows API's and C library's. Clang finds neither by itself: Debian names the compiler's
    folder after its thread model (12-posix), which clang takes for no version."""
    Search = subprocess.run([MingwCxx, "-xc++", "-E", "-v", "/dev/null"], capture_output=True,
                            text=True, check=True).stderr
    Dirs = [os.path.normpath(Line.strip()) for Line in Search.splitlines() if Line.startswith(" /")]
    LibraryDirs = [Dir for Dir in Dirs if "/include/c++" in Dir]
    Sysroots = [os.path.dirname(Dir) for Dir in Dirs
                if Dir.endswith(os.path.join("/", MingwTarget, "include"))]
    if not LibraryDirs or not Sysroots:
        sys.exit("lint: FAILED: cannot find the headers of " + MingwCxx + " in:\n" + Search)
    return LibraryDirs, Sysroots[0]


def ForWindows(Entry, Headers):
    """Entry with the target said outright, for include-what-you-use, which runs in the
    compiler's place and cannot tell it from the compiler's name as clang-tidy does, and with
    the cross compiler's headers; clang's own stand between its C++ library and the sysroot's,
    in the place of the compiler's."""
    LibraryDirs, Sysroot = Headers
    Args = Arguments(Entry)
    Extra = ["--target=" + MingwTarget, "--sysroot=" + Sysroot, "-nostdinc++"]
    Extra += [Flag for Dir in LibraryDirs for Flag in ("-isystem", Dir)]
    Result = {Key: Value for Key, Value in Entry.items() if Key != "command"}
    Result["arguments"] = Args[:1] + Extra + Args[1:]
    return Result


def BuildDatabase(LintDir, Headers):
    """The native build's sources, each once (text_encoding_posix.cpp is in two targets); the
    fuzz targets; the Windows build's sources with their Windows command, so that the shared
    ones are read for both platforms; and the Windows test of text output, which
    scripts/test-windows builds outside CMake."""
    Entries = []
    Seen = set()
    for Entry in LoadDatabase(LintDir, "native"):
        if Relative(Entry["file"]).split("/")[0] != "fuzz" and Entry["file"] not in Seen:
            Seen.add(Entry["file"])
            Entries.append(Entry)
    Entries += [E for E in LoadDatabase(LintDir, "fuzz") if Relative(E["file"]).startswith("fuzz/")]
    Entries += [ForWindows(E, Headers) for E in LoadDatabase(LintDir, "windows")]
    Check = os.path.join(Root, "tests/windows/text_output_check.cpp")
    Entries.append(ForWindows({
        "directory": Root,
        "file": Check,
        "arguments": [MingwCxx, "-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                      "-O2", "-Iconsole", "-c", Check],
    }, Headers))
    with open(os.path.join(LintDir, "compile_commands.json"), "w", encoding="utf-8") as File:
        json.dump(Entries, File, indent=1)
    return Entries


def ProjectFiles(Pattern):
    """The project's files that match Pattern, committed or new."""
    Listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--"]
                            + [Dir + "/" + Pattern for Dir in ProjectDirs],
                            capture_output=True, text=True, check=True).stdout.split()
    return {os.path.join(Root, Path) for Path in Listed}


def PreprocessArguments(Entry):
    """The entry's compile command as clang's preprocessor, comments kept (they hold the
    NOLINT marks) and line markers too (they name the headers)."""
    Args = Arguments(Entry)
    Result = ["clang++"]
    Skip = False
    for Arg in Args[1:]:
        if Skip:
            Skip = False
        elif Arg in ("-o", "-MF", "-MT", "-MQ"):
            Skip = True
        elif Arg not in ("-c", "-MD", "-MMD"):
            Result.append(Arg)
    return Result + ["-E", "-C", "-o", "-"]


def Preprocess(Entry):
    Done = subprocess.run(PreprocessArguments(Entry), cwd=Entry["directory"],
                          capture_output=True, check=False)
    if Done.returncode != 0:
        sys.exit("lint: FAILED: cannot preprocess " + Relative(Entry["file"]) + ":\n"
                 + Done.stderr.decode(errors="replace"))
    return Done.stdout


LineMarker = re.compile(rb'^# \d+ "([^"]+)"', re.MULTILINE)


def IncludedFiles(Entry, Text):
    return {os.path.normpath(os.path.join(Entry["directory"], Match.decode(errors="replace")))
            for Match in LineMarker.findall(Text)}


class ResultCache:
    """Results of clean runs, by a hash of everything the result depends on."""

    def __init__(self, Dir, Settings):
        self.Dir = Dir
        self.Settings = Settings
        self.Used = set()
        os.makedirs(Dir, exist_ok=True)

    def Key(self, Tool, Parts):
        Hash = hashlib.sha256()
        for Part in [Tool.encode(), self.Settings] + Parts:
            Hash.update(len(Part).to_bytes(8, "little"))
            Hash.update(Part)
        self.Used.add(Hash.hexdigest())
        return Hash.hexdigest()

    def Prune(self):
        """Forgets the results that this run did not ask for, which no later run will."""
        for Name in set(os.listdir(self.Dir)) - self.Used:
            os.remove(os.path.join(self.Dir, Name))

    def Get(self, Key):
        try:
            with open(os.path.join(self.Dir, Key), encoding="utf-8") as File:
                return File.read()
        except FileNotFoundError:
            return None

    def Put(self, Key, Text):
        with open(os.path.join(self.Dir, Key), "w", encoding="utf-8") as File:
            File.write(Text)


def Version(Command):
    return subprocess.run(Command, capture_output=True, text=True, check=True).stdout


def Settings():
    """Everything besides the sources that the tools' findings depend on: their settings and
    this script, which says how they run."""
    Files = [os.path.join(Root, Name) for Name in (".clang-tidy", "scripts/test-lint.imp")]
    Files += [os.path.join(Dir, Name) for Top in ProjectDirs for Dir, _, Names in os.walk(Top)
              for Name in Names if Name == ".clang-tidy"]
    Files.append(os.path.abspath(__file__))
    Data = b""
    for Path in sorted(Files):
        with open(Path, "rb") as File:
            Data += Relative(Path).encode() + b"\0" + File.read() + b"\0"
    return Data


# ---- clang-tidy ---------------------------------------------------------------------------

TidyNoise = re.compile(r"^(\d+ warnings?( and \d+ errors?)? generated\.|Suppressed \d+ warnings"
                       r"|Use -header-filter=|\d+ errors? generated\.)")


Diagnostic = re.compile(r"^\S+:\d+:\d+: (warning|error): ")


def NewFindings(Report, Shown):
    """Report without the findings shown already: one in a header comes with every source that
    includes it."""
    Blocks, Block = [], []
    for Line in Report.splitlines():
        if Diagnostic.match(Line) and Block:
            Blocks.append("\n".join(Block))
            Block = []
        Block.append(Line)
    if Block:
        Blocks.append("\n".join(Block))
    New = [Text for Text in Blocks if Text not in Shown]
    Shown.update(New)
    return "\n".join(New)


def Tidy(LintDir, Source, Key, Cache):
    """clang-tidy over Source with each of its compile commands. Answers whether it found
    nothing, its report, and whether the answer comes from an earlier run."""
    if Cache.Get(Key) is not None:
        return True, "", True
    Done = subprocess.run(["clang-tidy", "-p", LintDir, "--quiet", "--warnings-as-errors=*",
                           Source], capture_output=True, text=True, check=False)
    Report = "\n".join(Line for Line in (Done.stdout + Done.stderr).splitlines()
                       if not TidyNoise.match(Line))
    if Done.returncode == 0:
        Cache.Put(Key, "")
    return Done.returncode == 0, Report, False


# ---- include-what-you-use -----------------------------------------------------------------

def IwyuArguments(Entry):
    return (["include-what-you-use"] + Arguments(Entry)[1:]
            + ["-Xiwyu", "--mapping_file=" + os.path.join(Root, "scripts/test-lint.imp"),
               # Every project header is judged too, not only each source's own.
               "-Xiwyu", "--check_also=" + Root + "/*.h",
               # The project includes the header of a type it names; it declares none ahead.
               "-Xiwyu", "--no_fwd_decls"])


def ParseIwyu(Output):
    """The includes include-what-you-use finds missing and unused, as (file, include) lines,
    or None when it did not get to judge the file."""
    Missing, Unused = [], []
    Current, Section, Judged = None, None, False
    for Line in Output.splitlines():
        Heading = re.match(r"^(.*) should (add|remove) these lines:$", Line)
        if Heading:
            Current, Section, Judged = Relative(Heading.group(1)), Heading.group(2), True
        elif Line.startswith("The full include-list for ") or Line.startswith("---"):
            Section = None
        elif re.match(r"^\(.* has correct #includes/fwd-decls\)$", Line):
            Judged = True
        elif Section == "add" and Line.strip():
            Missing.append(Current + ": add " + Line.split("//")[0].strip())
        elif Section == "remove" and Line.startswith("- "):
            Unused.append(Current + ": unused " + Line[2:].split("//")[0].strip())
    return (Missing, Unused) if Judged else None


def Iwyu(Entry, Key, Cache):
    """include-what-you-use over one compile command. Answers the includes it finds missing,
    those it takes for unused, the output of a run that judged nothing, and whether the answer
    comes from an earlier run."""
    Cached = Cache.Get(Key)
    if Cached is not None:
        return [], [Line for Line in Cached.splitlines() if Line], "", True
    Done = subprocess.run(IwyuArguments(Entry), cwd=Entry["directory"], capture_output=True,
                          text=True, check=False)
    Parsed = ParseIwyu(Done.stdout + Done.stderr)
    if Parsed is None:
        return [], [], Done.stdout + Done.stderr, False
    Missing, Unused = Parsed
    if not Missing:
        Cache.Put(Key, "\n".join(Unused))
    return Missing, Unused, "", False


# ---- The stage ----------------------------------------------------------------------------

def Main():
    LintDir = sys.argv[1]
    Entries = BuildDatabase(LintDir, MingwHeaders())

    Commanded = {Entry["file"] for Entry in Entries}
    Missing = sorted(Relative(Path) for Path in ProjectFiles("*.cpp") - Commanded)
    if Missing:
        sys.exit("lint: FAILED: no compile command for " + ", ".join(Missing)
                 + " (add it to a target, or to scripts/test-lint.py)")

    with concurrent.futures.ThreadPoolExecutor(Jobs) as Pool:
        Texts = list(Pool.map(Preprocess, Entries))
    Included = set().union(*(IncludedFiles(E, T) for E, T in zip(Entries, Texts)))
    Unread = sorted(Relative(Path) for Path in ProjectFiles("*.h") - Included)
    if Unread:
        sys.exit("lint: FAILED: no source includes " + ", ".join(Unread) + ", so nothing reads it")

    Cache = ResultCache(os.path.join(LintDir, "clean"), Settings())
    EntryParts = [json.dumps(Entry, sort_keys=True).encode() + b"\0" + Text
                  for Entry, Text in zip(Entries, Texts)]
    Failed = False

    Start = time.monotonic()
    TidyTool = Version(["clang-tidy", "--version"])
    Sources = {}
    for Entry, Part in zip(Entries, EntryParts):
        Sources.setdefault(Entry["file"], []).append(Part)
    # The test sources first: they take longest, so the last ones to finish are short.
    Order = sorted(Sources, key=lambda Path: (not Relative(Path).startswith("tests/"), Path))
    with concurrent.futures.ThreadPoolExecutor(Jobs) as Pool:
        TidyResults = list(Pool.map(
            lambda Source: Tidy(LintDir, Source, Cache.Key(TidyTool, Sources[Source]), Cache),
            Order))
    Shown = set()
    for Source, (Clean, Report, _) in zip(Order, TidyResults):
        if Clean:
            continue
        Failed = True
        if not Report:
            print("clang-tidy failed on " + Relative(Source), file=sys.stderr)
        elif New := NewFindings(Report, Shown):
            print(New, file=sys.stderr)
    Kept = sum(1 for _, _, FromCache in TidyResults if FromCache)
    print(f"lint: clang-tidy: {len(Order)} sources, {Kept} of them unchanged since a clean run, "
          f"{sum(1 for Clean, _, _ in TidyResults if not Clean)} with findings, "
          f"{time.monotonic() - Start:.0f} s")

    Start = time.monotonic()
    IwyuTool = Version(["include-what-you-use", "--version"])
    with concurrent.futures.ThreadPoolExecutor(Jobs) as Pool:
        IwyuResults = list(Pool.map(
            lambda Item: Iwyu(Item[0], Cache.Key(IwyuTool, [Item[1]]), Cache),
            zip(Entries, EntryParts)))
    AllMissing, AllUnused = set(), set()
    for Entry, (MissingIncludes, Unused, Failure, _) in zip(Entries, IwyuResults):
        AllMissing.update(MissingIncludes)
        AllUnused.update(Unused)
        if Failure:
            Failed = True
            print("include-what-you-use failed on " + Relative(Entry["file"]) + ":\n" + Failure,
                  file=sys.stderr)
    for Line in sorted(AllMissing):
        print(Line, file=sys.stderr)
    # What include-what-you-use takes for unused is shown but does not fail the stage, as it is
    # too often wrong: it counts a macro as coming from the first header that defines it, so it
    # calls <sys/wait.h> unused where <stdlib.h>, which GoogleTest includes first, has defined
    # WIFEXITED too; and it judges a header anew in each source that includes it, so that
    # output_check.h needs <algorithm> for std::array's == in one source and not in another.
    # A missing include breaks the build with another library; an unused one costs a little
    # compile time.
    for Line in sorted(AllUnused):
        print("note: " + Line)
    Kept = sum(1 for *_, FromCache in IwyuResults if FromCache)
    print(f"lint: include-what-you-use: {len(Entries)} compile commands, {Kept} of them unchanged "
          f"since a clean run, {len(AllMissing)} missing includes, {len(AllUnused)} taken for "
          f"unused (not checked), {time.monotonic() - Start:.0f} s")
    if AllMissing:
        Failed = True
    Cache.Prune()
    return 1 if Failed else 0


if __name__ == "__main__":
    sys.exit(Main())
