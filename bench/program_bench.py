#!/usr/bin/env python3
"""The running program: idle cost, and how fast a switch-off is answered.

Sets up a program folder (a copy of build/bin, or of the folder of the program
given) with one show bound to universal switch 1 (activated): a generated 25 s
media file with time points at seconds 0, 1 and 2 only, and a Stop list of one
command. Starts the program (on the X display in DISPLAY when there is one,
else offscreen) and measures:

- idle: wake-ups per second (context switches of all its threads) and the
  share of one core it uses, with nothing playing;
- switch-off latency: the show is started with a switch-on command and left
  playing past its last time point (no list being sent); then a switch-off
  command goes out and the time to its reply and to the first packet of the
  Stop list is taken. Repeated for several rounds; median and max.

Every datagram stays on loopback: the program's settings say ip=127.0.0.1 and
the peer sends to 127.0.0.1 only.

    bench/program_bench.py [path/to/cuelark] [--idle-seconds N] [--rounds N]
"""
import argparse
import glob
import os
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load  # noqa: E402  (the program-folder and packet helpers)

STOP_DEVICE = 21


def context_switches(pid):
    """Per thread id: its voluntary and involuntary context switches so far."""
    counts = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        total = 0
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            continue  # a thread that ended meanwhile
        counts[status.split("/")[4]] = total
    return counts


def switches_between(before, after):
    """Threads that ended in between are left out; new ones count from zero."""
    return sum(n - before.get(tid, 0) for tid, n in after.items())


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        rest = f.read().rsplit(")", 1)[1].split()
    return (int(rest[11]) + int(rest[12])) / os.sysconf("SC_CLK_TCK")


def prepare(program, work):
    port = load.make_folder(program, work)
    db = sqlite3.connect(os.path.join(work, "Database", "DB.sqlite"))
    with db:
        db.execute("delete from CommandsForShow where TimePointID > 3")
        db.execute("delete from TimePoint where TimePointID > 3")
        db.execute("insert into CommandsForStop(CommandID,SequenceNo,SubnetID,DeviceID,"
                   "CommandTypeID,FirstParameter,SecondParameter,ThirdParameter,DelayMS)"
                   " values(1,1,?,?,0,9,1,0,0)", (load.TIME_POINT_SUBNET, STOP_DEVICE))
    db.close()
    return port


class Peer(threading.Thread):
    """Captures replies and Stop-list packets on port 6000, with arrival times."""

    def __init__(self, program_port):
        super().__init__(daemon=True)
        self.program_port = program_port
        self.sock = load.peer_socket()
        self.lock = threading.Lock()
        self.replies = []  # (arrival, status)
        self.stops = []    # arrival
        self.points = []   # arrival
        self.stop = False

    def run(self):
        while not self.stop:
            try:
                data, (host, port) = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            now = time.monotonic()
            if host != load.LOOPBACK or port != self.program_port:
                continue
            body = load.accept(data)
            if body is None:
                continue
            opcode = body[5] << 8 | body[6]
            with self.lock:
                if opcode == 0xE01D:
                    self.replies.append((now, body[10]))
                elif opcode == 0x0002 and body[8] == STOP_DEVICE:
                    self.stops.append(now)
                elif opcode == 0x0002:
                    self.points.append(now)

    def wait(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                result = condition(self)
            if result:
                return result
            time.sleep(0.001)
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", nargs="?", default=os.path.join(load.ROOT, "build", "bin", "cuelark"))
    parser.add_argument("--idle-seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=8)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s (build it first, or give its path)" % program)

    work = tempfile.mkdtemp(prefix="cuelark-bench.")
    proc = None
    peer = None
    try:
        port = prepare(program, work)
        peer = Peer(port)
        peer.start()
        platform = "xcb" if os.environ.get("DISPLAY") else "offscreen"
        env = dict(os.environ, QT_QPA_PLATFORM=platform, CUELARK_MESSAGE_LOG="1")
        log = open(os.path.join(work, "stderr.log"), "w")
        proc = subprocess.Popen([os.path.join(work, os.path.basename(program))], cwd=work,
                                env=env, stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 30
        while not load.port_bound(port):
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the program did not start")
            time.sleep(0.1)
        time.sleep(3)

        print("program: %s (%s)" % (program, platform))

        def idle(what, seconds):
            switches, cpu, start = context_switches(proc.pid), cpu_seconds(proc.pid), time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            wakes = switches_between(switches, context_switches(proc.pid)) / elapsed
            share = 100 * (cpu_seconds(proc.pid) - cpu) / elapsed
            threads = len(glob.glob("/proc/%d/task/*" % proc.pid))
            print("idle %s, over %.0f s: %.2f wake-ups/s (context switches of all %d threads), "
                  "%.3f %% of one core, resident %d kB" % (what, elapsed, wakes, threads, share,
                                                         load.vm_rss_kb(proc.pid)))

        idle("after start-up", args.idle_seconds)

        target = (load.LOOPBACK, port)
        replies, stops, failures = [], [], 0
        for _ in range(args.rounds):
            with peer.lock:
                seen = len(peer.replies)
            peer.sock.sendto(load.switch_command(1, 255), target)
            if not peer.wait(lambda p: len(p.replies) > seen, 10):
                failures += 1
                continue
            # Past the last time point (second 2): nothing is being sent.
            time.sleep(4.5)
            with peer.lock:
                seen, stops_seen = len(peer.replies), len(peer.stops)
            asked = time.monotonic()
            peer.sock.sendto(load.switch_command(1, 0), target)
            reply = peer.wait(lambda p: p.replies[seen][0] if len(p.replies) > seen else None, 5)
            stop = peer.wait(lambda p: p.stops[stops_seen] if len(p.stops) > stops_seen else None, 5)
            if reply is None or stop is None:
                failures += 1
                continue
            replies.append((reply - asked) * 1000)
            stops.append((stop - asked) * 1000)
            time.sleep(1)
        if replies:
            print("switch off while playing, %d rounds (%d failed): reply after median %.1f ms, "
                  "max %.1f ms; first Stop-list packet after median %.1f ms, max %.1f ms"
                  % (len(replies), failures, statistics.median(replies), max(replies),
                     statistics.median(stops), max(stops)))
            print("  replies (ms): %s" % " ".join("%.1f" % r for r in replies))
        time.sleep(2)
        idle("after the show was stopped", min(args.idle_seconds, 10))
        status = load.end_program(proc)
        print("ended on SIGTERM with status %s" % status)
        return 0 if failures == 0 and status == 0 else 1
    finally:
        load.clean_up(proc, peer, work)


if __name__ == "__main__":
    sys.exit(main())
