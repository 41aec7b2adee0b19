#!/usr/bin/env python3
"""How much of the manual page stands word for word in the README.

    tools/doc-overlap.py [MANUAL_PAGE [README [N]]]
        defaults: docs/digitrun.1.in README.md 8

Both texts are reduced to lowercase words: groff requests, escapes and
comments leave the manual page, markdown marks and links' targets the
README, and punctuation both. The figure is the share of the manual page's
runs of N consecutive words (every position, repeats included) that also
occur somewhere in the README.
"""
import re
import sys
from pathlib import Path

# Requests whose arguments are text the reader sees.
TEXT_REQUESTS = {"B", "I", "BR", "RB", "IR", "RI", "BI", "IB", "SM", "SB", "SH", "SS", "TP", "IP"}


def man_text(source: str) -> str:
    lines = []
    for line in source.splitlines():
        if line.startswith(('.\\"', "'\\\"")):
            continue
        if line.startswith((".", "'")):
            request, _, rest = line[1:].partition(" ")
            if request not in TEXT_REQUESTS:
                continue
            line = rest.replace('"', " ")
            if request == "TP" and re.fullmatch(r"\s*\d*\s*", line):
                continue
        line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", " ", line)  # font changes
        line = re.sub(r"\\\(..", " ", line)                  # special characters
        line = re.sub(r"\\[-e]", lambda m: "-" if m.group() == "\\-" else "\\", line)
        line = re.sub(r"\\&|\\c", "", line)
        line = re.sub(r"@[A-Z_]+@", " ", line)               # what the build fills in
        lines.append(line)
    return "\n".join(lines)


def markdown_text(source: str) -> str:
    source = re.sub(r"<!--.*?-->", " ", source, flags=re.S)
    source = re.sub(r"!?\[([^]]*)\]\([^)]*\)", r"\1", source)  # keep a link's text
    return source


def words(text: str) -> list[str]:
    return re.findall(r"[a-z0-9]+", text.lower().replace("'", ""))


def shingles(tokens: list[str], n: int) -> list[tuple[str, ...]]:
    return [tuple(tokens[i:i + n]) for i in range(len(tokens) - n + 1)]


def main() -> int:
    page = Path(sys.argv[1] if len(sys.argv) > 1 else "docs/digitrun.1.in")
    readme = Path(sys.argv[2] if len(sys.argv) > 2 else "README.md")
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    page_shingles = shingles(words(man_text(page.read_text())), n)
    readme_shingles = set(shingles(words(markdown_text(readme.read_text())), n))
    shared = sum(1 for s in page_shingles if s in readme_shingles)
    share = 100.0 * shared / len(page_shingles) if page_shingles else 0.0
    print(f"{page}: {shared} of its {len(page_shingles)} {n}-word sequences "
          f"stand in {readme} ({share:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
