#!/usr/bin/env python3
"""Writes the seed corpus: the line format's edge cases, each under a few read
divisions and faults. Run it again after adding a case; the files are kept."""
import hashlib
import pathlib

CASES = [
    b"", b"a", b"a\n", b"a\nb", b"a\r\nb\r\n", b"a\rb\r\n", b"a\r", b"\r", b"\n", b"\r\n",
    b"\r\n\r\n", b"a\n\n", b"a\n\r", b"a\r\r\n", b"\r\rb\n", b"a\0b\n", b"\x1a", b"\x1aabc\n",
    b"a\x1a", b"a\x1ab", b"a\x1ab\nc", b"a\n\x1ab\nc", b"a\r\x1ab\nc", b"\r\x1ab\nc",
    b"a\r\n\x1a\r\nb", b"x" * 255 + b"\nz", b"x" * 256 + b"\nz", b"x" * 510 + b"\r\n",
    b"x" * 254 + b"\ry\n", b"\xef\xbb\xbfa\n", b"1\x00\n\x002\x00\n\x00",
    b"a1b22\r\n333x\r\n\r\n", b"123456789012", b"1\n22", b"a12b345\n", b"1a22b333",
    b"12 34\n5 \n 5\n+5\n-7\n0x1F\n$1\n12\x0034\n", b"1234567890123456789012345\n",
    b"\xd9\xa1\xd9\xa2\n\xb2\xb3\xb9\n", b"99\r99\r\n", b"9" * 300 + b"\r" + b"9" * 300,
]


def header(reader, writer, flags, writes, fail_at, sizes):
    return bytes([reader, writer, flags | len(sizes), writes, fail_at & 0xFF, fail_at >> 8]) + bytes(sizes)


def main():
    out = pathlib.Path(__file__).resolve().parent / "corpus"
    out.mkdir(exist_ok=True)
    for content in CASES:
        middle = len(content) // 2
        for stage in (
            header(0xFF, 0, 0, 0, 0, []),          # default buffers
            header(0, 0, 0, 0, 0, []),             # one-byte buffer
            header(2, 19, 0, 0, 0, [1, 2]),        # short reads
            header(7, 20, 0x08, 0, middle, [3]),   # a read fails midway
            header(7, 20, 0x08, 0, len(content), []),  # the end-of-file read fails
            header(3, 19, 0x20, 0, middle, []),    # the pipe breaks midway
            header(1, 19, 0x10, 1, 0, [2]),        # the second write fails
        ):
            data = stage + content
            name = hashlib.sha1(data).hexdigest()
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
