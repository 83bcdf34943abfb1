#!/usr/bin/env python3
"""What veska-bridge adds to a payment: N terminals (simulators on ptys), a payment on each in a
loop for a while, first through the library alone (its C interface in one process, a thread per
terminal), then through the bridge (HTTP to start, the WebSocket for the outcome, a client
thread per terminal). Prints the throughput and the latency of each, and the difference.

    bench/bridge_load.py --build BUILD_DIR [--terminals 3] [--seconds 10]

The configuration names a serial line for ports 1 to 3 (devicePort1..3): so many terminals at
most.
"""
import argparse
import ctypes
import http.client
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "examples", "web"))
sys.path.insert(0, os.path.join(here, "..", "tests", "bridge"))
import harness  # noqa: E402  (the tests' way to start simulators and the bridge)
import till  # noqa: E402  (the Python client example)

PAYMENT = 2  # VESKA_Operation of Payment, as veska::Operation orders them


def summary(name, latencies, seconds):
    ms = sorted(x * 1000 for x in latencies)
    p95 = ms[int(len(ms) * 0.95) - 1] if ms else 0
    return {"name": name, "operations": len(ms), "per_second": len(ms) / seconds,
            "median_ms": statistics.median(ms) if ms else 0, "p95_ms": p95}


def library_alone(lib, workdir, n, seconds):
    api = ctypes.CDLL(lib)
    api.VESKA_terminalOpenIn.restype = ctypes.c_void_p
    api.VESKA_terminalOpenIn.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    api.VESKA_terminalRun.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                      ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                      ctypes.c_void_p, ctypes.c_void_p]
    api.VESKA_terminalClose.argtypes = [ctypes.c_void_p]
    terminals = []
    for port in range(1, n + 1):
        configured = ctypes.c_int(0)
        terminals.append(api.VESKA_terminalOpenIn(port, workdir.encode(), ctypes.byref(configured)))
    request = b"000400041250"
    latencies, failures, lock = [], [0], threading.Lock()
    stop = time.monotonic() + seconds

    def lane(t):
        code = ctypes.create_string_buffer(5)
        while time.monotonic() < stop:
            start = time.monotonic()
            api.VESKA_terminalRun(t, PAYMENT, request, len(request), code, None, None, None)
            with lock:
                if code.value == b"0000":
                    latencies.append(time.monotonic() - start)
                else:
                    failures[0] += 1
                    codes[code.value] = codes.get(code.value, 0) + 1

    codes = {}
    threads = [threading.Thread(target=lane, args=(t,)) for t in terminals]
    began = time.monotonic()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    elapsed = time.monotonic() - began
    for t in terminals:
        api.VESKA_terminalClose(t)
    result = summary("library alone", latencies, elapsed)
    result["failures"] = failures[0]
    if codes:
        print("library alone, codes of the failures: %s" % codes, file=sys.stderr)
    return result


def through_bridge(url, token, n, seconds):
    host, port = url[len("http://"):].rstrip("/").split(":")
    bridge = till.Bridge(url, token)
    latencies, failures, lock = [], [0], threading.Lock()
    stop = time.monotonic() + seconds
    body = json.dumps({"operation": "Payment", "amount": 1250})

    def lane(name):
        conn = http.client.HTTPConnection(host, int(port), timeout=30)
        headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
        conn.request("GET", "/v1/terminals/" + name, headers=headers)
        last = json.loads(conn.getresponse().read())["last_seq"]
        events = bridge.events(name, last)
        while time.monotonic() < stop:
            start = time.monotonic()
            conn.request("POST", "/v1/terminals/%s/operations" % name, body, headers)
            reply = conn.getresponse()
            started = json.loads(reply.read())
            if reply.status != 202:
                with lock:
                    failures[0] += 1
                continue
            while True:
                e = events.next()
                if e.get("type") == "outcome" and e.get("operation_id") == started["id"]:
                    break
            with lock:
                if e["outcome"]["code"] == "0000":
                    latencies.append(time.monotonic() - start)
                else:
                    failures[0] += 1
        events.close()

    threads = [threading.Thread(target=lane, args=("lane%d" % i,)) for i in range(1, n + 1)]
    began = time.monotonic()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    result = summary("through veska-bridge", latencies, time.monotonic() - began)
    result["failures"] = failures[0]
    return result


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(here, "..", "build"))
    p.add_argument("--terminals", type=int, default=3, choices=(1, 2, 3))
    p.add_argument("--seconds", type=float, default=10)
    a = p.parse_args()
    build = os.path.abspath(a.build)
    sim = os.path.join(build, "tools/sim/veska-tpe-sim")
    bridge_bin = os.path.join(build, "tools/bridge/veska-bridge")
    lib = os.path.join(build, "libveska_api.so")
    workdir = tempfile.mkdtemp(prefix="veska-bridge-bench-")
    for d in ("Config", "Log"):
        os.mkdir(os.path.join(workdir, d))
    started = []
    try:
        ptys = []
        for i in range(1, a.terminals + 1):
            proc, pty = harness.start_simulator(sim, "", workdir, i)
            started.append(proc)
            ptys.append(pty)
        with open(os.path.join(workdir, "Config", "ECREFTApi.ini"), "w") as f:
            # Trace mode 1: the trace a shop runs with.
            f.write(harness.lines_config(ptys).replace("TRCMODE = 255", "TRCMODE = 1"))
        direct = library_alone(lib, workdir, a.terminals, a.seconds)
        proc, url, token = harness.start_bridge(bridge_bin, workdir, a.terminals)
        started.append(proc)
        bridged = through_bridge(url, token, a.terminals, a.seconds)
        print("%d terminals, %.0f s each way, payments approved by veska-tpe-sim on ptys" %
              (a.terminals, a.seconds))
        print("%-22s %10s %10s %10s %10s %9s" % ("", "payments", "per s", "median ms", "p95 ms",
                                                "failures"))
        for r in (direct, bridged):
            print("%-22s %10d %10.1f %10.2f %10.2f %9d" % (r["name"], r["operations"],
                  r["per_second"], r["median_ms"], r["p95_ms"], r["failures"]))
        print("added by the bridge: %.2f ms median, %.2f ms at p95, %.0f%% of the throughput" % (
            bridged["median_ms"] - direct["median_ms"], bridged["p95_ms"] - direct["p95_ms"],
            100.0 * bridged["per_second"] / direct["per_second"] if direct["per_second"] else 0))
    finally:
        for proc in reversed(started):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        subprocess.call(["rm", "-rf", workdir])


if __name__ == "__main__":
    main()
