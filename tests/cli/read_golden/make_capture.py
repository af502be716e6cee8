#!/usr/bin/env python3
"""Writes mixed.pcap: the bytes of mixed.bin as a control system's TCP connection to a device
server on port 4001, the first half sent to it and the second half received from it, in
packets of 1 to 300 bytes a millisecond apart (classic pcap, Ethernet, IPv4).
   make_capture.py mixed.bin mixed.pcap
"""
import random
import struct
import sys

data = open(sys.argv[1], "rb").read()
rng = random.Random(22)
CLIENT, SERVER = (bytes([127, 0, 0, 1]), 40000), (bytes([127, 0, 0, 2]), 4001)


def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def packet(src, dst, seq, ack, flags, payload):
    tcp = struct.pack("!HHIIBBHHH", src[1], dst[1], seq, ack, 5 << 4, flags, 65535, 0, 0)
    pseudo = src[0] + dst[0] + struct.pack("!BBH", 0, 6, len(tcp) + len(payload))
    tcp = tcp[:16] + struct.pack("!H", checksum(pseudo + tcp + payload)) + tcp[18:]
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp) + len(payload), 0, 0x4000, 64, 6,
                     0, src[0], dst[0])
    ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
    return b"\0" * 12 + b"\x08\x00" + ip + tcp + payload


out = [struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)]
time_us = 1798862400_000000  # 2027-01-01T00:00:00Z
seq = {CLIENT: 1000, SERVER: 5000}


def emit(frame):
    global time_us
    out.append(struct.pack("<IIII", time_us // 1000000, time_us % 1000000, len(frame), len(frame)))
    out.append(frame)
    time_us += 1000


emit(packet(CLIENT, SERVER, seq[CLIENT] - 1, 0, 0x02, b""))
emit(packet(SERVER, CLIENT, seq[SERVER] - 1, seq[CLIENT], 0x12, b""))
half = len(data) // 2
for src, dst, part in [(CLIENT, SERVER, data[:half]), (SERVER, CLIENT, data[half:])]:
    at = 0
    while at < len(part):
        n = rng.randrange(1, 301)
        piece = part[at:at + n]
        emit(packet(src, dst, seq[src], seq[dst], 0x18, piece))
        seq[src] += len(piece)
        at += len(piece)
open(sys.argv[2], "wb").write(b"".join(out))
