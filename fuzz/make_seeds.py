#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small hand-made seed corpora of the fuzz targets.

    python3 fuzz/make_seeds.py fuzz/corpus

GIF pictures in the subset the show reads (256-entry colour table, one image,
no extensions), small XM modules and configuration files. Every file stays
under a few KB. Two GIF seeds and one sprite seed hold small sprites of the
asset kit (gif/kit_*, sprite/kit_*), copied from `vzdemo-assets` output with
the control bytes of their target in front.
"""
import os
import struct
import sys


def lzw(pixels, min_size, clear_every=None, grow_without_clear=False):
    """GIF LZW code stream, packed LSB first, as bytes."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = []
    size = min_size + 1
    table = {}
    nxt = end + 1
    out_bits, nbits, out = 0, 0, bytearray()

    def put(code):
        nonlocal out_bits, nbits
        out_bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(out_bits & 0xFF)
            out_bits >>= 8
            nbits -= 8

    def reset():
        nonlocal table, nxt, size
        table = {(i,): i for i in range(clear)}
        nxt = end + 1
        size = min_size + 1

    reset()
    put(clear)
    cur = ()
    count = 0
    for p in pixels:
        cand = cur + (p,)
        if cand in table:
            cur = cand
            continue
        put(table[cur])
        count += 1
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        elif not grow_without_clear:
            put(clear)
            reset()
        if clear_every and count % clear_every == 0:
            put(clear)
            reset()
        cur = (p,)
    if cur:
        put(table[cur])
    put(end)
    if nbits:
        out.append(out_bits & 0xFF)
    return bytes(out)


def sub_blocks(stream, block=255):
    out = bytearray()
    for i in range(0, len(stream), block):
        chunk = stream[i:i + block]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif(width, height, pixels, min_size=8, palette=None, **kw):
    if palette is None:
        palette = bytes((i * 37 + c * 91) & 0xFF for i in range(256) for c in range(3))
    head = b"GIF87a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    desc = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return (head + palette + desc + bytes([min_size]) +
            sub_blocks(lzw(pixels, min_size, **kw)) + b";")


def xm(patterns=(), instruments=(), channels=2, song=(0,)):
    h = bytearray(b"Extended Module: " + b"seed".ljust(20, b"\0") + b"\x1a" +
                  b"vzdemo seeds".ljust(20, b"\0"))
    h += struct.pack("<HIHHHHHHHH", 0x0104, 276, len(song), 0, channels, len(patterns),
                     len(instruments), 1, 6, 125)
    h += bytes(song).ljust(256, b"\0")
    for rows, data in patterns:
        h += struct.pack("<IBHH", 9, 0, rows, len(data)) + data
    for name, sample in instruments:
        if sample is None:
            h += struct.pack("<I", 29) + name.ljust(22, b"\0") + b"\0" + struct.pack("<H", 0)
            continue
        h += struct.pack("<I", 263) + name.ljust(22, b"\0") + b"\0" + struct.pack("<H", 1)
        h += struct.pack("<I", 40) + bytes(96)
        env = struct.pack("<HH", 0, 64) + struct.pack("<HH", 16, 32) + bytes(40)
        h += env + env
        h += bytes([2, 2, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0]) + struct.pack("<H", 256)
        h += bytes(22)
        h += struct.pack("<IIIBbBBbB", len(sample), 0, len(sample), 64, 0, 1, 128, 0, 0)
        h += b"saw".ljust(22, b"\0")
        prev, delta = 0, bytearray()
        for s in sample:
            delta.append((s - prev) & 0xFF)
            prev = s
        h += delta
    return bytes(h)


def write(dirname, name, data):
    os.makedirs(dirname, exist_ok=True)
    with open(os.path.join(dirname, name), "wb") as f:
        f.write(data)


def main(root):
    stripes = [((x // 3) + (y // 2)) % 5 for y in range(24) for x in range(30)]
    noise = [(x * 7 + y * 13 + (x * y) % 11) & 0xFF for y in range(40) for x in range(40)]
    flat = [0] * (64 * 64)
    pictures = {
        "stripes": gif(30, 24, stripes),
        "min2": gif(5, 4, [v % 4 for v in range(20)], min_size=2),
        "min9": gif(16, 16, [(v * 3) % 256 for v in range(256)], min_size=9),
        "noise_clears": gif(40, 40, noise, clear_every=100),
        "table_full": gif(40, 40, noise, grow_without_clear=True),
        "flat_zero": gif(64, 64, flat),
        "transparent_edge": gif(8, 8, [0 if x in (0, 7) else 3 for y in range(8) for x in range(8)]),
    }
    # GIF target: byte 0 picks the destination size, bytes 1-3 an odd one.
    for i, (name, data) in enumerate(sorted(pictures.items())):
        write(os.path.join(root, "gif"), name, bytes([i * 4 % 41, 0x10, 0x02, 0]) + data)
    write(os.path.join(root, "gif"), "full_screen_dest", b"\0\0\0\0" + pictures["stripes"])
    write(os.path.join(root, "gif"), "odd_size_dest", b"\xff\x39\x05\x00" + pictures["noise_clears"])
    write(os.path.join(root, "gif"), "zero_dest", bytes([28, 0, 0, 0]) + pictures["min2"])

    # Sprite target: flags, width, height, clip, draws, positions, picture.
    def sprite_seed(flags, w, h, clip, positions, picture):
        b = bytes([flags]) + struct.pack("<hh", w, h) + struct.pack("<HHHH", *clip)
        b += bytes([len(positions) - 1])
        for c, r in positions:
            b += struct.pack("<hh", c, r)
        return b + picture

    sd = os.path.join(root, "sprite")
    write(sd, "stripes_default_clip", sprite_seed(0, 30, 24, (0, 0, 640, 480),
                                                  [(100, 100), (-20, 5), (630, 470)],
                                                  pictures["stripes"]))
    write(sd, "anim_three", sprite_seed(0b00001101, 40, 40, (1, 1, 640, 480),
                                        [(0, 0), (10, 10), (600, 440), (-39, -39)],
                                        pictures["noise_clears"]))
    write(sd, "narrow_clip", sprite_seed(0b00010010, 8, 8, (100, 100, 110, 104),
                                         [(96, 98), (104, 102)], pictures["transparent_edge"]))
    write(sd, "larger_than_picture", sprite_seed(0, 64, 70, (0, 0, 640, 480), [(5, 5)],
                                                 pictures["min9"]))
    write(sd, "full_screen_first", sprite_seed(1, 30, 24, (0, 0, 640, 480), [(320, 240)],
                                               pictures["stripes"]))

    cd = os.path.join(root, "config")
    configs = {
        "plain": b"\nVblank_rate: 60\n",
        "crlf": b"\r\nVblank_rate: 72\r\n",
        "key_first": b"Vblank_rate: 75\n",
        "twice": b" Vblank_rate: 70 Vblank_rate: 90\n",
        "no_number": b"\nVblank_rate: fast\n",
        "zero": b"\nVblank_rate: 0\n",
        "negative": b"\nVblank_rate: -5\n",
        "largest": b"\nVblank_rate: 2147483647\n",
        "ctrl_z": b"\nfoo\x1a Vblank_rate: 70\n",
        "long_token": b"\n" + b"x" * 300 + b" Vblank_rate: 66\n",
        "binary": b"\x00\xff\x01 Vblank_rate:\t 71",
    }
    for name, data in configs.items():
        write(cd, name, data)

    md = os.path.join(root, "music")
    empty_pattern = (64, b"\x80" * 128)
    notes = bytearray()
    for row in range(16):
        for ch in range(2):
            if row % 4 == 0 and ch == 0:
                notes += bytes([0x80 | 0x1 | 0x2, 49 + row // 4, 1])
            elif row == 8 and ch == 1:
                notes += bytes([0x80 | 0x8 | 0x10, 0x0F, 3])   # speed change
            else:
                notes.append(0x80)
    saw = [((i * 8) & 0xFF) - 128 & 0xFF for i in range(64)]
    saw = [s - 256 if s > 127 else s for s in saw]
    write(md, "empty", xm([empty_pattern]))
    write(md, "one_instrument", xm([(16, bytes(notes))], [(b"saw", saw)]))
    write(md, "instrument_without_sample", xm([(16, bytes(notes))], [(b"none", None)]))
    write(md, "two_orders", xm([empty_pattern, (16, bytes(notes))], [(b"saw", saw)], song=(1, 0, 1)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
