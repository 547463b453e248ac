#!/usr/bin/env python3
"""Makes resources/teletext.fnt from resources/teletext_glyphs.txt.

Each character of codes 32 to 127 is drawn in the text source as 9 rows of 5 dots. The font
file holds it as a 10 x 18 pixel shape, the way teletext character generators round their
characters: every dot becomes 2 x 2 pixels, and where two dots touch only at a corner, the
two pixels beside that corner are lit too, so diagonals come out smooth.

The file: for each code in order, 18 rows top to bottom, each a 16-bit little-endian word
whose bits 9 (leftmost pixel) to 0 are the row's pixels. 3,456 bytes in all.

    make_teletext_font.py [SOURCE [OUTPUT]]     writes the font
    make_teletext_font.py --check SOURCE FONT   exits 1 unless FONT is what SOURCE makes
"""
import os
import sys

WIDTH, HEIGHT = 5, 9
FIRST, LAST = 32, 127


def read_glyphs(path):
    glyphs = {}
    code = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("# "):
                continue
            if line.startswith("="):
                code = int(line.split()[1], 0)
                if code in glyphs or not FIRST <= code <= LAST:
                    sys.exit(f"{path}:{number}: code {code:#x} repeated or out of range")
                glyphs[code] = []
                continue
            if code is None or len(line) != WIDTH or set(line) - set(".#"):
                sys.exit(f"{path}:{number}: expected a row of {WIDTH} '.' or '#'")
            glyphs[code].append([ch == "#" for ch in line])
            if len(glyphs[code]) > HEIGHT:
                sys.exit(f"{path}:{number}: more than {HEIGHT} rows for {code:#x}")
    for c in range(FIRST, LAST + 1):
        if len(glyphs.get(c, [])) != HEIGHT:
            sys.exit(f"{path}: code {c:#x} needs {HEIGHT} rows")
    return glyphs


def rounded(dots):
    """The 10 x 18 pixels of a 5 x 9 dot matrix, with character rounding."""
    px = [[False] * (2 * WIDTH) for _ in range(2 * HEIGHT)]
    for r in range(HEIGHT):
        for c in range(WIDTH):
            if dots[r][c]:
                for i in (0, 1):
                    for j in (0, 1):
                        px[2 * r + i][2 * c + j] = True

    def dot(r, c):
        return 0 <= r < HEIGHT and 0 <= c < WIDTH and dots[r][c]

    for r in range(HEIGHT - 1):
        for c in range(WIDTH):
            for step in (1, -1):  # down and to the right, down and to the left
                if dot(r, c) and dot(r + 1, c + step) and not dot(r, c + step) \
                        and not dot(r + 1, c):
                    # The pixels either side of the touching corner.
                    px[2 * r + 1][2 * (c + step) + (0 if step == 1 else 1)] = True
                    px[2 * r + 2][2 * c + (1 if step == 1 else 0)] = True
    return px


def font_bytes(glyphs):
    out = bytearray()
    for code in range(FIRST, LAST + 1):
        for row in rounded(glyphs[code]):
            word = 0
            for pixel in row:
                word = (word << 1) | pixel
            out += word.to_bytes(2, "little")
    assert len(out) == 3456
    return bytes(out)


def main(argv):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    if argv[:1] == ["--check"]:
        if len(argv) != 3:
            sys.exit(__doc__)
        with open(argv[2], "rb") as f:
            if f.read() != font_bytes(read_glyphs(argv[1])):
                print(f"{argv[2]} is not what {argv[1]} makes: run scripts/make_teletext_font.py")
                return 1
        return 0
    source = argv[0] if argv else os.path.join(root, "teletext_glyphs.txt")
    output = argv[1] if len(argv) > 1 else os.path.join(root, "teletext.fnt")
    with open(output, "wb") as f:
        f.write(font_bytes(read_glyphs(source)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
