#!/usr/bin/env python3
"""Side by side in one tmux server, every pane 80 x 25: the terminal emulator against picocom,
tio and minicom, and the editor against nano, measured the same way, under each terminal type
(xterm-256color, which has back-colour erase, and tmux-256color, which has none; COMPARE_TERM
names one or more, separated by commas). What a program writes to its terminal is taken with
tmux's pipe-pane; CPU time is the kernel's run time of every thread of the program and its
children (schedstat, nanoseconds). Run by hand (make compare); the peers are installed from
Debian when missing.

  flood     1 MB from the virtual controller (1DUMP 1000000, no --rate): seconds until the
            last byte is on the screen, CPU milliseconds, the time from Enter to the first
            screen update; and about 1 MB from a controller of our own, timed from the moment
            its first byte is written to the program's first update
  9600      streams sent one byte at a time at the pace of a 9600-baud line: lines of 20 and of
            79 characters (CR LF after each), and the glyph stream of 1DUMP 4800 (byte i is
            i mod 251): bytes written to the terminal per byte received, and as a multiple of
            the fewest bytes that show the stream (each byte as its glyph in UTF-8, CR, LF and
            BS as themselves, NUL as nothing; where the terminal has no back-colour erase, also
            the blanks of each row brought in by a scroll that the text leaves uncovered)
  echo      milliseconds from a typed key to the first byte of its echo (median of 30): the
            terminal's through the controller, the editor's at once
  typing    bytes written per typed character and per Enter in an empty text (nano also with
            --constantshow, which shows the cursor's place on every key as the info line does)
  idle      CPU nanoseconds the terminal emulator uses in 3 s of waiting
  panel     (when Xvfb is there) CPU milliseconds of kt610 under a 9600-baud stream of panel
            updates, beside xterm running picocom on the same stream
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("BUILD", os.path.join(ROOT, "build")))
WORKBENCH = os.path.join(BUILD, "bin", "workbench")
CTLSIM = os.path.join(BUILD, "bin", "ctlsim")
KT610 = os.path.join(BUILD, "bin", "kt610")
TERMS = [t for t in os.environ.get("COMPARE_TERM", "xterm-256color,tmux-256color").split(",") if t]
TERM = TERMS[0]  # the terminal type of the panes started now
SOCKET = "wb-compare-%d" % os.getpid()
BAUD = 9600
NAN = float("nan")

# The screen glyphs of the control codes, as the terminal emulator shows them (0x00 is never
# shown, 0x20 and 0xFF are blanks); 0x80-0xFE are the code page's own.
CONTROL_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph_bytes(b):
    if b < 0x20:
        return len(CONTROL_GLYPHS[b].encode())
    if b == 0x7F:
        return len("⌂".encode())
    if b >= 0x80 and b != 0xFF:
        return len(bytes([b]).decode("cp437").encode())
    return 1


def fewest_bytes(stream, bce):
    """The fewest bytes that show `stream` in the terminal emulator's region (rows 1-23, from
    row 1, column 0, its receive rules): each byte as its glyph, CR, LF and BS as themselves,
    and without back-colour erase the blanks that each row brought in by a scroll needs where
    no text covers it."""
    row, col, total = 1, 0, 0
    covered = None  # the columns written on the bottom row since it scrolled in
    uncovered = 0

    def scroll_in():
        nonlocal covered, uncovered
        if covered is not None:
            uncovered += 80 - len(covered)
        covered = set()

    def new_line():
        nonlocal row, col
        if col > 79:
            col, row = 0, row + 1
        if row > 23:
            scroll_in()
            row, col = 23, 0

    def cover(r, c):
        if covered is not None and r == 23:
            covered.add(c)

    for b in stream:
        if b == 13:
            total += 1
            col, row = 0, row + 1
            new_line()
        elif b == 10:
            total += 1
        elif b == 0:
            pass
        elif b == 8:
            total += 1
            if col == 0 and row > 1:
                row -= 1
            col = 79 if col == 0 else col - 1
            cover(row, col)
        else:
            total += glyph_bytes(b)
            cover(row, col)
            col += 1
            if col >= 80:
                new_line()
    if covered is not None:
        uncovered += 80 - len(covered)
    return total + (0 if bce else uncovered)


def has_bce(term):
    return subprocess.run(["tput", "-T", term, "bce"]).returncode == 0


def text_lines(width, count):
    words = "move the axis to the home switch then report the position in steps 0123456789 "
    lines = []
    for i in range(count):
        text = ("%5d " % i + (words * 3)[i % 40:])[:width]
        lines.append(text.encode() + b"\r\n")
    return b"".join(lines)


def glyph_stream(n=4800):
    return bytes(i % 251 for i in range(n))


def panel_stream(seconds):
    """Panel updates as a controller sends them while a move runs: the position and speed on the
    two display lines and a light pattern, for about `seconds` at 9600 baud."""
    out = b""
    i = 0
    while len(out) < seconds * BAUD / 10:
        out += (b"*P100*VPOSITION %+08d STEPS\r*P200*VSPEED %5.2f RPS\r*A" %
                (i * 137, (i % 500) / 10.0)) + bytes([(0x55 << (i % 2)) & 0xFF])
        i += 1
    return out


def ensure_installed(program, package):
    if shutil.which(program):
        return
    print("installing %s from Debian" % package, flush=True)
    subprocess.run(["apt-get", "install", "-y", "-qq", package], check=True,
                   stdout=subprocess.DEVNULL)


def tmux(*args, check=True):
    r = subprocess.run(["tmux", "-L", SOCKET] + list(args), capture_output=True, text=True)
    if check and r.returncode != 0:
        raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


def descendants(pid):
    """pid and every process below it."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        for f in glob.glob("/proc/%d/task/*/children" % p):
            try:
                with open(f) as fh:
                    todo += [int(c) for c in fh.read().split()]
            except OSError:
                pass
    return found


def cpu_ns(pid):
    """Run time of every thread of pid and of the processes below it, in nanoseconds."""
    total = 0
    for p in descendants(pid):
        for f in glob.glob("/proc/%d/task/*/schedstat" % p):
            try:
                with open(f) as fh:
                    total += int(fh.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return total


class Pane:
    """One program in its own 80 x 25 session, its output copied to a file."""

    def __init__(self, name, command, cwd):
        self.name = name
        self.log = os.path.join(cwd, name + ".out")
        open(self.log, "wb").close()
        tmux("new-session", "-d", "-s", name, "-x", "80", "-y", "25", "-c", cwd,
             "env TERM=%s %s" % (TERM, command))
        tmux("pipe-pane", "-t", name, "-o", "cat >> %s" % self.log)
        # The pane runs env, which execs the program: the same pid.
        self.pid = int(tmux("display-message", "-p", "-t", name, "#{pane_pid}").strip())

    def send(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def send_text(self, text):
        tmux("send-keys", "-t", self.name, "-l", text)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.name)

    def wait_for(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.screen():
                return True
            time.sleep(0.02)
        raise RuntimeError("%s: %r never appeared:\n%s" % (self.name, text, self.screen()))

    def written(self):
        return os.path.getsize(self.log)

    def output(self):
        with open(self.log, "rb") as f:
            return f.read()

    def settle(self, quiet=0.3, timeout=60):
        """Waits until nothing more is written for `quiet` seconds; returns the time of the last
        growth and the size then."""
        last_size, last_change = self.written(), time.time()
        end = time.time() + timeout
        while time.time() < end:
            time.sleep(0.002)
            size = self.written()
            if size != last_size:
                last_size, last_change = size, time.time()
            elif time.time() - last_change >= quiet:
                break
        return last_change, last_size

    def cpu_ns(self):
        return cpu_ns(self.pid)

    def kill(self):
        tmux("kill-session", "-t", self.name, check=False)


def start_ctlsim(*options):
    p = subprocess.Popen([CTLSIM, "--quiet"] + list(options), stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, text=True)
    return p, p.stdout.readline().strip()


class LineController:
    """A controller of our own on a pty: it echoes what it gets, and on 'G' sends `data`: one
    byte at a time at the line's pace (`baud`), or in pieces as fast as the pty takes them
    (baud None). It notes when the first byte went and when the last did."""

    def __init__(self, data, baud, piece=82):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.data, self.baud, self.piece = data, baud, piece
        self.first = None
        self.done = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def send_all(self):
        if self.baud:
            per_byte = 10.0 / self.baud
            start = time.time()
            self.first = start
            for i in range(len(self.data)):
                os.write(self.master, self.data[i:i + 1])
                delay = start + (i + 1) * per_byte - time.time()
                if delay > 0:
                    time.sleep(delay)
        else:
            for i in range(0, len(self.data), self.piece):
                os.write(self.master, self.data[i:i + self.piece])
                if self.first is None:
                    self.first = time.time()
        self.done.set()

    def serve(self):
        while True:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if b"G" in data and not self.done.is_set():
                self.send_all()
            else:
                os.write(self.master, data)

    def close(self):
        for fd in (self.master, self.slave):
            os.close(fd)


def main_screen(pane):
    """Past the start screen (a help page that waits for a key) to the main menu."""
    pane.wait_for("VELTRONA")
    pane.settle(0.3)
    if "Quit" not in pane.screen():
        pane.send("Enter")
    pane.wait_for("Quit")


def open_terminal_emulator(pane):
    main_screen(pane)
    pane.send("T")
    pane.wait_for("TERMINAL EMULATOR")
    pane.settle(0.3)


def peer_ready(pane):
    pane.settle(0.5)


# The terminal programs: the command (dev: the port) and what brings each to its receive screen.
def terminal_programs(work):
    return [
        ("picocom", "picocom -q --noreset -b 9600 {dev}", peer_ready),
        ("tio", "tio --mute -b 9600 {dev}", peer_ready),
        ("minicom", "env HOME=%s minicom -o -c off -b 9600 -D {dev}" % work, peer_ready),
        ("workbench", WORKBENCH + " --com1 {dev}", open_terminal_emulator),
    ]


def measure_flood(name, command, cwd, prepare):
    ctl, dev = start_ctlsim()
    pane = Pane(name, command.format(dev=dev), cwd)
    try:
        prepare(pane)
        pane.send_text("1DUMP 1000000")
        pane.settle(0.3)
        before, cpu = pane.written(), pane.cpu_ns()
        start = time.time()
        pane.send("Enter")
        first = None
        while first is None and time.time() - start < 10:
            if pane.written() > before + 200:  # past the echo of the Enter
                first = time.time()
            time.sleep(0.0005)
        last, size = pane.settle(0.5)
        return {"seconds": last - start, "cpu_ms": (pane.cpu_ns() - cpu) / 1e6,
                "first_ms": (first - start) * 1000 if first else NAN, "written": size - before}
    finally:
        pane.kill()
        ctl.terminate()
        ctl.wait()


def measure_first_update(name, command, cwd, prepare, lines=12000):
    """Milliseconds from the first byte of a flood (about 1 MB) to the program's first write."""
    line = LineController(text_lines(79, lines), None)
    pane = Pane(name, command.format(dev=line.path), cwd)
    try:
        prepare(pane)
        pane.settle(0.3)
        before = pane.written()
        pane.send_text("G")
        first_write = None
        end = time.time() + 10
        while first_write is None and time.time() < end:
            if pane.written() > before + 200:
                first_write = time.time()
            time.sleep(0.0002)
        line.done.wait(60)
        pane.settle(0.3)
        if first_write is None or line.first is None:
            return NAN
        return (first_write - line.first) * 1000
    finally:
        pane.kill()
        line.close()


def measure_streams(programs, cwd, data):
    """Every program at once in a pane of its own, each fed `data` at 9600 baud by a controller
    of its own: bytes written per byte received, by program."""
    runs = []
    try:
        for name, command, prepare in programs:
            line = LineController(data, BAUD)
            runs.append((name, line, Pane(name + "-s", command.format(dev=line.path), cwd)))
        for (_, _, prepare), (_, _, pane) in zip(programs, runs):
            prepare(pane)
        befores = {}
        for name, line, pane in runs:
            befores[name] = pane.written()
            pane.send_text("G")
        result = {}
        for name, line, pane in runs:
            if not line.done.wait(len(data) * 10.0 / BAUD + 20):
                raise RuntimeError("%s: the stream was not asked for:\n%s" % (name, pane.screen()))
        for name, line, pane in runs:
            _, size = pane.settle(0.5)
            result[name] = (size - befores[name]) / len(data)
        return result
    finally:
        for _, line, pane in runs:
            pane.kill()
            line.close()


def measure_typing(pane, count=20):
    def per(key, literal):
        total = 0
        for _ in range(count):
            before = pane.written()
            if literal:
                pane.send_text(key)
            else:
                pane.send(key)
            _, size = pane.settle(0.15)
            total += size - before
        return total / count
    return per("a", True), per("Enter", False)


def measure_latency(pane, keys=30):
    times = []
    for i in range(keys):
        pane.settle(0.05)
        before = pane.written()
        start = time.time()
        pane.send_text("x")
        while pane.written() == before and time.time() - start < 2:
            time.sleep(0.0002)
        times.append((time.time() - start) * 1000)
    return statistics.median(times)


def measure_echo(name, command, cwd, prepare):
    ctl, dev = start_ctlsim()
    pane = Pane(name + "-echo", command.format(dev=dev), cwd)
    try:
        prepare(pane)
        return measure_latency(pane)
    finally:
        pane.kill()
        ctl.terminate()
        ctl.wait()


def measure_idle(cwd):
    ctl, dev = start_ctlsim()
    idle = Pane("idle", WORKBENCH + " --com1 " + dev, cwd)
    try:
        open_terminal_emulator(idle)
        time.sleep(0.5)  # the last frame's aftermath
        before = idle.cpu_ns()
        time.sleep(3)
        return idle.cpu_ns() - before
    finally:
        idle.kill()
        ctl.terminate()
        ctl.wait()


def measure_editors(cwd):
    nano = Pane("nano", "nano --ignorercfiles %s" % os.path.join(cwd, "empty.txt"), cwd)
    nano.wait_for("GNU nano")
    nano.settle(0.5)
    n_char, n_enter = measure_typing(nano)
    n_latency = measure_latency(nano)
    nano.kill()
    # nano again, showing the cursor's place on every key as the editor's info line does.
    nano_c = Pane("nanoc", "nano --ignorercfiles --constantshow %s" %
                  os.path.join(cwd, "empty2.txt"), cwd)
    nano_c.wait_for("GNU nano")
    nano_c.settle(0.5)
    c_char, c_enter = measure_typing(nano_c)
    c_latency = measure_latency(nano_c)
    nano_c.kill()
    ed = Pane("ed", WORKBENCH + " --demo", cwd)
    main_screen(ed)
    ed.send("E")
    ed.settle(0.5)
    e_char, e_enter = measure_typing(ed)
    e_latency = measure_latency(ed)
    ed.kill()
    return [("bytes per typed character", n_char, c_char, e_char),
            ("bytes per Enter", n_enter, c_enter, e_enter),
            ("keystroke echo latency, ms (median)", n_latency, c_latency, e_latency)]


def start_xvfb():
    """An Xvfb of our own (it picks its display number); None when there is none."""
    if not shutil.which("Xvfb"):
        return None, None
    read, write = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    end = time.time() + 30
    while time.time() < end and not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        x.terminate()
        return None, None
    return x, ":" + number.decode().strip()


def window_shown(display, title, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=display)).stdout
        if '"%s"' % title in tree:
            return True
        time.sleep(0.2)
    return False


def stream_cpu_ms(line, pid):
    """CPU milliseconds of pid (and its children) while `line` sends its stream, and a short
    while after, for what was still being drawn."""
    before = cpu_ns(pid)
    line.send_all()
    time.sleep(0.5)
    return (cpu_ns(pid) - before) / 1e6


def measure_panel(cwd, seconds=5):
    """kt610's CPU under a 9600-baud stream of panel updates, and xterm's with picocom on the
    same stream; None without Xvfb."""
    x, display = start_xvfb()
    if not x:
        return None
    data = panel_stream(seconds)
    out = {}
    try:
        line = LineController(b"", BAUD)
        line.data = data
        pane = Pane("kt610", "env DISPLAY=%s %s --com1 %s 0" % (display, KT610, line.path), cwd)
        try:
            pane.wait_for("to continue", 30)
            pane.send("Enter")
            if not window_shown(display, "KT610 Simulator"):
                raise RuntimeError("kt610's window did not appear:\n" + pane.screen())
            time.sleep(1.0)
            out["kt610"] = stream_cpu_ms(line, pane.pid)
        finally:
            pane.kill()
            line.close()
        line = LineController(b"", BAUD)
        line.data = data
        xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-e", "picocom", "-q",
                                  "--noreset", "-b", "9600", line.path],
                                 env=dict(os.environ, DISPLAY=display), cwd=cwd,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(2.0)
            out["xterm"] = stream_cpu_ms(line, xterm.pid)
        finally:
            xterm.terminate()
            xterm.wait()
            line.close()
    finally:
        x.terminate()
        x.wait()
    out["bytes"] = len(data)
    return out


def measure_terminal(work):
    """Every figure of the terminal programs under the current TERM: the program names and the
    rows of the table, each (key, label, values by program, digits)."""
    programs = terminal_programs(work)
    rows = []

    def row(key, label, values, digits=3):
        rows.append((key, label, values, digits))

    floods = {n: measure_flood(n, c, work, p) for n, c, p in programs}
    row("flood", "1 MB flood: seconds on screen", {n: f["seconds"] for n, f in floods.items()})
    row("flood_cpu", "1 MB flood: CPU ms", {n: f["cpu_ms"] for n, f in floods.items()}, 1)
    row("flood_first", "1 MB flood: ms from Enter to the first update",
        {n: f["first_ms"] for n, f in floods.items()}, 2)
    row("flood_bytes", "1 MB flood: bytes written", {n: f["written"] for n, f in floods.items()},
        0)
    row("first_update", "1 MB flood: ms from the first byte to an update",
        {n: measure_first_update(n + "1st", c, work, p) for n, c, p in programs}, 2)
    bce = has_bce(TERM)
    streams = [("lines20", "20-char lines", text_lines(20, 100)),
               ("lines79", "79-char lines", text_lines(79, 50)),
               ("glyphs", "glyph stream", glyph_stream())]
    for key, what, data in streams:
        per = measure_streams(programs, work, data)
        fewest = fewest_bytes(data, bce) / len(data)
        row(key, "9600 baud, %s: bytes per byte" % what, per)
        row(key + "_fewest", "  the same, times the fewest (%.3f per byte)" % fewest,
            {n: v / fewest for n, v in per.items()})
    row("echo", "terminal echo latency, ms (median)",
        {n: measure_echo(n, c, work, p) for n, c, p in programs}, 2)
    row("idle", "terminal emulator idle: CPU ns in 3 s", {"workbench": measure_idle(work)}, 0)
    return [n for n, _, _ in programs], rows


def print_table(title, names, rows):
    print("\n%-50s" % title + "".join("%11s" % n for n in names))
    for _, label, values, digits in rows:
        print("%-50s" % label + "".join("%11.*f" % (digits, values.get(n, NAN)) for n in names))


def targets(results):
    """The goals the terminal backend is held to: (terminal type, goal, figure, limit)."""
    goals = []
    for term, (_, rows, _) in results.items():
        ours = {key: values.get("workbench", NAN) for key, _, values, _ in rows}
        flood = next(values for key, _, values, _ in rows if key == "flood")
        if not has_bce(term):
            for key, what in (("lines20", "20-char lines"), ("lines79", "79-char lines"),
                              ("glyphs", "glyph stream")):
                goals.append((term, "%s: at most 1.3 x the fewest" % what,
                              ours[key + "_fewest"], 1.3))
        else:
            goals.append((term, "glyph stream: at most 1.3 x the fewest", ours["glyphs_fewest"],
                          1.3))
            goals.append((term, "20-char lines: at most 1.1 bytes per byte", ours["lines20"],
                          1.1))
        goals.append((term, "1 MB flood: at most picocom's seconds", ours["flood"],
                      flood["picocom"]))
        goals.append((term, "idle: 0 CPU ns", ours["idle"], 0))
    return goals


def main():
    global TERM
    for program, package in (("picocom", "picocom"), ("tio", "tio"), ("minicom", "minicom"),
                             ("nano", "nano"), ("tmux", "tmux")):
        ensure_installed(program, package)
    for p in (WORKBENCH, CTLSIM):
        if not os.access(p, os.X_OK):
            sys.exit("build first (make build): %s is missing" % p)
    work = tempfile.mkdtemp(prefix="wb-compare-")
    results = {}
    panel = None
    # A session that lives for the whole run keeps the server up between the measured panes;
    # otherwise a pane started while the last one's server shuts down can meet a dying server.
    tmux("new-session", "-d", "-s", "keep", "-x", "80", "-y", "25", "sleep 100000")
    try:
        for term in TERMS:
            TERM = term
            names, rows = measure_terminal(work)
            results[term] = (names, rows, measure_editors(work))
        if os.access(KT610, os.X_OK) and shutil.which("xterm") and shutil.which("xwininfo"):
            try:
                panel = measure_panel(work)
            except RuntimeError as e:
                panel = {"error": str(e)}
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)

    for term, (names, rows, editor) in results.items():
        print_table("TERM=%s, 80 x 25" % term, names, rows)
        print_table("  editor", ["nano", "nano -c", "workbench"],
                    [(what, what, dict(zip(["nano", "nano -c", "workbench"], values)), 3)
                     for what, *values in editor])
    if panel and "error" in panel:
        print("\npanel updates: not measured: %s" % panel["error"])
    elif panel:
        print("\npanel updates at 9600 baud (%d bytes): CPU ms" % panel["bytes"])
        print("%-50s%11.1f" % ("  kt610", panel["kt610"]))
        print("%-50s%11.1f" % ("  xterm running picocom", panel["xterm"]))
    else:
        print("\npanel updates: not measured (needs kt610, Xvfb, xwininfo and xterm)")
    print("\ntargets")
    for term, what, value, limit in targets(results):
        ok = value <= limit
        print("  %-16s %-44s %10.3f  %s" % (term, what, value, "ok" if ok else "NOT MET"))


if __name__ == "__main__":
    main()
