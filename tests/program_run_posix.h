// SPDX-License-Identifier: MIT
#pragma once

// The POSIX form of the test runner, included by program_run.h: standard
// input from a file, standard output through a pipe, the child in a process
// group of its own so that killing it takes whatever it started along.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace konto::testing {

// A file in TMPDIR (or /tmp).
inline std::string makeTemporaryFile(const char* tag, std::string_view contents) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/konto-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    ADD_FAILURE() << "cannot make a temporary file " << pattern;
    return "";
  }
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t count = ::write(fd, contents.data() + done, contents.size() - done);
    if (count <= 0) {
      ADD_FAILURE() << "cannot write " << pattern;
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  ::close(fd);
  return pattern;
}

// The strings as the argument or environment vector of exec.
inline std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `arguments` (the command found on PATH) with exactly `environment`
// and the descriptors that `actions` sets up. The child starts with no
// signal blocked and the signals that tests look at at their default
// action, whatever the test runner left behind. It leads a process group
// of its own (or, with POSIX_SPAWN_SETSID in `flags`, a session), so that
// killing it takes whatever it started along. Returns the child's id, or -1.
inline pid_t spawnChild(std::vector<std::string> arguments, std::vector<std::string> environment,
                        const posix_spawn_file_actions_t* actions, short flags = 0) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    sigaddset(&defaults, s);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  if ((flags & POSIX_SPAWN_SETSID) == 0) {
    flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(
      &attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(environment);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, &attributes, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Kills the child and everything in its process group.
inline void killAll(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Milliseconds left until `deadline`, at least 0.
inline int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits for the child with the deadline, killing it when the deadline has
// passed, and records how it ended. Always reaps the child.
inline void reap(pid_t pid, std::chrono::steady_clock::time_point deadline, ProgramRun& run) {
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid || (done < 0 && errno != EINTR)) {
      break;
    }
    if (millisecondsUntil(deadline) == 0) {
      if (run.boundHit.empty()) {
        run.boundHit = "time";
      }
      killAll(pid);
      while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the child's output from `fd` (closed here; -1 for none) until the
// child closes it, within the limits, then reaps the child. A child that
// writes too much or takes too long is killed.
inline void collect(pid_t pid, int fd, const Limits& limits, ProgramRun& run) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limits.time;
  char buffer[64 * 1024];
  while (fd >= 0) {
    pollfd ready{fd, POLLIN, 0};
    const int count = ::poll(&ready, 1, millisecondsUntil(deadline));
    if (count == 0) {
      run.boundHit = "time";
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(got));
    if (run.output.size() > limits.outputBytes) {
      run.boundHit = "output";
      break;
    }
  }
  if (!run.boundHit.empty()) {
    killAll(pid);
  }
  if (fd >= 0) {
    ::close(fd);
  }
  reap(pid, deadline, run);
  run.took = std::chrono::steady_clock::now() - start;
}

// Runs `arguments` with `input` as its standard input and its standard
// output collected, standard error left as it is.
inline ProgramRun runBounded(std::vector<std::string> arguments, const std::string& input,
                             std::vector<std::string> environment, const Limits& limits = {}) {
  ProgramRun run;
  const TemporaryFile in("in", input);
  int pipeEnds[2];
  if (in.path().empty() || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot set up the run";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.path().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const pid_t pid = spawnChild(std::move(arguments), std::move(environment), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    ADD_FAILURE() << "cannot start the program";
    return run;
  }
  collect(pid, pipeEnds[0], limits, run);
  return run;
}

}  // namespace konto::testing
