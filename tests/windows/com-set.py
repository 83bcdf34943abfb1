#!/usr/bin/env python3
"""The Linux end of a COM port under Wine: a pseudo-terminal that the run's link for the port
leads to (tests/windows/wine-session.sh maps the port to the link), and a peer on it that echoes
what it gets and obeys the lines that start with '!':

  !SETTINGS      answers the line's settings as the pseudo-terminal has them ("9600 8N1 raw")
  !SEND TEXT     sends TEXT
  !DEAF MS       reads nothing for MS milliseconds, then drops what came
  !HANGUP        hangs up, and a moment later is there again on a new pseudo-terminal

It runs a Windows test program under Wine against that port and exits with its status.

  com-set.py PORT PROGRAM [ARG...]      e.g. com-set.py COM5 win_test_com_line.exe

A link never leads to a pseudo-terminal that was closed: its number would go to someone else.
"""
import os
import select
import subprocess
import sys
import termios
import threading
import time

SPEEDS = {getattr(termios, "B%d" % n): n for n in
          (110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
           460800, 500000, 1000000) if hasattr(termios, "B%d" % n)}
BITS = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


class Peer:
    def __init__(self, link):
        self.link = link
        self.nowhere = link + ".closed"
        self.master = self.slave = None
        self.stop = threading.Event()
        self.open()

    def point(self, target):
        tmp = self.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(target, tmp)
        os.replace(tmp, self.link)

    def open(self):
        self.master, self.slave = os.openpty()
        # The peer holds the terminal end too, so that the master reads nothing but data while
        # the program has the port closed.
        self.point(os.ttyname(self.slave))

    def close(self):
        self.point(self.nowhere)
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None

    def settings(self):
        iflag, oflag, cflag, lflag, _, ospeed, _ = termios.tcgetattr(self.slave)
        parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
        stop = 2 if cflag & termios.CSTOPB else 1
        raw = not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) and \
            not (oflag & termios.OPOST) and not (iflag & (termios.IXON | termios.ICRNL))
        return "%s %d%s%d %s\n" % (SPEEDS.get(ospeed, ospeed), BITS[cflag & termios.CSIZE],
                                   parity, stop, "raw" if raw else "cooked")

    def send(self, data):
        while data:
            n = os.write(self.master, data)
            data = data[n:]

    def obey(self, command):
        word, _, rest = command.partition(" ")
        if word == "!SETTINGS":
            self.send(self.settings().encode())
        elif word == "!SEND":
            self.send(rest.encode("latin-1"))
        elif word == "!DEAF":
            time.sleep(int(rest) / 1000)
            while select.select([self.master], [], [], 0.05)[0]:
                if not os.read(self.master, 65536):
                    break
        elif word == "!HANGUP":
            self.close()
            time.sleep(0.3)
            self.open()

    def run(self):
        pending = b""
        while not self.stop.is_set():
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                time.sleep(0.05)
                continue
            pending += data
            while pending:
                if pending.startswith(b"!"):
                    end = pending.find(b"\n")
                    if end < 0:
                        break
                    command, pending = pending[:end].decode("latin-1"), pending[end + 1:]
                    self.obey(command)
                else:
                    cut = pending.find(b"!")
                    cut = len(pending) if cut < 0 else cut
                    self.send(pending[:cut])
                    pending = pending[cut:]


def main():
    port, program = sys.argv[1], sys.argv[2]
    links = os.environ.get("VESKA_WINE_LINKS")
    if not links or port not in os.environ.get("VESKA_WINE_PORTS", "").split():
        print("%s is not a port of this run: run under tests/windows/wine-session.sh" % port)
        return 77
    peer = Peer(os.path.join(links, port.lower()))
    thread = threading.Thread(target=peer.run, daemon=True)
    thread.start()
    env = dict(os.environ, VESKA_TEST_COM_PORT=port)
    try:
        status = subprocess.call(["/usr/lib/wine/wine64", program] + sys.argv[3:], env=env)
    finally:
        peer.stop.set()
        thread.join()
        peer.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
