#!/usr/bin/env python3
"""Wraps square PNG images into one Windows .ico file (PNG entries).
   png-to-ico.py OUTPUT.ico IMAGE.png..."""
import struct
import sys


def main():
    output, images = sys.argv[1], sys.argv[2:]
    blobs = [open(path, "rb").read() for path in images]
    header = struct.pack("<HHH", 0, 1, len(blobs))
    offset = len(header) + 16 * len(blobs)
    entries = b""
    for path, blob in zip(images, blobs):
        if blob[:8] != b"\x89PNG\r\n\x1a\n":
            sys.exit(f"{path} is not a PNG file")
        width, height = struct.unpack(">II", blob[16:24])
        if width != height or width > 256:
            sys.exit(f"{path} is {width}x{height}; icons are square, 256 at most")
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(output, "wb") as out:
        out.write(header + entries + b"".join(blobs))


if __name__ == "__main__":
    main()
