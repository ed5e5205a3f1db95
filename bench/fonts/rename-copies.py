#!/usr/bin/python3
"""Writes renamed copies of font files, so that one font set can hold thousands of distinct
families. Each copy gets the family name "<family> C<number>"; everything but the name table
is copied unchanged. Usage: rename-copies.py <out-dir> <first-number> <count> <font>...
The fonts are used in turn until <count> copies exist."""
import os
import sys
from concurrent.futures import ProcessPoolExecutor

from fontTools.ttLib import TTFont

# Name IDs that carry the family: family, unique id, full name, PostScript name,
# typographic family, WWS family.
FAMILY_IDS = (1, 3, 4, 6, 16, 21)


def rename(job):
    source, target, number = job
    font = TTFont(source, lazy=True, recalcBBoxes=False, recalcTimestamp=False)
    suffix = " C%05d" % number
    for record in font["name"].names:
        if record.nameID not in FAMILY_IDS:
            continue
        text = record.toUnicode()
        if record.nameID == 6:
            record.string = (text + suffix.replace(" ", "-"))[:63]
        elif record.nameID in (1, 16, 21):
            record.string = text + suffix
        else:
            record.string = text + suffix
    font.save(target, reorderTables=False)
    return target


def main():
    out, first, count, fonts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    os.makedirs(out, exist_ok=True)
    jobs = []
    for i in range(count):
        number = first + i
        source = fonts[i % len(fonts)]
        base, ext = os.path.splitext(os.path.basename(source))
        target = os.path.join(out, "%s-C%05d%s" % (base, number, ext))
        if not os.path.exists(target):
            jobs.append((source, target, number))
    workers = min(4, os.cpu_count() or 1)
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for _ in pool.map(rename, jobs, chunksize=16):
            pass


if __name__ == "__main__":
    main()
