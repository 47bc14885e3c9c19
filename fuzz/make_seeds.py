#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the committed fixtures.

Usage: make_seeds.py OUT_FOLDER   (one sub-folder per target)
"""
import glob
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FIX = os.path.join(ROOT, "tests", "fixtures")
MARK = b"CHNK"
MAX = 24000
# The container walkers take their mode from the input's last byte; a byte
# appended after the last element asks for a complete analysis that extracts
# the first audio track.
MODE_EXTRACT = b"\x02"


def riff_chunks(data, want):
    """The payloads of the chunks whose id ends in want (b'dc', b'wb') in movi."""
    out = []
    at = data.find(b"movi")
    if at < 0:
        return out
    at += 4
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"LIST":
            at += 12
            continue
        if cid == b"idx1":
            break
        if cid[2:] == want:
            out.append(data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return out


def joined(mode, chunks):
    body = bytearray([mode])
    for i, c in enumerate(chunks):
        if len(body) + len(c) > MAX:
            break
        if i:
            body += MARK
        body += c
    return bytes(body)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ebml(eid, payload):
    """An EBML element with an 8-byte size."""
    return eid + bytes([1]) + len(payload).to_bytes(7, "big") + payload


def ebml_uint(eid, v):
    return ebml(eid, v.to_bytes(max(1, (v.bit_length() + 7) // 8), "big"))


def stripped_mkv(algo):
    """A Matroska file of MPEG audio blocks whose track is compressed
    (algo 3: header stripping of the first 4 bytes of every frame). The
    fixtures have no ContentCompression with children, so the mutator would
    seldom reach them."""
    frame = b"\xff\xfb\x90\x00" + bytes(413)
    compression = ebml_uint(b"\x42\x54", algo)
    if algo == 3:
        compression += ebml(b"\x42\x55", frame[:4])
    encodings = ebml(b"\x6d\x80", ebml(b"\x62\x40", ebml(b"\x50\x34", compression)))
    entry = (ebml_uint(b"\xd7", 1) + ebml_uint(b"\x73\xc5", 1) + ebml_uint(b"\x83", 2) +
             ebml(b"\x86", b"A_MPEG/L3") + encodings)
    blocks = b"".join(ebml(b"\xa3", b"\x81\x00\x00\x80" + (frame[4:] if algo == 3 else frame[:40]))
                      for _ in range(4))
    segment = (ebml(b"\x15\x49\xa9\x66", ebml_uint(b"\x2a\xd7\xb1", 1000000)) +
               ebml(b"\x16\x54\xae\x6b", ebml(b"\xae", entry)) +
               ebml(b"\x1f\x43\xb6\x75", ebml_uint(b"\xe7", 0) + blocks))
    return ebml(b"\x1a\x45\xdf\xa3", ebml(b"\x42\x82", b"matroska")) + ebml(b"\x18\x53\x80\x67", segment)


def main(out):
    # The report's AVI files add two video streams in one file, audio alone
    # and nine audio tracks, one more than the AVI reader keeps.
    avis = sorted(glob.glob(os.path.join(FIX, "*.avi")) + glob.glob(os.path.join(FIX, "report", "*.avi")))
    audio = sorted(glob.glob(os.path.join(FIX, "audio", "*")) + glob.glob(os.path.join(FIX, "analysis", "*.*")))
    images = sorted(glob.glob(os.path.join(FIX, "image", "*.*g")))
    for path in avis:
        name = os.path.basename(path)
        data = open(path, "rb").read()
        write(os.path.join(out, "avi_reader"), name, data)
        write(os.path.join(out, "avi_walker"), name, data[:MAX])
        write(os.path.join(out, "avi_walker"), name + ".extract", data[:MAX] + MODE_EXTRACT)
        write(os.path.join(out, "parse_file"), name, data)
        write(os.path.join(out, "file_reader"), name, data[:2000])
        video = riff_chunks(data, b"dc")
        # Microsoft MPEG-4 is parsed only when the container names it (bit 3).
        write(os.path.join(out, "vid"), name, joined(8 if "msmpeg4" in name else 0, video[:40]))
        if name.startswith("h264"):
            write(os.path.join(out, "h264"), name, joined(2, video[:40]))
        sound = riff_chunks(data, b"wb")
        write(os.path.join(out, "audio"), name, joined(0, sound[:20]))
    for path in audio:
        data = open(path, "rb").read()[:MAX]
        name = os.path.basename(path)
        write(os.path.join(out, "parse_file"), name, data)
        write(os.path.join(out, "bits"), name, data[:512])
        pieces = [data[i:i + 3000] for i in range(0, len(data), 3000)]
        write(os.path.join(out, "audio"), name, joined(0, pieces))
        write(os.path.join(out, "audio"), name + ".locked", joined(4 | 16, pieces))
        # The tags marked, as the raw-audio analysis marks a file's.
        write(os.path.join(out, "audio"), name + ".tags", joined(128 | 16, pieces))
    for path in sorted(glob.glob(os.path.join(FIX, "mkv", "*.mkv")) + glob.glob(os.path.join(FIX, "mkv", "*.webm"))):
        name = os.path.basename(path)
        data = open(path, "rb").read()[:MAX]
        write(os.path.join(out, "mkv_walker"), name, data)
        write(os.path.join(out, "mkv_walker"), name + ".extract", data + MODE_EXTRACT)
        write(os.path.join(out, "parse_file"), name, data)
    for algo in (0, 3):
        data = stripped_mkv(algo)
        write(os.path.join(out, "mkv_walker"), "compressed_%d.mkv" % algo, data)
        write(os.path.join(out, "mkv_walker"), "compressed_%d.mkv.extract" % algo, data + MODE_EXTRACT)
    h264 = open(os.path.join(FIX, "h264_x264_annexb.264"), "rb").read()[:MAX]
    write(os.path.join(out, "h264"), "annexb", b"\x02" + h264)
    write(os.path.join(out, "vid"), "annexb", b"\x00" + h264)
    # The hostile fixtures too: a header that declares far more pixels than
    # the file can code.
    for path in images + sorted(glob.glob(os.path.join(FIX, "image_hostile", "*.*g"))):
        data = open(path, "rb").read()
        write(os.path.join(out, "image"), os.path.basename(path), data)
        write(os.path.join(out, "parse_file"), os.path.basename(path), data)
    for path in sorted(glob.glob(os.path.join(FIX, "mp4", "*.m[po4][4va]")) + glob.glob(os.path.join(FIX, "mp4", "*.3gp"))):
        data = open(path, "rb").read()[:MAX]
        write(os.path.join(out, "mp4_walker"), os.path.basename(path), data)
        write(os.path.join(out, "mp4_walker"), os.path.basename(path) + ".extract", data + MODE_EXTRACT)
        write(os.path.join(out, "parse_file"), os.path.basename(path), data)
    log = os.path.join(FIX, "analysis", "credits", "x264.log")
    if os.path.exists(log):
        write(os.path.join(out, "x264_log"), "x264.log", open(log, "rb").read()[-4000:])
    for path in sorted(glob.glob(os.path.join(FIX, "flv", "*.flv"))):
        name = os.path.basename(path)
        data = open(path, "rb").read()[:MAX]
        write(os.path.join(out, "flv_walker"), name, data)
        write(os.path.join(out, "flv_walker"), name + ".extract", data + MODE_EXTRACT)
        write(os.path.join(out, "parse_file"), name, data)
        # The first script-data tag's body, and the AVC payloads: the
        # decoder configuration record first (fed uncounted, bit 0), then
        # the length-prefixed frames.
        pos = int.from_bytes(data[5:9], "big") + 4
        script = False
        avc = []
        while pos + 11 <= len(data):
            size = int.from_bytes(data[pos + 1:pos + 4], "big")
            body = data[pos + 11:pos + 11 + size]
            if data[pos] & 31 == 18 and not script:
                write(os.path.join(out, "amf"), name, body)
                script = True
            if data[pos] & 31 == 9 and len(body) > 5 and body[0] & 15 == 7 and body[1] in (0, 1):
                if body[1] == 1 or not avc:
                    avc.append(body[5:])
            pos += 11 + size + 4
        if avc:
            write(os.path.join(out, "vid"), name, joined(1, avc[:40]))
    write(os.path.join(out, "encoded_value"), "list",
          bytes.fromhex("9B 9B 98 0D 03 FE FD FD FD FF FD FD FD FF FD FD FD 03 FD FF"))
    write(os.path.join(out, "credits"), "flat", bytes(8) + bytes([0, 4]) * 200)


if __name__ == "__main__":
    main(sys.argv[1])
