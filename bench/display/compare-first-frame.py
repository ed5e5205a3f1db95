#!/usr/bin/env python3
"""Start to the first frame showing samples, Glyphwise beside gnome-font-viewer and
font-manager, with fc-list as a whole process for scale; runs interleaved (one of each per
round), medians printed with ratios. Each program runs on a fresh private Xvfb under the font
set's fontconfig file; the frames taken are saved in build/first-frames/ to be looked at.

  bench/display/compare-first-frame.py [--build build] [--rounds 5] [--set 1k] [--set 10k]
                                        [--no-peers] [--baseline other-build]

--baseline takes another build's program in the same rounds (an earlier commit, say), to see
what a change bought under the same load."""
import argparse
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Where each program draws its samples on the 1280 x 1024 screen: Glyphwise's sample column
# right of the names, gnome-font-viewer's first row of "Aa" tiles, font-manager's preview.
PROGRAMS = [
    ("glyphwise", "240,150,520,280", None),
    ("gnome-font-viewer", "40,70,720,120", ["gnome-font-viewer"]),
    ("font-manager", "320,320,560,260", ["font-manager"]),
]


def run_first_frame(build, area, argv, env, save):
    tool = os.path.join(build, "bench/display/first_frame")
    out = subprocess.run([tool, "--area", area, "--save", save, "--"] + argv, env=env,
                         capture_output=True, text=True, timeout=180)
    m = re.search(r"first frame: ([\d.]+) ms; resident ([\d.]+) MiB, peak ([\d.]+) MiB", out.stdout)
    if out.returncode != 0 or m is None:
        sys.exit("%s: %s" % (argv[0], (out.stderr or out.stdout).strip()))
    return float(m.group(1)), float(m.group(3))


def run_fc_list(build, env):
    out = subprocess.run([os.path.join(build, "bench/tools/bench_spawn"), "fc-list"], env=env,
                         capture_output=True, text=True, check=True)
    wall, _, peak = out.stdout.split()
    return int(wall) / 1e6, int(peak) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--set", action="append", dest="sets")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--baseline")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    frames = os.path.join(build, "first-frames")
    os.makedirs(frames, exist_ok=True)
    programs = [p for p in PROGRAMS if not (args.no_peers and p[2] is not None)]
    if args.baseline:
        programs.insert(1, ("baseline", PROGRAMS[0][1],
                            [os.path.join(os.path.abspath(args.baseline), "src/glyphwise")]))

    for font_set in args.sets or ["1k", "10k"]:
        conf = subprocess.run([os.path.join(HERE, "..", "font-set.sh"), font_set], capture_output=True,
                              text=True, check=True).stdout.strip()
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        results = {"fc-list": []}
        results.update({name: [] for name, _, _ in programs})
        for round_ in range(args.rounds):
            results["fc-list"].append(run_fc_list(build, env))
            for name, area, argv in programs:
                argv = argv or [os.path.join(build, "src/glyphwise")]
                save = os.path.join(frames, "%s-%s.png" % (name, font_set))
                results[name].append(run_first_frame(build, area, argv, env, save))
        print("== %s faces, medians of %d interleaved rounds" % (font_set, args.rounds))
        median = {name: (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
                  for name, runs in results.items()}
        fc_ms = median["fc-list"][0]
        ours_ms, ours_mib = median["glyphwise"]
        print("%-18s %8.1f ms  %6.1f MiB peak   (whole process)" % ("fc-list", fc_ms, median["fc-list"][1]))
        print("%-18s %8.1f ms  %6.1f MiB peak   %.2fx fc-list" % ("glyphwise", ours_ms, ours_mib, ours_ms / fc_ms))
        if "baseline" in median:
            ms, mib = median["baseline"]
            print("%-18s %8.1f ms  %6.1f MiB peak   %.2fx fc-list (%s)"
                  % ("baseline", ms, mib, ms / fc_ms, args.baseline))
        for name, _, argv in programs:
            if argv is None or name == "baseline":
                continue
            ms, mib = median[name]
            print("%-18s %8.1f ms  %6.1f MiB peak   %.1fx glyphwise's time, %.1fx its memory"
                  % (name, ms, mib, ms / ours_ms, mib / ours_mib))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
