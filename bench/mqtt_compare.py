#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""MQTT throughput of the tool against mosquitto's own clients, through a
real mosquitto started on 127.0.0.1 at a free port (stopped by its pid).

Both sides move the same N messages of the same sizes at the same QoS:

- publish: `gnssrec publish --nmea --qos Q` of N generated GGA lines against
  `mosquitto_pub -l -q Q` of N lines as long as gnssrec's payloads (one
  record each, measured once by subscribing to gnssrec's stream), under the
  same topic; wall time from start to exit, which includes waiting for every
  acknowledgement.
- subscribe: the N messages gnssrec publishes are queued by the broker for
  two persistent sessions, then each session is drained by its program:
  `gnssrec subscribe --session --count N --archive -` against
  `mosquitto_sub -c -C N -N` (payload bytes only), both into a file, whose
  bytes must be equal (same count, same order); and the JSON Lines rows
  `gnssrec subscribe --count N` against `mosquitto_sub -C N -F %j`.

R runs, the two sides one after the other with the order swapped every run;
median, minimum and maximum of each side and of the paired ratios.

    mqtt_compare.py GNSSREC WORKDIR [--messages N] [--runs R] [--json OUT]

Prints a notice and exits 0 when mosquitto or its clients are missing
(Debian packages mosquitto, mosquitto-clients)."""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gpsdecode_compare import gga_file  # noqa: E402

TOPIC = "gnssrec/CNmeaRecord/_"  # where publish --nmea sends records without a user


def fail(message):
    sys.exit("mqtt_compare: " + message)


def spread(values):
    return statistics.median(values), min(values), max(values)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """mosquitto on 127.0.0.1: unbounded queues for offline sessions, its
    default in-flight window otherwise."""

    def __init__(self, mosquitto, workdir):
        self.port = free_port()
        conf = os.path.join(workdir, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\n"
                    "max_queued_messages 0\nlog_dest none\n" % self.port)
        self.process = subprocess.Popen([mosquitto, "-c", conf], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    fail("mosquitto did not start on port %d" % self.port)
                time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()


def run(argv, stdin=None, stdout=subprocess.DEVNULL, what=None):
    """Wall seconds of one run, which must exit 0."""
    start = time.perf_counter()
    done = subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        fail("%s exited %d: %s" % (what or argv[0], done.returncode,
                                   done.stderr.decode(errors="replace")[-500:]))
    return seconds


def wait_subscribed(process, seconds=0.5):
    # mosquitto_sub says nothing when its subscription is in place; it is
    # on loopback well within this.
    time.sleep(seconds)
    if process.poll() is not None:
        fail("mosquitto_sub ended early")


def payload_sizes(tools, broker, lines_path, count):
    """The sizes of the N messages `gnssrec publish --nmea` sends."""
    sub = subprocess.Popen([tools["mosquitto_sub"], "-p", str(broker.port), "-h", "127.0.0.1",
                            "-q", "1", "-t", TOPIC, "-C", str(count), "-F", "%l"],
                           stdout=subprocess.PIPE)
    wait_subscribed(sub)
    run([tools["gnssrec"], "publish", "--nmea", "--qos", "1", "--broker",
         "mqtt://127.0.0.1:%d" % broker.port, lines_path], what="gnssrec publish")
    out, _ = sub.communicate(timeout=120)
    sizes = [int(x) for x in out.split()]
    if len(sizes) != count:
        fail("captured %d of %d message sizes" % (len(sizes), count))
    return sizes


def delivered(tools, broker, count, publish):
    """How many messages a subscriber at QoS 1 got of what `publish` sent
    (it may lag behind the publisher: the broker queues for it)."""
    sub = subprocess.Popen([tools["mosquitto_sub"], "-p", str(broker.port), "-h", "127.0.0.1",
                            "-q", "1", "-t", TOPIC, "-C", str(count), "-F", "%l"],
                           stdout=subprocess.PIPE)
    wait_subscribed(sub)
    publish()
    try:
        out, _ = sub.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        os.kill(sub.pid, signal.SIGTERM)
        out, _ = sub.communicate()
    return len(out.split())


def peer_lines(workdir, lines_path, sizes):
    """The same sentences, each padded to the size of gnssrec's message."""
    path = os.path.join(workdir, "peer_lines.txt")
    with open(lines_path, "rb") as f:
        sentences = f.read().split(b"\r\n")
    with open(path, "wb") as out:
        for sentence, size in zip(sentences, sizes):
            out.write(sentence[:size].ljust(size, b".") + b"\n")
    return path


def paired(runs, sides):
    """sides: [(name, thunk returning seconds)]; returns name -> [seconds]."""
    times = {name: [] for name, _ in sides}
    for r in range(runs):
        order = sides if r % 2 == 0 else list(reversed(sides))
        for name, thunk in order:
            times[name].append(thunk())
    return times


def row(label, values, unit, scale):
    m, lo, hi = spread([v * scale for v in values])
    print("  %-44s %10.1f %s  (%.1f .. %.1f)" % (label, m, unit, lo, hi))


def ratio_row(label, ratios):
    print("  %-44s %10.2fx       (%.2f .. %.2f)" % ((label,) + spread(ratios)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--messages", type=int, default=50000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--qos", default="0,1,2", help="publish rows, comma-separated")
    ap.add_argument("--no-subscribe", action="store_true", help="publish rows only")
    ap.add_argument("--json")
    args = ap.parse_args()
    tools = {"gnssrec": os.path.abspath(args.gnssrec)}
    for name in ("mosquitto", "mosquitto_pub", "mosquitto_sub"):
        tools[name] = shutil.which(name) or shutil.which(name, path="/usr/sbin:/usr/bin")
        if tools[name] is None:
            print("mqtt comparison: skipped (%s not installed: apt-get install mosquitto "
                  "mosquitto-clients)" % name)
            return
    os.makedirs(args.workdir, exist_ok=True)
    n = args.messages
    lines_path = gga_file(args.workdir, n)
    result = {"messages": n, "runs": args.runs}
    broker = Broker(tools["mosquitto"], args.workdir)
    try:
        url = "mqtt://127.0.0.1:%d" % broker.port
        sizes = payload_sizes(tools, broker, lines_path, n)
        peer_path = peer_lines(args.workdir, lines_path, sizes)
        result["payload_bytes_mean"] = sum(sizes) / n
        print("MQTT, %d messages of %.1f bytes on average, %d paired runs (median, min, max):"
              % (n, sum(sizes) / n, args.runs))

        for qos in [int(q) for q in args.qos.split(",") if q]:
            def ours(qos=qos):
                return run([tools["gnssrec"], "publish", "--nmea", "--qos", str(qos), "--broker",
                            url, lines_path], what="gnssrec publish")

            def peer(qos=qos):
                with open(peer_path, "rb") as stdin:
                    return run([tools["mosquitto_pub"], "-h", "127.0.0.1", "-p", str(broker.port),
                                "-q", str(qos), "-t", TOPIC, "-l"], stdin=stdin)
            # Both sides deliver every message (mosquitto_pub -l stops early
            # once its message ids wrap past 65535).
            for side, thunk in (("gnssrec publish", ours), ("mosquitto_pub", peer)):
                got = delivered(tools, broker, n, thunk)
                if got != n:
                    fail("%s --qos %d delivered %d of %d messages" % (side, qos, got, n))
            t = paired(args.runs, [("gnssrec", ours), ("peer", peer)])
            ratios = [a / b for a, b in zip(t["gnssrec"], t["peer"])]
            row("gnssrec publish --qos %d" % qos, t["gnssrec"], "us/msg", 1e6 / n)
            row("mosquitto_pub -l -q %d" % qos, t["peer"], "us/msg", 1e6 / n)
            ratio_row("time ratio gnssrec / mosquitto_pub", ratios)
            result["publish_qos%d" % qos] = {"gnssrec_s": t["gnssrec"], "peer_s": t["peer"],
                                             "ratios": ratios}

        if args.no_subscribe:
            return
        # Two persistent sessions subscribed to the stream, one per program.
        ids = {"gnssrec": "bench-gnssrec", "peer": "bench-mosquitto-sub"}
        run([tools["gnssrec"], "subscribe", "--session", "--client-id", ids["gnssrec"], "--qos",
             "1", "--broker", url, "--timeout", "0.2", TOPIC], what="gnssrec subscribe")
        run([tools["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-c",
             "-i", ids["peer"], "-t", TOPIC, "-E"])
        out = {side: os.path.join(args.workdir, "received_%s" % side) for side in ids}

        def queue():
            run([tools["gnssrec"], "publish", "--nmea", "--qos", "1", "--broker", url,
                 lines_path], what="gnssrec publish")

        def drain(side, argv):
            with open(out[side], "wb") as f:
                return run(argv, stdout=f, what=argv[0] + " " + side)

        gnssrec_sub = [tools["gnssrec"], "subscribe", "--session", "--client-id", ids["gnssrec"],
                       "--qos", "1", "--broker", url, "--count", str(n), TOPIC]
        peer_sub = [tools["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                    "-c", "-i", ids["peer"], "-t", TOPIC, "-C", str(n)]
        for label, ours_argv, peer_argv, same_bytes in (
                ("archive bytes", gnssrec_sub + ["--archive", "-"], peer_sub + ["-N"], True),
                ("JSON lines", gnssrec_sub, peer_sub + ["-F", "%j"], False)):
            t = {"gnssrec": [], "peer": []}
            for r in range(args.runs):
                queue()
                order = ["gnssrec", "peer"] if r % 2 == 0 else ["peer", "gnssrec"]
                for side in order:
                    t[side].append(drain(side, ours_argv if side == "gnssrec" else peer_argv))
                if same_bytes:
                    with open(out["gnssrec"], "rb") as a, open(out["peer"], "rb") as b:
                        if a.read() != b.read():
                            fail("the two subscribers wrote different bytes")
                else:
                    for side in ids:
                        with open(out[side], "rb") as f:
                            lines = f.read().count(b"\n")
                        if lines != n:
                            fail("%s wrote %d lines, not %d" % (side, lines, n))
            rate = {side: [n / s for s in t[side]] for side in t}
            ratios = [a / b for a, b in zip(rate["gnssrec"], rate["peer"])]
            row("gnssrec subscribe --qos 1 (%s)" % label, rate["gnssrec"], "kmsg/s", 1e-3)
            row("mosquitto_sub -q 1 (%s)" % ("-N" if same_bytes else "-F %j"), rate["peer"],
                "kmsg/s", 1e-3)
            ratio_row("rate ratio gnssrec / mosquitto_sub", ratios)
            result["subscribe_" + label.replace(" ", "_")] = {
                "gnssrec_msg_per_s": rate["gnssrec"], "peer_msg_per_s": rate["peer"],
                "ratios": ratios}
    finally:
        broker.stop()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
