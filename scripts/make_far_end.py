#!/usr/bin/env python3
"""Makes the far end's BASIC program that is shipped and typed into the BBC from its readable
source, resources/dfsxfer.bas: the lines that hold only a comment (REM, or an assembler comment
starting with a backslash) are left out, except the first, which names the program.

The program must end below &5000 on a machine whose PAGE is high (ADFS fitted), so that a *LOAD
to &5000 leaves it whole, and every byte is typed at 1200 baud by the bootstrap: the comments cost
both. In the assembler's lines (from "[OPT" to the "]" that ends them) the space between a
mnemonic and its operand goes too, as the BBC's assembler needs none; the mnemonics that BASIC
reads as its own keywords (AND, EOR, and ORA, which starts with OR) keep theirs. Every other line
is kept byte for byte; the line numbers must rise from line to line. A line that is the target of
GOTO, GOSUB or RESTORE must not be a comment line, and no line may be longer than BASIC takes
from the keyboard; the build fails if one is.

Usage: make_far_end.py SOURCE OUTPUT
"""
import re
import sys


def main(source, output):
    with open(source, encoding="latin-1") as f:
        lines = f.read().splitlines()
    kept, dropped = [], set()
    for i, line in enumerate(lines):
        m = re.match(r"(\d+) (REM|\\)", line)
        if m and i > 0:
            dropped.add(int(m.group(1)))
            continue
        kept.append(line)
    numbers = [int(re.match(r"(\d+)", line).group(1)) for line in kept]
    if numbers != sorted(set(numbers)):
        sys.exit("make_far_end: the line numbers do not rise from line to line (BASIC would "
                 "reorder them, and LIST would not be the file)")
    # BASIC takes a typed line of at most 238 characters and drops the rest without a word.
    long = [line.split(" ", 1)[0] for line in kept if len(line) > 238]
    if long:
        sys.exit(f"make_far_end: line(s) {', '.join(long)} longer than the 238 characters BASIC "
                 "takes from the keyboard")
    targets = set()
    for line in kept:
        for m in re.finditer(r"(?:GOTO|GOSUB|RESTORE|THEN|ELSE)\s*(\d+)", line):
            targets.add(int(m.group(1)))
    lost = sorted(targets & dropped)
    if lost:
        sys.exit(f"make_far_end: line(s) {lost} are jumped to but hold only a comment")
    text = "\n".join(squeeze(kept)) + "\n"
    try:
        with open(output, encoding="latin-1") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w", encoding="latin-1", newline="") as f:
        f.write(text)


MNEMONICS = set(
    "ADC ASL BCC BCS BEQ BIT BMI BNE BPL BVC BVS CMP CPX CPY DEC INC JMP JSR LDA LDX LDY LSR "
    "ROL ROR SBC STA STX STY".split())


def squeeze(lines):
    out, inside = [], False
    for line in lines:
        if re.match(r"\d+ \[OPT", line):
            inside = True
        elif inside and re.match(r"\d+ \]", line):
            inside = False
        elif inside and '"' not in line:
            number, body = line.split(" ", 1)
            body = re.sub(r"\b([A-Z]{3}) (?=[#&(a-z])",
                          lambda m: m.group(1) if m.group(1) in MNEMONICS else m.group(0), body)
            line = number + " " + body
        out.append(line)
    return out


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
