#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the account file: changes a second, and loading a large file.

Changes a second: the program opens N accounts on a fresh account file
(each opening one transaction, committed before the next text), side by
side with bench/bare_commits.cpp, SQLite alone making the same commits with
the same settings on the same disk. The two take turns, and the median of
the pairs' ratios is the figure; the goal is at least 80% of the bare one.

Loading: a file of 1,000,000 accounts with their opening bookings
(written here in one transaction, in the program's own tables), and the
time of a start that loads it and ends at once, against a start without a
file; the goal is 1.5 s at most. Beside it, in turns, the same file with
5,000,000 further bookings, as the days of a branch leave them: the goal
is at most 1.2 times the first, as a start reads the accounts, not the
bookings.

Runs on one processor, like bench.py. Needs python3, a C++ compiler and
libsqlite3-dev for the bare program; the files go to --workdir (default:
a temporary folder on the disk of TMPDIR), which is removed afterwards.
"""

import argparse
import os
import shutil
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROGRAM = os.path.join(REPO, "build", "kontoverwaltung")
TARGET_SHARE = 0.80
TARGET_LOAD_SECONDS = 1.5
TARGET_BOOKINGS_RATIO = 1.2
TYPE_MENU = (b"*******************************\n 1 einfaches Konto\n 2 erweitertes Konto\n"
             b" 3 ende  \n*******************************\n")


def environment():
    return dict(os.environ, LC_ALL="C")


def timed(argv, stdin_path, stdout_path=os.devnull):
    """Runs argv; returns (seconds, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, environment(), file_actions=actions)
    _, status = os.waitpid(pid, 0)
    return time.perf_counter() - start, os.waitstatus_to_exitcode(status)


def remove_file(path):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def build_bare(workdir):
    source = os.path.join(REPO, "bench", "bare_commits.cpp")
    binary = os.path.join(workdir, "bare_commits")
    compiler = os.environ.get("CXX", "c++")
    subprocess.run([compiler, "-O2", "-std=c++20", source, "-o", binary, "-lsqlite3"], check=True)
    return binary


def write_openings(path, count):
    with open(path, "wb") as out:
        out.write(b"1\n1\n")
        for i in range(count):
            out.write(b"1\nKunde %d\n%d\n" % (i, i))
        out.write(b"3\n3\n3\n")


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def write_large_file(program, workdir, path, count, further_bookings=0):
    """The program makes the empty file; its tables are then filled here:
    `count` accounts with their opening bookings, and `further_bookings`
    deposits spread over them."""
    quit_path = os.path.join(workdir, "quit.in")
    with open(quit_path, "wb") as out:
        out.write(b"3\n")
    _, status = timed([program, "--file", path], quit_path)
    if status != 0:
        sys.exit("the program could not make %s" % path)
    db = sqlite3.connect(path)
    limit = float_bits(100.0)
    rows = ((i, b"Kunde mit einem Namen Nummer %d" % i, "simple" if i % 2 else "extended",
             float(i % 1000), 100.0, float_bits(float(i % 1000)), limit) for i in range(count))
    openings = ((i, float(i % 1000), float_bits(float(i % 1000))) for i in range(count))
    with db:
        db.executemany("INSERT INTO accounts (number, name, kind, balance, credit_limit,"
                       " balance_bits, credit_limit_bits) VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
        db.executemany("INSERT INTO bookings (number, kind, amount, balance_after, amount_bits,"
                       " balance_after_bits) VALUES (?, 'open', ?2, ?2, ?3, ?3)", openings)
        if further_bookings > 0:
            db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n"
                       " WHERE i < ? - 1) INSERT INTO bookings (number, kind, amount,"
                       " balance_after, amount_bits, balance_after_bits)"
                       " SELECT i % ?, 'deposit', 0.0, 0.0, 0, 0 FROM n",
                       (further_bookings, count))
    db.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM)
    parser.add_argument("--changes", type=int, default=2000,
                        help="accounts opened per run (default 2000)")
    parser.add_argument("--runs", type=int, default=9, help="runs of each (default 9)")
    parser.add_argument("--load-accounts", type=int, default=1_000_000,
                        help="accounts in the file that is loaded (default 1,000,000)")
    parser.add_argument("--further-bookings", type=int, default=5_000_000,
                        help="bookings beyond the openings in the second file that is loaded"
                             " (default 5,000,000)")
    parser.add_argument("--cpu", type=int, default=None,
                        help="processor to run on (default: the last one allowed; -1: any)")
    parser.add_argument("--workdir", default=None, help="folder for the files")
    args = parser.parse_args()

    allowed = sorted(os.sched_getaffinity(0))
    cpu = allowed[-1] if args.cpu is None else args.cpu
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})
    program = os.path.abspath(args.program)
    workdir = tempfile.mkdtemp(prefix="konto-file-bench-", dir=args.workdir)
    try:
        bare = build_bare(workdir)
        session = os.path.join(workdir, "openings.in")
        write_openings(session, args.changes)
        db = os.path.join(workdir, "konten.db")
        output = os.path.join(workdir, "openings.out")
        program_rates, bare_rates, shares = [], [], []

        def program_rate():
            remove_file(db)
            seconds, status = timed([program, "--file", db], session, output)
            with open(output, "rb") as shown:
                confirmed = shown.read().count(TYPE_MENU) - 1
            if status != 0 or confirmed != args.changes:
                sys.exit("the program's run failed (status %d, %d confirmed)" % (status, confirmed))
            return args.changes / seconds

        def bare_rate():
            remove_file(db)
            result = subprocess.run([bare, db, str(args.changes)], check=True,
                                    capture_output=True, text=True)
            return args.changes / float(result.stdout)

        for run in range(args.runs):
            # Turn by turn, each first every other time: the disk's speed
            # changes from moment to moment on a shared machine.
            if run % 2 == 0:
                program_rates.append(program_rate())
                bare_rates.append(bare_rate())
            else:
                bare_rates.append(bare_rate())
                program_rates.append(program_rate())
            shares.append(program_rates[-1] / bare_rates[-1])
        remove_file(db)
        share = statistics.median(shares)
        print("changes a second, %d openings, median of %d (best):" % (args.changes, args.runs))
        print("  program with --file  %8.0f (%.0f)" % (statistics.median(program_rates),
                                                       max(program_rates)))
        print("  bare SQLite          %8.0f (%.0f)" % (statistics.median(bare_rates),
                                                       max(bare_rates)))
        print("  program / bare       %8.1f%%   (median of the pairs)   goal at least %.0f%%: %s" % (
            100 * share, 100 * TARGET_SHARE, "met" if share >= TARGET_SHARE else "NOT met"))

        large = os.path.join(workdir, "gross.db")
        write_large_file(program, workdir, large, args.load_accounts)
        booked = os.path.join(workdir, "gebucht.db")
        write_large_file(program, workdir, booked, args.load_accounts, args.further_bookings)
        quit_path = os.path.join(workdir, "quit.in")
        loads, booked_loads, ratios, empties = [], [], [], []
        for run in range(args.runs):
            # In turns, as above.
            order = [(large, loads), (booked, booked_loads)]
            for path, times in order if run % 2 == 0 else reversed(order):
                seconds, status = timed([program, "--file", path], quit_path)
                if status != 0:
                    sys.exit("the program could not load %s" % path)
                times.append(seconds)
            ratios.append(booked_loads[-1] / loads[-1])
            empties.append(timed([program], quit_path)[0])
        load = statistics.median(loads)
        print("loading %d accounts and ending, median of %d (best): %.3f s (%.3f s);"
              " without a file %.4f s" % (args.load_accounts, args.runs, load, min(loads),
                                          statistics.median(empties)))
        print("  goal at most %.1f s: %s" % (TARGET_LOAD_SECONDS,
                                             "met" if load <= TARGET_LOAD_SECONDS else "NOT met"))
        ratio = statistics.median(ratios)
        print("the same with %d further bookings: %.3f s (%.3f s), %.2f times as long"
              " (median of the pairs)" % (args.further_bookings, statistics.median(booked_loads),
                                          min(booked_loads), ratio))
        print("  goal at most %.1f times: %s" % (TARGET_BOOKINGS_RATIO,
                                               "met" if ratio <= TARGET_BOOKINGS_RATIO
                                               else "NOT met"))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
