#!/usr/bin/env python3
"""Writes the starting inputs of the fuzz targets into fuzz/corpus/<target>/.

The targets read their inputs with libFuzzer's FuzzedDataProvider: integers are taken from the
end of the input (the first one read is the last byte, most significant first), strings from the
front (a backslash followed by another character ends a string, two backslashes are one). The
Input class below writes in that layout, so each file says, readably, what the target will see.
Run it again after changing how a target reads its input.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = "DLEDLEDLEDLEDLE"


def crc16(data: bytes) -> int:
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def frame(kind: str, data: str, crc: bool = False) -> str:
    out = MARKER + kind + "%04d" % (len(data) + 21) + data
    if crc:
        out += "%04X" % crc16(out.encode("latin-1"))
    return out


def luhn_complete(prefix: str) -> str:
    for d in "0123456789":
        digits = prefix + d
        total = 0
        for i, c in enumerate(reversed(digits)):
            v = int(c)
            if i % 2:
                v *= 2
                v = v - 9 if v > 9 else v
            total += v
        if total % 10 == 0:
            return digits
    raise ValueError(prefix)


PAN = luhn_complete("497010000000000")


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()

    def boolean(self, v):
        self.back.append(1 if v else 0)
        return self

    def integer(self, lo, hi, v):
        span, width = hi - lo, 0
        while width < 8 and (span >> (8 * width)) > 0:
            width += 1
        value = v - lo
        for i in range(width):
            self.back.append((value >> (8 * (width - 1 - i))) & 0xFF)
        return self

    def text(self, s):
        for c in s.encode("latin-1"):
            self.front += b"\\\\" if c == 0x5C else bytes([c])
        self.front += b"\\;"
        return self

    def fixed(self, s):
        self.front += s.encode("latin-1")
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def frame_receiver():
    def case(name, pieces, timeout=1000, crc=False):
        i = Input().boolean(crc).integer(-10, 3000, timeout)
        for p in pieces:
            i.text(p)
        write("frame_receiver", name, i.data())

    final = frame("IX", "FFFF003000B00040000")
    case("message", [final])
    case("message_with_trailer", [frame("IX", "FFFF003000B00040000", True)], crc=True)
    case("wrong_trailer", [final + "0000"], crc=True)
    case("ak_nk_ot", [frame("AK", "FF1F003") + frame("NK", "F01F0036666") + frame("OT", "")])
    case("other_type", [frame("ix", "FFFF003")])
    case("header_split_by_pause", [final[:10], final[10:]])
    case("short_header_then_frame", [final[:18], final])
    case("no_start_marker", ["xDLEDLEDLEDLEDLEIX0040FFFF003000B00040000garbage"])
    case("over_long", [MARKER + "IX2051" + "x" * 2030])
    case("longest", [frame("IX", "FFFF003" + "0014" + "2018" + "y" * 2018)])
    case("cut_mid_body", [final[:30]])
    case("three_pauses_in_body", [final[:25], final[25:28], final[28:33], final[33:]])
    case("four_pauses_in_body", [final[:25], final[25:28], final[28:33], final[33:35], final[35:]])
    case("no_time_out", [final], timeout=0)
    case("silence", [], timeout=500)
    case("card_number", [frame("IX", "FFFF003000B000400000014%04d%s" % (len(PAN), PAN))])


def codec():
    def case(name, message):
        write("codec", name, message.encode("latin-1"))

    case("final_response", "FF1F003000B00040000")
    case("no_container", "FF1F005")
    case("short", "FF1F00")
    case("result_item", "FFFF003000800041068000B00040000")
    case("groups", "FFFF003A0010020000080004000000B00040000A0020000000B00041234")
    case("card_number", "FFFF0030014%04d%s000B00040000" % (len(PAN), PAN))
    case("card_number_in_group", "FFFF003A00300200010%04d%s" % (len(PAN), PAN))
    case("negative_length", "FFFF003000B-001xyz000B00040000")
    case("length_past_end", "FFFF003000B0099ab")
    case("blank_length", "FFFF0030001    000B00040000")
    case("key_cut_short", "FFFF003000")
    case("dsync_reply", "F01F0036666")


def configuration():
    def case(name, port, text):
        write("configuration", name, bytes([port]) + text.encode("latin-1"))

    with open(os.path.join(HERE, "..", "..", "config", "ECREFTApi.ini"), encoding="latin-1") as f:
        sample = f.read()
    case("sample", 1, sample)
    case("empty", 1, "")
    case("port_zero", 0, "[RS232]\nBAUDRATE = 115200\n")
    case("port_four", 4, "[NETWORK]\nSupport = RS232\n")
    case("lower_case_support", 1, "[NETWORK]\nSupport = rs232\n")
    case("long_support", 1, "[NETWORK]\nSupport = RS232RS232RS232RS232RS232\n")
    case("long_port_name", 2, "[RS232]\ndevicePort2 = COM12345678901234567890\n")
    case("mapped_port", 3, "[RS232]\ndevicePort3 = COM7\n[COMPORTS]\nCOM7 = /dev/null\n")
    case("timeouts", 1, "[TIMEOUTS]\nACKTIMEOUT = 0\nOPRTIMEOUT = -5\nTRNSTIMEOUT = 2147484\n"
                        "ENDDAYTIMEOUT = 0x10\nCALLBACKTIMEOUT = 077\nETOPUPTIMEOUT = abc\n")
    case("switches", 1, "[PARAM]\nTRCMODE = 65540\nACK = 1\nCRC = 65537\nCBCK = -1\n")
    case("quotes_and_comments", 1, '[RS232]\ndevicePort1 = "COM2" ; quoted\n# comment\n'
                                   "BAUDRATE = '9600'\n")
    case("continued_line", 1, "[RS232]\ndevicePort1 = CO\\\nM1\n")
    case("bad_line", 1, "[RS232\ndevicePort1 COM1\n")
    case("unknown_baud", 1, "[RS232]\nBAUDRATE = 14400\n")
    # A last line ending in backslashes continues over whatever the target writes after it.
    case("continued_to_the_end", 1, "[RS232]\nBAUDRATE = 9600\\\\\\\n")
    case("continued_over_the_port_entry", 1,
         '[RS232]RS232]\n\ng"t=e"\nB' + "\xb5" * 39 + "AUDR;TE =" + "\xb5" * 34 + "AUDR;TE = N"
         + "\\" * 85 + "\n")
    # The library skips a byte-order mark; a line cut short by a NUL is then an empty one.
    case("mark_then_a_line_cut_by_nul", 1, "\xef\xbb\xbfM\0\0\0\0\0\0\0\x13TIObc\n")


OPERATIONS = ["F003", "F00F", "F007", "F00B", "F017", "F00E", "F008", "F00A"]
TYPES = ["IX", "AK", "NK", "OT"]
HEADERS = ["FFF", "FF1", "FF2", "F01"]


class Dialogue:
    def __init__(self, op, ack=False, crc=False, hang_up=False):
        self.op = op
        self.functions = [OPERATIONS[op], "F004", "F005", "F006", "F016", "F007", "F009"]
        # The target then reads whether the display callback aborts and whether the print
        # callback starts an operation: neither, here.
        self.i = (Input().boolean(ack).boolean(crc).boolean(hang_up).boolean(False).boolean(False)
                  .integer(0, len(OPERATIONS) - 1, op))

    def reply(self, *pieces):
        self.i.integer(0, 4, len(pieces))
        for p in pieces:
            p(self)
        return self

    def write(self, name):
        write("dialogue", name, self.i.data())


def pick(values, choice):
    def chosen(d):
        options = values if isinstance(values, list) else values(d)
        if choice in options:
            d.i.integer(0, len(options), options.index(choice))
        else:
            d.i.integer(0, len(options), len(options)).fixed(choice)
    return chosen


def raw(text):
    return lambda d: (d.i.integer(0, 4, 0), d.i.text(text))


def send(kind, header, fct, dc):
    def piece(d):
        d.i.integer(0, 4, 1)
        pick(TYPES, kind)(d)
        pick(HEADERS, header)(d)
        pick(lambda d: d.functions, fct)(d)
        d.i.text(dc)
    return piece


def lying(kind, header, length, dc):
    def piece(d):
        d.i.integer(0, 4, 2)
        pick(TYPES, kind)(d)
        pick(HEADERS, header)(d)
        d.i.text(dc)
        d.i.fixed(length)
    return piece


def final(header, code, rest=""):
    def piece(d):
        d.i.integer(0, 4, 3)
        d.i.fixed(code)
        d.i.text(rest)
        pick(HEADERS, header)(d)
    return piece


def cut(kind, header, fct, dc, keep):
    def piece(d):
        d.i.integer(0, 4, 4)
        pick(TYPES, kind)(d)
        pick(HEADERS, header)(d)
        pick(lambda d: d.functions, fct)(d)
        d.i.text(dc)
        length = 21 + 7 + len(dc)
        d.i.integer(0, length, keep)
    return piece


def dialogue():
    for op, fct in enumerate(OPERATIONS):
        Dialogue(op).reply(final("FFF", "0000", "0014000312")).write("plain_%s" % fct)
        (Dialogue(op, ack=True)
         .reply(send("AK", "FF1", fct, ""), final("FF1", "0000"))
         .write("acknowledged_%s" % fct))
    pay = OPERATIONS.index("F003")
    (Dialogue(pay, ack=True)
     .reply(send("AK", "FF1", "F003", ""), send("IX", "FF1", "F005", "00200005Carte"))
     .reply()
     .reply(send("AK", "FF1", "F005", ""), send("IX", "FF1", "F004", "00220007Montant"))
     .reply()
     .reply(send("AK", "FF1", "F004", ""), send("IX", "FF1", "F016", ""))
     .reply()
     .reply(send("AK", "FF1", "F016", ""), final("FF1", "0000", "0014%04d%s" % (len(PAN), PAN)))
     .write("acknowledged_payment_with_requests"))
    (Dialogue(pay, crc=True)
     .reply(send("IX", "FFF", "F006", "00210006Ticket"))
     .reply(final("FFF", "0000"))
     .write("plain_payment_with_trailers"))
    Dialogue(pay, ack=True).write("silence")
    Dialogue(pay, ack=True, hang_up=True).write("line_closes")
    nk = send("NK", "F01", "F003", "6666")
    Dialogue(pay, ack=True).reply(nk).reply(nk).reply(nk).write("nk_three_times")
    ot = send("OT", "FFF", "F003", "")
    d = Dialogue(pay, ack=True)
    for _ in range(7):
        d.reply(ot)
    d.write("ot_flood")
    d = Dialogue(pay)
    for _ in range(5):
        d.reply(raw(frame("AK", "")), )
    d.write("frames_without_data")
    Dialogue(pay).reply(raw("garbage without any start marker at all")).write("garbage")
    Dialogue(pay).reply(lying("IX", "FFF", "2051", "000B00040000")).write("over_long")
    Dialogue(pay).reply(cut("IX", "FFF", "F003", "000B00040000", 30)).write("cut_mid_body")
    full = frame("IX", "FFFF003000B00040000")
    Dialogue(pay).reply(raw(full[:10]), raw(full[10:])).write("header_split_by_pause")
    Dialogue(pay, ack=True).reply(send("AK", "FF1", "F003", ""), send("IX", "FF1", "F009", "000B00040000")).write("unexpected_function")
    Dialogue(pay).reply(send("IX", "FFF", "F003", "00140003123")).write("no_result_code")
    Dialogue(pay).reply(send("IX", "FFF", "F003", "")).write("empty_response")
    # Frames that are no answer of the payment, then its final: skipped, the final taken.
    (Dialogue(pay)
     .reply(send("NK", "F01", "F003", "6666"), send("OT", "FFF", "F003", "x"),
            send("IX", "FFF", "F009", "000B00040000"), final("FFF", "0000", "00040004 100"))
     .write("stray_frames_then_final"))
    (Dialogue(pay, ack=True)
     .reply(send("AK", "FF1", "F003", ""), send("IX", "FF1", "F009", "000B00040000"),
            send("OT", "FF1", "F003", "x"), final("FF1", "0000", "00040004 100"))
     .write("acknowledged_stray_frames_then_final"))
    # A final with a bad trailer: refused with "NK", then its intact copy as attempt 2.
    damaged = frame("IX", "FF1F003000B00040000") + "0000"
    (Dialogue(pay, ack=True, crc=True)
     .reply(send("AK", "FF1", "F003", ""), raw(damaged))
     .reply(final("FF2", "0000"))
     .write("damaged_final_then_its_copy"))


if __name__ == "__main__":
    for target in ("frame_receiver", "codec", "configuration", "dialogue"):
        shutil.rmtree(os.path.join(HERE, target), ignore_errors=True)
    frame_receiver()
    codec()
    configuration()
    dialogue()
