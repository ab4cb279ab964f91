#!/usr/bin/env python3
"""The manual pages lint clean and describe what the programs' --help texts offer.

Usage: check_man.py MAN_DIR BIN_DIR. Runs mandoc -T lint on each page, then checks that every
option, command, library action and environment variable that `PROGRAM --help` (and, for
workbench, `workbench COMMAND --help`) names appears in the rendered page. Exits 1 and says
what is missing, so that a new option cannot reach users without its page.
"""
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "dist" / "completion"))
import make_completion  # noqa: E402  (the --help reader the completion is built with)

man_dir, bin_dir = map(pathlib.Path, sys.argv[1:3])
ENV = re.compile(r"\$([A-Z][A-Z0-9_]+)")
status = 0


def rendered(page):
    out = subprocess.run(["mandoc", "-T", "ascii", str(page)], capture_output=True, text=True,
                         check=True).stdout
    return re.sub(r".\x08", "", out)  # bold and underline are overstruck


def missing(page, words, text):
    global status
    for w in words:
        if not re.search(rf"(?<![\w-]){re.escape(w)}(?![\w-])", text):
            print(f"{page.name}: says nothing of {w}")
            status = 1


for program in ("workbench", "kt610", "ctlsim"):
    page = man_dir / f"{program}.1"
    lint = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", str(page)],
                          capture_output=True, text=True)
    if lint.returncode != 0 or lint.stdout.strip():
        print(lint.stdout + lint.stderr, end="")
        status = 1
    text = rendered(page)
    exe = str(bin_dir / program)
    if program == "workbench":
        w = make_completion.read_words(exe)
        helps = [w.top, *w.texts.values()]
        words = w.screen_words + w.commands
        for c, opts in w.options.items():
            words += opts
            words += [f"{c} {a}" for a in w.actions.get(c, [])]
    else:
        helps = [make_completion.run(exe, "--help")]
        words = make_completion.OPTION.findall(helps[0])
    for h in helps:
        words += ENV.findall(h)
    missing(page, list(dict.fromkeys(words)), text)
sys.exit(status)
