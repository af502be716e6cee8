#!/usr/bin/env python3
"""Writes mixed.bin: a line of every protocol at once, for read's output to be compared with.

The frames each protocol's encoder builds (through kvlrtr-cli frame), frames of other commands
and of the router's side built with each framing and checksum, the same with one byte changed
or cut short, DLE ACK and NAK, and runs of junk, all in one shuffled stream. Run once; the
stream is kept, so that the expected outputs never follow a change of the encoders.
   make_input.py KVLRTR_CLI OUT_FILE
"""
import random
import subprocess
import sys

cli, out_path = sys.argv[1], sys.argv[2]
rng = random.Random(25)

PROTOCOLS = ["leitch", "utah", "pro-bell", "sony", "gvg-name", "bts", "pesa-4", "pesa-6",
             "esbus", "nvision", "videoquip", "quartz", "tekron", "gvg-number",
             "probel-matrix", "ross-nk"]


def built(protocol, *args):
    run = subprocess.run([cli, "frame", "--protocol", protocol, "--format", "raw", *args],
                         capture_output=True)
    return run.stdout if run.returncode == 0 else None


def twos(data):
    return (256 - sum(data) % 256) % 256


def gvg(body):
    return b"\x01" + body + b"%02X" % twos(body) + b"\x04"


def pesa(text):
    s = sum(text) % 256
    return text + bytes([0x30 + (s >> 4), 0x30 + (s & 15)]) + b"\r\n"


def probell(covered):
    covered = covered + bytes([len(covered)])
    covered = covered + bytes([twos(covered)])
    return b"\x10\x02" + covered.replace(b"\x10", b"\x10\x10") + b"\x10\x03"


def counted(data):
    return bytes([0x02, len(data)]) + data + bytes([twos(bytes([len(data)]) + data)])


def tekron(text):
    return text + bytes([sum(text) % 256]) + b"\r"


def nvision(route, command):
    frame = b"\xff\xfe" + route + bytes([len(command)]) + command
    return frame + bytes([sum(frame[1:]) % 256])


frames = []
for protocol in PROTOCOLS:
    for source, destination, levels, slabel, dlabel in [
            (5, 12, "1,2,3", "CAM5", "MON2"), (1, 1, "1", "", ""), (17, 16, "2,4,6,8", "A\"B\\C", "é DL"),
            (200, 9, "1,2,3,4,5,6,7,8", "ZZZZZZZZ", "x"), (1024, 1024, "8", "LBL", "DST")]:
        for op in ["take", "lock", "unlock", "query"]:
            frame = built(protocol, "--op", op, "--source", str(source), "--destination",
                          str(destination), "--levels", levels, "--source-label", slabel,
                          "--destination-label", dlabel)
            if frame:
                frames.append(frame)

# Other commands, the router's side and variations the framings allow.
frames += [
    probell(b"\x02\x00\x00\x0b\x04\x7f"), probell(b"\x01\x11\x00\x0b\x00\x10"),
    probell(b"\x03\x00\x00\x0b\x04"), probell(b"\x10"), probell(b"\x02\x00\x00\x10\x10"),
    gvg(b"N0QI\t000B\t00000006"), gvg(b"N0PR\tMON2\t00000101"), gvg(b"N0TI\t000B\t0004\t00000003"),
    gvg(b"N0TI\t000B\t0004\t"), gvg(b"N0QJ\t000B\t0004"), gvg(b"N0ER\t01"), gvg(b"N0BK"),
    gvg(b"N1TI\t000B\t0004"), gvg(b"N0TD\tM\x7fN\"2\tC\\M1"), gvg(b"N0TI\t000B\t00G4"),
    pesa(b"H012005005005000000000"), pesa(b"Y012007"), pesa(b"L012"), pesa(b"P012005"),
    pesa(b"A012"), b"01200005005A24000\r\n", b"A24000005006007008A24010\r\n",
    pesa(b"H0120050X5005000"), pesa(b"Y012")[:6] + b"\n",
    counted(b"\x31\x01\x01\x22\x05\x0c\x02"), counted(b"\x31\x01\x02\x0c"), counted(b"\x06"),
    counted(b"\x42\x00\x01\x00\x05\x00\x0c\x7f"), counted(b"\x43\x00\x0c"),
    counted(b"\x31\x01\x01\x22\x00\x0c"), counted(b"\x42\x00\x09\x00\x05\x00\x0c"),
    b"@ X:0/B,4,7\r", b"@ X:012/B,4,\r", b".SV12,5,7\r", b".SVAB12,5,\r", b".IV12,3\r",
    b"@ S:0/B,4\r", b"@ Z\r", b".UV12,5\r", b".A\r", b"@ X:0/B,G\r", b"@X:0/B,4\r",
    b".SVXB12,5\r", b"Z011,004,---,---,---,---,---,---,---,\r", b"R012,1\r", b"ZS011004007\r",
    b"S012,004\r", b"Q\r", b"ZT011004\r", b"R01\r", b"ZS01X004\r",
    tekron(b"S02AAAA4AAAAAAAAAAA"), tekron(b"S01AAAA4AA5AAAAAAAA"), b"\x01G@004011007\r",
    b"\x1bL011002\r", b"\x1bS011\r", b"\x1bL01X\r",
    nvision(b"\x00\xf0\x00", b"\x20\x00\x05\x00\x0c\x01\x02"), nvision(b"\x00\xf0\x00", b"\x21\x00\x0c"),
    nvision(b"\x00\xf0\x00", b"\x30"), nvision(b"\x01\xf0\x00", b"\x20\x00\x05\x00\x0c"),
    nvision(b"\x00\xf0\x00", b""), b"\x10\x06", b"\x10\x15", b"\x10\x06", b"\x10\x15",
]

pieces = []
for frame in frames:
    pieces.append(frame)
    # The same frame with one byte changed, and cut short.
    changed = bytearray(frame)
    at = rng.randrange(len(changed))
    changed[at] ^= 1 << rng.randrange(8)
    pieces.append(bytes(changed))
    if len(frame) > 2:
        pieces.append(frame[: rng.randrange(1, len(frame))])
for _ in range(60):
    pieces.append(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))))
rng.shuffle(pieces)
# Every clean frame once more in a row, so that runs of good frames are read too.
stream = b"".join(pieces) + b"".join(frames)
open(out_path, "wb").write(stream)
print(len(stream), "bytes,", len(frames), "frames")
