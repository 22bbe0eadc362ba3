#!/usr/bin/env python3
"""How long a switch-on command waits for its reply when the show it starts is big.

Sets up a program folder (a copy of build/bin, or of the folder of the program
given) with two shows on different media: a big one of 1,000 time points with
20 commands each on universal switch 1, and a small one of 3 time points on
switch 2. Starts the program offscreen and sends switch-on commands from a
peer on port 6000, alternating the two shows, so that every start loads its
show afresh (the media differ). Prints the median and the spread of the time
from each command to its reply, for both shows (goal for the big one: median
< 50 ms). Everything stays on loopback.

    bench/bigshow_start.py [path/to/cuelark] [--rounds N]
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load  # noqa: E402  (the shared peer, packets and program handling)

POINTS, PER_POINT = 1000, 20


def make_folder(program, work):
    port = load.make_folder(program, work)  # show 1 on a generated media file
    media_a = os.path.join(work, "load-media.webm")
    media_b = os.path.join(work, "other-media.webm")
    shutil.copy(media_a, media_b)
    with open(os.path.join(work, "Database", "Show.ini"), "w", newline="") as f:
        f.write("[1]\r\nShowName=Big\r\nURL=%s\r\n[2]\r\nShowName=Small\r\nURL=%s\r\n"
                % (media_a, media_b))
    db = sqlite3.connect(os.path.join(work, "Database", "DB.sqlite"))
    with db:
        db.execute("delete from CommandsForShow")
        db.execute("delete from TimePoint")
        db.execute("insert into Show values(2,2,1,2)")
        for show, points, per_point in ((1, POINTS, PER_POINT), (2, 3, 1)):
            for t in range(1, points + 1):
                # Far past the media's end: nothing fires while this runs.
                db.execute("insert into TimePoint values(?,?,?,'')", (show, t, 10000 + t))
                db.executemany(
                    "insert into CommandsForShow values(?,?,?,?,1,20,0,1,1,0,0,'')",
                    [(show, t, c, c) for c in range(1, per_point + 1)])
    db.close()
    return port


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    load.program_argument(parser)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    program = load.checked_program(args.program)

    work = tempfile.mkdtemp(prefix="cuelark-bigshow.")
    proc = None
    capture = None
    try:
        port = make_folder(program, work)
        capture = load.Capture(port)
        capture.start()
        proc = load.start_program(program, work, port)

        waits = {1: [], 2: []}
        for _ in range(args.rounds):
            for number in (1, 2):
                seen = len(capture.replies)
                asked = time.monotonic()
                capture.sock.sendto(load.switch_command(number, 255), (load.LOOPBACK, port))
                if not capture.wait_for(lambda c: len(c.replies) > seen, 5):
                    sys.exit("switch %d got no reply" % number)
                waits[number].append((capture.replies[-1][0] - asked) * 1000)
                time.sleep(0.5)
        for number, name in ((1, "big show (1,000 x 20)"), (2, "small show (3 x 1)")):
            w = waits[number]
            print("%s: switch-on to reply median %.1f ms, min %.1f, max %.1f over %d starts"
                  % (name, statistics.median(w), min(w), max(w), len(w)))
        return 0 if statistics.median(waits[1]) < 50 else 1
    finally:
        load.clean_up(proc, capture, work)


if __name__ == "__main__":
    sys.exit(main())
