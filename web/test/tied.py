#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command that the system ends (SIGTERM) when the process that
started this one ends, however it ends: a test killed by its time limit
leaves no server or browser behind.

    tied.py COMMAND [ARGUMENT...]
    tied.py --OPTION...      (the browser driver gives options only: the
                              command is then $CHROMIUM)
"""
import ctypes
import os
import signal
import sys

PR_SET_PDEATHSIG = 1

parent = os.getppid()
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
if os.getppid() != parent:
    sys.exit(1)  # ended before the signal was asked for
arguments = sys.argv[1:]
if not arguments or arguments[0].startswith("-"):
    arguments = [os.environ["CHROMIUM"], *arguments]
os.execvp(arguments[0], arguments)
