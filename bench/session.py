#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a scripted clerk's session for N accounts to standard output.

The session opens N accounts in one run of the creation dialog, simple and
extended ones alternating, with names of up to 15 characters and distinct
numbers; then serves each account once through the customer access
(statement, a deposit, a withdrawal); then closes them all in one run of
the bank menu, the oldest first or, with --newest-first, the newest first;
and ends the program.

The numbers are consecutive, as a bank hands them out, or, with
--scattered, spread over the whole positive range in no particular order.
"""

import argparse
import sys

FIRST_NUMBER = 10_000_000
# Odd, so i -> (i * MULTIPLIER + OFFSET) mod 2^31 is a bijection: distinct
# numbers for any N up to 2^31, in no particular order.
MULTIPLIER = 1103515245
OFFSET = 12345
NUMBER_RANGE = 1 << 31
LONGEST_NAME = 15
SHORTEST_NAME = 6
NAME_FILL = "abcdefghijklmno"


def account_number(i, scattered=False):
    if scattered:
        return (i * MULTIPLIER + OFFSET) % NUMBER_RANGE
    return FIRST_NUMBER + i


def holder_name(i):
    length = SHORTEST_NAME + i % (LONGEST_NAME - SHORTEST_NAME + 1)
    return ("Kunde%d" % i + NAME_FILL)[:length]


def opening(n, scattered=False):
    yield "1\n1\n"  # main menu: bank; bank menu: open accounts
    for i in range(n):
        number = account_number(i, scattered)
        if i % 2 == 0:
            yield "1\n%s\n%d\n" % (holder_name(i), number)
        else:
            balance = "%d,50" % (i % 1000)
            yield "2\n%s\n%d\n%s\n500\n" % (holder_name(i), number, balance)
    yield "3\n3\n"  # end of the creation dialog, end of the bank menu


def serving(n, scattered=False):
    for i in range(n):
        # customer access; statement, deposit 12.50, withdrawal 20, leave
        yield "2\n%d\n1\n2\n12,50\n3\n20\n4\n" % account_number(i, scattered)


def closing(n, newest_first, scattered=False):
    yield "1\n"  # main menu: bank
    order = range(n - 1, -1, -1) if newest_first else range(n)
    for i in order:
        yield "2\n%d\n" % account_number(i, scattered)
    yield "3\n"  # end of the bank menu


def session(n, newest_first=False, serve_and_close=True, scattered=False):
    """The session's text, piece by piece."""
    yield from opening(n, scattered)
    if serve_and_close:
        yield from serving(n, scattered)
        yield from closing(n, newest_first, scattered)
    yield "3\n"  # main menu: end


def write_session(out, n, newest_first=False, serve_and_close=True, scattered=False):
    pieces = []
    for piece in session(n, newest_first, serve_and_close, scattered):
        pieces.append(piece)
        if len(pieces) >= 65536:
            out.write("".join(pieces))
            pieces.clear()
    out.write("".join(pieces))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("accounts", type=int)
    parser.add_argument("--newest-first", action="store_true",
                        help="close the newest account first")
    parser.add_argument("--open-only", action="store_true",
                        help="only open the accounts, then end")
    parser.add_argument("--scattered", action="store_true",
                        help="numbers in no particular order instead of consecutive ones")
    args = parser.parse_args()
    write_session(sys.stdout, args.accounts, args.newest_first, not args.open_only,
                  args.scattered)


if __name__ == "__main__":
    main()
