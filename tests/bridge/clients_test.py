#!/usr/bin/env python3
"""The two client examples against the bridge and a simulator (run by harness.py with
tests/bridge/clients.json): examples/web/till.py (Python) and examples/web/veska-bridge.js
(Node, its WebSocket). Each answers an input request, cancels a payment and gets an approval;
the Python one also drops its events and reads the outcome by id.

    clients_test.py python|js SOURCE_DIR
"""
import json
import os
import subprocess
import sys


def run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    sys.stderr.write(done.stderr)
    return done.returncode, done.stdout


def check(what, condition):
    print(("ok   " if condition else "FAIL ") + what)
    return condition


def python_client(source):
    till = [sys.executable, os.path.join(source, "examples/web/till.py")]
    good = True
    status, out = run(till + ["--operation", "EchoTest", "--answer", "0030=150"])
    good &= check("input answered: 0000", status == 0 and json.loads(out)["code"] == "0000")
    status, out = run(till + ["--cancel-after-display"])
    good &= check("cancelled: 1019", status == 1 and json.loads(out)["code"] == "1019")
    status, out = run(till + ["--drop-after-display"])
    outcome = json.loads(out) if out else {}
    good &= check("outcome by id after a drop: 0000", status == 0 and outcome["code"] == "0000")
    good &= check("card number masked", outcome["response"]["0015"] == "411111******1111")
    return good


def js_client(source):
    status, out = run(["node", "--experimental-websocket", "--no-warnings",
                       os.path.join(source, "tests/bridge/client-test.mjs")])
    print(out, end="")
    return status == 0


if __name__ == "__main__":
    source = sys.argv[2]
    sys.exit(0 if (python_client if sys.argv[1] == "python" else js_client)(source) else 1)
