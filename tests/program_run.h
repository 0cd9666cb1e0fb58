// SPDX-License-Identifier: MIT
#pragma once

// Runs the built program (or another command) as a separate process, the way
// a script drives it: standard input from a file, standard output through a
// pipe that the test reads. Every run is bounded in time and in output; a
// run that reaches a bound is killed, and the run says which bound it was.
// Temporary files are removed on every way out. The process handling is the
// system's own: program_run_posix.h or program_run_windows.h.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace konto::testing {

struct Limits {
  // Generous for a sanitizer build on a busy machine; every test of the
  // program ends in a small part of it.
  std::chrono::milliseconds time{60'000};
  std::size_t outputBytes = std::size_t{256} << 20;
};

struct ProgramRun {
  std::string output;
  // POSIX: -1 unless the program exited normally. Windows: the exit code,
  // kKilledAtBound where the runner killed the program.
  int exitStatus = -1;
  int signal = 0;  // the signal that ended the program, 0 if none (POSIX)
  // Empty, or the bound that ended the run: then the child was killed.
  std::string boundHit;
  std::chrono::duration<double> took{};
  double cpuSeconds = 0;
};

// What a bound that was hit means, for a failure message.
inline std::string describeBound(const ProgramRun& run, const Limits& limits) {
  if (run.boundHit == "time") {
    return "the program ran longer than " + std::to_string(limits.time.count()) +
           " ms and was killed";
  }
  return "the program wrote more than " + std::to_string(limits.outputBytes) +
         " bytes and was killed";
}

// Makes a new file in the system's temporary folder with `contents`, its
// name marked with `tag`; returns its path, or an empty text (after a test
// failure) when that is not possible. Defined by the system's part.
inline std::string makeTemporaryFile(const char* tag, std::string_view contents);

// A temporary file, removed when this object goes away.
class TemporaryFile {
 public:
  explicit TemporaryFile(const char* tag, std::string_view contents = {})
      : name(makeTemporaryFile(tag, contents)) {}
  ~TemporaryFile() {
    if (!name.empty()) {
      std::remove(name.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return name; }

 private:
  std::string name;
};

}  // namespace konto::testing

// Each defines makeTemporaryFile and
//   ProgramRun runBounded(arguments, input, environment, limits)
// which runs `arguments` with `input` as its standard input, exactly
// `environment` as its environment, and its standard output collected.
#ifdef _WIN32
#include "program_run_windows.h"
#else
#include "program_run_posix.h"
#endif

namespace konto::testing {

// The built program with `input`; `environment` replaces its environment
// entirely. Reaching a bound fails the test.
inline ProgramRun runProgram(const std::string& input, std::vector<std::string> arguments = {},
                             std::vector<std::string> environment = {"LC_ALL=C"},
                             const Limits& limits = {}) {
  arguments.insert(arguments.begin(), KONTO_BINARY);
  ProgramRun run = runBounded(std::move(arguments), input, std::move(environment), limits);
  if (!run.boundHit.empty()) {
    ADD_FAILURE() << describeBound(run, limits);
  }
  return run;
}

// Runs a command found on PATH with no input and `environment` and returns
// its standard output. Reaching a bound fails the test.
inline ProgramRun runCaptured(std::vector<std::string> arguments,
                              std::vector<std::string> environment, const Limits& limits = {}) {
  ProgramRun run = runBounded(std::move(arguments), "", std::move(environment), limits);
  if (!run.boundHit.empty()) {
    ADD_FAILURE() << describeBound(run, limits);
  }
  return run;
}

}  // namespace konto::testing
