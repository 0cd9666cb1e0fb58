// SPDX-License-Identifier: MIT
#include "program/program.h"
#include "terminal/terminal.h"

// The exit status is 0 unless the command line or the account file fails,
// or a signal ends the run.
int main(int argc, char** argv) {
  return konto::runProgram(konto::programArguments(argc, argv));
}
