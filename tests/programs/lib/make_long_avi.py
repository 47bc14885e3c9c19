#!/usr/bin/env python3
"""Writes a long AVI made from a short one: the movi chunks of SOURCE
repeated COUNT times, with an idx1 for all of them and the frame counts of
the headers multiplied to match. Usage: make_long_avi.py SOURCE COUNT TARGET.

Long enough files make a complete analysis take a while (its progress window
shows); committing one would cost megabytes, so the checks build it."""
import struct
import sys


def chunks(data, start, end):
    """(fourcc, payload offset, size) of the chunks between start and end."""
    while start + 8 <= end:
        fourcc = data[start:start + 4]
        size = struct.unpack_from("<I", data, start + 4)[0]
        yield fourcc, start + 8, size
        start += 8 + size + (size & 1)


def main():
    source, count, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = bytearray(open(source, "rb").read())
    assert data[:4] == b"RIFF" and data[8:12] == b"AVI "
    top = {}
    for fourcc, at, size in chunks(data, 12, len(data)):
        kind = bytes(data[at:at + 4]) if fourcc == b"LIST" else bytes(fourcc)
        top.setdefault(kind, (at, size))
    hdrl_at, hdrl_size = top[b"hdrl"]
    movi_at, movi_size = top[b"movi"]
    hdrl = bytearray(data[hdrl_at - 8:hdrl_at + hdrl_size])

    # avih dwTotalFrames and each strh dwLength, multiplied.
    for fourcc, at, size in chunks(hdrl, 12, len(hdrl)):
        if fourcc == b"avih":
            struct.pack_into("<I", hdrl, at + 16, struct.unpack_from("<I", hdrl, at + 16)[0] * count)
        elif fourcc == b"LIST" and hdrl[at:at + 4] == b"strl":
            for inner, iat, _ in chunks(hdrl, at + 4, at + size):
                if inner == b"strh":
                    struct.pack_into("<I", hdrl, iat + 32, struct.unpack_from("<I", hdrl, iat + 32)[0] * count)

    body = [(f, bytes(data[at:at + size])) for f, at, size in chunks(data, movi_at + 4, movi_at + movi_size)]
    one = b"".join(f + struct.pack("<I", len(p)) + p + (b"\0" if len(p) & 1 else b"") for f, p in body)
    movi = b"LIST" + struct.pack("<I", 4 + len(one) * count) + b"movi" + one * count

    # The key-frame flags of the source's index, chunk by chunk.
    idx1_at, idx1_size = top[b"idx1"]
    flags = [struct.unpack_from("<I", data, at + 4)[0] for at in range(idx1_at, idx1_at + idx1_size, 16)]
    assert len(flags) == len(body)

    index = bytearray()
    offset = 4  # from the "movi" fourcc
    for _ in range(count):
        for (fourcc, payload), flag in zip(body, flags):
            index += fourcc + struct.pack("<III", flag, offset, len(payload))
            offset += 8 + len(payload) + (len(payload) & 1)
    idx1 = b"idx1" + struct.pack("<I", len(index)) + index

    riff = b"AVI " + bytes(hdrl) + movi + idx1
    with open(target, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)


main()
