"""Pre-encoded screen frames in a file, for replay and for the decoder benchmark.

The file is the RCTL channel's bytes as the host sends them: session packets
(u32 type, u32 length including the header, the body), and after each frame a
packet 201 (length 8) that ends it.
"""

import struct

from . import desktop, frames

ACK = frames.packet(201)


def write(path, frame_list):
    """frame_list: an iterable of frames, each a list of (type, body)."""
    count = 0
    with open(path, "wb") as out:
        for frame in frame_list:
            for kind, body in frame:
                out.write(frames.packet(kind, body))
            out.write(ACK)
            count += 1
    return count


def read(path):
    """The file's frames, each the bytes of its packets (without the closing 201)."""
    with open(path, "rb") as f:
        data = f.read()
    out, start, at = [], 0, 0
    while at < len(data):
        if len(data) - at < 8:
            raise ValueError("%s: a packet header is cut at byte %d" % (path, at))
        kind, length = struct.unpack_from("<II", data, at)
        if length < 8 or at + length > len(data):
            raise ValueError("%s: packet of type %d at byte %d announces %d bytes" % (path, kind, at, length))
        if kind == 201 and length == 8:
            out.append(data[start:at])
            start = at + length
        at += length
    if start < len(data):
        out.append(data[start:])
    return out


def main(argv=None):
    """python3 -m testhost.replay --desktop WxHxD --frames N --compression none|zlib|lzf
    --init zlib|lzf|lzf4 [--full|--content] --out FILE [--png FILE] [--dump FILE]"""
    import argparse
    from . import screen

    p = argparse.ArgumentParser(prog="replay", description="Writes synthetic desktop frames as a replay file.")
    p.add_argument("--desktop", required=True, type=desktop.parse_size, help="WIDTHxHEIGHTxDEPTH")
    p.add_argument("--frames", type=int, default=8)
    p.add_argument("--compression", choices=sorted(screen.COMPRESSION), default="zlib")
    p.add_argument("--init", choices=("zlib", "lzf", "lzf4"), default=None,
                   help="the screen init (default: zlib, or lzf with --compression lzf)")
    p.add_argument("--full", action="store_true", help="every frame after the first is one full-screen delta")
    p.add_argument("--content", action="store_true",
                   help="every frame after the first changes the whole screen (two pictures in turn)")
    p.add_argument("--out", required=True)
    p.add_argument("--png", help="the host's last frame as a PNG")
    p.add_argument("--dump", help="the host's last frame as raw screen-image bytes")
    args = p.parse_args(argv)
    width, height, depth = args.desktop
    d = desktop.Desktop(width, height, depth)
    init = args.init or ("lzf" if args.compression == "lzf" else "zlib")
    count = max(1, args.frames)
    compression = screen.COMPRESSION[args.compression]
    if args.content:
        produced = d.content_frames(count, compression, init)
    else:
        produced = d.frames(count, compression, init, full=args.full)
    count = write(args.out, produced)
    if args.png:
        screen.write_png(args.png, d.encoder.copy)
    if args.dump:
        with open(args.dump, "wb") as out:
            out.write(d.encoder.copy.bits)
    print("wrote %d frames to %s" % (count, args.out))
    return 0


if __name__ == "__main__":
    import sys
    sys.exit(main())
