#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The benchmark's check, run against stand-in builds that convert wrongly.

Usage: check_test.py VORDAX32

bench/measure.py --check-only is run on three small listings, one of each
check (the payload's bytes, a family's own .bin, agreement with the first
build), with the real tool as the first build and a stand-in as the second.
Each stand-in must be caught on every listing, and the real tool never; the
real tool alone, and twice, must pass. The first build's file is written
before the stand-in runs, so a stand-in that writes nothing passes only if
the check reads a file that another build left. Standard library only.
"""

import os
import random
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))

# Each stand-in prints the tool's messages, as a build that only pretends
# would; TOOL is the real one. Beside each: whether it is caught even with no
# other build to agree with on a listing that changes the bytes by design.
STAND_INS = {
    "writes_nothing": (True, """
print("\\nVordax Conversion Utility (32 bit).  Version 1.0.")
print("Converts an ASCII hex listing into a binary file.\\n")
print("Conversion Complete.  Number of bytes converted: 4096")
"""),
    "writes_a_wrong_byte": (False, """
subprocess.run([TOOL] + sys.argv[1:3], check=True)
with open(sys.argv[2], "r+b") as f:
    f.seek(100)
    byte = f.read(1)[0]
    f.seek(100)
    f.write(bytes([byte ^ 0x01]))
"""),
    "writes_a_byte_too_few": (False, """
subprocess.run([TOOL] + sys.argv[1:3], check=True)
os.truncate(sys.argv[2], os.path.getsize(sys.argv[2]) - 1)
"""),
    "exits_with_1": (True, """
subprocess.run([TOOL] + sys.argv[1:3], check=True)
sys.exit(1)
"""),
}


def write_stand_in(folder, name, body, tool):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"#!{sys.executable}\nimport os, subprocess, sys\nTOOL = {tool!r}\n{body}")
    os.chmod(path, 0o755)
    return path


def listing_lines(payload, address_case=str.upper):
    for at in range(0, len(payload), 16):
        values = " ".join(f"{b:02X}" for b in payload[at:at + 16])
        yield f"{address_case(f'{at:08x}')} {values}\n"


def make_shapes(folder):
    """A payload and three listings of it; returns the payload and the shapes table."""
    payload = random.Random(20261226).randbytes(4096)
    with open(os.path.join(folder, "payload"), "wb") as f:
        f.write(payload)
    usual = os.path.join(folder, "usual.listing")
    with open(usual, "w", encoding="ascii") as f:
        f.writelines(listing_lines(payload))
    # Lower-case addresses: the lines whose address holds a letter are
    # skipped, so the bytes differ from the payload and only agreement counts.
    lower = os.path.join(folder, "lowercase.listing")
    with open(lower, "w", encoding="ascii") as f:
        f.writelines(listing_lines(payload, str.lower))
    families = subprocess.run(
        [sys.executable, os.path.join(BENCH, "families.py"), "--seed", "7", "--count", "1",
         "--payload-kib", "4", "--out", folder],
        capture_output=True, text=True, check=True).stdout
    table = os.path.join(folder, "shapes.tsv")
    with open(table, "w", encoding="utf-8") as f:
        f.write(f"usual\tpayload\tthe usual listing\t{usual}\n")
        f.write(f"lowercase\tsame\tlower-case addresses\t{lower}\n")
        f.write(families)
    names = ["usual", "lowercase"] + [line.split("\t")[0] for line in families.splitlines()]
    return os.path.join(folder, "payload"), table, names


def check(payload, table, builds):
    command = [sys.executable, os.path.join(BENCH, "measure.py"), "--check-only",
               "--payload", payload, "--shapes", table]
    for label, path in builds:
        command += ["--build", f"{label}={path}"]
    return subprocess.run(command, capture_output=True, text=True, check=False)


def main():
    tool = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        payload, table, names = make_shapes(folder)
        cases = [(f"the tool{' twice' * (n - 1)}", [("real", tool)] * n, []) for n in (1, 2)]
        for name, (caught_alone_everywhere, body) in STAND_INS.items():
            stand_in = write_stand_in(folder, name, body, tool)
            cases.append((f"{name}, after the tool", [("real", tool), (name, stand_in)],
                          [f"{name}: {shape} " for shape in names]))
            cases.append((f"{name}, alone", [(name, stand_in)],
                          [f"{name}: {shape} " for shape in names
                           if caught_alone_everywhere or shape != "lowercase"]))
        for name, builds, faults_due in cases:
            run = check(payload, table, builds)
            found = run.stderr.splitlines()
            wrong = []
            if (run.returncode != 0) != bool(faults_due):
                wrong.append(f"status {run.returncode}")
            wrong += [f"no fault for {due.strip()}" for due in faults_due
                      if not any(line.startswith(due) for line in found)]
            wrong += [f"a fault of the real tool: {line}" for line in found
                      if line.startswith("real:")]
            if any(not line.startswith(tuple(faults_due)) for line in found):
                wrong.append("a line that names no fault due")
            print(f"{'FAIL' if wrong else 'ok'}: {name}" + "".join(f"\n  {w}" for w in wrong))
            if wrong:
                print(run.stdout + run.stderr)
                failures += 1
    print(f"{len(cases) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
