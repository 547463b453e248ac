#!/usr/bin/env python3
"""Makes what the programs ship about themselves, from the user's guide and from --help:

- guide.md: docs/guide.md with the command-line reference put in at its marker, made from
  `sectorium-cli --help` and every verb's own --help;
- sectorium-cli.1.gz and sectorium.1.gz: the man pages, from the same help texts and from
  sections of the guide;
- sectorium-cli.bash: the bash completion (verbs, options, their fixed values, image files).

So the reference, the pages and the completion follow the tool whenever a verb or an option
changes; nothing here is kept by hand.

Usage: make_docs.py --cli PATH --gui PATH --guide docs/guide.md --version X.Y.Z --out DIR
"""

import argparse
import gzip
import os
import re
import subprocess

# Where docs/guide.md takes the generated reference.
REFERENCE_MARKER = "<!-- command-line reference -->"
# Guide sections that the man pages carry, by heading.
MAN_SECTIONS_GUI = ["What Sectorium does", "Starting Sectorium"]
MAN_FILES_SECTION = "Where things live"
INSTALLED_GUIDE = "share/sectorium/guide.md below the installation's prefix (/usr from the Debian package)"


# Words for the arguments that a verb's --help lists without any.
ARGUMENT_WORDS = {
    "IMAGE": "Disc image: FILE.ssd, FILE.dsd, FILE.img, or one disc of an archive as FILE.mmb:N",
    "DEST": "Folder to write into",
    "SRCDIR": "Folder of .dsd images (or one .dsd file)",
    "DESTDIR": "Folder for the .ssd images",
    "HOSTFILE": "Host file to add",
    "NAME": "DFS file name, such as $.ELITE",
    "OLD": "The file's name",
    "NEW": "Its new name",
}


# ---- Reading CLI11's help ----

class Entry:
    """One line of a help section: "  NAME TYPE   description"."""

    def __init__(self, head, text):
        self.head = head  # "--as TEXT:{a,b} REQUIRED", "-h,--help", "IMAGE TEXT REQUIRED"
        self._text = text

    @property
    def text(self):
        return self._text or ARGUMENT_WORDS.get(self.names[0], "")

    @text.setter
    def text(self, value):
        self._text = value

    @property
    def names(self):
        return self.head.split(" ", 1)[0].split(",")

    @property
    def takes_value(self):
        return " " in self.head and self.names[0].startswith("-")

    @property
    def choices(self):
        m = re.search(r":\{([^}]*)\}", self.head)
        if m:
            return m.group(1).split(",")
        m = re.search(r"INT in \[(\d+) - (\d+)\]", self.head)
        if m and int(m.group(2)) - int(m.group(1)) < 20:
            return [str(n) for n in range(int(m.group(1)), int(m.group(2)) + 1)]
        if re.fullmatch(r"[\w-]+(\|[\w-]+)+", self.text):  # "80dsd|80ssd|40ssd"
            return self.text.split("|")
        return []

    @property
    def metavar(self):
        """The entry as a user writes it: "--as KIND", "IMAGE", "COMMAND..."."""
        name = self.names[-1]
        rest = self.head.split(" ", 1)[1] if " " in self.head else ""
        many = " ..." in rest
        if name.startswith("-"):
            if not self.takes_value:
                return ", ".join(self.names)
            value = "N" if rest.startswith("INT") else "VALUE"
            if self.choices:
                value = "|".join(self.choices)
            elif rest.startswith("TEXT"):
                if re.search(r"\bdevice\b", self.text):
                    value = "DEVICE"
                elif re.search(r"\bFILE\b|[Ff]ile", self.text):
                    value = "FILE"
                else:
                    value = "TEXT"
            return ", ".join(self.names) + " " + value
        return name + ("..." if many else "")


class Help:
    def __init__(self, text):
        self.description = ""
        self.usage = ""
        self.sections = {}  # "Options" -> [Entry]
        self.footer = []
        section = None
        lines = text.splitlines()
        for i, line in enumerate(lines):
            if line.startswith("Usage: "):
                self.usage = line[len("Usage: "):].strip()
                self.description = " ".join(l.strip() for l in lines[:i] if l.strip())
                rest = lines[i + 1:]
                break
        else:
            raise SystemExit("make_docs: no Usage line in help text:\n" + text)
        for line in rest:
            header = re.fullmatch(r"([A-Z][A-Za-z ]*):", line)
            if header:
                section = header.group(1)
                self.sections[section] = []
            elif re.match(r"  \S", line) and section is not None:
                head, _, text = line[2:].partition("  ")
                self.sections[section].append(Entry(head.strip(), text.strip()))
            elif line.startswith("   ") and section is not None and self.sections[section]:
                entry = self.sections[section][-1]
                entry.text = (entry._text + " " + line.strip()).strip()
            elif line.strip():
                section = None
                self.footer.append(line.strip())
            else:
                section = None

    def entries(self, section):
        return self.sections.get(section, [])


def run_help(program, *args):
    result = subprocess.run([program, *args, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"make_docs: {program} {' '.join(args)} --help failed:\n{result.stderr}")
    return result.stdout


class Verb:
    def __init__(self, words, summary, help_):
        self.words = words  # ["mmb", "list"]
        self.summary = summary
        self.help = help_

    @property
    def name(self):
        return " ".join(self.words)


def read_verbs(cli):
    top = Help(run_help(cli))
    verbs = []

    def walk(words, summary):
        help_ = Help(run_help(cli, *words))
        verbs.append(Verb(words, summary, help_))
        for sub in help_.entries("Subcommands"):
            walk(words + [sub.names[0]], sub.text)

    for entry in top.entries("Subcommands"):
        walk([entry.names[0]], entry.text)
    return top, verbs


def exit_status_lines(top):
    """The "Exit status: 0 done; 1 ..." footer as (code, meaning) pairs."""
    text = " ".join(top.footer)
    m = re.search(r"Exit status:\s*(.*)", text)
    if not m:
        raise SystemExit("make_docs: sectorium-cli --help names no exit status")
    pairs = []
    for part in re.split(r";\s*", m.group(1).rstrip(".")):
        code, _, meaning = part.strip().partition(" ")
        if code.isdigit():
            pairs.append((code, meaning))
    return pairs


# ---- The guide ----

def md_escape_cell(text):
    return text.replace("|", "\\|")


def md_code_cell(text):
    # A pipe inside code would end the table's cell in some renderers and show its escape in
    # others.
    return "`" + text.replace("|", "/") + "`"


def reference_markdown(top, verbs):
    out = []
    out.append("The reference below is made from `sectorium-cli --help` and each verb's own "
               "`--help` when the program is built.\n")
    out.append("Options for every verb:\n")
    out.append("| option | meaning |\n|---|---|")
    for e in top.entries("Options"):
        out.append(f"| {md_code_cell(e.metavar)} | {md_escape_cell(e.text)} |")
    out.append("")
    out.append("Exit status:\n")
    out.append("| status | meaning |\n|---|---|")
    for code, meaning in exit_status_lines(top):
        out.append(f"| {code} | {md_escape_cell(meaning)} |")
    out.append("")
    for verb in verbs:
        h = verb.help
        out.append(f"### sectorium-cli {verb.name}\n")
        out.append(h.description + "\n")
        out.append("    sectorium-cli " + h.usage.split(" ", 1)[1] + "\n")
        rows = [e for e in h.entries("Positionals") + h.entries("Options")
                if e.names[0] not in ("-h", "--help")]
        subs = h.entries("Subcommands")
        if rows:
            out.append("| argument | meaning |\n|---|---|")
            for e in rows:
                out.append(f"| {md_code_cell(e.metavar)} | {md_escape_cell(e.text)} |")
            out.append("")
        if subs:
            out.append("| verb | what it does |\n|---|---|")
            for e in subs:
                out.append(f"| `{verb.name} {e.names[0]}` | {md_escape_cell(e.text)} |")
            out.append("")
        notes = [l for l in h.footer if not l.startswith("Exit status:")]
        if notes:
            out.append(" ".join(notes) + "\n")
    return "\n".join(out)


def guide_sections(guide_text):
    """{heading: body} for the guide's level-2 sections."""
    sections = {}
    current = None
    for line in guide_text.splitlines():
        m = re.match(r"## (.*)", line)
        if m:
            current = m.group(1).strip()
            sections[current] = []
        elif line.startswith("# "):
            current = None
        elif current is not None:
            sections[current].append(line)
    return {k: "\n".join(v).strip() for k, v in sections.items()}


# ---- Man pages ----

def roff_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def roff_line(text):
    text = roff_escape(text)
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def roff_inline(md):
    """Markdown inline marks to roff: `code` and **bold** in bold, links as their text."""
    md = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", md)
    parts = re.split(r"(`[^`]+`|\*\*[^*]+\*\*)", md)
    out = ""
    for p in parts:
        if p.startswith("`"):
            out += "\\fB" + roff_escape(p[1:-1]) + "\\fR"
        elif p.startswith("**"):
            out += "\\fB" + roff_escape(p[2:-2]) + "\\fR"
        else:
            out += roff_escape(p)
    if out[:1] in (".", "'"):
        out = "\\&" + out
    return out


def roff_from_markdown(md):
    """The guide's plain sections (paragraphs, lists, code blocks, ### headings) as roff."""
    out = []
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.append(roff_inline(" ".join(paragraph)))
            paragraph.clear()

    in_code = False
    for line in md.splitlines():
        if line.startswith("    ") and not paragraph:
            if not in_code:
                out.append(".PP\n.nf\n.RS")
                in_code = True
            out.append(roff_line(line[4:]))
            continue
        if in_code:
            out.append(".RE\n.fi")
            in_code = False
        if not line.strip():
            flush()
        elif line.startswith("### "):
            flush()
            out.append(".SS " + roff_inline(line[4:].strip()))
        elif re.match(r"[-*] ", line):
            flush()
            out.append(".IP \\(bu 2")
            out.append(roff_inline(line[2:].strip()))
        elif line.startswith("  ") and out and not paragraph:
            out.append(roff_inline(line.strip()))  # a list item's next line
        elif line.startswith("|"):
            continue  # tables stay in the guide
        else:
            paragraph.append(line.strip())
    flush()
    if in_code:
        out.append(".RE\n.fi")
    return "\n".join(out)


def man_header(name, version, summary):
    return "\n".join([
        f'.TH {name.upper()} 1 "" "{name} {version}" "User Commands"',
        ".SH NAME",
        f"{roff_escape(name)} \\- {roff_escape(summary)}",
    ])


def man_entry(head, text):
    return f".TP\n\\fB{roff_escape(head)}\\fR\n{roff_line(text)}"


def cli_man_page(top, verbs, sections, version, guide_path):
    out = [man_header("sectorium-cli", version,
                      "Acorn DFS disc images and BBC Micro disc transfer from the command line")]
    out.append(".SH SYNOPSIS")
    out.append(".B sectorium-cli\n[\\fIOPTIONS\\fR] \\fIVERB\\fR [\\fIARGS\\fR...]")
    out.append(".br\n.B sectorium-cli\n\\fIVERB\\fR \\fB\\-\\-help\\fR")
    out.append(".SH DESCRIPTION")
    out.append(roff_line(top.description))
    out.append(".PP\nThe full user's guide is " + roff_escape(guide_path) +
               "; \\fBsectorium\\fR shows it with Help > Contents.")
    out.append(".SH OPTIONS")
    for e in top.entries("Options"):
        out.append(man_entry(e.metavar, e.text))
    out.append(".SH VERBS")
    for verb in verbs:
        h = verb.help
        out.append(".SS " + roff_escape(verb.name))
        out.append(roff_line(h.description))
        out.append(".PP\n.B sectorium-cli\n" + roff_escape(h.usage.split(" ", 1)[1]))
        for e in h.entries("Positionals") + h.entries("Options"):
            if e.names[0] in ("-h", "--help"):
                continue
            out.append(man_entry(e.metavar, e.text))
        for e in h.entries("Subcommands"):
            out.append(man_entry(f"{verb.name} {e.names[0]}", e.text))
        notes = [l for l in h.footer if not l.startswith("Exit status:")]
        if notes:
            out.append(".PP\n" + roff_line(" ".join(notes)))
    out.append(".SH EXIT STATUS")
    for code, meaning in exit_status_lines(top):
        out.append(man_entry(code, meaning))
    if MAN_FILES_SECTION in sections:
        out.append(".SH FILES")
        out.append(roff_from_markdown(sections[MAN_FILES_SECTION]))
    out.append(".SH SEE ALSO\n.BR sectorium (1)")
    return "\n".join(out) + "\n"


def gui_man_page(gui_help, sections, version, guide_path):
    h = Help(gui_help)
    out = [man_header("sectorium", version, "Acorn DFS disc image editor and BBC Micro disc transfer")]
    out.append(".SH SYNOPSIS")
    out.append(".B sectorium\n" + roff_escape(h.usage.split(" ", 1)[1]))
    out.append(".SH DESCRIPTION")
    for title in MAN_SECTIONS_GUI:
        if title not in sections:
            raise SystemExit(f"make_docs: the guide has no section \"{title}\"")
        if title != MAN_SECTIONS_GUI[0]:
            out.append(".SS " + roff_escape(title))
        out.append(roff_from_markdown(sections[title]))
    out.append(".PP\nThe full user's guide is " + roff_escape(guide_path) +
               "; the program shows it with Help > Contents, and F1 opens it at the part for "
               "the window in front.")
    out.append(".SH OPTIONS")
    for e in h.entries("Positionals") + h.entries("Options"):
        out.append(man_entry(e.metavar, e.text))
    if MAN_FILES_SECTION in sections:
        out.append(".SH FILES")
        out.append(roff_from_markdown(sections[MAN_FILES_SECTION]))
    out.append(".SH SEE ALSO\n.BR sectorium\\-cli (1)")
    return "\n".join(out) + "\n"


# ---- Bash completion ----

def shell_words(words):
    return " ".join(words)


def completion(top, verbs):
    lines = [
        "# bash completion for sectorium-cli: verbs, options, their fixed values and image files.",
        "# Made from sectorium-cli --help by scripts/make_docs.py when the program is built.",
        "",
        "_sectorium_cli() {",
        "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}",
        "  local verb='' w i n=0",
        "  local -a args=()",
        "  # The verb (with mmb, its own verb too) and the arguments typed after it so far.",
        "  for ((i = 1; i < COMP_CWORD; i++)); do",
        "    w=${COMP_WORDS[i]}",
        "    case \"$w\" in",
    ]
    value_options = sorted({n for v in verbs for e in v.help.entries("Options") if e.takes_value
                            for n in e.names} |
                           {n for e in top.entries("Options") if e.takes_value for n in e.names})
    if value_options:
        lines.append(f"      {'|'.join(value_options)}) ((i++)); continue ;;")
    groups = {v.name for v in verbs if v.help.entries("Subcommands")}
    lines += [
        "      -*) continue ;;",
        "    esac",
        "    if [[ -z $verb ]]; then verb=$w",
    ]
    for g in sorted(groups):
        lines.append(f"    elif [[ $verb == {g} && $n -eq 0 ]]; then verb=\"{g} $w\"; n=-1")
    lines += [
        "    else args+=(\"$w\")",
        "    fi",
        "    [[ $n -eq -1 ]] && n=0",
        "  done",
        "",
        "  # The value of an option.",
        "  case \"$prev\" in",
        "    --port) COMPREPLY=($(compgen -W \"$(ls /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* "
        "2>/dev/null)\" -- \"$cur\")); return ;;",
    ]
    top_choice = {}
    for e in top.entries("Options"):
        if e.takes_value:
            top_choice[tuple(e.names)] = e.choices
    for names, choices in top_choice.items():
        pattern = "|".join(names)
        if choices:
            lines.append(f"    {pattern}) COMPREPLY=($(compgen -W \"{shell_words(choices)}\" "
                         f"-- \"$cur\")); return ;;")
    lines.append("  esac")
    lines.append("  case \"$verb:$prev\" in")
    for v in verbs:
        for e in v.help.entries("Options"):
            if e.takes_value and e.choices:
                pattern = "|".join(f"\"{v.name}:{n}\"" for n in e.names)
                lines.append(f"    {pattern}) COMPREPLY=($(compgen -W "
                             f"\"{shell_words(e.choices)}\" -- \"$cur\")); return ;;")
    lines.append("  esac")
    top_options = [n for e in top.entries("Options") for n in e.names]
    lines += [
        "",
        "  if [[ -z $verb ]]; then",
        f"    if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"{shell_words(top_options)}\""
        " -- \"$cur\"))",
        "    else COMPREPLY=($(compgen -W \"" +
        shell_words(v.name for v in verbs if len(v.words) == 1) + "\" -- \"$cur\"))",
        "    fi",
        "    return",
        "  fi",
        "",
        "  local options='' kinds='' image=''",
        "  case \"$verb\" in",
    ]
    for v in verbs:
        h = v.help
        opts = [n for e in h.entries("Options") for n in e.names if n.startswith("--")]
        opts += [n for n in top_options if n.startswith("--") and n not in opts]
        subs = [e.names[0] for e in h.entries("Subcommands")]
        positionals = h.entries("Positionals")
        body = [f"options=\"{shell_words(opts)}\""]
        if subs:
            body.append(f"[[ $cur != -* ]] && {{ COMPREPLY=($(compgen -W \"{shell_words(subs)}\" "
                        "-- \"$cur\")); return; }")
        # A positional with fixed values (new's KIND) by its place among the arguments.
        for index, e in enumerate(positionals):
            if e.choices and " ..." not in e.head:
                body.append(f"[[ ${{#args[@]}} -eq {index} ]] && kinds=\"{shell_words(e.choices)}\"")
        image_places = [str(i) for i, e in enumerate(positionals)
                        if e.names[0] in ("IMAGE", "MMB") or "image" in e.text.lower() and
                        "write" not in e.text.lower()]
        if image_places:
            body.append("case ${#args[@]} in " + "|".join(image_places) + ") image=1 ;; esac")
            if any(" ..." in positionals[int(i)].head for i in image_places):
                body.append("image=1")
        lines.append(f"    \"{v.name}\") " + "; ".join(body) + " ;;")
    lines += [
        "  esac",
        "  if [[ $cur == -* ]]; then",
        "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))",
        "  elif [[ -n $kinds ]]; then",
        "    COMPREPLY=($(compgen -W \"$kinds\" -- \"$cur\"))",
        "  elif [[ -n $image ]]; then",
        "    # Images and the folders that may hold them.",
        "    local IFS=$'\\n'",
        "    COMPREPLY=($(compgen -d -- \"$cur\"; compgen -f -- \"$cur\" | "
        "grep -iE '\\.(ssd|dsd|img|mmb)$'))",
        "  else",
        "    local IFS=$'\\n'",
        "    COMPREPLY=($(compgen -f -- \"$cur\"))",
        "  fi",
        "}",
        "complete -o filenames -F _sectorium_cli sectorium-cli",
        "",
    ]
    return "\n".join(lines)


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path + ".new", mode) as f:
        f.write(data)
    os.replace(path + ".new", path)


def write_gz(path, text):
    # No name or time in the header, so the same page makes the same file.
    data = gzip.compress(text.encode(), mtime=0)
    write(path, data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--gui", required=True)
    parser.add_argument("--guide", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.guide, encoding="utf-8") as f:
        guide = f.read()
    if REFERENCE_MARKER not in guide:
        raise SystemExit(f"make_docs: {args.guide} has no line {REFERENCE_MARKER}")
    top, verbs = read_verbs(args.cli)
    gui_help = run_help(args.gui)

    os.makedirs(args.out, exist_ok=True)
    write(os.path.join(args.out, "guide.md"),
          guide.replace(REFERENCE_MARKER, reference_markdown(top, verbs)))
    sections = guide_sections(guide)
    write_gz(os.path.join(args.out, "sectorium-cli.1.gz"),
             cli_man_page(top, verbs, sections, args.version, INSTALLED_GUIDE))
    write_gz(os.path.join(args.out, "sectorium.1.gz"),
             gui_man_page(gui_help, sections, args.version, INSTALLED_GUIDE))
    write(os.path.join(args.out, "sectorium-cli.bash"), completion(top, verbs))


if __name__ == "__main__":
    main()
