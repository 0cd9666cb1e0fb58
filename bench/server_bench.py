#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the server store: changes a second against bare libpq.

A throwaway PostgreSQL server of the benchmark's own (tests/pg_server.sh,
with fsync on), one database set up by the program. Each desk is the
program serving one customer with N deposits of 1 on an account of its
own; beside it bench/bare_libpq.cpp, libpq alone making the same
transactions (the row locked, the balance computed by the client, balance
and booking in one statement, the commit) from statements prepared once.
Both are timed as whole processes, connection included: once one desk,
once 8 desks at the same time, each on its own account. The two take turns
and the median of the pairs' ratios counts; the goal is at least 80% of
the bare program's changes a second. The added time per change is the
difference of the medians' times, divided by the changes.

The clients run on one processor (--cpu, default the last one allowed),
the server on the others. Needs python3, a C++ compiler, libpq-dev and
postgresql; about half a minute.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PROGRAM = os.path.join(REPO, "build", "kontoverwaltung")
TARGET_SHARE = 0.80
DEPOSITED = b"Der Auftrag wurde ausgefuehrt."


def build_bare(workdir):
    source = os.path.join(REPO, "bench", "bare_libpq.cpp")
    binary = os.path.join(workdir, "bare_libpq")
    compiler = os.environ.get("CXX", "c++")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libpq"], capture_output=True,
                           text=True).stdout.split() or ["-I/usr/include/postgresql", "-lpq"]
    subprocess.run([compiler, "-O2", "-std=c++20", source, "-o", binary] + flags, check=True)
    return binary


def psql(connection, sql):
    subprocess.run(["psql", "-q", "-X", "-v", "ON_ERROR_STOP=1", connection, "-c", sql],
                   check=True, stdout=subprocess.DEVNULL)


def run_all(commands, inputs, cpu):
    """Starts the commands at once; returns the wall seconds until all ended."""
    start = time.perf_counter()
    processes = []
    for command, stdin_path in zip(commands, inputs):
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        processes.append((subprocess.Popen(
            command, stdin=stdin, stdout=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"),
            preexec_fn=(lambda: os.sched_setaffinity(0, {cpu})) if cpu >= 0 else None), stdin))
    outputs = []
    for process, stdin in processes:
        out, _ = process.communicate()
        if stdin is not subprocess.DEVNULL:
            stdin.close()
        if process.returncode != 0:
            sys.exit("a client failed with status %d" % process.returncode)
        outputs.append(out)
    return time.perf_counter() - start, outputs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM)
    parser.add_argument("--changes", type=int, default=2000, help="deposits per desk (default 2000)")
    parser.add_argument("--runs", type=int, default=7, help="runs of each (default 7)")
    parser.add_argument("--cpu", type=int, default=None,
                        help="processor of the clients (default: the last one allowed; -1: any)")
    args = parser.parse_args()
    allowed = sorted(os.sched_getaffinity(0))
    cpu = allowed[-1] if args.cpu is None else args.cpu
    program = os.path.abspath(args.program)
    workdir = tempfile.mkdtemp(prefix="konto-server-bench-")
    state = os.path.join(workdir, "server.state")
    others = [c for c in allowed if c != cpu] or allowed
    server_env = dict(os.environ, KONTO_PG_FSYNC="on")
    try:
        bare = build_bare(workdir)
        subprocess.run(["taskset", "-c", ",".join(map(str, others)), "bash",
                        os.path.join(REPO, "tests", "pg_server.sh"), "start", state,
                        str(os.getpid())], check=True, env=server_env)
        with open(state) as f:
            folder, port = f.read().split()
        base = "host=%s port=%s user=postgres" % (folder, port)
        psql(base + " dbname=postgres", "CREATE DATABASE bench")
        connection = base + " dbname=bench"
        subprocess.run([program, "--server", connection, "--init"], check=True,
                       stdout=subprocess.DEVNULL)
        desks = 8
        opening = os.path.join(workdir, "open.in")
        with open(opening, "wb") as out:
            out.write(b"1\n1\n")
            for d in range(desks):
                out.write(b"2\nSchalter %d\n%d\n0\n1000\n" % (d, 9000 + d))
            out.write(b"3\n3\n3\n")
        subprocess.run([program, "--server", connection], stdin=open(opening, "rb"), check=True,
                       stdout=subprocess.DEVNULL)
        sessions = []
        for d in range(desks):
            path = os.path.join(workdir, "desk%d.in" % d)
            with open(path, "wb") as out:
                out.write(b"2\n%d\n" % (9000 + d) + b"2\n1\n" * args.changes + b"4\n3\n")
            sessions.append(path)

        print("changes a second, %d deposits a desk, median of %d (best), fsync on:" % (
            args.changes, args.runs))
        for count in (1, desks):
            program_rates, bare_rates, shares, added = [], [], [], []
            for run in range(args.runs):
                def program_run():
                    seconds, outputs = run_all(
                        [[program, "--server", connection]] * count, sessions[:count], cpu)
                    if any(o.count(DEPOSITED) != args.changes for o in outputs):
                        sys.exit("a desk did not confirm every deposit")
                    return seconds

                def bare_run():
                    return run_all([[bare, connection, str(9000 + d), str(args.changes)]
                                    for d in range(count)], [None] * count, cpu)[0]

                if run % 2 == 0:
                    p, b = program_run(), bare_run()
                else:
                    b, p = bare_run(), program_run()
                total = count * args.changes
                program_rates.append(total / p)
                bare_rates.append(total / b)
                shares.append(b / p)
                added.append((p - b) / args.changes)
            share = statistics.median(shares)
            print("  %d desk%s: program %6.0f (%.0f), bare libpq %6.0f (%.0f), program / bare"
                  " %5.1f%%   goal at least %.0f%%: %s; added time per change %+.1f us" % (
                      count, "" if count == 1 else "s", statistics.median(program_rates),
                      max(program_rates), statistics.median(bare_rates), max(bare_rates),
                      100 * share, 100 * TARGET_SHARE,
                      "met" if share >= TARGET_SHARE else "NOT met",
                      1e6 * statistics.median(added)))
    finally:
        if os.path.exists(state):
            subprocess.run(["bash", os.path.join(REPO, "tests", "pg_server.sh"), "stop", state])
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
