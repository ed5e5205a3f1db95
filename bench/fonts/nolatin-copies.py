#!/usr/bin/python3
"""Writes renamed copies of the faces without a Latin "G", named in other scripts, for the
benchmark of user-interface text that falls back. Family "0<number> " and four characters of
one script, ideographs and Hangul each distinct from copy to copy (so every row of the list
brings characters not shown before), Devanagari, Thai and Arabic in turn: the list's name
column, drawn in the system font, finds each of them in another face. The leading digits put
the copies at the top of the list. Usage: nolatin-copies.py <out-dir> <count> <font-dir>"""
import os
import sys
from concurrent.futures import ProcessPoolExecutor

from fontTools.ttLib import TTFont

FAMILY_IDS = (1, 3, 4, 6, 16, 21)
SCRIPTS = (
    ("ideographs", 0x4E00, 20000),
    ("hangul", 0xAC00, 11000),
    ("devanagari", 0x0915, 37),
    ("thai", 0x0E01, 46),
    ("arabic", 0x0628, 19),
)


def name_of(number):
    _, first, size = SCRIPTS[number % len(SCRIPTS)]
    start = (number // len(SCRIPTS)) * 4
    return "0%05d " % number + "".join(chr(first + (start + k) % size) for k in range(4))


def has_latin(path):
    font = TTFont(path, lazy=True, fontNumber=0)
    cmap = font.getBestCmap() or {}
    return ord("G") in cmap


def rename(job):
    source, target, number = job
    font = TTFont(source, lazy=True, recalcBBoxes=False, recalcTimestamp=False)
    family = name_of(number)
    for record in font["name"].names:
        if record.nameID not in FAMILY_IDS:
            continue
        if record.nameID == 6:
            record.string = "NoLatin-C%05d" % number   # PostScript names are ASCII
        else:
            record.string = family
    font.save(target, reorderTables=False)
    return target


def main():
    out, count, fonts = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    sources = sorted(os.path.join(d, f) for d, _, files in os.walk(fonts) for f in files
                     if f.endswith((".ttf", ".otf")) and os.path.getsize(os.path.join(d, f)) < 2 << 20)
    sources = [s for s in sources if not has_latin(s)]
    jobs = []
    for number in range(count):
        source = sources[number % len(sources)]
        target = os.path.join(out, "nolatin-%05d%s" % (number, os.path.splitext(source)[1]))
        if not os.path.exists(target):
            jobs.append((source, target, number))
    with ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        for _ in pool.map(rename, jobs, chunksize=16):
            pass
    print("%d copies of %d faces without Latin in %s" % (count, len(sources), out))


if __name__ == "__main__":
    main()
