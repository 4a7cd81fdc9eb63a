#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The speed guard's judgement, on the builds and listings that .ci/guard makes.

Every build converts every listing, and each conversion is checked as the
benchmark checks it (a wrong byte fails). Then callgrind counts the
instructions a byte of listing, beyond start-up, that each build takes on
each listing, and the guard fails when the build under test takes more than
LIMIT times the fewest that any release takes on some listing: its SIMD
build against the releases' SIMD builds, its portable build against their
portable builds. Instruction counts do not move from run to run, so the
limit can be tight and no run is timed. A table of the worst listings is
printed either way, with how to make each again. Standard library only.
"""

import argparse
import os
import sys
import tempfile

# No __pycache__ in the source tree for the one module shared.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the benchmark's check and counts, shared)


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--payload", required=True, help="the payload that the fixed shapes list")
    p.add_argument("--shapes", required=True,
                   help="a shapes TSV: the fixed shapes, then the families' rows")
    p.add_argument("--release", action="append", required=True, metavar="NAME=PATH",
                   help="a release's SIMD build")
    p.add_argument("--release-portable", action="append", required=True, metavar="NAME=PATH")
    p.add_argument("--under-test", required=True, metavar="NAME=PATH",
                   help="the SIMD build under test")
    p.add_argument("--under-test-portable", required=True, metavar="NAME=PATH")
    p.add_argument("--limit", type=float, default=1.05)
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--seed", required=True, help="the families' seed, to make one again")
    p.add_argument("--family-kib", type=int, required=True, help="the families' payload")
    p.add_argument("--fixed-seed", required=True, help="the fixed shapes' payload seed")
    p.add_argument("--show", type=int, default=12, help="rows of the worst listings, a kind")
    return p.parse_args()


def build(item, kind, release=True):
    name, _, path = item.partition("=")
    if not os.access(path, os.X_OK):
        sys.exit(f"guard: no executable for {name} at {path}")
    b = measure.Build(name, kind, path)
    if release and b.release is None:
        sys.exit(f"guard: {name} is not named as a release (vN.N.N)")
    if not release and b.release is not None:
        sys.exit(f"guard: the build under test is named {name}, as a release; name it otherwise")
    return b


def how_to_make_again(shape, args):
    if shape["kind"] == "family":
        index = measure.family_index(shape)
        return (f"python3 bench/families.py --seed {args.seed} --first {index} --count 1 "
                f"--payload-kib {args.family_kib} --out DIR")
    return f"shape_{shape['name']} of bench/shapes.sh, payload seed {args.fixed_seed}"


def main():
    args = parse_arguments()
    # The releases first: a shape that only the builds' agreement checks is
    # held to the oldest release's conversion.
    releases = [build(item, "simd") for item in args.release]
    releases += [build(item, "portable") for item in args.release_portable]
    under_test = [build(args.under_test, "simd", release=False),
                  build(args.under_test_portable, "portable", release=False)]
    builds = releases + under_test
    shapes = measure.read_shapes(args.shapes)
    families = sum(1 for s in shapes if s["kind"] == "family")
    print(f"guard: {len(shapes) - families} fixed shapes (payload seed {args.fixed_seed}) and "
          f"{families} family listings (seed {args.seed}, {args.family_kib} KiB payloads), "
          f"{len(builds)} builds; the limit: {args.limit} times the fewest instructions a byte "
          f"of any release")
    with tempfile.TemporaryDirectory() as scratch:
        faults = measure.check_conversions(shapes, builds, args.payload, scratch)
        if faults:
            print("\n".join(["guard: FAIL, a conversion is wrong:"] + faults))
            sys.exit(1)
        print(f"guard: every build converts every listing as it must")
        if measure.instructions_per_byte(shapes, builds, args.jobs, scratch) is None:
            sys.exit("guard: valgrind is needed (apt-get install valgrind)")

    over = []
    for mine in under_test:
        theirs = [r for r in releases if r.kind == mine.kind]
        rows = []
        for s in shapes:
            fewest = min(theirs, key=lambda r: s["per_byte"][r.label])
            ratio = s["per_byte"][mine.label] / s["per_byte"][fewest.label]
            rows.append((ratio, s, fewest))
        rows.sort(key=lambda row: row[0], reverse=True)
        over += [(mine, row) for row in rows if row[0] > args.limit]
        print()
        print(f"the worst {min(args.show, len(rows))} of {len(rows)} listings for {mine.label}: "
              f"instructions a byte beyond start-up, over the fewest of the releases' "
              f"{'SIMD' if mine.kind == 'simd' else 'portable'} builds")
        print()
        print(f"| listing | what it holds | {mine.label} | fewest of a release | ratio |")
        print("|---|---|---|---|---|")
        for ratio, s, fewest in rows[:args.show]:
            flag = " over" if ratio > args.limit else ""
            print(f"| {s['name']} | {s['label']} | {s['per_byte'][mine.label]:.3f} | "
                  f"{s['per_byte'][fewest.label]:.3f} ({fewest.name}) | {ratio:.3f}{flag} |")
    print()
    if over:
        print(f"guard: FAIL, {len(over)} conversions take more than {args.limit} times the fewest "
              f"instructions a byte of any release.")
        names = list(dict.fromkeys(s["name"] for _, (_, s, _) in over))
        indices = [str(measure.family_index(s)) for s in shapes
                   if s["name"] in names and s["kind"] == "family"]
        fixed = [s for s in shapes if s["name"] in names and s["kind"] != "family"]
        if indices:
            print(f"Families over the limit, by index: {' '.join(indices)}; make one again with "
                  f"python3 bench/families.py --seed {args.seed} --first INDEX --count 1 "
                  f"--payload-kib {args.family_kib} --out DIR")
        for s in fixed:
            print(f"Fixed shape over the limit: {s['name']}, {how_to_make_again(s, args)}")
        print(f"The whole run again: VORDAX32_GUARD_SEED={args.seed} bash .ci/run guard")
        sys.exit(1)
    print(f"guard: passed, no listing takes more than {args.limit} times the fewest instructions "
          f"a byte of any release (seed {args.seed})")


if __name__ == "__main__":
    main()
