#!/usr/bin/env python3
"""A private sway on its headless backend for the Wayland benchmarks, and a command run inside it.

  bench/display/sway.py [--refresh HZ] -- command args...

The command runs with WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK set and DISPLAY unset;
sway ends with it. As root, sway runs as the ordinary user gwtest (it refuses root). The
program's windows float at their own size, as on a bare X server, so that both draw the same.
The output's refresh (HZ) paces the compositor's frames: the frame callbacks that pace a
window's presents, and the screen copies that see them."""
import argparse
import glob
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time


class Sway:
    def __init__(self, refresh=60, width=1280, height=1024):
        self.dir = tempfile.mkdtemp(prefix="glyphwise-bench-sway.")
        os.chmod(self.dir, 0o755)
        runtime = os.path.join(self.dir, "rt")
        os.mkdir(runtime, 0o700)
        config = os.path.join(self.dir, "config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 mode --custom %dx%d@%dHz\n" % (width, height, refresh))
            f.write("default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n"
                    "xwayland disable\nfor_window [app_id=\".*\"] floating enable\n")
        os.chmod(config, 0o644)
        prefix = []
        if os.getuid() == 0:
            if subprocess.run(["id", "gwtest"], capture_output=True).returncode != 0:
                subprocess.run(["useradd", "-m", "gwtest"], check=True)
            user = pwd.getpwnam("gwtest")
            os.chown(runtime, user.pw_uid, user.pw_gid)
            prefix = ["runuser", "-u", "gwtest", "--"]
        self.log = open(os.path.join(self.dir, "sway.log"), "w")
        self.process = subprocess.Popen(prefix + ["env", "-i", "PATH=" + os.environ["PATH"], "HOME=/tmp",
                                                  "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless",
                                                  "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                                  "sway", "-c", config], stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 60
        while True:
            sockets = [s for s in glob.glob(runtime + "/wayland-*") if not s.endswith(".lock")]
            ipc = glob.glob(runtime + "/sway-ipc.*.sock")
            if sockets and ipc:
                break
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.log.flush()
                with open(self.log.name) as log:
                    last = log.read().strip().splitlines()[-5:]
                self.stop()
                sys.exit("sway did not start: %s" % " / ".join(last))
            time.sleep(0.05)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=os.path.basename(sockets[0]),
                        SWAYSOCK=ipc[0])
        self.env.pop("DISPLAY", None)
        self.env.pop("GLYPHWISE_DISPLAY", None)
        while subprocess.run(["swaymsg", "-t", "get_version"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                self.stop()
                sys.exit("sway does not answer on its IPC socket")
            time.sleep(0.05)

    def msg(self, *command):
        subprocess.run(["swaymsg"] + list(command), env=self.env, capture_output=True, check=True)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--refresh", type=int, default=60)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    sway = Sway(args.refresh)
    try:
        status = subprocess.run(args.command, env=sway.env).returncode
    finally:
        sway.stop()
    sys.exit(status)


if __name__ == "__main__":
    main()
