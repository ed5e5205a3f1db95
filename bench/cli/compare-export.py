#!/usr/bin/env python3
"""Times `glyphwise --export` as a whole process against hb-view writing the same line.

Both draw "Glyphwise For BeOS!" at 48 points, black on white, into a PNG file; runs are
interleaved (the order alternates every round) so machine noise falls on all alike. Prints
the median and mean of each and the ratio of the medians (glyphwise / hb-view).

hb-view is handed the font file; glyphwise has to find FAMILY STYLE through fontconfig, whose
start (reading its configuration and caches) no export can skip. `fc-match` finding the same
face is timed alongside as that floor.

Usage: bench/cli/compare-export.py [build-dir] [rounds] [family] [style]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TEXT = "Glyphwise For BeOS!"
SIZE = "48"


def run(argv, env):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {' '.join(argv[1:])}")
    return elapsed


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    family = sys.argv[3] if len(sys.argv) > 3 else "DejaVu Sans"
    style = sys.argv[4] if len(sys.argv) > 4 else "Book"
    glyphwise = os.path.abspath(os.path.join(build, "src", "glyphwise"))
    hb_view = shutil.which("hb-view")
    if hb_view is None:
        sys.exit("hb-view is missing (Debian package libharfbuzz-bin)")
    if not os.access(glyphwise, os.X_OK):
        sys.exit(f"build {glyphwise} first")
    match = subprocess.run(["fc-match", "-f", "%{file}\n%{index}", f"{family}:style={style}"],
                           capture_output=True, text=True, check=True).stdout.split("\n")
    font_file, face_index = match[0], match[1]

    with tempfile.TemporaryDirectory() as scratch:
        # No settings file: the defaults, 48 points black on white, like hb-view's.
        env = dict(os.environ, XDG_CONFIG_HOME=scratch)
        env.pop("DISPLAY", None)
        ours = [glyphwise, "--export", family, style, "--text", TEXT, "--size", SIZE,
                "-o", os.path.join(scratch, "glyphwise.png")]
        theirs = [hb_view, f"--font-size={SIZE}", f"--face-index={face_index}",
                  "--foreground=000000", "--background=FFFFFF", "--output-format=png",
                  f"--output-file={os.path.join(scratch, 'hb-view.png')}", font_file, TEXT]
        floor = [shutil.which("fc-match"), f"{family}:style={style}"]
        contenders = [("glyphwise", ours), ("hb-view", theirs), ("fc-match", floor)]
        for _ in range(3):
            for _, argv in contenders:
                run(argv, env)
        times = {name: [] for name, _ in contenders}
        for i in range(rounds):
            for name, argv in contenders if i % 2 == 0 else reversed(contenders):
                times[name].append(run(argv, env))

    print(f"{family} {style}, {SIZE} pt, {rounds} interleaved rounds ({font_file})")
    for name, values in times.items():
        print(f"  {name:10} median {statistics.median(values):6.2f} ms  mean "
              f"{statistics.mean(values):6.2f} ms  min {min(values):6.2f} ms")
    median = {name: statistics.median(values) for name, values in times.items()}
    print(f"  ratio glyphwise / hb-view (medians): {median['glyphwise'] / median['hb-view']:.2f}")
    floor_ratio = median["fc-match"] / median["hb-view"]
    print(f"  the floor, fc-match / hb-view (medians): {floor_ratio:.2f}")
    print(f"  glyphwise beyond the floor: {median['glyphwise'] - median['fc-match']:.2f} ms")


if __name__ == "__main__":
    main()
