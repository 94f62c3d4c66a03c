# Runs a command with its standard input and output attached as asked, and
# copies what it writes to standard output; ends with the command's exit
# code, or 124 when it has not ended within the time limit (it is killed).
#
#   run-attached.py [--tty] [--idle-input] [--input TEXT] [--timeout S] -- command...
#
# --tty         a pseudo-terminal is the command's standard input, output and
#               error (echo off; its "\r\n" line ends are given back as "\n")
# --idle-input  standard input is a pipe that stays open and is never
#               written to (without --tty)
# --input TEXT  typed into the terminal (with --tty); backslash escapes such
#               as "\n" are understood
import argparse
import os
import pty
import select
import subprocess
import sys
import termios
import time

parser = argparse.ArgumentParser()
parser.add_argument("--tty", action="store_true")
parser.add_argument("--idle-input", action="store_true")
parser.add_argument("--input", default="")
parser.add_argument("--timeout", type=float, default=60.0)
parser.add_argument("command", nargs=argparse.REMAINDER)
args = parser.parse_args()
command = args.command[1:] if args.command[:1] == ["--"] else args.command
if not command:
    parser.error("no command")
deadline = time.monotonic() + args.timeout


def finish(process):
    try:
        code = process.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        sys.stdout.flush()
        print("run-attached: the command did not end within %g s" % args.timeout,
              file=sys.stderr)
        return 124
    return code if code >= 0 else 128 - code


if args.tty:
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    typed = args.input.encode().decode("unicode_escape").encode()
    if typed:
        os.write(master, typed)
    output = bytearray()
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            if process.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the command closed the terminal
            break
        if not chunk:
            break
        output += chunk
    sys.stdout.write(output.replace(b"\r\n", b"\n").decode("utf-8", "replace"))
    code = finish(process)
    os.close(master)
    sys.exit(code)

read_end, write_end = os.pipe()
process = subprocess.Popen(command, stdin=read_end if args.idle_input else None)
os.close(read_end)
code = finish(process)
os.close(write_end)
sys.exit(code)
