#!/usr/bin/env python3
"""Side by side in one tmux server, every pane 80 x 25: the terminal emulator against picocom
and the editor against nano, measured the same way. What a program writes to its terminal is
taken with tmux's pipe-pane; CPU time from /proc. Run by hand (make compare); picocom and nano
are installed from Debian when missing.

  flood     1 MB from the virtual controller (1DUMP 1000000, no --rate): seconds until the
            last byte is on the screen, CPU seconds, and the time from Enter to the first
            screen update; and about 1 MB from a controller of our own, timed from the moment
            its first byte is written to the program's first update
  9600      80-column lines of text at 9600 baud: bytes written to the terminal per byte
            received
  typing    bytes written per typed character and per Enter in an empty text (nano also with
            --constantshow, which shows the cursor's place on every key as the info line does)
  latency   milliseconds from a typed key to the first byte of its echo (median of 30)
  idle      CPU ticks used in 3 s of waiting in the terminal emulator
"""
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
TERM = os.environ.get("COMPARE_TERM", "tmux-256color")
SOCKET = "wb-compare-%d" % os.getpid()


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


class Pane:
    """One program in its own 80 x 25 session, its output copied to a file."""

    def __init__(self, name, command, cwd):
        self.name = name
        self.log = os.path.join(cwd, name + ".out")
        open(self.log, "wb").close()
        tmux("new-session", "-d", "-s", name, "-x", "80", "-y", "25", "-c", cwd,
             "env TERM=%s %s" % (TERM, command))
        tmux("pipe-pane", "-t", name, "-o", "cat >> %s" % self.log)
        self.pid = int(tmux("display-message", "-p", "-t", name, "#{pane_pid}").strip())

    def program_pid(self):
        # The pane runs env, which execs the program: the same pid.
        return self.pid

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

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.program_pid()) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def kill(self):
        tmux("kill-session", "-t", self.name, check=False)


def start_ctlsim(*options):
    p = subprocess.Popen([CTLSIM, "--quiet"] + list(options), stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, text=True)
    return p, p.stdout.readline().strip()


def start_line_controller(lines, baud):
    """A controller of our own on a pty: echoes what it gets, and on 'G' sends `lines` lines of
    80 columns (79 characters, CR LF, each line different) at the line's pace (baud None: as
    fast as the pty takes them), noting when the first one went."""
    master, slave = os.openpty()
    path = os.ttyname(slave)
    text = "".join(chr(33 + i % 90) for i in range(200))
    sent = {"bytes": 0, "done": threading.Event(), "first": None}

    def serve():
        per_byte = 10.0 / baud if baud else 0.0
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:
                return
            if b"G" in data:
                start = time.time()
                for i in range(lines):
                    line = ("%6d " % i + text[i % 90:i % 90 + 72] + "\r\n").encode()
                    os.write(master, line)
                    if sent["first"] is None:
                        sent["first"] = time.time()
                    sent["bytes"] += len(line)
                    delay = start + sent["bytes"] * per_byte - time.time()
                    if delay > 0:
                        time.sleep(delay)
                sent["done"].set()
            else:
                os.write(master, data)

    threading.Thread(target=serve, daemon=True).start()
    return path, sent, (master, slave)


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


def measure_flood(name, command, cwd, prepare, clock_ticks):
    ctl, dev = start_ctlsim()
    pane = Pane(name, command.format(dev=dev), cwd)
    try:
        prepare(pane)
        pane.send_text("1DUMP 1000000")
        pane.settle(0.3)
        before, ticks = pane.written(), pane.cpu_ticks()
        start = time.time()
        pane.send("Enter")
        first = None
        while first is None and time.time() - start < 10:
            if pane.written() > before + 200:  # past the echo of the Enter
                first = time.time()
            time.sleep(0.0005)
        last, size = pane.settle(0.5)
        cpu = (pane.cpu_ticks() - ticks) / clock_ticks
        return {"seconds": last - start, "cpu": cpu,
                "first_ms": (first - start) * 1000 if first else float("nan"),
                "written": size - before}
    finally:
        pane.kill()
        ctl.terminate()
        ctl.wait()


def measure_9600(name, command, cwd, prepare, lines=60):
    path, sent, fds = start_line_controller(lines, 9600)
    pane = Pane(name, command.format(dev=path), cwd)
    try:
        prepare(pane)
        before = pane.written()
        pane.send_text("G")
        if not sent["done"].wait(lines * 82 * 10 / 9600 + 10):
            raise RuntimeError("%s: the lines were not asked for:\n%s" % (name, pane.screen()))
        _, size = pane.settle(0.5)
        return (size - before - 1) / sent["bytes"]  # less the echo of the G
    finally:
        pane.kill()
        for fd in fds:
            os.close(fd)


def measure_first_update(name, command, cwd, prepare, lines=12000):
    """Milliseconds from the first byte of a flood (about 1 MB) to the program's first write."""
    path, sent, fds = start_line_controller(lines, None)
    pane = Pane(name, command.format(dev=path), cwd)
    try:
        prepare(pane)
        pane.settle(0.3)
        before = pane.written()
        pane.send_text("G")
        first_write = None
        end = time.time() + 10
        while first_write is None and time.time() < end:
            if pane.written() > before + 200:  # more than the echo of the G
                first_write = time.time()
            time.sleep(0.0002)
        sent["done"].wait(60)
        pane.settle(0.3)
        if first_write is None or sent["first"] is None:
            return float("nan")
        return (first_write - sent["first"]) * 1000
    finally:
        pane.kill()
        for fd in fds:
            os.close(fd)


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


def main():
    for program, package in (("picocom", "picocom"), ("nano", "nano"), ("tmux", "tmux")):
        ensure_installed(program, package)
    for p in (WORKBENCH, CTLSIM):
        if not os.access(p, os.X_OK):
            sys.exit("build first (make build): %s is missing" % p)
    ticks = os.sysconf("SC_CLK_TCK")
    work = tempfile.mkdtemp(prefix="wb-compare-")
    picocom = "picocom -q --noreset -b 9600 {dev}"
    workbench = WORKBENCH + " --com1 {dev}"
    results = []
    # A session that lives for the whole run keeps the server up between the measured panes;
    # otherwise a pane started while the last one's server shuts down can meet a dying server.
    tmux("new-session", "-d", "-s", "keep", "-x", "80", "-y", "25", "sleep 100000")
    try:
        # The terminal emulator's receive path against picocom's.
        f_pico = measure_flood("pico", picocom, work, lambda p: p.settle(0.5), ticks)
        f_wb = measure_flood("wb", workbench, work, open_terminal_emulator, ticks)
        results.append(("1 MB flood: seconds on screen", f_pico["seconds"], f_wb["seconds"]))
        results.append(("1 MB flood: CPU seconds", f_pico["cpu"], f_wb["cpu"]))
        results.append(("1 MB flood: ms from Enter to the first update", f_pico["first_ms"], f_wb["first_ms"]))
        results.append(("1 MB flood: bytes written", f_pico["written"], f_wb["written"]))
        u_pico = measure_first_update("pico1st", picocom, work, lambda p: p.settle(0.5))
        u_wb = measure_first_update("wb1st", workbench, work, open_terminal_emulator)
        results.append(("1 MB flood: ms from the first byte to an update", u_pico, u_wb))
        b_pico = measure_9600("pico9600", picocom, work, lambda p: p.settle(0.5))
        b_wb = measure_9600("wb9600", workbench, work, open_terminal_emulator)
        results.append(("9600 baud: bytes written per byte received", b_pico, b_wb))

        # The editor against nano, in an empty text.
        nano = Pane("nano", "nano --ignorercfiles %s" % os.path.join(work, "empty.txt"), work)
        nano.wait_for("GNU nano")
        nano.settle(0.5)
        n_char, n_enter = measure_typing(nano)
        n_latency = measure_latency(nano)
        nano.kill()
        # nano again, showing the cursor's place on every key as the editor's info line does.
        nano_c = Pane("nanoc", "nano --ignorercfiles --constantshow %s" %
                      os.path.join(work, "empty2.txt"), work)
        nano_c.wait_for("GNU nano")
        nano_c.settle(0.5)
        c_char, c_enter = measure_typing(nano_c)
        nano_c.kill()
        ed = Pane("ed", WORKBENCH + " --demo", work)
        main_screen(ed)
        ed.send("E")
        ed.settle(0.5)
        e_char, e_enter = measure_typing(ed)
        e_latency = measure_latency(ed)
        ed.kill()
        results.append(("editor: bytes per typed character", n_char, e_char))
        results.append(("editor: bytes per Enter", n_enter, e_enter))
        results.append(("  the same, nano --constantshow: per character", c_char, e_char))
        results.append(("  the same, nano --constantshow: per Enter", c_enter, e_enter))
        results.append(("keystroke echo latency, ms (median)", n_latency, e_latency))

        # Idle CPU in the terminal emulator.
        ctl, dev = start_ctlsim()
        idle = Pane("idle", workbench.format(dev=dev), work)
        open_terminal_emulator(idle)
        t0 = idle.cpu_ticks()
        time.sleep(3)
        idle_ticks = idle.cpu_ticks() - t0
        idle.kill()
        ctl.terminate()
        ctl.wait()
        results.append(("terminal emulator idle: CPU ticks in 3 s", float("nan"), idle_ticks))
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)

    print("\n%-46s %12s %12s" % ("TERM=" + TERM + ", 80 x 25", "picocom/nano", "workbench"))
    for what, theirs, ours in results:
        print("%-46s %12.3f %12.3f" % (what, theirs, ours))


if __name__ == "__main__":
    main()
