#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Load run of `gnssrec monitor`: N simulated rovers (gnssrec simulate) at one
GGA a second for D seconds through one local mosquitto broker, while probes
measure the delay from publishing a sentence to seeing it in /metrics.

Reports the monitor's backlog at the end (records published against records
it counted), its resident memory per rover, its CPU share over the run, and
the probe delays (p50, p99, min, max). The baseline of the memory figure is
the monitor's resident memory with no rover, measured in the same run.

    monitor_load.py GNSSREC WORKDIR [--rovers N] [--seconds D] [--probes P]
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit("nothing listens on %d" % port)


def proc_stat(pid):
    """(resident KiB, CPU seconds) of a process."""
    rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return rss, (int(fields[11]) + int(fields[12])) / ticks


def metric(url, name):
    text = urllib.request.urlopen(url + "/metrics", timeout=5).read().decode()
    for line in text.splitlines():
        if line.startswith(name + " "):
            return float(line.split()[1])
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gnssrec")
    ap.add_argument("workdir")
    ap.add_argument("--rovers", type=int, default=10000)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--probes", type=int, default=100)
    a = ap.parse_args()
    os.makedirs(a.workdir, exist_ok=True)
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    mqtt_port, http_port = free_port(), free_port()
    conf = os.path.join(a.workdir, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\n"
                "max_queued_messages 0\nmax_inflight_messages 0\n" % mqtt_port)
    broker = subprocess.Popen([mosquitto, "-c", conf], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    wait_port(mqtt_port)
    url_broker = "mqtt://127.0.0.1:%d" % mqtt_port
    monitor = subprocess.Popen(
        [a.gnssrec, "monitor", "--broker", url_broker, "--listen",
         "127.0.0.1:%d" % http_port, "--stale", "120", "--max-rover-labels", "100"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(http_port)
    url = "http://127.0.0.1:%d" % http_port
    try:
        time.sleep(0.5)
        rss0, cpu0 = proc_stat(monitor.pid)
        start = time.time()
        sim = subprocess.Popen(
            [a.gnssrec, "simulate", "--broker", url_broker, "--rovers", str(a.rovers),
             "--rate", "1", "--duration", str(a.seconds), "--qos", "0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        nmea = os.path.join(a.workdir, "probe.nmea")
        with open(nmea, "w") as f:
            f.write("$GPGGA,120000.00,4808.9100,N,01134.2883,E,4,12,0.7,520.1,M,47.0,M,"
                    "0.8,0012*46\n")
        delays = []
        interval = a.seconds / (a.probes + 1)
        for i in range(a.probes):
            time.sleep(interval)
            before = metric(url, 'gnssrec_sentences_received_total{kind="GGA"}') or 0
            user = "probe%04d" % i
            t0 = time.time()
            subprocess.run([a.gnssrec, "publish", "--nmea", "--qos", "0", "--broker",
                            url_broker, "--user", user, nmea], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while True:
                try:
                    body = urllib.request.urlopen(url + "/api/rovers/" + user,
                                                  timeout=5).read()
                    if body:
                        break
                except urllib.error.HTTPError:
                    pass
                if time.time() - t0 > 30:
                    break
                time.sleep(0.002)
            delays.append(time.time() - t0)
            del before
        err = sim.communicate()[1].decode()
        took = time.time() - start
        time.sleep(2)
        rss1, cpu1 = proc_stat(monitor.pid)
        counted = metric(url, 'gnssrec_records_received_total{class="CNmeaRecord"}') or 0
        sent = a.rovers * int(a.seconds) + a.probes
        delays.sort()
        p = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]
        print("monitor load: %d rovers x 1 GGA/s x %g s (%s)" % (a.rovers, a.seconds,
                                                               err.strip()))
        print("  sentences counted %d of %d published (backlog %d)" %
              (counted, sent, sent - counted))
        print("  memory: %.0f KiB with no rover, %.0f KiB after: %.0f bytes a rover" %
              (rss0, rss1, (rss1 - rss0) * 1024 / max(1, a.rovers)))
        print("  CPU: %.1f s over %.1f s (%.0f %% of one core)" %
              (cpu1 - cpu0, took, 100 * (cpu1 - cpu0) / took))
        print("  publish -> API delay over %d probes: p50 %.3f s, p99 %.3f s, "
              "min %.3f s, max %.3f s, median %.3f s" %
              (len(delays), p(0.5), p(0.99), delays[0], delays[-1],
               statistics.median(delays)))
    finally:
        monitor.send_signal(signal.SIGTERM)
        monitor.wait(10)
        broker.terminate()
        broker.wait(10)


if __name__ == "__main__":
    main()
