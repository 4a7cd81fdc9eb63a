#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs, checks and reports the benchmark that bench/run.sh prepares.

For every shape, each build converts the listing once, into a file of its
own, and is checked: the bytes must be the payload's ("payload" shapes), the
family listing's own .bin ("family"), or the first build's, with the same
messages ("same"); a failed run or a missing file fails too. --check-only
does only that. Then, round after round, `wc -l` and every build read the
same file, one after the other, each pinned to one processor; a build's
figure in a round is its CPU time over wc -l's, and the median, the lowest
and the highest of the rounds are reported. A few shapes are measured again
to a real file, beside the floors of reading and writing. CPU time is perf
stat's task-clock, or without perf the user and system time that the kernel
accounts to the process. With --families, callgrind counts every build's
instructions a byte on random family listings, and the worst of them are
drawn again larger and timed. Standard library only.
"""

import argparse
import concurrent.futures
import html
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KIB = 1024


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--payload", required=True, help="the random bytes every shape lists")
    p.add_argument("--shapes", required=True,
                   help="a TSV file: name, check (payload or same), label, listing")
    p.add_argument("--build", action="append", required=True, metavar="NAME=PATH",
                   help="a build to measure; the first is the one measured, the others beside it; "
                        "a NAME such as v1.2.0 is an earlier release, compared with the later ones")
    p.add_argument("--portable", action="append", default=[], metavar="NAME=PATH",
                   help="the portable build of the build or release NAME")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--results", help="the folder for the tables and charts")
    p.add_argument("--mib", type=int, help="the payload's size, for the titles")
    p.add_argument("--cpu", type=int, help="the processor to pin every run to")
    p.add_argument("--callgrind-shapes", help="a shapes TSV of a small payload: instructions per byte")
    p.add_argument("--file-shapes", default="",
                   help="shapes, space-separated, measured again with the binary file written to a "
                        "real file, beside the floors")
    p.add_argument("--floors", help="bench/floors.cpp built: the floors of the --file-shapes")
    p.add_argument("--families", help="a shapes TSV of random family listings (families.py) of "
                   "a small payload: instructions per byte of each, by every build")
    p.add_argument("--family-seed", type=int, help="the families' seed")
    p.add_argument("--family-mib", type=int, default=32,
                   help="the payload of the worst families, made again to be timed")
    p.add_argument("--family-worst", type=int, default=20, help="how many families are timed")
    p.add_argument("--family-folder", help="where the worst families are made again")
    p.add_argument("--jobs", type=int, default=os.cpu_count(), help="callgrind runs at once")
    p.add_argument("--check-only", action="store_true",
                   help="only check every build's conversion of every shape: status 1 on a fault")
    args = p.parse_args()
    if not args.check_only and (args.results is None or args.mib is None):
        p.error("--results and --mib are needed, unless --check-only")
    if args.families and (args.family_seed is None or args.family_folder is None):
        p.error("--families needs --family-seed and --family-folder")
    args.builds = []
    for kind, items in (("simd", args.build), ("portable", args.portable)):
        for item in items:
            name, _, path = item.partition("=")
            if not path or not os.access(path, os.X_OK):
                p.error(f"no executable for {name!r} at {path!r}")
            args.builds.append(Build(name, kind, path))
    # A release's two builds stand together, and every portable build after
    # its SIMD one: the order of the tables and the charts.
    names = list(dict.fromkeys(b.name for b in args.builds))
    args.builds.sort(key=lambda b: (names.index(b.name), b.kind == "portable"))
    if args.cpu is None:
        args.cpu = max(os.sched_getaffinity(0))
    return args


class Build:
    """A build to measure: its name (a release's, such as v1.2.0, or another),
    SIMD or portable, and its executable."""

    def __init__(self, name, kind, path):
        self.name, self.kind, self.path = name, kind, path
        self.label = name if kind == "simd" else f"{name}, portable"
        found = re.fullmatch(r"v(\d+)\.(\d+)\.(\d+)", name)
        self.release = tuple(int(n) for n in found.groups()) if found else None

    def earlier_releases(self, builds):
        """The releases of the same kind before this build: every release for a
        build that is none."""
        return [b for b in builds if b.kind == self.kind and b.release is not None
                and (self.release is None or b.release < self.release)]


def read_shapes(path):
    shapes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            # The kind (regular or hostile) is bench/shapes.sh's fifth column.
            name, check, label, listing, *kind = line.rstrip("\n").split("\t")
            shapes.append({"name": name, "check": check, "label": label, "listing": listing,
                           "kind": kind[0] if kind else check})
    return shapes


class RunFailed(Exception):
    """A measured command that did not end with status 0."""


def stop_on_failure(what, command, measure):
    """measure(), or the benchmark stops, naming the run that failed: a time of a
    run that failed is no time of the work it was given."""
    try:
        return measure()
    except RunFailed as failure:
        sys.exit(f"{what}: `{' '.join(command)}` {failure}; the benchmark stops")


class Clock:
    """CPU time of a command in milliseconds, pinned to one processor."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.perf = shutil.which("perf") is not None and self._perf_works()
        self.name = "perf stat -e task-clock" if self.perf else "user + system time (wait4)"

    def _perf_works(self):
        try:
            return self._perf_ms(["true"]) is not None
        except (OSError, RunFailed):
            return False

    def _perf_ms(self, command):
        run = subprocess.run(
            ["perf", "stat", "-x,", "-e", "task-clock", "--", "taskset", "-c", str(self.cpu)]
            + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, text=True, check=False)
        # perf stat ends with the command's own status, but with 0 for one that
        # a signal ended: that it tells in a line of its own, "taskset: Killed".
        signalled = [line for line in run.stderr.splitlines() if line.startswith("taskset: ")]
        if signalled:
            raise RunFailed(f"was ended by a signal ({signalled[0]})")
        if run.returncode != 0:
            raise RunFailed(f"ended with status {run.returncode}")
        for line in run.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                try:
                    return float(fields[0])
                except ValueError:
                    return None  # "<not counted>" or "<not supported>"
        return None

    def ms(self, command):
        """The CPU time, or None when it could not be measured; raises RunFailed
        when the command fails."""
        if self.perf:
            return self._perf_ms(command)
        usage = run_and_wait(["taskset", "-c", str(self.cpu)] + command)
        return 1000 * (usage.ru_utime + usage.ru_stime)


def run_and_wait(command):
    """Runs the command to its end; returns its own resource usage, or raises
    RunFailed."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RunFailed(f"ended with status {process.returncode}"
                        if process.returncode > 0 else f"was ended by signal {-process.returncode}")
    return usage


def expected_bytes(shape, payload):
    """The bytes a shape must convert to, or None where only the builds' agreement
    is checked ("same" shapes)."""
    if shape["check"] == "payload":
        return payload
    if shape["check"] == "family":
        # A family listing's bytes stand beside it, from the same draw.
        with open(os.path.splitext(shape["listing"])[0] + ".bin", "rb") as f:
            return f.read()
    return None


def difference(got, expected):
    """Where a conversion's bytes first part from the bytes due, in words."""
    for offset, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return f"byte {offset} is {a:02X} where {b:02X} is due"
    return f"writes {len(got)} bytes where {len(expected)} are due"


def check_conversions(shapes, builds, payload_path, scratch):
    """Every build converts every shape once, each into a file of its own that
    did not exist before and is removed after, so that a build that writes
    nothing cannot pass on a file left by another. Returns the faults found, a
    line each, after trying every build on every shape."""
    payload = None
    if any(shape["check"] == "payload" for shape in shapes):
        with open(payload_path, "rb") as f:
            payload = f.read()
    faults = []
    runs = 0
    for shape in shapes:
        expected = expected_bytes(shape, payload)
        first = None  # for a "same" shape: the first build's bytes and messages
        for build in builds:
            label = build.label
            runs += 1
            out = os.path.join(scratch, f"check-{runs}.bin")
            run = subprocess.run([build.path, shape["listing"], out], stdin=subprocess.DEVNULL,
                                 capture_output=True, check=False)
            try:
                with open(out, "rb") as f:
                    got = f.read()
                os.remove(out)
            except FileNotFoundError:
                got = None
            if run.returncode != 0:
                fault = f"ends with status {run.returncode}"
            elif got is None:
                fault = "writes no binary file"
            elif expected is not None and got != expected:
                fault = difference(got, expected)
            elif first is not None and (got, run.stdout) != first[1:]:
                fault = f"converts otherwise than {first[0]}"
            else:
                fault = None
                if first is None and expected is None:
                    first = (label, got, run.stdout)
            if fault:
                faults.append(f"{label}: {shape['name']} ({shape['listing']}): {fault}")
    return faults


def check_shapes(shapes, builds, payload, scratch):
    """Every build converts every shape as it must; stops the benchmark if not."""
    faults = check_conversions(shapes, builds, payload, scratch)
    if faults:
        sys.exit("\n".join(["a conversion is wrong, so nothing is measured:"] + faults))
    print(f"every build converts every shape as it must ({len(shapes)} shapes, "
          f"{len(builds)} builds)")


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


# The floors' keys among a shape's runs: the listing read alone, and read with
# a write of the binary file's size to a real file.
READ_FLOOR, WRITE_FLOOR = "floor:read", "floor:read+write"


def to_a_file(label):
    return "file:" + label


def binary_size(shape, payload):
    """The size of the binary file a shape converts to, where the check knows it."""
    if shape["check"] == "payload":
        return os.path.getsize(payload)
    if shape["check"] == "family":
        return os.path.getsize(os.path.splitext(shape["listing"])[0] + ".bin")
    return None


def measure_shapes(shapes, builds, clock, rounds, payload=None, file_shapes=(), floors=None):
    """Per shape: wc -l's times, and per build its times and ratios over wc -l's
    in the same round, with the binary file written to /dev/null. For the shapes
    named in file_shapes, each build again with the binary file written to a
    real file (beside the listing, so on the same file system, and removed
    after each run), and the floors: the listing read alone, and read with a
    write of the binary file's size."""
    for shape in shapes:
        shape["wc"] = []
        shape["times"], shape["ratios"] = {}, {}
        shape["bytes"] = os.path.getsize(shape["listing"])
        shape["to_a_file"] = shape["name"] in file_shapes
        if shape["to_a_file"] and binary_size(shape, payload) is None:
            sys.exit(f"{shape['name']}: the size of its binary file is not known, so it cannot "
                     f"be measured to a real file beside its floors")
    for round_number in range(1, rounds + 1):
        started = time.monotonic()
        for shape in shapes:
            # Read once untimed: the shapes together may not fit in the page
            # cache, and every run of a round is to read it from there.
            wc_l = ["wc", "-l", shape["listing"]]
            stop_on_failure(f"wc -l on {shape['name']}", wc_l, lambda: run_and_wait(wc_l))
            wc = stop_on_failure(f"wc -l on {shape['name']}", wc_l, lambda: clock.ms(wc_l))
            shape["wc"].append(wc)
            runs = [(b.label, b.label, [b.path, shape["listing"], "/dev/null"]) for b in builds]
            out = os.path.join(os.path.dirname(shape["listing"]), f"measured-{os.getpid()}.out")
            if shape["to_a_file"]:
                runs += [(to_a_file(b.label), f"{b.label}, to a file",
                          [b.path, shape["listing"], out]) for b in builds]
                if floors:
                    runs += [(READ_FLOOR, "read() alone", [floors, shape["listing"]]),
                             (WRITE_FLOOR, "read() + write()",
                              [floors, shape["listing"], out, str(binary_size(shape, payload))])]
            for key, what, command in runs:
                t = stop_on_failure(f"{what} on {shape['name']}", command,
                                    lambda: clock.ms(command))
                if os.path.exists(out):
                    os.remove(out)
                shape["times"].setdefault(key, []).append(t)
                shape["ratios"].setdefault(key, []).append(t / wc if t is not None and wc else None)
        print(f"round {round_number} of {rounds}: {time.monotonic() - started:.0f} s", flush=True)
    for shape in shapes:
        shape["wc_ms"] = summary(shape["wc"])
        shape["time"] = {key: summary(v) for key, v in shape["times"].items()}
        shape["ratio"] = {key: summary(v) for key, v in shape["ratios"].items()}


def file_system(folder):
    """The type of the file system that holds the folder, from /proc/mounts."""
    best, kind = "", None
    try:
        with open("/proc/mounts", encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                mount = fields[1].replace("\\040", " ")
                inside = os.path.realpath(folder).startswith(mount.rstrip("/") + "/")
                if (inside or os.path.realpath(folder) == mount) and len(mount) >= len(best):
                    best, kind = mount, fields[2]
    except OSError:
        pass
    return kind or "unknown"


def peak_kib(command, stdin=subprocess.DEVNULL):
    """The command's peak resident memory, by GNU time: a process forked from
    this one would count this one's memory as its own."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=stdin,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    if run.returncode != 0:
        sys.exit(f"`{' '.join(command)}` ended with status {run.returncode} while its memory was "
                 f"measured: {run.stderr.strip()}; the benchmark stops")
    last = run.stderr.strip().splitlines()[-1:] or ["-"]
    return int(last[0]) if last[0].isdigit() else None


def peak_memory(shapes, tool):
    if not os.access("/usr/bin/time", os.X_OK):
        print("no GNU time (/usr/bin/time): peak memory left out")
        return {}
    for shape in shapes:
        shape["peak_kib"] = peak_kib([tool, shape["listing"], "/dev/null"])
    # Through a pipe: one line of 256 MiB, and one field of 256 MiB.
    piped = {}
    for name, script in [
        ("a single line of 256 MiB", "yes ' 5A' | tr -d '\\n' | head -c 268435456"),
        ("a single field of 256 MiB",
         "printf '0 '; head -c 268435456 /dev/zero | tr '\\0' '7'; printf ' 01\\n'"),
    ]:
        feeder = subprocess.Popen(["sh", "-c", script], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        piped[name] = peak_kib([tool, "/dev/stdin", "/dev/null"], stdin=feeder.stdout)
        feeder.stdout.close()
        feeder.wait()
    return piped


def measure_tools(clock, rounds, tool, base, shapes):
    """vordax32 against other tools that turn hex text back into bytes, each
    reading the same payload written in its own format."""
    usual = next((s["listing"] for s in shapes if s["name"] == "usual"), None)
    if usual is None:
        return []
    tools = [("vordax32", "this listing", usual, [tool, usual, "/dev/null"]),
             ("xxd -r", "xxd's own dump", base + ".xxd",
              ["sh", "-c", 'exec xxd -r "$1" >/dev/null', "-", base + ".xxd"]),
             ("objcopy", "Intel HEX", base + ".ihex",
              ["objcopy", "-I", "ihex", "-O", "binary", base + ".ihex", "/dev/null"]),
             ("basenc -d", "plain hex", base + ".hex",
              ["sh", "-c", 'exec basenc --base16 -d "$1" >/dev/null', "-", base + ".hex"]),
             ("wc -l", "this listing", usual, ["wc", "-l", usual])]
    times = {name: [] for name, *_ in tools}
    for _ in range(rounds):
        for name, _, _, command in tools:
            times[name].append(stop_on_failure(name, command, lambda: clock.ms(command)))
    return [{"tool": name, "input": what, "bytes": os.path.getsize(path),
             "ms": summary(times[name])} for name, what, path, _ in tools]


def callgrind_refs(path, listing):
    """The instructions that converting the listing takes, by callgrind."""
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", path, listing,
               "/dev/null"]
    run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         check=False)
    refs = re.search(r"refs:\s+([\d,]+)", run.stderr)
    if run.returncode != 0 or not refs:
        sys.exit(f"`{' '.join(command)}` ended with status {run.returncode}: "
                 f"{run.stderr.strip()[-400:]}")
    return int(refs.group(1).replace(",", ""))


def instructions_per_byte(shapes, builds, jobs, scratch):
    """Per shape and build label: the instructions a byte of listing beyond
    start-up, which is the same build's count on an empty listing: at the small
    payloads that keep callgrind quick, start-up would be a tenth of the count
    and blur every ratio. Counts do not move from run to run, so the runs go
    `jobs` at a time. None where valgrind is missing."""
    if shutil.which("valgrind") is None:
        print("no valgrind: instructions per byte left out")
        return None
    empty = os.path.join(scratch, "empty.listing")
    open(empty, "wb").close()
    tasks = [(None, b) for b in builds] + [(s, b) for s in shapes for b in builds]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        counts = list(pool.map(lambda t: callgrind_refs(t[1].path, t[0]["listing"] if t[0]
                                                        else empty), tasks))
    start_up = {b.label: n for (shape, b), n in zip(tasks, counts) if shape is None}
    for (shape, b), n in zip(tasks, counts):
        if shape is not None:
            shape.setdefault("per_byte", {})[b.label] = \
                (n - start_up[b.label]) / os.path.getsize(shape["listing"])
    return {s["name"]: s["per_byte"] for s in shapes}


def worst_ratios(shapes, builds, value):
    """For each build and each earlier release of its kind: the highest of the
    build's value over the release's, among the shapes, and the shape; and
    over the lowest that any of those releases takes on the same shape.
    value(shape, build) is the figure (lower is better), or None."""
    table = {}
    for b in builds:
        releases = b.earlier_releases(builds)
        for against in releases + ["fewest"]:
            worst = None
            for s in shapes:
                mine = value(s, b)
                if against == "fewest":
                    theirs = [value(s, r) for r in releases]
                    theirs = min(theirs) if releases and None not in theirs else None
                else:
                    theirs = value(s, against)
                if mine is None or not theirs or theirs <= 0:
                    continue
                if worst is None or mine / theirs > worst[0]:
                    worst = (mine / theirs, s)
            if worst:
                table[(b.label, against if against == "fewest" else against.label)] = worst
    return table


def print_worst_ratios(title, table, builds):
    releases = [b for b in builds if b.release is not None]
    columns = list(dict.fromkeys(r.name for r in releases))
    print()
    print(title)
    print()
    print("| build | " + " | ".join(f"over {c}" for c in columns) + " | over the fewest of them |")
    print("|---|" + "---|" * (len(columns) + 1))
    for b in builds:
        cells = []
        for c in columns + ["fewest"]:
            against = c if c == "fewest" else (c if b.kind == "simd" else f"{c}, portable")
            worst = table.get((b.label, against))
            cells.append("-" if worst is None else f"{worst[0]:.2f} ({worst[1]['name']})")
        if any(c != "-" for c in cells):
            print(f"| {b.label} | " + " | ".join(cells) + " |")


def make_families(seed, indices, kib, folder, jobs):
    """The listed families drawn again from their seed, at another payload;
    their shapes table rows, in the order given."""
    os.makedirs(folder, exist_ok=True)
    generator = os.path.join(os.path.dirname(os.path.abspath(__file__)), "families.py")

    def make(index):
        run = subprocess.run([sys.executable, generator, "--seed", str(seed), "--first", str(index),
                              "--count", "1", "--payload-kib", str(kib), "--out", folder],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            sys.exit(f"families.py could not make family {seed}:{index}: {run.stderr.strip()}")
        name, check, label, listing = run.stdout.rstrip("\n").split("\t")
        return {"name": name, "check": check, "label": label, "listing": listing,
                "kind": "family"}

    # A listing of a 32 MiB payload takes its generator some 0.4 GB.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(jobs, 8))) as pool:
        return list(pool.map(make, indices))


def family_index(shape):
    return int(shape["name"].rsplit("-", 1)[1])


def measure_families(args, clock, scratch):
    """Instructions a byte of every family listing by every build; then the
    worst of them for the build measured, drawn again at a payload of
    --family-mib MiB, timed. Returns what the tables and charts show."""
    families = read_shapes(args.families)
    faults = check_conversions(families, args.builds, None, scratch)
    if faults:
        sys.exit("\n".join(["a family converts wrongly, so nothing is measured:"] + faults))
    print(f"every build converts the {len(families)} family listings of seed {args.family_seed} "
          f"as it must")
    started = time.monotonic()
    if instructions_per_byte(families, args.builds, args.jobs, scratch) is None:
        return None
    print(f"instructions a byte of every family listing: {time.monotonic() - started:.0f} s, "
          f"{args.jobs} at a time")
    per_byte = lambda s, b: s["per_byte"].get(b.label)
    measured = args.builds[0]
    releases = measured.earlier_releases(args.builds)
    # The worst for the build measured: its count over the fewest of any
    # earlier release, or, with no release beside it, its count alone.
    def badness(s):
        if not releases:
            return per_byte(s, measured)
        return per_byte(s, measured) / min(per_byte(s, r) for r in releases)
    worst = sorted(families, key=badness, reverse=True)[:args.family_worst]
    started = time.monotonic()
    timed = make_families(args.family_seed, [family_index(s) for s in worst],
                          args.family_mib * KIB, args.family_folder, args.jobs)
    faults = check_conversions(timed, args.builds, None, scratch)
    if faults:
        sys.exit("\n".join(["a family converts wrongly, so nothing is measured:"] + faults))
    print(f"the {len(timed)} worst families made again at {args.family_mib} MiB and checked: "
          f"{time.monotonic() - started:.0f} s")
    measure_shapes(timed, args.builds, clock, args.rounds)
    for big, small in zip(timed, worst):
        big["per_byte"] = small["per_byte"]
        big["badness"] = badness(small)
    return {"families": families, "timed": timed,
            "instructions": worst_ratios(families, args.builds, per_byte),
            "times": worst_ratios(timed, args.builds,
                                  lambda s, b: (s["ratio"].get(b.label) or {}).get("median"))}


def write_family_tables(args, result):
    labels = [b.label for b in args.builds]
    families, timed = result["families"], result["timed"]
    with open(os.path.join(args.results, "families.tsv"), "w", encoding="utf-8") as f:
        print("\t".join(["family", "label", "text_bytes"] + labels), file=f)
        for s in families:
            print("\t".join([s["name"], s["label"], str(os.path.getsize(s["listing"]))]
                            + [number(s["per_byte"][l], 3) for l in labels]), file=f)
    with open(os.path.join(args.results, "family_times.tsv"), "w", encoding="utf-8") as f:
        head = ["family", "label", "text_bytes", "wc_l_ms"]
        for label in labels:
            head += [f"{label}: ratio", f"{label}: lowest", f"{label}: highest"]
        print("\t".join(head), file=f)
        for s in timed:
            row = [s["name"], s["label"], str(s["bytes"]), number(s["wc_ms"] and s["wc_ms"]["median"])]
            for label in labels:
                row += ratio_columns(s["ratio"][label])
            print("\t".join(row), file=f)
    kib = os.path.getsize(os.path.splitext(families[0]["listing"])[0] + ".bin") // KIB
    print_worst_ratios(
        f"random families (bench/families.py, seed {args.family_seed}, {len(families)} listings of "
        f"a {kib} KiB payload): instructions a byte beyond start-up (callgrind), each build over "
        f"each earlier release of its kind, SIMD over SIMD and portable over portable; the worst "
        f"ratio of all the listings, and its listing:", result["instructions"], args.builds)
    print_worst_ratios(
        f"the {len(timed)} worst of them for {labels[0]} (by instructions), made again at "
        f"{args.family_mib} MiB: CPU time over wc -l's, the median of {args.rounds} rounds, each "
        f"build over each earlier release; the worst ratio, and its listing:",
        result["times"], args.builds)
    print()
    print(f"those {len(timed)}, CPU time over wc -l's, median (lowest-highest); make one again with "
          f"bench/families.py --seed {args.family_seed} --first INDEX --count 1 --payload-kib "
          f"{args.family_mib * KIB} --out DIR:")
    print()
    print("| family | layouts and damage | MB of text | " + " | ".join(labels) + " |")
    print("|---|---|---|" + "---|" * len(labels))
    for s in timed:
        print(f"| {s['name']} | {s['label']} | {s['bytes'] / 1e6:.0f} | "
              + " | ".join(ratio_cell(s["ratio"][l]) for l in labels) + " |")


def number(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def ratio_cell(r):
    return "-" if r is None else f"{r['median']:.2f} ({r['min']:.2f}-{r['max']:.2f})"


def ratio_columns(r):
    return [number(r and r[key], 3) for key in ("median", "min", "max")]


def write_file_tables(args, shapes, labels):
    """The shapes measured to a real file: each build, and the floors."""
    filed = [s for s in shapes if s["to_a_file"]]
    if not filed:
        return
    keys = [(READ_FLOOR, "read() alone"), (WRITE_FLOOR, "read() + write()")]
    keys += [(to_a_file(label), f"{label}, to a file") for label in labels]
    keys = [(key, what) for key, what in keys if key in filed[0]["ratio"]]
    with open(os.path.join(args.results, "files.tsv"), "w", encoding="utf-8") as f:
        head = ["shape", "label", "text_bytes", "wc_l_ms"]
        for _, what in keys:
            head += [f"{what}: ratio", f"{what}: lowest", f"{what}: highest"]
        print("\t".join(head), file=f)
        for s in filed:
            row = [s["name"], s["label"], str(s["bytes"]), number(s["wc_ms"] and s["wc_ms"]["median"])]
            for key, _ in keys:
                row += ratio_columns(s["ratio"][key])
            print("\t".join(row), file=f)
    print()
    print(f"the binary file written to a real file ({args.file_system} file system, beside the "
          f"listing, removed after each run), beside the floors: the listing read in 64 KiB "
          f"read()s alone, and with 64 KiB write()s of the binary file's size; CPU time over "
          f"wc -l's, median (lowest-highest) of {args.rounds} rounds")
    print()
    print("| shape | " + " | ".join(what for _, what in keys) + " |")
    print("|---|" + "---|" * len(keys))
    for s in filed:
        print(f"| {s['label']} | " + " | ".join(ratio_cell(s["ratio"][key]) for key, _ in keys)
              + " |")


def write_tables(args, shapes, tools, piped, instructions, machine):
    labels = [b.label for b in args.builds]
    os.makedirs(args.results, exist_ok=True)
    with open(os.path.join(args.results, "shapes.tsv"), "w", encoding="utf-8") as f:
        head = ["shape", "label", "text_bytes", "wc_l_ms"]
        for label in labels:
            head += [f"{label}: ms", f"{label}: ratio", f"{label}: lowest", f"{label}: highest"]
        head += ["peak_rss_kib"]
        print("\t".join(head), file=f)
        for s in shapes:
            row = [s["name"], s["label"], str(s["bytes"]), number(s["wc_ms"] and s["wc_ms"]["median"])]
            for label in labels:
                t, r = s["time"][label], s["ratio"][label]
                row += [number(t and t["median"]), number(r and r["median"], 3),
                        number(r and r["min"], 3), number(r and r["max"], 3)]
            row += [str(s.get("peak_kib", "-"))]
            print("\t".join(row), file=f)
    if tools:
        with open(os.path.join(args.results, "tools.tsv"), "w", encoding="utf-8") as f:
            print("tool\tinput\tinput_bytes\tmedian_ms\tlowest_ms\thighest_ms", file=f)
            for t in tools:
                ms = t["ms"] or {}
                print(f"{t['tool']}\t{t['input']}\t{t['bytes']}\t{number(ms.get('median'), 1)}\t"
                      f"{number(ms.get('min'), 1)}\t{number(ms.get('max'), 1)}", file=f)
    if instructions:
        with open(os.path.join(args.results, "instructions.tsv"), "w", encoding="utf-8") as f:
            print("\t".join(["shape"] + labels), file=f)
            for row in instructions:
                print("\t".join([row["name"]] + [number(row["per_byte"][l]) for l in labels]),
                      file=f)

    print()
    print(f"CPU time over wc -l's on the same file, the binary file written to /dev/null, median "
          f"(lowest-highest) of {args.rounds} rounds; {args.mib} MiB payload; {machine}")
    print()
    print("| shape | MB of text | " + " | ".join(labels) + " | peak KiB |")
    print("|---|---|" + "---|" * len(labels) + "---|")
    for s in shapes:
        cells = [ratio_cell(s["ratio"][label]) for label in labels]
        print(f"| {s['label']} | {s['bytes'] / 1e6:.0f} | " + " | ".join(cells) +
              f" | {s.get('peak_kib', '-')} |")
    write_file_tables(args, shapes, labels)
    if piped:
        print()
        for name, kib in piped.items():
            print(f"peak memory through a pipe, {name}: {kib} KiB")
    if tools:
        print()
        print("each tool on the same payload, each reading it in its own format (CPU ms, median):")
        for t in tools:
            print(f"  {t['tool']:<10} {number((t['ms'] or {}).get('median'), 1):>8}   "
                  f"({t['input']}, {t['bytes'] / 1e6:.1f} MB)")
    if instructions:
        print()
        print("instructions a byte of listing beyond start-up (callgrind, 1 MiB payload):")
        print("| shape | " + " | ".join(labels) + " |")
        print("|---|" + "---|" * len(labels))
        for row in instructions:
            print(f"| {row['name']} | " + " | ".join(number(row["per_byte"][l]) for l in labels)
                  + " |")


# A hue for each build's name, in the order the builds come: a release's SIMD
# build the darker shade, its portable build the lighter one of the same hue.
HUES = [("#1f5fa8", "#8db7e8"), ("#b8561b", "#f0b27e"), ("#2f7d32", "#99d08f"),
        ("#6d3fa0", "#c3a6e3"), ("#a0283c", "#eb9aa8"), ("#6b5b2e", "#d1c08a")]
# The floors are no build: greys.
FLOOR_COLOURS = {READ_FLOOR: "#9a9a9a", WRITE_FLOOR: "#5f5f5f"}
FLOOR_NAMES = {READ_FLOOR: "read() alone", WRITE_FLOOR: "read() + write() to a real file"}


def build_colours(builds):
    names = list(dict.fromkeys(b.name for b in builds))
    return {b.label: HUES[names.index(b.name) % len(HUES)][b.kind == "portable"] for b in builds}


def svg_text(x, y, text, size=12, anchor="start", weight="normal", colour="#222"):
    return (f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" text-anchor="{anchor}" '
            f'font-weight="{weight}" fill="{colour}">{html.escape(text)}</text>')


def tick_step(scale_end):
    """1, 2 or 5 times a power of ten, for four to ten ticks up to scale_end."""
    step = 10 ** math.floor(math.log10(scale_end / 4))
    for factor in (1, 2, 5, 10):
        if scale_end / (step * factor) <= 10:
            return step * factor
    return step * 10


def wrapped(text, width=46):
    """A label in lines of about `width` characters at most: split at "; ",
    and a line still too long split again at a blank near its middle."""
    lines = []
    for part in text.split("; ") if len(text) > width else [text]:
        if len(part) <= width or " " not in part:
            lines.append(part)
            continue
        middle = len(part) // 2
        cut = min((i for i, c in enumerate(part) if c == " "), key=lambda i: abs(i - middle))
        lines += [part[:cut], part[cut + 1:]]
    return lines


class Axis:
    """A panel's scale: linear from 0, or logarithmic over powers of ten."""

    def __init__(self, left, width, end, log_base=None):
        self.left, self.width, self.end, self.log_base = left, width, end, log_base

    def x(self, value):
        if self.log_base:
            value = max(value, self.log_base)
            share = math.log(value / self.log_base) / math.log(self.end / self.log_base)
        else:
            share = value / self.end
        return self.left + self.width * min(share, 1.0)

    def ticks(self):
        if self.log_base:
            power = self.log_base
            while power <= self.end * 1.0001:
                for factor in (1, 2, 5):
                    if power * factor <= self.end * 1.0001:
                        yield power * factor
                power *= 10
            return
        step = tick_step(self.end)
        tick = 0.0
        while tick <= self.end * 1.0001:
            yield tick
            tick += step


def panel_scale(groups, series, focus, reference):
    """Where a panel's linear scale ends: past the highest bar, unless the
    other builds' bars run far past the focus builds' (this build's), when
    it is cut at 1.6 times the focus builds' highest, so that their bars get
    the width; a bar past the cut ends in an arrow and gives its value."""
    medians = [v[0] for _, values in groups for name, v in values.items() if v and name in series]
    ours = [v[0] for _, values in groups for name, v in values.items() if v and name in focus]
    highest = max(medians, default=1)
    end = highest * 1.1
    if ours and highest > 1.8 * max(ours):
        end = 1.6 * max(ours)
    return max(end, (reference or 0) * 1.15)


def bar_chart(path, title, subtitles, groups, panels, colours, legend, axis_label, reference=None,
              reference_label=None, focus=(), log=False, left=300):
    """Horizontal bars, a group a row, in one panel or more side by side (the
    SIMD builds, the portable ones), each panel with its own scale. groups is
    [(label, {series: (median, lowest, highest) or None})]; panels is
    [(title, [series])]; legend is [(text, [colours])]. Each bar shows its
    spread as a whisker, cut with an arrowhead at the panel's edge; a dashed
    line marks the reference (wc -l). colours is by series, or by group label
    where a panel has one series. A label wraps at "; " or near its middle."""
    width, gap_between, right = 1200, 46, 16
    label_width = int((left - 16) / 6.5)  # about 6.5 pixels a character of a 12-pixel label
    rows = max(len(series) for _, series in panels)
    bar, gap = (9 if rows > 1 else 16), 10
    panel_width = (width - left - right - gap_between * (len(panels) - 1)) / len(panels)
    values_room = 44  # the value printed after a bar
    legend_top = 44 + 16 * len(subtitles)
    legend_rows = (len(legend) + 1) // 2
    top = legend_top + 18 * legend_rows + 34
    row_height = max(bar * rows, 30) + gap
    bottom = top + len(groups) * row_height
    height = bottom + 50
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif">', f'<rect width="{width}" height="{height}" fill="white"/>',
           svg_text(12, 24, title, 15, weight="bold")]
    out += [svg_text(12, 44 + 16 * i, line, 12) for i, line in enumerate(subtitles)]
    for i, (text, swatches) in enumerate(legend):
        x, y = 12 + 590 * (i % 2), legend_top + 18 * (i // 2)
        for j, colour in enumerate(swatches):
            out.append(f'<rect x="{x + 14 * j}" y="{y - 10}" width="12" height="12" '
                       f'fill="{colour}"/>')
        out.append(svg_text(x + 14 * len(swatches) + 6, y, text, 12))
    for p, (panel_title, series) in enumerate(panels):
        x0 = left + p * (panel_width + gap_between)
        inner = panel_width - values_room
        if log:
            values = [v[0] for _, vs in groups for v in vs.values() if v]
            values += [reference] if reference else []
            base = 10 ** math.floor(math.log10(min(values) * 0.9))
            axis = Axis(x0, inner, 10 ** math.ceil(math.log10(max(values) * 1.1)), base)
        else:
            axis = Axis(x0, inner, panel_scale(groups, series, focus, reference))
        out.append(svg_text(x0, top - 22, panel_title, 13, weight="bold"))
        for tick in axis.ticks():
            x = axis.x(tick)
            out.append(f'<line x1="{x:.1f}" y1="{top - 6}" x2="{x:.1f}" y2="{bottom}" '
                       f'stroke="#e2e2e2"/>')
            out.append(svg_text(x, bottom + 15, f"{tick:g}", 11, "middle"))
        out.append(svg_text(x0 + inner / 2, bottom + 33, axis_label, 12, "middle"))
        for g, (label, values) in enumerate(groups):
            y = top + g * row_height
            # The panel's bars, centred in the row beside the label.
            bars = y + (row_height - gap - bar * len(series)) / 2
            if p == 0:
                lines = wrapped(label, label_width)
                middle = y + (row_height - gap) / 2 + 4
                for k, line in enumerate(lines):
                    out.append(svg_text(left - 10, middle + 14 * (k - (len(lines) - 1) / 2), line,
                                        12, "end"))
            for name in series:
                v = values.get(name)
                if v:
                    out += draw_bar(axis, bars, bar, v, colours.get(label, colours.get(name)))
                bars += bar
        if reference is not None:
            x = axis.x(reference)
            out.append(f'<line x1="{x:.1f}" y1="{top - 8}" x2="{x:.1f}" y2="{bottom}" '
                       f'stroke="#c00" stroke-dasharray="5,3" stroke-width="1.5"/>')
            out.append(svg_text(x + 4, top - 8, reference_label or f"{reference:g}", 11,
                                colour="#c00"))
    out.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def draw_bar(axis, y, bar, v, colour):
    value, low, high = v
    out = []
    edge = axis.x(axis.end)
    end = axis.x(value)
    out.append(f'<rect x="{axis.left}" y="{y}" width="{max(end - axis.left, 0.5):.1f}" '
               f'height="{bar - 1}" fill="{colour}"/>')
    mid = y + (bar - 1) / 2
    if value > axis.end:
        # The bar runs past the cut: an arrow at the edge, and its value.
        out.append(f'<path d="M{edge - 7:.1f},{y - 1} L{edge:.1f},{mid} L{edge - 7:.1f},{y + bar} Z" '
                   f'fill="white" stroke="{colour}"/>')
        out.append(svg_text(edge + 4, y + bar - 1, f"{value:.2f}" if value < 100 else
                            f"{value:.0f}", 10, weight="bold"))
        return out
    x_low, x_high = axis.x(low), axis.x(high)
    out.append(f'<line x1="{x_low:.1f}" y1="{mid}" x2="{x_high:.1f}" y2="{mid}" stroke="#111" '
               f'stroke-width="1"/>')
    out.append(f'<line x1="{x_low:.1f}" y1="{mid - 3}" x2="{x_low:.1f}" y2="{mid + 3}" '
               f'stroke="#111"/>')
    if high > axis.end:
        out.append(f'<path d="M{x_high - 5:.1f},{mid - 3} L{x_high:.1f},{mid} L{x_high - 5:.1f},'
                   f'{mid + 3}" fill="none" stroke="#111"/>')
    else:
        out.append(f'<line x1="{x_high:.1f}" y1="{mid - 3}" x2="{x_high:.1f}" y2="{mid + 3}" '
                   f'stroke="#111"/>')
    out.append(svg_text(x_high + 4, y + bar - 1, f"{value:.2f}" if value < 100 else f"{value:.0f}",
                        10))
    return out


def ratio_values(shape, keys):
    return {key: (r["median"], r["min"], r["max"]) if (r := shape["ratio"].get(key)) else None
            for key in keys}


def build_panels(builds, extra=()):
    """The SIMD builds' panel and the portable builds', each with the extra
    series (the floors) first."""
    panels = []
    for kind, title in (("simd", "x86-64 builds (SIMD paths)"), ("portable", "portable builds")):
        series = list(extra) + [b.label for b in builds if b.kind == kind]
        if len(series) > len(extra):
            panels.append((title, series))
    return panels


def build_legend(builds, colours):
    legend = []
    for name in dict.fromkeys(b.name for b in builds):
        mine = [b for b in builds if b.name == name]
        kinds = " and ".join("SIMD" if b.kind == "simd" else "portable" for b in mine)
        legend.append((f"{name}: {kinds}", [colours[b.label] for b in mine]))
    return legend


def write_charts(args, shapes, tools, machine, families=None):
    builds = args.builds
    colours = build_colours(builds)
    legend = build_legend(builds, colours)
    focus = {b.label for b in builds if b.release is None}
    rounds = (f"bars: the median of {args.rounds} rounds; whiskers: the lowest to the highest; "
              f"a bar past the cut ends in an arrow and gives its value")
    charts = [("shapes.svg", "regular", "listings as tools write them"),
              ("hostile.svg", "hostile", "listings built to defeat the template tier: layouts "
               "that change, damage")]
    for file_name, kind, what in charts:
        chosen = [s for s in shapes if s["kind"] == kind]
        if not chosen:
            continue
        sizes = [s["bytes"] / 1e6 for s in chosen]
        bar_chart(os.path.join(args.results, file_name),
                  f"CPU time over wc -l's on the same file, {what} (lower is better)",
                  [f"a {args.mib} MiB payload, {min(sizes):.0f}-{max(sizes):.0f} MB of listing "
                   f"text a shape; the binary file written to /dev/null (files.svg: to a real file)",
                   rounds, machine],
                  [(s["label"], ratio_values(s, colours)) for s in chosen], build_panels(builds),
                  colours, legend, "times wc -l's CPU time", reference=1,
                  reference_label="1 = wc -l", focus=focus)
    filed = [s for s in shapes if s["to_a_file"]]
    if filed:
        floors = [key for key in (READ_FLOOR, WRITE_FLOOR) if key in filed[0]["ratio"]]
        keyed = {**{to_a_file(b.label): colours[b.label] for b in builds}, **FLOOR_COLOURS}
        groups = []
        for s in filed:
            values = ratio_values(s, keyed)
            # The series are named by build label, as in the other charts.
            groups.append((s["label"], {**{b.label: values[to_a_file(b.label)] for b in builds},
                                        **{key: values[key] for key in floors}}))
        bar_chart(os.path.join(args.results, "files.svg"),
                  "CPU time over wc -l's, the binary file written to a real file (lower is better)",
                  [f"a {args.mib} MiB payload; the binary file beside the listing, on the same "
                   f"{args.file_system} file system, removed after each run",
                   "the floors (greys): the listing read in 64 KiB read()s alone, and read then "
                   "written as a file of the binary file's size in 64 KiB write()s",
                   rounds, machine],
                  groups, build_panels(builds, floors), {**colours, **FLOOR_COLOURS},
                  [(FLOOR_NAMES[key], [FLOOR_COLOURS[key]]) for key in floors] + legend,
                  "times wc -l's CPU time", reference=1, reference_label="1 = wc -l",
                  focus=focus | set(floors))
    if families:
        timed = families["timed"]
        bar_chart(os.path.join(args.results, "families.svg"),
                  f"CPU time over wc -l's, the {len(timed)} random family listings worst for "
                  f"{builds[0].label} (lower is better)",
                  [f"the worst by instructions a byte over the fewest of the releases', of "
                   f"{len(families['families'])} listings of seed {args.family_seed}; each drawn "
                   f"again at a {args.family_mib} MiB payload; the binary file written to /dev/null",
                   rounds, machine],
                  [(f"{s['name'].rsplit('-', 1)[1]}: {s['label']}", ratio_values(s, colours))
                   for s in timed], build_panels(builds), colours, legend,
                  "times wc -l's CPU time", reference=1, reference_label="1 = wc -l", focus=focus,
                  left=420)
    converters = [t for t in tools if t["tool"] != "wc -l" and t["ms"]]
    wc = next((t for t in tools if t["tool"] == "wc -l" and t["ms"]), None)
    if converters:
        greys = ["#777777", "#999999", "#bbbbbb"]
        groups = [(f"{t['tool']} ({t['input']}, {t['bytes'] / 1e6:.0f} MB)",
                   {"ms": (t["ms"]["median"], t["ms"]["min"], t["ms"]["max"])})
                  for t in converters]
        tool_colours = {label: colours[builds[0].label] if t["tool"] == "vordax32"
                        else greys[i % len(greys)]
                        for i, ((label, _), t) in enumerate(zip(groups, converters))}
        bar_chart(os.path.join(args.results, "tools.svg"),
                  "CPU milliseconds to turn the same payload back into bytes (lower is better)",
                  [f"a {args.mib} MiB payload; each tool reads it in its own format, so each reads "
                   f"an input of its own size (in brackets); every one writes to /dev/null",
                   f"vordax32 is {builds[0].label}; the dashed line is wc -l counting the lines of "
                   f"vordax32's listing; a logarithmic axis",
                   f"bars: the median of {args.rounds} rounds; whiskers: the lowest to the highest",
                   machine],
                  groups, [("", ["ms"])], tool_colours, [],
                  "CPU milliseconds", reference=wc and wc["ms"]["median"],
                  reference_label=wc and f"wc -l: {wc['ms']['median']:.1f} ms", log=True)


def describe_machine(cpu, clock):
    model = None
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return (f"{model or os.uname().machine}, processor {cpu}, {time.strftime('%Y-%m-%d')}, "
            f"CPU time by {clock.name}")


def main():
    args = parse_arguments()
    shapes = read_shapes(args.shapes)
    if args.check_only:
        with tempfile.TemporaryDirectory() as scratch:
            faults = check_conversions(shapes, args.builds, args.payload, scratch)
        for fault in faults:
            print(fault, file=sys.stderr)
        print(f"{len(faults)} faults in {len(shapes)} shapes and {len(args.builds)} builds")
        sys.exit(1 if faults else 0)
    clock = Clock(args.cpu)
    machine = describe_machine(args.cpu, clock)
    with tempfile.TemporaryDirectory() as scratch:
        check_shapes(shapes, args.builds, args.payload, scratch)
        file_shapes = set(args.file_shapes.split())
        args.file_system = file_system(os.path.dirname(shapes[0]["listing"]))
        measure_shapes(shapes, args.builds, clock, args.rounds, args.payload, file_shapes,
                       args.floors)
        piped = peak_memory(shapes, args.builds[0].path)
        base = os.path.join(os.path.dirname(args.payload), "payload")
        tools = measure_tools(clock, args.rounds, args.builds[0].path, base, shapes)
        counted = None
        if args.callgrind_shapes:
            counted = read_shapes(args.callgrind_shapes)
            if instructions_per_byte(counted, args.builds, args.jobs, scratch) is None:
                counted = None
        families = measure_families(args, clock, scratch) if args.families else None
    write_tables(args, shapes, tools, piped, counted, machine)
    if families:
        write_family_tables(args, families)
    write_charts(args, shapes, tools, machine, families)
    print(f"\nresults in {args.results}: " + ", ".join(sorted(
        name for name in os.listdir(args.results) if name.endswith((".tsv", ".svg")))))


if __name__ == "__main__":
    main()
