#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program at a Linux terminal (a pseudo-terminal in its usual line
mode) and types keys into it, each group once the program waits for input;
prints what the terminal shows at the end and the exit status, as JSON.

    terminal.py [--columns N] PROGRAM KEYS-JSON
                                    (a list of strings: the groups of keys)

The screen is the text as a terminal shows it: each line without its
trailing blanks, no empty lines at the end. Without --columns the terminal
has unbounded width; with it, lines wrap at N columns (and are given joined
again, as the page's screen is), and Backspace at the start of a wrapped
row goes to the end of the row above, as the page's terminal does.
"""
import fcntl
import json
import os
import sys
import termios
import time

POLL = 7  # x86-64: where the programs wait for input

arguments = sys.argv[1:]
columns = None
if arguments[0] == "--columns":
    columns, arguments = int(arguments[1]), arguments[2:]
program, groups = arguments[0], json.loads(arguments[1])
# The parent keeps the terminal's side too, to see how much typed input
# the program has not read.
master, slave = os.openpty()
# A person sees what was shown before Ctrl+C; the line mode would drop what
# had not yet reached this side, as fast as these keys come.
mode = termios.tcgetattr(slave)
mode[3] |= termios.NOFLSH
termios.tcsetattr(slave, termios.TCSANOW, mode)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for stream in (0, 1, 2):
        os.dup2(slave, stream)
    os.execv(program, [program])


def unread():
    count = bytearray(4)
    fcntl.ioctl(slave, termios.FIONREAD, count)
    return int.from_bytes(count, sys.byteorder)


def zombie():
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


shown = bytearray()


def take_shown():
    """Reads what the terminal has for the screen now, so that it never fills."""
    while True:
        try:
            piece = os.read(master, 65536)
        except (BlockingIOError, OSError):
            return
        if not piece:
            return
        shown.extend(piece)


def waiting_or_ended(limit=60.0):
    """Waits until the program has read all that was typed and waits for
    more, or has ended; true when it waits."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        take_shown()
        if zombie():
            return False
        with open(f"/proc/{pid}/syscall") as state:
            call = state.read().split()[0]
        if call != "running" and unread() == 0 and int(call) == POLL:
            return True
        time.sleep(0.001)
    raise SystemExit(f"{program} did not wait for input within {limit} s")


line = ""  # as the line mode has it, to know what it shows for the keys


def echo(keys):
    """What the line mode shows for the keys after their last erase (whose
    steps back depend on the column), and keeps the line."""
    global line
    shows = ""
    for c in keys:
        if c == "\r":
            shows, line = shows + "\r\n", ""
        elif c == "\x7f":
            shows, line = shows + ("\b \b" if line else ""), line[:-1]
        elif c == "\x04":
            line = ""
        elif c == "\x15":
            shows, line = shows + "\b \b" * len(line), ""
        elif c == "\x17":
            keep, seen = len(line), False
            while keep > 0:
                if line[keep - 1].isalnum() or line[keep - 1] == "_":
                    seen = True
                elif seen:
                    break
                keep -= 1
            shows, line = shows + "\b \b" * (len(line) - keep), line[:keep]
        elif c < " " and c != "\t":
            shows, line = shows + "^" + chr(ord(c) + 64), "" if c == "\x03" else line + c
        else:
            shows, line = shows + c, line + c
    return shows.rsplit("\b", 1)[-1].encode()


def shown_after(start, text, limit=60.0):
    """Waits until the text is on the terminal after its first start bytes:
    then the line mode has taken the keys that it echoes."""
    begin = time.monotonic()
    while text not in shown[start:] and not zombie():
        if time.monotonic() - begin > limit:
            raise SystemExit(f"{text!r} was not shown within {limit} s")
        take_shown()
        time.sleep(0.001)


os.set_blocking(master, False)
for keys in groups:
    if not waiting_or_ended():
        break
    start = len(shown)
    os.write(master, keys.encode())
    shown_after(start, echo(keys))
_, status = os.waitpid(pid, 0)
os.close(slave)
os.set_blocking(master, True)
take_shown()

# Each row: its characters and whether it goes on the row above. The
# cursor's column is the width itself after the last column is written:
# the next character wraps.
rows, row, column = [[[], False]], 0, 0
width = columns if columns is not None else float("inf")
for c in shown.decode():
    if c == "\r":
        column = 0
    elif c == "\n":
        row += 1
        if row == len(rows):
            rows.append([[], False])
    elif c == "\b":
        if column > 0:
            column = min(column, width) - 1
        elif rows[row][1]:
            rows[row][1] = False
            row, column = row - 1, width - 1
    elif c == "\t":
        column = min((column | 7) + 1, width - 1)
    else:
        if column >= width:
            row, column = row + 1, 0
            if row == len(rows):
                rows.append([[], False])
            rows[row][1] = True
        line = rows[row][0]
        line.extend(" " * (column + 1 - len(line)))
        line[column] = c
        column += 1
text = []
for index, (line, wrapped) in enumerate(rows):
    joined = index + 1 < len(rows) and rows[index + 1][1]
    part = "".join(line).ljust(width) if joined else "".join(line).rstrip()
    if wrapped and text:
        text[-1] += part
    else:
        text.append(part)
while text and not text[-1]:
    text.pop()
print(json.dumps({"screen": "\n".join(text), "status": os.waitstatus_to_exitcode(status)}))
