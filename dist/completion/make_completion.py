#!/usr/bin/env python3
"""Writes workbench's bash completion from the program's own --help texts.

Usage: make_completion.py WORKBENCH TEMPLATE OUTPUT

The commands, their actions, options, positional arguments and the values of --product,
--port and --baud are read from `workbench --help` and `workbench COMMAND --help`, so the
completion follows the program. Fails (status 1, nothing written) when a text no longer has
the shape read here, rather than write a completion that offers nothing.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w/-])(--?[a-z][a-z0-9-]*)")
# An option with its argument: "--com1 PATH", "--port 1|2", "-o FILE".
WITH_ARG = re.compile(r"(?<![\w/-])(--?[a-z][a-z0-9-]*)[ =]([A-Z]+|[\w]+(?:\|[\w]+)+)\b")


def fail(why):
    print(f"make_completion: {why}", file=sys.stderr)
    sys.exit(1)


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail(f"{' '.join([program, *args])} exited {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def usage_lines(text, command):
    """The lines of a command's usage: from 'Usage: workbench C' while they name the program.

    Each is (words, wide): the forms' words, and the words after a run of three or more blanks
    at the line's end, which stand for every form of the command ('pack        [--wait S]')."""
    lines = []
    for line in text.splitlines():
        words = line.replace("Usage:", "").split()
        if len(words) >= 2 and words[0] == "workbench" and words[1] == command:
            forms, _, wide = re.split(r"\s*workbench \S+ ", line + " ", maxsplit=1)[1].partition("   ")
            lines.append((forms.split(), wide.split()))
        elif lines:
            break
    return lines


def alternatives(words):
    """A usage line split at its top-level ' | ' into the forms it offers."""
    forms, form, depth = [], [], 0
    for w in words:
        if w == "|" and depth == 0:
            forms.append(form)
            form = []
            continue
        depth += w.count("[") - w.count("]")
        form.append(w)
    forms.append(form)
    return forms


def read_form(form):
    """(action, positional placeholders, options) of one usage form: 'save NAME FILE|- [--replace]'."""
    action, positional, options, depth, after_option = "", [], [], 0, False
    for i, w in enumerate(form):
        bare = w.strip("[]")
        opening = depth
        depth += w.count("[") - w.count("]")
        if bare.startswith("-") and bare != "-":
            options += OPTION.findall(bare)
            after_option = True
            continue
        if after_option and (opening > 0 or re.fullmatch(r"[A-Z]+", bare)):
            after_option = False
            continue
        after_option = False
        if i == 0 and re.fullmatch(r"[a-z]+", bare) and not w.startswith("["):
            action = bare
        elif re.fullmatch(r"[A-Z]+(\|-)?", bare):
            positional.append(bare.split("|")[0])
    return action, positional, options


class Words:
    """What workbench's --help texts offer: commands, their options, actions and arguments."""

    def __init__(self):
        self.top = ""
        self.texts = {}  # command -> its --help text
        self.commands = []
        self.screen_words = []
        self.arg_options = {}  # option -> its argument's placeholder, or VALUE
        self.values = {}  # option -> its values, blank-separated
        self.options = {}  # command, or "command action" -> its options
        self.actions = {}  # command -> its actions (library list, ...)
        self.positional = {}  # "command action:k" -> the k-th argument's placeholder


def read_words(program):
    w = Words()
    top = w.top = run(program, "--help")
    screen_part, _, script_part = top.partition("Usage: workbench COMMAND")
    if not script_part:
        fail("workbench --help has no 'Usage: workbench COMMAND' part")

    for line in script_part.splitlines():
        m = re.match(r"  ([a-z]+)\b", line)
        if m and m.group(1) not in w.commands:
            w.commands.append(m.group(1))
    for c in list(w.commands):
        text = run(program, c, "--help")
        if not usage_lines(text, c):
            w.commands.remove(c)  # an indented word of the list that is no command
        else:
            w.texts[c] = text
    if not w.commands:
        fail("no command of workbench --help answers COMMAND --help with its usage")

    w.screen_words = list(dict.fromkeys(
        OPTION.findall(screen_part.split("Display switches")[0]) +
        re.findall(r"(/[A-Z]+)\b", screen_part.splitlines()[0])))
    for text in [top, *w.texts.values()]:
        for m in WITH_ARG.finditer(text):
            if "|" in m.group(2):
                w.values[m.group(1)] = m.group(2).replace("|", " ")
                w.arg_options[m.group(1)] = "VALUE"
            else:
                w.arg_options.setdefault(m.group(1), m.group(2))
    baud = re.search(r"--baud N\s+([\d, or]+)", top)
    if baud:
        w.values["--baud"] = " ".join(re.findall(r"\d+", baud.group(1)))
    for needed in ("--product", "--port", "--baud"):
        if needed not in w.values:
            fail(f"workbench --help gives no values of {needed}")

    for c in w.commands:
        w.options[c] = list(dict.fromkeys(OPTION.findall(w.texts[c])))
        actions, own, in_forms = [], {}, set()
        # The words set apart at a line's end are in no form: they stay with every action.
        for words, _ in usage_lines(w.texts[c], c):
            for form in alternatives(words):
                action, positional, options = read_form(form)
                if action and action not in actions:
                    actions.append(action)
                if action:
                    own.setdefault(action, []).extend(options)
                    in_forms.update(options)
                key = f"{c} {action}".strip()
                for k, p in enumerate(positional, 1):
                    w.positional[f"{key}:{k}"] = p
        if actions:
            w.actions[c] = actions
            # Once the action is typed: its own options and those of every form.
            common = [o for o in w.options[c] if o not in in_forms]
            for a in actions:
                w.options[f"{c} {a}"] = list(dict.fromkeys(own.get(a, []) + common))
    return w


def main():
    if len(sys.argv) != 4:
        fail("usage: make_completion.py WORKBENCH TEMPLATE OUTPUT")
    program, template, output = sys.argv[1:]
    w = read_words(program)
    fill = {
        "@COMMANDS@": " ".join(w.commands),
        "@SCREEN_WORDS@": " ".join(w.screen_words),
        "@ARG_OPTIONS@": " | ".join(sorted(w.arg_options)),
        "@ARG_CASES@": "\n".join(f"{o}) kind={k} ;;" for o, k in sorted(w.arg_options.items())),
        "@VALUE_CASES@": "\n".join(f"{o}) words=\"{v}\" ;;" for o, v in sorted(w.values.items())),
        "@OPTION_CASES@": "\n".join(f"\"{c}\") words=\"{' '.join(o)}\" ;;" for c, o in w.options.items()),
        "@ACTION_CASES@": "\n".join(f"{c}) words=\"{' '.join(a)}\" ;;" for c, a in w.actions.items()),
        "@POSITIONAL_CASES@": "\n".join(f"\"{k}\") kind={p} ;;" for k, p in w.positional.items()),
    }
    text = open(template, encoding="utf-8").read()
    for key, value in fill.items():
        if key not in text:
            fail(f"{template} has no {key}")
        # A list of case lines takes the indentation of the line it stands on.
        text = re.sub(rf"^( *){key}$",
                      lambda m: "\n".join(m.group(1) + line for line in value.splitlines()),
                      text, flags=re.M)
        text = text.replace(key, value)
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
