# SPDX-License-Identifier: MIT
"""Runs the measurements for bench/run.sh and writes the ratio table."""

import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASELINES = os.path.join(ROOT, "bench", "baseline")
FAMILIES = os.path.join(ROOT, "tests", "families")


def cases_file(family):
    return f"tests/families/{family}.json"


def family_dialogue(family, name):
    """The answers of the family's ordinary dialogue, from its file of cases,
    as one input, and the output it must give."""
    try:
        with open(os.path.join(FAMILIES, f"{family}.json"), encoding="utf-8") as source:
            dialogue = json.load(source)["dialogue"]
        steps = dialogue["steps"]
        return ("".join(step["answer"] for step in steps),
                "".join(step["prompt"] for step in steps) + dialogue["result"])
    except (OSError, ValueError, KeyError, TypeError) as error:
        sys.exit(f"{cases_file(family)}: {error!r}: the cases of the family {family}, of {name}")


def measured(build):
    """Every program the build makes, with its family; stops at one that
    cannot be measured, naming what to add."""
    with open(os.path.join(build, "programs.txt"), encoding="ascii") as listed:
        programs = [line.split() for line in listed if line.strip()]
    for name, family in programs:
        DIALOGUES[family] = family_dialogue(family, name)
        if not os.path.exists(os.path.join(BASELINES, f"{family}.c")):
            sys.exit(f"bench/baseline/{family}.c is missing: the baseline of the family "
                     f"{family}, of {name}")
    return programs


# One typical dialogue of each family of programs, the tests' ordinary one
# (its answers, and the output through pipes); its baseline is
# bench/baseline/<family>.c.
DIALOGUES = {}


def checked(build, baselines=None):
    """Every program, and each family's baseline when built in baselines,
    answers its family's dialogue as the tests expect; stops at one that
    does not."""
    wrong = []
    seen = set()
    for name, family in measured(build):
        given, expected = DIALOGUES[family]
        binaries = [os.path.join(build, name, name)]
        if baselines and family not in seen:
            binaries.append(os.path.join(baselines, f"baseline-{family}"))
            seen.add(family)
        for binary in binaries:
            if not os.path.exists(binary):
                wrong.append(f"{binary}: not built")
                continue
            run = subprocess.run([binary], input=given.encode(), capture_output=True, check=False)
            if run.returncode != 0 or run.stdout != expected.encode():
                wrong.append(f"{binary}: status {run.returncode}, wrote {run.stdout!r}; "
                             f"{cases_file(family)} expects status 0 and {expected.encode()!r}")
    if wrong:
        sys.exit("The benchmark would measure another dialogue than the tests':\n  " +
                 "\n  ".join(wrong))


# With --list, only what would be measured: a program, its family and its
# dialogue a line. With --check, that each program (and each baseline built
# in a given folder) gives its family's dialogue.
if sys.argv[1] == "--list":
    for listed_name, listed_family in measured(sys.argv[2]):
        print(listed_name, listed_family, repr(DIALOGUES[listed_family][0]))
    sys.exit(0)
if sys.argv[1] == "--check":
    checked(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    sys.exit(0)

BUILD, OUT, RESULTS = sys.argv[1:4]
PROGRAMS = measured(BUILD)
REFUSALS = 10_000_000
PROFILED_REFUSALS = 200_000  # under callgrind, which runs some 50 times slower
ROUNDS = 5


def program(name):
    return os.path.join(BUILD, name, name)


def baseline(name, kind="baseline"):
    return os.path.join(OUT, f"{kind}-{name}")


def write_input(name, text):
    path = os.path.join(OUT, name)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return path


def instructions(binary, input_path):
    with open(input_path, "rb") as stdin:
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", binary],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            check=True)
    return int(re.search(r"Collected : (\d+)", run.stderr).group(1))


def wall_times(commands, runs, warmup=1):
    """Median seconds of each shell command, the commands alternated over rounds."""
    times = {c: [] for c in commands}
    for _ in range(ROUNDS):
        with tempfile.NamedTemporaryFile(suffix=".json") as export:
            subprocess.run(
                ["hyperfine", "--style", "none", "--warmup", str(warmup), "--runs", str(runs),
                 "--export-json", export.name, *commands],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            for result in json.load(export)["results"]:
                times[result["command"]].extend(result["times"])
    return [statistics.median(times[c]) for c in commands]


def peak_kib(binary, input_path):
    peak = os.path.join(OUT, "peak")
    return int(subprocess.run([peak, input_path, binary], capture_output=True, text=True,
                              check=True).stdout)


def system_calls(binary, input_path):
    with tempfile.NamedTemporaryFile() as summary, open(input_path, "rb") as stdin:
        subprocess.run(["strace", "-c", "-o", summary.name, binary], stdin=stdin,
                       stdout=subprocess.DEVNULL, check=True)
        total = open(summary.name, encoding="ascii").read().splitlines()[-1]
    return int(total.split()[3])  # % time, seconds, usecs/call, calls


def main():
    rows = []
    one_dialogue_peak = {}
    dialogue_ratio = {}
    for name, base in PROGRAMS:
        dialogue = DIALOGUES[base][0]
        path = write_input(f"dialogue-{name}.txt", dialogue)
        ours, theirs = instructions(program(name), path), instructions(baseline(base), path)
        t_ours, t_theirs = wall_times(
            [f"{program(name)} < {path} > /dev/null", f"{baseline(base)} < {path} > /dev/null"],
            runs=100)
        m_ours, m_theirs = peak_kib(program(name), path), peak_kib(baseline(base), path)
        one_dialogue_peak[name] = m_ours
        dialogue_ratio[name] = ours / theirs
        rows.append((f"{name}: instructions, one dialogue", ours, theirs, ours / theirs))
        # Under load, hyperfine's correction for the shell can leave no time at all.
        rows.append((f"{name}: wall time, one dialogue (ms)", t_ours * 1e3, t_theirs * 1e3,
                     t_ours / t_theirs if t_theirs > 0 else float("nan")))
        rows.append((f"{name}: peak memory, one dialogue (KiB)", m_ours, m_theirs,
                     m_ours - m_theirs))

    # What one refused month costs: the run with many refusals, less the
    # dialogue without any, per refusal.
    one = os.path.join(OUT, "dialogue-vacation.txt")
    profiled = write_input("refusals-profiled.txt", "13\n" * PROFILED_REFUSALS + "3\n15\n10\n")
    per_refusal = [
        (instructions(binary, profiled) - instructions(binary, one)) / PROFILED_REFUSALS
        for binary in (program("vacation"), baseline("vacation", "buffered"))]
    rows.append(("vacation: instructions per refused month, against C with buffered output",
                 *per_refusal, per_refusal[0] / per_refusal[1]))

    bulk = write_input("refusals.txt", "13\n" * REFUSALS + "3\n15\n10\n")
    buffers = -(-os.path.getsize(bulk) // 65536)
    commands = [f"{program('vacation')} < {bulk} > /dev/null",
                f"{baseline('vacation')} < {bulk} > /dev/null",
                f"{baseline('vacation', 'buffered')} < {bulk} > /dev/null",
                f"cat {bulk} > /dev/null"]
    t_ours, t_base, t_buffered, t_cat = wall_times(commands, runs=1, warmup=0)
    rows.append(("vacation: 10M refusals, time (s)", t_ours, t_base, t_ours / t_base))
    rows.append(("  ... against C with buffered output (s)", t_ours, t_buffered,
                 t_ours / t_buffered))
    rows.append(("  ... against cat into /dev/null, the floor (s)", t_ours, t_cat, t_ours / t_cat))
    m_bulk, m_base = peak_kib(program("vacation"), bulk), peak_kib(baseline("vacation"), bulk)
    m_one = one_dialogue_peak["vacation"]
    rows.append(("vacation: peak memory, 10M refusals (KiB)", m_bulk, m_base, m_bulk - m_base))
    rows.append(("  ... 10M refusals against one dialogue (KiB)", m_bulk, m_one, m_bulk - m_one))
    s_ours, s_base = system_calls(program("vacation"), bulk), system_calls(baseline("vacation"), bulk)
    rows.append(("vacation: system calls, 10M refusals", s_ours, s_base, s_ours / s_base))
    rows.append((f"  ... per 64 KiB buffer of input ({buffers} buffers)", s_ours, buffers,
                 s_ours / buffers))
    written = int(subprocess.run(f"{program('vacation')} < {bulk} | wc -c", shell=True,
                                 capture_output=True, text=True, check=True).stdout)
    io_buffers = buffers + -(-written // 65536)

    # The targets the console is held to, each with what this run measured.
    worst = max(dialogue_ratio, key=dialogue_ratio.get)
    targets = [
        ("instructions per refused month: at most 100, and below C with buffered output",
         f"{per_refusal[0]:.1f} against {per_refusal[1]:.1f}",
         per_refusal[0] <= 100 and per_refusal[0] < per_refusal[1]),
        ("10M refusals: at most 0.8 times the time of C with buffered output",
         f"{t_ours / t_buffered:.3f}", t_ours / t_buffered <= 0.8),
        ("one dialogue: at most 1.02 times the instructions of C writing each prompt as due",
         f"{dialogue_ratio[worst]:.3f} ({worst}, the highest)", dialogue_ratio[worst] <= 1.02),
        ("peak memory, 10M refusals: within 150 KiB of one dialogue",
         f"{m_bulk - m_one:+} KiB", m_bulk - m_one <= 150),
        ("system calls, 10M refusals: at most 2 per 64 KiB buffer of input or output",
         f"{s_ours / io_buffers:.2f} ({s_ours:,} for {io_buffers:,} buffers)",
         s_ours / io_buffers <= 2),
    ]

    def cell(value):
        return f"{value:,.3f}" if isinstance(value, float) else f"{value:,}"

    lines = [
        "| measure | program | baseline | ratio (memory: difference) |",
        "|---|---:|---:|---:|",
        *[f"| {m} | {cell(a)} | {cell(b)} | {cell(r)} |" for m, a, b, r in rows],
    ]
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                if l.startswith("model name")), platform.machine())
    text = "\n".join([
        "# Benchmark results", "",
        f"Machine: {cpu}, {os.cpu_count()} cores, Linux {platform.release()}.",
        "Baseline: a minimal static C program doing the same dialogue with read(2) and",
        "write(2), each prompt written as it is due (bench/baseline/), built with the",
        "programs' hardening and linked as they are. Times are medians over",
        f"{ROUNDS} alternated rounds of hyperfine; memory is peak resident size.", "",
        *lines, "",
        "| target | measured | met |",
        "|---|---:|---|",
        *[f"| {t} | {m} | {'yes' if met else 'NO'} |" for t, m, met in targets], ""])
    with open(RESULTS, "w", encoding="ascii") as f:
        f.write(text)
    print(text)


main()
