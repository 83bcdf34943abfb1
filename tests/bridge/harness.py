#!/usr/bin/env python3
"""Runs a command against veska-bridge and simulators on ptys, in a directory of its own.

    harness.py --bridge BIN --sim BIN [--scenario FILE]... [--in-doubt] -- COMMAND...

One simulator per --scenario ("" for the friendly terminal), on ports 1, 2, ... as lane1,
lane2, ...; every one is marked a simulator for the status page. With --in-doubt, a first bridge
is killed in the middle of a payment on lane1, so that the journal holds an entry in doubt. The
command runs with BRIDGE_URL, BRIDGE_TOKEN and BRIDGE_DIR set; its exit status is the harness's,
or 1 when a simulator says the bridge did not do what its scenario expects.
Only the processes it started are stopped, by their pid.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request


def start_simulator(binary, scenario, workdir, index):
    args = [binary, "--pty"]
    if scenario:
        args += ["--scenario", scenario]
    log = open(os.path.join(workdir, "sim%d.log" % index), "wb")
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=log, cwd=workdir)
    pty = proc.stdout.readline().decode().strip()
    if not pty.startswith("/dev/pts/"):
        raise SystemExit("the simulator gave no pty: %r" % pty)
    return proc, pty


def lines_config(ptys):
    text = ("[TIMEOUTS]\nACKTIMEOUT = 2\nOPRTIMEOUT = 10\nTRNSTIMEOUT = 10\nENDDAYTIMEOUT = 10\n"
            "CALLBACKTIMEOUT = 10\nETOPUPTIMEOUT = 10\n[NETWORK]\nSupport = RS232\n"
            "[RS232]\nBAUDRATE = 115200\n")
    for i, _ in enumerate(ptys, 1):
        text += "devicePort%d = COM%d\n" % (i, i)
    text += "[PARAM]\nTRCMODE = 255\nACK = 0\nCRC = 0\n[COMPORTS]\n"
    for i, pty in enumerate(ptys, 1):
        text += "COM%d = %s\n" % (i, pty)
    return text


def start_bridge(binary, workdir, count):
    args = [binary, "--dir", workdir, "--listen", "127.0.0.1:0",
            "--token-file", os.path.join(workdir, "token")]
    for i in range(1, count + 1):
        args += ["--terminal", "lane%d=%d" % (i, i), "--simulator", "lane%d" % i]
    log = open(os.path.join(workdir, "bridge.log"), "ab")
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=log, cwd=workdir)
    url = ""
    while "http://" not in url:
        line = proc.stdout.readline().decode()
        if not line:
            raise SystemExit("the bridge did not start: see %s/bridge.log" % workdir)
        url = line.strip()
    url = url[url.index("http://"):]
    with open(os.path.join(workdir, "token")) as f:
        token = f.read().strip()
    return proc, url, token


def call(url, token, method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url.rstrip("/") + path, data=data, method=method)
    req.add_header("Authorization", "Bearer " + token)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--scenario", action="append", default=[])
    parser.add_argument("--in-doubt", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    a = parser.parse_args()
    a.bridge, a.sim = os.path.abspath(a.bridge), os.path.abspath(a.sim)
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    scenarios = a.scenario or [""]
    workdir = tempfile.mkdtemp(prefix="veska-bridge-")
    for d in ("Config", "Log"):
        os.mkdir(os.path.join(workdir, d))
    started = []
    try:
        ptys = []
        for i, s in enumerate(scenarios, 1):
            proc, pty = start_simulator(a.sim, os.path.abspath(s) if s else "", workdir, i)
            started.append(proc)
            ptys.append(pty)
        with open(os.path.join(workdir, "Config", "ECREFTApi.ini"), "w") as f:
            f.write(lines_config(ptys))
        if a.in_doubt:
            first, url, token = start_bridge(a.bridge, workdir, len(ptys))
            started.append(first)
            call(url, token, "POST", "/v1/terminals/lane1/operations",
                 {"operation": "Payment", "amount": 4200})
            # The request is on the line well before: the terminal holds the payment.
            time.sleep(0.5)
            first.kill()
            first.wait()
        bridge, url, token = start_bridge(a.bridge, workdir, len(ptys))
        started.append(bridge)
        env = dict(os.environ, BRIDGE_URL=url, BRIDGE_TOKEN=token, BRIDGE_DIR=workdir)
        status = subprocess.call(command, env=env)
        # A simulator whose scenario the bridge did not meet (an input answered otherwise)
        # ends with 1.
        bridge.send_signal(signal.SIGTERM)
        bridge.wait(timeout=10)
        for i, proc in enumerate(started[:len(ptys)], 1):
            proc.send_signal(signal.SIGTERM)
            if proc.wait(timeout=10) != 0:
                sys.stderr.write(open(os.path.join(workdir, "sim%d.log" % i),
                                      errors="replace").read())
                status = status or 1
        if status != 0:
            sys.stderr.write(open(os.path.join(workdir, "bridge.log"), errors="replace").read())
        return status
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
    sys.exit(main())
