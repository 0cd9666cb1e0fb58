#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the program on scripted sessions and compares it with cat.

For each session size it writes the session of every variant, runs the
program once on each to keep its output and check it, then runs, several
times each and taking turns across the variants, the program on the session
and `cat session output` moving the same bytes, each once with its output
going to /dev/null and once into a pipe read by `cat > /dev/null`. The
three sessions of 1,000,000 accounts and their outputs take about 6 GB in
the temporary directory. It prints the medians, the bytes in and out, the
ratios program/cat (the median of the ratios of the runs taken in turns)
and the growth from one size to the next (the same: the median of the
ratios of runs of the two sizes taken in turns, besides the ratio of the
medians), and finally the peak memory that each further account adds, from
a session that opens a tenth of many accounts to one that opens them all,
beside the peak of an empty session.

Everything runs on one processor, by default the last one this process may
use, the reader of a pipe included: on a shared machine the processors
differ in speed from moment to moment, and a run that moves between them
mostly measures that.

The variants close the accounts oldest first or newest first, numbered
consecutively; a third one, for comparison, uses scattered numbers, so that
every lookup lands somewhere else in memory.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROGRAM = os.path.join(REPO, "build", "kontoverwaltung")
DEFAULT_SIZES = "10000,100000,1000000"
DEFAULT_RUNS = 7
DEFAULT_MEMORY_ACCOUNTS = 1_000_000
RATIO_SIZE = 100_000
# The steps from one size to the next that the growth target holds for. With
# scattered numbers the step to 1,000,000 accounts is only reported: there
# the number table is bigger than every cache, and each lookup waits for
# the memory.
GROWTH_STEPS = ((10_000, 100_000), (100_000, 1_000_000))
SCATTERED_GROWTH_STEPS = ((10_000, 100_000),)
# Pairs of runs for a growth, for each timed run of a size: a pair's runs
# differ tenfold in length, so that a slow spell falls on one of them more
# often than on a program run and the cat run next to it.
GROWTH_TURNS_PER_RUN = 3

# The targets, printed beside the figures: program/cat at 100,000 accounts
# with the output to /dev/null (scattered numbers may take 1.65) and into a
# pipe with a reader (for every variant), the growth a decade, and the peak
# memory an account, give or take its tolerance.
TARGET_RATIO = 1.5
TARGET_SCATTERED_RATIO = 1.65
TARGET_PIPE_RATIO = 1.15
TARGET_GROWTH = 10.5
TARGET_BYTES_PER_ACCOUNT = 71.5
BYTES_PER_ACCOUNT_TOLERANCE = 2

FAREWELL = b"Danke fuer ihren Besuch und beehren sie uns bald wieder!"
CLOSED = b"Loeschen erfolgreich\n"
CHUNK = 1 << 20
KIB = 1024

# name, newest first, scattered numbers
VARIANTS = [
    ("oldest first", False, False),
    ("newest first", True, False),
    ("scattered", False, True),
]


def environment():
    # The program's texts do not depend on the locale today; keep it fixed.
    return dict(os.environ, LC_ALL="C")


def run(argv, stdin_path, stdout_path):
    """Runs argv with the given files; returns (seconds, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    if stdin_path is not None:
        actions.append((os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0))
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, environment(), file_actions=actions)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    return seconds, os.waitstatus_to_exitcode(status)


def run_into_reader(argv, stdin_path, cat):
    """Runs argv with its output into a pipe read by `cat > /dev/null`;
    returns the seconds until both have ended."""
    read_end, write_end = os.pipe()
    actions = [(os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_CLOSE, read_end)]
    if stdin_path is not None:
        actions.append((os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0))
    reader_actions = [(os.POSIX_SPAWN_DUP2, read_end, 0), (os.POSIX_SPAWN_CLOSE, write_end),
                      (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    try:
        pid = os.posix_spawn(argv[0], argv, environment(), file_actions=actions)
        reader = os.posix_spawn(cat, [cat], environment(), file_actions=reader_actions)
    finally:
        os.close(read_end)
        os.close(write_end)
    os.waitpid(pid, 0)
    os.waitpid(reader, 0)
    return time.perf_counter() - start


def count_in_file(path, needle):
    """How often `needle` occurs in the file, read in pieces."""
    count = 0
    tail = b""
    with open(path, "rb") as f:
        while True:
            piece = f.read(CHUNK)
            if not piece:
                return count
            data = tail + piece
            count += data.count(needle)
            # Keep enough to find a match that straddles two pieces, but
            # not a whole match, which was counted already.
            tail = data[len(data) - (len(needle) - 1):]


def ends_with(path, text):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        f.seek(max(0, size - len(text)))
        return f.read() == text


def write_session_file(path, accounts, newest_first, serve_and_close=True, scattered=False):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        session.write_session(f, accounts, newest_first, serve_and_close, scattered)


def check_reference_run(program, in_path, out_path, accounts):
    _, status = run([program], in_path, out_path)
    problems = []
    if status != 0:
        problems.append("exit status %d" % status)
    if not ends_with(out_path, FAREWELL):
        problems.append("output does not end with the farewell")
    closed = count_in_file(out_path, CLOSED)
    if closed != accounts:
        problems.append("%d of %d accounts closed" % (closed, accounts))
    return problems


def time_size(program, cat, workdir, accounts, runs):
    """Times every variant on sessions of `accounts` accounts.

    The variants take turns run by run, so that a slow spell of the machine
    falls on all of them alike instead of on one whole variant.
    """
    cases = []
    try:
        for name, newest_first, scattered in VARIANTS:
            in_path = os.path.join(workdir, "%s-%d.in" % (name.replace(" ", "-"), accounts))
            out_path = os.path.join(workdir, "%s-%d.out" % (name.replace(" ", "-"), accounts))
            cases.append((name, in_path, out_path))
            write_session_file(in_path, accounts, newest_first, scattered=scattered)
            problems = check_reference_run(program, in_path, out_path, accounts)
            if problems:
                sys.exit("program failed on %d accounts, %s: %s" %
                         (accounts, name, "; ".join(problems)))
        kinds = ("program", "cat", "program pipe", "cat pipe")
        times = {name: {kind: [] for kind in kinds} for name, _, _ in cases}
        for _ in range(runs):
            for name, in_path, out_path in cases:
                t = times[name]
                t["program"].append(run([program], in_path, os.devnull)[0])
                t["cat"].append(run([cat, in_path, out_path], None, os.devnull)[0])
                t["program pipe"].append(run_into_reader([program], in_path, cat))
                t["cat pipe"].append(run_into_reader([cat, in_path, out_path], None, cat))
        results = {}
        for name, in_path, out_path in cases:
            t = times[name]
            r = {"in": os.path.getsize(in_path), "out": os.path.getsize(out_path),
                 "session": in_path}
            for kind in kinds:
                r[kind] = statistics.median(t[kind])
                r[kind + " best"] = min(t[kind])
            # Each run against the cat run next to it, so that a slow spell
            # falls on both sides of a ratio.
            r["ratio"] = statistics.median(p / c for p, c in zip(t["program"], t["cat"]))
            r["pipe ratio"] = statistics.median(
                p / c for p, c in zip(t["program pipe"], t["cat pipe"]))
            results[name] = r
        return results
    finally:
        # The sessions stay for the growth, which the caller measures once
        # all sizes are there; the outputs are not needed again.
        for _, _, out_path in cases:
            if os.path.exists(out_path):
                os.remove(out_path)


def growth_in_turns(program, small_session, large_session, runs):
    """The median of the ratios of the program's runs on the larger session
    to those on the smaller one, taken in turns: a slow spell of the
    machine then falls on both sides of a ratio, as with cat, instead of on
    all the runs of one size, which are taken tens of seconds apart from
    those of the other."""
    ratios = []
    for _ in range(runs):
        small = run([program], small_session, os.devnull)[0]
        large = run([program], large_session, os.devnull)[0]
        ratios.append(large / small)
    return statistics.median(ratios)


def peak_kib(gnu_time, program, workdir, accounts, runs):
    """The median peak resident set in KiB of a session that opens `accounts`.

    GNU time measures it: a child of this Python process would start from
    Python's own high-water mark, which is larger than the program's.
    """
    in_path = os.path.join(workdir, "open-%d.in" % accounts)
    report = os.path.join(workdir, "peak")
    write_session_file(in_path, accounts, False, serve_and_close=False)
    try:
        peaks = []
        for _ in range(runs):
            with open(in_path, "rb") as stdin, open(os.devnull, "wb") as stdout:
                status = subprocess.run([gnu_time, "-f", "%M", "-o", report, program],
                                        stdin=stdin, stdout=stdout,
                                        env=environment()).returncode
            if status != 0:
                sys.exit("program failed opening %d accounts: exit status %d" % (accounts, status))
            with open(report) as f:
                peaks.append(int(f.read().split()[-1]))
        return statistics.median(peaks)
    finally:
        for path in (in_path, report):
            if os.path.exists(path):
                os.remove(path)


def verdict(value, limit):
    return "ok" if value <= limit else "OVER"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM)
    parser.add_argument("--sizes", default=DEFAULT_SIZES,
                        help="comma-separated numbers of accounts (default %(default)s)")
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS,
                        help="timed runs of each command (default %(default)s)")
    parser.add_argument("--memory-accounts", type=int, default=DEFAULT_MEMORY_ACCOUNTS,
                        help="accounts opened for the memory figure (default %(default)s)")
    parser.add_argument("--cpu", type=int, default=None,
                        help="processor to run on (default: the last one allowed; -1: any)")
    parser.add_argument("--workdir", default=None,
                        help="where the session files go (default: a new temporary directory)")
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s; build it first (make build)" % program)
    cat = shutil.which("cat")
    sizes = [int(s) for s in args.sizes.split(",") if s]
    cpu = max(os.sched_getaffinity(0)) if args.cpu is None else args.cpu
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})  # inherited by every command started
    workdir = tempfile.mkdtemp(prefix="konto-bench-", dir=args.workdir)
    try:
        print("program %s, %d runs each on %s: medians and best; cat = `cat in out`;"
              " output to /dev/null, then into a pipe read by `cat > /dev/null`" %
              (program, args.runs, "processor %d" % cpu if cpu >= 0 else "any processor"))
        print("%-13s %10s %12s %14s %10s %8s %10s %8s %6s %6s  %10s %8s %6s" %
              ("variant", "accounts", "bytes in", "bytes out", "program s", "best", "cat s",
               "best", "ratio", "best", "pipe s", "cat s", "ratio"))
        results = {}
        for accounts in sizes:
            for name, r in time_size(program, cat, workdir, accounts, args.runs).items():
                results[(name, accounts)] = r
                print("%-13s %10d %12d %14d %10.4f %8.4f %10.4f %8.4f %6.2f %6.2f  %10.4f %8.4f %6.2f" %
                      (name, accounts, r["in"], r["out"], r["program"], r["program best"],
                       r["cat"], r["cat best"], r["ratio"], r["program best"] / r["cat best"],
                       r["program pipe"], r["cat pipe"], r["pipe ratio"]), flush=True)

        print()
        for name, _, scattered in VARIANTS:
            for smaller, larger in zip(sizes, sizes[1:]):
                small, large = results[(name, smaller)], results[(name, larger)]
                growth = growth_in_turns(program, small["session"], large["session"],
                                         GROWTH_TURNS_PER_RUN * args.runs)
                of_medians = large["program"] / small["program"]
                best_growth = large["program best"] / small["program best"]
                target = ""
                if (smaller, larger) in (SCATTERED_GROWTH_STEPS if scattered else GROWTH_STEPS):
                    target = "  (target <= %g: %s)" % (TARGET_GROWTH, verdict(growth, TARGET_GROWTH))
                print("growth %-13s %8d -> %8d accounts: %6.2fx in turns, medians %6.2fx,"
                      " best %6.2fx%s" % (name, smaller, larger, growth, of_medians, best_growth,
                                          target), flush=True)
            if RATIO_SIZE in sizes:
                r = results[(name, RATIO_SIZE)]
                for what, ratio, target in (
                        ("/dev/null", r["ratio"],
                         TARGET_SCATTERED_RATIO if scattered else TARGET_RATIO),
                        ("pipe", r["pipe ratio"], TARGET_PIPE_RATIO)):
                    print("ratio  %-13s at %d accounts, %-9s: %.2f  (target <= %.3g: %s)" %
                          (name, RATIO_SIZE, what, ratio, target, verdict(ratio, target)))

        gnu_time = shutil.which("time", path="/usr/bin:/bin")
        if args.memory_accounts > 0 and gnu_time is None:
            print()
            print("peak memory: not measured; it needs GNU time (Debian package time)")
        elif args.memory_accounts > 0:
            # The bytes an account are what each further account adds, between
            # a tenth of the accounts and all of them: the memory that every
            # run takes whatever it opens (the empty session's) is not the
            # accounts', and is printed on its own.
            tenth = args.memory_accounts // 10
            empty = peak_kib(gnu_time, program, workdir, 0, args.runs)
            part = peak_kib(gnu_time, program, workdir, tenth, args.runs)
            full = peak_kib(gnu_time, program, workdir, args.memory_accounts, args.runs)
            per_account = (full - part) * KIB / (args.memory_accounts - tenth)
            print()
            print("peak memory: empty session %d KiB, %d accounts opened %d KiB, %d opened %d KiB" %
                  (empty, tenth, part, args.memory_accounts, full))
            within = abs(per_account - TARGET_BYTES_PER_ACCOUNT) <= BYTES_PER_ACCOUNT_TOLERANCE
            print("bytes per account: %.1f  (target %g, give or take %g: %s)" %
                  (per_account, TARGET_BYTES_PER_ACCOUNT, BYTES_PER_ACCOUNT_TOLERANCE,
                   "ok" if within else "OFF"))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
