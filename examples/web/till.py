#!/usr/bin/env python3
"""A till's payment through veska-bridge, with Python's standard library only.

    till.py --url http://127.0.0.1:8765 --token-file /var/lib/veska/bridge.token \\
            --terminal lane1 --amount 1250 [--answer 0030=150] [--cancel-after-display]
            [--operation EchoTest]

Follows the terminal's events on the WebSocket while the payment runs (display and print lines,
the terminal's input requests answered with --answer), and prints the outcome as JSON. Should
the events' connection drop, the outcome is read by the operation's id: it is never lost.
BRIDGE_URL and BRIDGE_TOKEN stand in for --url and --token-file. Exit 0 when approved, 1 when
refused, 3 when the bridge could not be reached.
"""
import argparse
import base64
import json
import os
import socket
import struct
import sys
import time
import urllib.error
import urllib.parse
import urllib.request


class Bridge:
    def __init__(self, url, token):
        self.url = url.rstrip("/")
        self.token = token

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.token)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                return reply.status, json.loads(reply.read() or b"{}")
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"{}")

    def events(self, terminal, after=0):
        return Events(self, terminal, after)


class Events:
    """A WebSocket client of the least kind: text messages in, masked frames out."""

    def __init__(self, bridge, terminal, after):
        parts = urllib.parse.urlsplit(bridge.url)
        self.sock = socket.create_connection((parts.hostname, parts.port or 80), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        path = "/v1/terminals/%s/events" % urllib.parse.quote(terminal)
        if after:
            path += "?after=%d" % after
        self.sock.sendall((
            "GET %s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
            "Authorization: Bearer %s\r\n\r\n" % (path, parts.netloc, key, bridge.token)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise ConnectionError("the bridge closed the connection")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError(head.split(b"\r\n")[0].decode())

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("the bridge closed the connection")
            data += chunk
        return data

    def next(self):
        """The next event, as a dict; answers pings; raises ConnectionError once closed."""
        while True:
            b0, b1 = self._exactly(2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exactly(8))[0]
            payload = self._exactly(length)
            opcode = b0 & 0x0F
            if opcode == 0x1:
                return json.loads(payload)
            if opcode == 0x9:
                self._send(0xA, payload)
            elif opcode == 0x8:
                raise ConnectionError("the bridge closed the events")

    def _send(self, opcode, payload):
        mask = os.urandom(4)
        header = bytes([0x80 | opcode, 0x80 | len(payload)])
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def close(self):
        self.sock.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--url", default=os.environ.get("BRIDGE_URL", "http://127.0.0.1:8765"))
    p.add_argument("--token-file")
    p.add_argument("--terminal", default="lane1")
    p.add_argument("--operation", default="Payment")
    p.add_argument("--amount", type=int, default=1250)
    p.add_argument("--answer", action="append", default=[], help="TAG=VALUE for an input request")
    p.add_argument("--cancel-after-display", action="store_true",
                   help="cancel the payment a moment after the terminal's first display")
    p.add_argument("--drop-after-display", action="store_true",
                   help="close the events at the first display and read the outcome by id")
    a = p.parse_args()
    if a.token_file:
        with open(a.token_file) as f:
            token = f.read().strip()
    else:
        token = os.environ.get("BRIDGE_TOKEN", "")
    bridge = Bridge(a.url, token)
    try:
        status, terminals = bridge.call("GET", "/v1/terminals/" + urllib.parse.quote(a.terminal))
        if status != 200:
            print(json.dumps(terminals), file=sys.stderr)
            return 3
        # Events from the next one on: what the payment brings.
        events = bridge.events(a.terminal, terminals["last_seq"])
        status, started = bridge.call("POST", "/v1/terminals/%s/operations" % a.terminal,
                                      {"operation": a.operation, "amount": a.amount,
                                       "currency": "EUR"} if a.operation == "Payment"
                                      else {"operation": a.operation})
    except OSError as e:
        print("veska-bridge unreachable: %s" % e, file=sys.stderr)
        return 3
    if status != 202:
        print("not started (%d): %s" % (status, started.get("error")), file=sys.stderr)
        return 1 if status == 409 else 3
    op = started["id"]
    outcome = None
    try:
        while outcome is None:
            event = events.next()
            if event.get("operation_id") != op:
                continue
            kind = event["type"]
            if kind in ("display", "print", "intermediate"):
                print("%s: %s" % (kind, event["text"]), file=sys.stderr)
                if kind == "display" and a.drop_after_display:
                    events.close()
                    raise ConnectionError("dropped on purpose")
                if kind == "display" and a.cancel_after_display:
                    # As a cashier would, a moment later: the terminal has had its answer.
                    time.sleep(0.2)
                    bridge.call("POST", "/v1/operations/%s/cancel" % op)
            elif kind == "input_requested":
                items = dict(item.split("=", 1) for item in a.answer)
                print("input: %s -> %s" % (event["text"], items), file=sys.stderr)
                bridge.call("POST", "/v1/operations/%s/input" % op, {"items": items})
            elif kind == "outcome":
                outcome = event["outcome"]
    except (ConnectionError, OSError) as e:
        print("events lost (%s): reading the outcome by id" % e, file=sys.stderr)
        while outcome is None:
            status, record = bridge.call("GET", "/v1/operations/" + op)
            if record.get("state") == "ended":
                outcome = record["outcome"]
            else:
                time.sleep(0.2)
    print(json.dumps({"id": op, "code": outcome["code"], "ok": outcome["ok"],
                      "message": outcome["message"], "response": outcome["response"]}))
    return 0 if outcome["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
