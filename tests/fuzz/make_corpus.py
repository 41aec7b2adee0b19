#!/usr/bin/env python3
"""Writes the seed corpus: the line format's edge cases, each under a few read
divisions and faults. Run it again after adding a case; the files are kept."""
import hashlib
import pathlib
import random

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



def dense_text(seed, size, longest=16):
    """Words of letters and numbers of 1 to longest digits, lines of 0 to 80 bytes."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        length = rng.randrange(81)
        end = len(out) + length
        while len(out) < end:
            number = rng.randrange(3) != 0
            for _ in range(1 + rng.randrange(longest if number else 6)):
                out.append(ord("0") + rng.randrange(10) if number else ord("a") + rng.randrange(26))
            out.append(ord(rng.choice(" ,.-/:=")))
        out.append(ord("\n"))
    return bytes(out[:size])


def run_across(seed, run, end):
    """Dense text with a run of `run` digits that ends just before byte `end`."""
    text = bytearray(dense_text(seed, 200, 6))
    text[end - run:end] = b"8" * run
    text[end - run - 1:end - run] = b" "
    text[end:end + 1] = b"\n"
    return bytes(text)


# The whole-block measure: every count of line ends in a block, lines of about
# a block's length, runs of 8 to 16 and their neighbours across block edges,
# '/' and ':' beside runs in long lines, CRs at block edges.
KERNEL_CASES = [
    b"\n" * 1000, b"1\n" * 31 + b"\n\n" + b"22\n", b"1\n\n" * 40, b"\n1" * 100 + b"\r\n" * 40,
    b"ab\n" + b"6" * 64 + b"\n", b"6" * 64 + b"\n" + b"7" * 64, b"x" * 63 + b"\n" + b"6" * 64 + b"\r\n",
]
KERNEL_CASES += [b"x" * start + b"\n" + b"5" * length + b"\n3\n" for length in (60, 63, 64, 65, 68) for start in (0, 1, 31, 62)]
KERNEL_CASES += [b"q" + b"3" * 12 + b"q" * at + b"5" * 11 + side + b"6" * 11 + b"q" * 100 + b"\n" + side + b"1"
          for side in (b"/", b":") for at in (150, 179)]
KERNEL_CASES += [run_across(run, run, end) for run in (8, 9, 12, 16, 17) for end in (62, 64, 66, 130)]
KERNEL_CASES += [dense_text(7, 1500), dense_text(8, 700).replace(b"\n", b"\r\n"), dense_text(9, 700).replace(b"=", b"\r")]
KERNEL_CASES += [b"1" * 63 + b"\r\n22\n", b"1" * 63 + b"\r" + b"1" * 5 + b"\n", b"12 " * 21 + b"\r" + b"34\r\n" * 20,
          b"5" * 10 + b"\r" * 60 + b"5" * 10 + b"\n", b"y" * 60 + b"1111" + (b"2" + b"\r" * 11) * 5 + b"\r" * 4 + b"333\n"]

# The measure of tiny runs, up to 3 digits: a line's longest run blocks before
# its LF, lines past the long-line hand-over, an open line of digits after a
# block that ends a line, a run carried into such a block where a read ends,
# CRs between digits at block edges and a byte 26 among very short lines.
SHORT_LINES = b"12\nx\n3\n\n" * 200
KERNEL_CASES += [b"333" + b"x1" * 100 + b"\n" + b"2\n" * 40, b"11x" * 400 + b"\n",
          SHORT_LINES[:1023] + b"\n" + b"9" * 64, (b"11x" * 367 + b"\n" + SHORT_LINES)[:1215] + b"\n" + b"9" * 64,
          (b"x1y22" * 26)[:127] + b"x" + b"5" * 9 + b"6\n1x22\n" + b"x1" * 75 + b"\n",
          b"x1" * 31 + b"x5\r5" + b"x1" * 40 + b"\n", b"x1" * 31 + b"5\r5x" + b"x1" * 40 + b"\n",
          b"1x\n" * 30 + b"\x1a" + b"22\n" * 30]

# Two faults that no seed told apart: the nested loop's exit to the long-line
# loop handing over its last block again (8, not 4), and a long line's inner
# run missed once its longest is 32 or more (40, not 50).
KERNEL_CASES += [b"1234" + b"x" * (60 + 14 * 64) + b"5678" + b"x" * 56 + b"9012\n",
                 b"1" * 40 + b"x" * 29 + b"1" * 50 + b"x" * 9 + b"\n"]

# Runs longer than the nested measure of whole blocks takes, at many places
# of a block, two and three such runs in one block, lone CRs that join short
# runs into long ones at a block edge, and lines that are one number each.
KERNEL_CASES += [b"123\n" + b"a" * lead + b"7" * run + b"x\n77\n" for run in (17, 18, 33, 64, 65, 200) for lead in (0, 13, 46, 63)]
KERNEL_CASES += [b"q" * lead + b"1" * 17 + sep + b"2" * 18 + sep + b"3" * 17 + b"\n" for lead in (0, 5, 11) for sep in (b"x", b"\n")]
KERNEL_CASES += [b"k" * 40 + b"\r".join([b"12345"] * 6) + b"\r\n" + b"9" * 63 + b"\r" + b"9\n"]
KERNEL_CASES += [b"".join(b"8" * length + b"\n" for length in range(1, 71)), b"4" * 13 + b"\r\n" + b"5" * 20 + b"\r\n"]


def header(reader, writer, flags, writes, fail_at, sizes):
    return bytes([reader, writer, flags | len(sizes), writes, fail_at & 0xFF, fail_at >> 8]) + bytes(sizes)


def write(out, data):
    (out / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    out = pathlib.Path(__file__).resolve().parent / "corpus"
    out.mkdir(exist_ok=True)
    for content in KERNEL_CASES:
        for stage in (
            header(0xFF, 0, 0, 0, 0, []),              # default buffers, one kernel call
            header(0xFF, 0, 0, 0, 0, [100, 37, 64]),   # reads across blocks
            header(7, 20, 0x08, 0, len(content) // 2, [200]),  # a read fails midway
        ):
            write(out, stage + content)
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
            write(out, stage + content)


if __name__ == "__main__":
    main()
