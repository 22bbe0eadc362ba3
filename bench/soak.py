#!/usr/bin/env python3
"""Two shows alternating by universal switch, as a long unattended run does.

Sets up a program folder (a copy of build/bin, or of the folder of the program
given) with show 1 on switch 1 and show 2 on switch 2, each with its own
generated media (a 160x120 WebM, a 640x360 MP4), starts the program (on the X display
in DISPLAY when there is one, else offscreen) and switches the shows on in
turn: each start is answered, plays about a second, and the other show starts.
Prints the program's resident memory idle, after cycles 1, 5 and 20 and every
20 after that, and the growth from cycle 20 to the end (goal: within 10 MB).

Every datagram stays on loopback: the program's settings say ip=127.0.0.1 and
the peer sends to 127.0.0.1 only.

    bench/soak.py [path/to/cuelark] [--cycles N]

MALLOC_ARENA_MAX in the environment replaces the program's own memory pool
limit (MALLOC_ARENA_MAX=16 is the C library's default on two cores).
"""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load  # noqa: E402
import program_bench  # noqa: E402


def make_mp4(path):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                    "-f", "lavfi", "-i", "testsrc=size=640x360:rate=30",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", path], check=True)


def prepare(program, work):
    port = load.make_folder(program, work)
    second = os.path.join(work, "soak-second.mp4")
    make_mp4(second)
    with open(os.path.join(work, "Database", "Show.ini"), "a", newline="") as f:
        f.write("[2]\r\nShowName=Second\r\nURL=%s\r\n" % second)
    db = sqlite3.connect(os.path.join(work, "Database", "DB.sqlite"))
    with db:
        db.execute("insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID)"
                   " values(2,2,1,2)")
        db.execute("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(2,1,0)")
        db.execute("insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,"
                   "SubnetID,DeviceID,CommandTypeID,FirstParameter,SecondParameter,"
                   "ThirdParameter,DelayMS) values(2,1,1,1,?,?,0,99,1,0,0)",
                   (load.TIME_POINT_SUBNET, load.TIME_POINT_DEVICE))
    db.close()
    return port


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    load.program_argument(parser)
    parser.add_argument("--cycles", type=int, default=200)
    args = parser.parse_args()
    program = load.checked_program(args.program)

    work = tempfile.mkdtemp(prefix="cuelark-soak.")
    proc = None
    peer = None
    try:
        port = prepare(program, work)
        peer = program_bench.Peer(port)
        peer.start()
        proc = load.start_program(program, work, port, on_display=True)
        time.sleep(2)
        platform = "xcb" if os.environ.get("DISPLAY") else "offscreen"
        print("program: %s (%s), MALLOC_ARENA_MAX=%s"
              % (program, platform, os.environ.get("MALLOC_ARENA_MAX", "unset")))
        rss = {0: load.vm_rss_kb(proc.pid)}
        target = (load.LOOPBACK, port)
        failures = 0
        start = time.monotonic()
        for cycle in range(1, args.cycles + 1):
            with peer.lock:
                seen = len(peer.replies)
            peer.sock.sendto(load.switch_command(1 + cycle % 2, 255), target)
            if not peer.wait(lambda p: len(p.replies) > seen, 10):
                failures += 1
            time.sleep(1.0)
            if cycle in (1, 5) or cycle % 20 == 0:
                rss[cycle] = load.vm_rss_kb(proc.pid)
        elapsed = time.monotonic() - start
        print("%d cycles in %.0f s, %d unanswered" % (args.cycles, elapsed, failures))
        print("resident memory (kB): " + ", ".join(
            ("idle %d" % kb) if cycle == 0 else ("%d after %d" % (kb, cycle))
            for cycle, kb in sorted(rss.items())))
        if 20 in rss:
            last = max(rss)
            print("growth from cycle 20 to %d: %+.1f MB" % (last, (rss[last] - rss[20]) / 1024))
        status = load.end_program(proc)
        print("ended on SIGTERM with status %s" % status)
        return 0 if failures == 0 and status == 0 else 1
    finally:
        load.clean_up(proc, peer, work)


if __name__ == "__main__":
    sys.exit(main())
