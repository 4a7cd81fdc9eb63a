#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random families of listings, drawn from a seed, for the benchmark and the guard.

Each listing is drawn from its own generator, seeded by "SEED:INDEX", so any
one of them can be made again from those two numbers alone. It chooses, for
the whole listing, among 1 to 12 layouts (the address's width, the values a
line, their digits, the blank of each gap, leading and trailing blanks, the
line end: LF, CR LF or a bare CR), taken in turn every 1 to 64 lines or at
random; and the rates, many of them 0, at which lines are damaged, line by
line and field by field: a gap's blank drawn at random, a gap doubled, a bad
field at a random place, an address that breaks the count, an empty line or
a line without an address put in between, the line end drawn at random.
The values a line range from 1 to about 33,000 (lines up to 100,000
characters), across every limit of the template tier.

Every listing converts to its payload: each line with an address gives all
its valid values, bad fields and lines without an address give none. So the
check is that a build writes the payload byte for byte.

Usage: families.py --seed SEED --count N --payload-kib KIB --out DIR [--first I]
writes DIR/family-SEED-I.listing and DIR/family-SEED-I.bin for I = FIRST to
FIRST + N - 1, and prints a shapes table (name, check, label, listing) on
standard output, as bench/measure.py reads it. Standard library only.
"""

import argparse
import os
import random

HEX2 = [f"{b:02X}" for b in range(256)]
HEX1 = [f"{b:X}" for b in range(256)]
BLANKS = [" ", "\t", "  ", " \t "]
LINE_ENDS = ["\n", "\r\n", "\r"]
LINE_END_NAMES = {"\n": "LF", "\r\n": "CRLF", "\r": "CR"}
# Fields that are no valid value: a letter past F, a lower-case digit, a prefix.
BAD_FIELDS = ["G1", "XY", "1g", "0x1F", "Z", "a5", "-", "1:2"]
# Lines whose first field is no address, with values that are not converted.
UNADDRESSED = ["a0 12 34", "# comment", "0x10 AA BB", "zz", "100: 01 02", "\t; note 55"]

# The values a line: short lines, lines around the block and template-vector
# limits (64, 128, 256 characters), around the longest line template (512),
# and long lines of several thousand to 100,000 characters.
VALUE_RANGES = [(1, 8), (9, 24), (25, 48), (40, 90), (150, 175), (160, 340), (340, 3000),
                (3000, 33000)]
VALUE_WEIGHTS = [4, 6, 5, 3, 3, 2, 2, 1]


def draw_layout(rng):
    low, high = rng.choices(VALUE_RANGES, VALUE_WEIGHTS)[0]
    return {
        "width": rng.choice([0, 1, 4, 6, 7, 8, 8, 8, 9, 10]),  # 0: no leading zeros
        "values": rng.randint(low, high),
        "digits": rng.choices(["two", "fewest", "wide"], [8, 1, 1])[0],
        "gap": rng.choices(BLANKS, [6, 2, 2, 1])[0],
        "lead": rng.choices(["", " ", "\t", "   "], [8, 1, 1, 1])[0],
        "trail": rng.choices(["", " ", "\t "], [8, 1, 1])[0],
        "end": rng.choices(LINE_ENDS, [6, 3, 1])[0],
    }


def rate(rng, most):
    """0 half the time, else a rate up to `most`, often small."""
    return 0.0 if rng.random() < 0.5 else most * rng.random() ** 2


def draw_family(rng):
    k = rng.choices(range(1, 13), [6, 5, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2])[0]
    return {
        "layouts": [draw_layout(rng) for _ in range(k)],
        "every": None if rng.random() < 0.25 else rng.randint(1, 64),  # None: at random
        "random_gap": rate(rng, 0.3),
        "doubled": rate(rng, 1.0),
        "bad": rate(rng, 1.0),
        "mismatch": rate(rng, 0.5),
        "empty": rate(rng, 0.3),
        "unaddressed": rate(rng, 0.3),
        "random_end": rate(rng, 1.0),
    }


def describe(family):
    layouts = family["layouts"]
    values = sorted(l["values"] for l in layouts)
    ends = "/".join(sorted({LINE_END_NAMES[l["end"]] for l in layouts}))
    turn = "at random" if family["every"] is None else f"every {family['every']}"
    damage = " ".join(f"{name} {family[name]:.2f}" for name in
                      ("random_gap", "doubled", "bad", "mismatch", "empty", "unaddressed",
                       "random_end") if family[name] > 0)
    return (f"{len(layouts)} layouts {turn}, {values[0]}-{values[-1]} values, {ends}"
            + (f"; {damage}" if damage else ""))


def value_field(rng, layout, byte):
    if layout["digits"] == "two":
        return HEX2[byte]
    if layout["digits"] == "fewest":
        return HEX1[byte]
    return HEX1[rng.randrange(1, 16)] + HEX2[byte]  # a wider field keeps its low byte


def render(rng, family, payload):
    """The listing's text, as a list of strings, for the whole payload."""
    out = []
    layouts = family["layouts"]
    at = 0
    count = 0  # the bytes converted so far: what each address should be
    line = 0
    current = 0
    while at < len(payload):
        if family["every"] is None:
            current = rng.randrange(len(layouts))
        elif line % family["every"] == 0 and line > 0:
            current = (current + 1) % len(layouts)
        layout = layouts[current]
        line += 1
        end = rng.choice(LINE_ENDS) if rng.random() < family["random_end"] else layout["end"]
        if rng.random() < family["empty"]:
            out.append(end)
        if rng.random() < family["unaddressed"]:
            out.append(rng.choice(UNADDRESSED) + end)
        chunk = payload[at:at + layout["values"]]
        at += len(chunk)
        address = count
        if rng.random() < family["mismatch"]:
            address = (count + rng.randint(1, 4096)) % (1 << 32)
        count += len(chunk)
        width = layout["width"]
        address_text = f"{address:0{width}X}" if width else f"{address:X}"
        if width > 8:
            address_text = address_text.rjust(width, "0")
        if layout["digits"] == "two":
            fields = [HEX2[b] for b in chunk]
        else:
            fields = [value_field(rng, layout, b) for b in chunk]
        if rng.random() < family["bad"]:
            fields.insert(rng.randint(0, len(fields)), rng.choice(BAD_FIELDS))
        gaps = None
        if family["random_gap"] > 0 or family["doubled"] > 0:
            gaps = [rng.choice(BLANKS) if rng.random() < family["random_gap"] else layout["gap"]
                    for _ in fields]
            if gaps and rng.random() < family["doubled"]:
                i = rng.randrange(len(gaps))
                gaps[i] += gaps[i]
        if gaps is None:
            body = layout["gap"] + layout["gap"].join(fields)
        else:
            body = "".join(g + f for g, f in zip(gaps, fields))
        out.append(layout["lead"] + address_text + body + layout["trail"] + end)
    # A bare CR that ends the listing is a line end like any other.
    return out


def write_listing(seed, index, payload_bytes, folder):
    rng = random.Random(f"{seed}:{index}")
    family = draw_family(rng)
    payload = rng.randbytes(payload_bytes)
    name = f"family-{seed}-{index}"
    listing = os.path.join(folder, name + ".listing")
    with open(listing, "w", encoding="ascii", newline="") as f:
        f.write("".join(render(rng, family, payload)))
    with open(os.path.join(folder, name + ".bin"), "wb") as f:
        f.write(payload)
    return name, describe(family), listing


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--first", type=int, default=0)
    p.add_argument("--payload-kib", type=int, required=True)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for index in range(args.first, args.first + args.count):
        name, label, listing = write_listing(args.seed, index, args.payload_kib * 1024, args.out)
        print(f"{name}\tfamily\t{label}\t{listing}", flush=True)


if __name__ == "__main__":
    main()
