#!/usr/bin/env python3
"""Is a switch-off answered while a long time point is being sent on a busy bus?

Sets up a program folder (a copy of build/bin, or of the folder of the program
given) with one show bound to universal switch 1 whose time point at second 1
sends six commands with 500 ms pauses: 3 s in which the program takes nothing
from its socket. A sender keeps up other traffic on the program's port the
whole time (switch commands for another device, accepted and not acted on,
--rate a second). Each round switches the show on, waits for the time point's
first packet, sends the switch-off 2 s into the list, and waits for its reply.

Prints how many rounds were answered, the wait from the end of the list to the
reply (the datagrams queued ahead of the switch are taken one per step, so it
grows with the traffic), the receive buffer the program's log says it got,
and the datagrams the kernel dropped on the program's socket (/proc/net/udp).
Everything stays on loopback.

    bench/switch_under_traffic.py [path/to/cuelark] [--rounds N] [--rate R]
"""
import argparse
import os
import sqlite3
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load  # noqa: E402  (the shared peer, packets and program handling)

COMMANDS, PAUSE_MS = 6, 500
LIST_SECONDS = COMMANDS * PAUSE_MS / 1000
SWITCH_OFF_AFTER = 2.0


def make_folder(program, work):
    port = load.make_folder(program, work)
    db = sqlite3.connect(os.path.join(work, "Database", "DB.sqlite"))
    with db:
        db.execute("delete from CommandsForShow")
        db.execute("delete from TimePoint")
        db.execute("insert into TimePoint(ShowID,TimePointID,SecondOfTimePoint) values(1,1,1)")
        db.executemany(
            "insert into CommandsForShow(ShowID,TimePointID,CommandID,SequenceNo,SubnetID,"
            "DeviceID,CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS) "
            "values(1,1,?,?,?,?,0,?,1,0,?)",
            [(c, c, load.TIME_POINT_SUBNET, load.TIME_POINT_DEVICE, c, PAUSE_MS)
             for c in range(1, COMMANDS + 1)])
    db.close()
    return port


def drops(port):
    """Datagrams the kernel dropped on the socket bound to port."""
    suffix = ":%04X" % port
    with open("/proc/net/udp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[1].endswith(suffix):
                return int(fields[-1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    load.program_argument(parser)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--rate", type=int, default=200, help="other datagrams a second")
    args = parser.parse_args()
    program = load.checked_program(args.program)

    work = tempfile.mkdtemp(prefix="cuelark-traffic.")
    proc = None
    capture = None
    stop_traffic = threading.Event()
    try:
        port = make_folder(program, work)
        capture = load.Capture(port)
        capture.start()
        proc = load.start_program(program, work, port)
        target = (load.LOOPBACK, port)

        def traffic():
            import socket
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            other = load.switch_command(1, 255, target_device=load.OWN_DEVICE + 1)
            interval = 1.0 / args.rate
            next_send = time.monotonic()
            while not stop_traffic.is_set():
                s.sendto(other, target)
                next_send += interval
                time.sleep(max(0.0, next_send - time.monotonic()))
            s.close()

        sender = threading.Thread(target=traffic)
        sender.start()
        dropped_before = drops(port)
        answered, waits = 0, []
        for round_no in range(args.rounds):
            seen_points = len(capture.time_points)
            seen_replies = len(capture.replies)
            capture.sock.sendto(load.switch_command(1, 255), target)
            if not capture.wait_for(lambda c: len(c.time_points) > seen_points, 20):
                print("round %d: the time point never went out" % (round_no + 1))
                continue
            with capture.lock:
                list_start = capture.time_points[seen_points][0]
            time.sleep(max(0.0, list_start + SWITCH_OFF_AFTER - time.monotonic()))
            capture.sock.sendto(load.switch_command(1, 0), target)
            off = lambda c: any(n == 1 and s == 0 for _, n, s in c.replies[seen_replies:])
            if capture.wait_for(off, 30):
                answered += 1
                with capture.lock:
                    reply = next(t for t, n, s in capture.replies[seen_replies:]
                                 if n == 1 and s == 0)
                waits.append((reply - (list_start + LIST_SECONDS)) * 1000)
            else:
                print("round %d: the switch-off got no reply" % (round_no + 1))
            time.sleep(0.5)
        dropped = drops(port) - dropped_before
        stop_traffic.set()
        sender.join()

        granted = [line.strip() for line in open(os.path.join(work, "stderr.log"))
                   if "receive buffer" in line]
        print("other traffic: %d datagrams/s; list of %d commands, %.1f s; switch-off %.1f s in"
              % (args.rate, COMMANDS, LIST_SECONDS, SWITCH_OFF_AFTER))
        print("switch-off answered in %d of %d rounds" % (answered, args.rounds))
        if waits:
            print("reply after the end of the list: median %.0f ms, min %.0f, max %.0f"
                  % (statistics.median(waits), min(waits), max(waits)))
        print("datagrams the kernel dropped on the program's socket: %d" % dropped)
        print("program's log: %s" % (granted[0] if granted else "(no line on the receive buffer)"))
        return 0 if answered == args.rounds else 1
    finally:
        stop_traffic.set()
        load.clean_up(proc, capture, work)


if __name__ == "__main__":
    sys.exit(main())
