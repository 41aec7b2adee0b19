"""The longest run of digits in every line, as digitrun writes it: CR
dropped, the input ends at its first byte 26.  usage: longest_run.py IN OUT"""
import re
import sys


def main(source, target):
    digits = re.compile(rb"[0-9]+")
    results = []
    with open(source, "rb") as lines, open(target, "w", encoding="ascii") as out:
        for line in lines:
            stop = line.find(b"\x1a")
            if stop == 0:
                break
            if stop > 0:
                line = line[:stop]
            line = line.rstrip(b"\n")  # only a line's last byte can be an LF
            if b"\r" in line:
                line = line.replace(b"\r", b"")
            if len(line) < 1 << 20:
                runs = digits.findall(line)
                results.append(str(max(map(len, runs))) if runs else "0")
            else:  # without a list of every number of a huge line
                results.append(str(max((m.end() - m.start() for m in digits.finditer(line)), default=0)))
            if len(results) >= 65536:
                out.write("".join(results))
                results.clear()
            if stop > 0:
                break
        out.write("".join(results))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
