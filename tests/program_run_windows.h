// SPDX-License-Identifier: MIT
#pragma once

// The Windows form of the test runner, included by program_run.h: the child
// made by CreateProcess with standard input from a file and standard output
// through an anonymous pipe, both handed over as they are, so that the
// program sees what a script on Windows gives it.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace konto::testing {

// A file in the folder of GetTempPath (TMP or TEMP).
inline std::string makeTemporaryFile(const char* tag, std::string_view contents) {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, tag, 0, path) == 0) {
    ADD_FAILURE() << "cannot make a temporary file";
    return "";
  }
  std::ofstream file(path, std::ios::binary);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!file.flush()) {
    ADD_FAILURE() << "cannot write " << path;
  }
  return path;
}

// One argument as the C runtime's command-line splitting gives it back.
inline std::string quotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

// The exit code that a child killed at a bound gets.
constexpr UINT kKilledAtBound = 0xDEAD;

// Milliseconds left until `deadline`, at least 0.
inline DWORD millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads the child's output until the child closes it, within the limits,
// then waits for the child until the deadline. A child that writes too much
// or takes too long is killed. Closes both handles.
inline void collect(HANDLE process, HANDLE output, const Limits& limits, ProgramRun& run) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limits.time;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr)) {
      break;  // the child's end is closed and everything is read
    }
    if (available == 0) {
      if (millisecondsUntil(deadline) == 0) {
        run.boundHit = "time";
        break;
      }
      Sleep(1);
      continue;
    }
    DWORD got = 0;
    const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    if (!ReadFile(output, buffer.data(), want, &got, nullptr) || got == 0) {
      break;
    }
    run.output.append(buffer.data(), got);
    if (run.output.size() > limits.outputBytes) {
      run.boundHit = "output";
      break;
    }
  }
  CloseHandle(output);
  if (run.boundHit.empty() && WaitForSingleObject(process, millisecondsUntil(deadline)) != 0) {
    run.boundHit = "time";
  }
  if (!run.boundHit.empty()) {
    TerminateProcess(process, kKilledAtBound);
  }
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) {
    run.exitStatus = static_cast<int>(code);
  }
  FILETIME created, ended, kernel, user;
  if (GetProcessTimes(process, &created, &ended, &kernel, &user)) {
    const auto seconds = [](const FILETIME& t) {
      return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime) /
             1e7;
    };
    run.cpuSeconds = seconds(kernel) + seconds(user);
  }
  CloseHandle(process);
  run.took = std::chrono::steady_clock::now() - start;
}

// Runs `arguments` (the program found as CreateProcess finds it, first in
// the folder of this test program; each argument UTF-8, handed over in
// UTF-16 whatever the ANSI code page holds) with `input` as its standard
// input and its standard output collected, standard error left as it is.
inline ProgramRun runBounded(std::vector<std::string> arguments, const std::string& input,
                             std::vector<std::string> environment, const Limits& limits = {}) {
  ProgramRun run;
  const TemporaryFile in("in", input);
  if (in.path().empty()) {
    return run;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE inputFile =
      CreateFileA(in.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (inputFile == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open " << in.path();
    return run;
  }
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    CloseHandle(inputFile);
    ADD_FAILURE() << "cannot make a pipe";
    return run;
  }
  // Only the child's end goes to the child, so that its closing ends the
  // output.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::string commandLine;
  for (const std::string& argument : arguments) {
    commandLine += (commandLine.empty() ? "" : " ") + quotedArgument(argument);
  }
  std::string block;
  for (const std::string& variable : environment) {
    block += variable + '\0';
  }
  block += '\0';
  block += '\0';

  std::wstring wideCommandLine(commandLine.size() + 1, L'\0');
  wideCommandLine.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, wideCommandLine.data(),
                          static_cast<int>(wideCommandLine.size())) -
      1));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputFile;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, 0,
                                      block.data(), nullptr, &startup, &child);
  const DWORD startError = started ? 0 : GetLastError();
  CloseHandle(inputFile);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << startError;
    return run;
  }
  CloseHandle(child.hThread);
  collect(child.hProcess, readEnd, limits, run);
  return run;
}

}  // namespace konto::testing
