// SPDX-License-Identifier: MIT
#pragma once

// A program that runs while the test goes on: its input written piece by
// piece, its output read as it comes. POSIX only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "account_file_support.h"
#include "program_run.h"

namespace konto::testing {

// The program with standard input from a pipe that the test writes piece by
// piece, standard output read as it comes, standard error into a file. It
// is killed, if it still runs, when this object goes away.
class LiveProgram {
 public:
  // `name` tells the standard error files of several programs in one
  // folder apart.
  LiveProgram(const TemporaryFolder& folder, std::vector<std::string> arguments,
              const std::string& name = "live")
      : errorFile(folder.file(name + "-stderr.txt")) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot make the pipes";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), KONTO_BINARY);
    pid = spawnChild(std::move(arguments), {"LC_ALL=C"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
    if (pid < 0) {
      ADD_FAILURE() << "cannot start the program";
    }
  }
  ~LiveProgram() {
    if (pid > 0) {
      killAll(pid);
      reap();
    }
    closeInput();
    if (output >= 0) {
      ::close(output);
    }
    std::remove(errorFile.c_str());
  }
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  void write(const std::string& text) {
    // A program that has ended takes no more input; that is for the caller
    // to find in its output and status.
    const auto old = std::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (input >= 0 && done < text.size()) {
      const ssize_t count = ::write(input, text.data() + done, text.size() - done);
      if (count <= 0) {
        break;
      }
      done += static_cast<std::size_t>(count);
    }
    std::signal(SIGPIPE, old);
  }

  void closeInput() {
    if (input >= 0) {
      ::close(input);
      input = -1;
    }
  }

  // Reads what the program wrote until `enough` says so, the output ends or
  // the time is up. Returns whether `enough` said so.
  template <typename Enough>
  bool readUntil(Enough enough, std::chrono::milliseconds within = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!enough(text)) {
      if (!readSome(millisecondsUntil(deadline))) {
        return enough(text);
      }
    }
    return true;
  }

  // Ends the program with SIGKILL and takes the rest of its output.
  void kill() {
    killAll(pid);
    reap();
    readUntil([](const std::string&) { return false; }, std::chrono::seconds(5));
  }

  // Ends the input, takes the rest of the output and the exit status.
  int finish() {
    closeInput();
    readUntil([](const std::string&) { return false; });
    return reap();
  }

  const std::string& shown() const { return text; }
  std::string errors() const { return bytesOf(errorFile); }

 private:
  bool readSome(int timeoutMilliseconds) {
    pollfd ready{output, POLLIN, 0};
    if (output < 0 || ::poll(&ready, 1, timeoutMilliseconds) <= 0) {
      return false;
    }
    char buffer[64 * 1024];
    const ssize_t got = ::read(output, buffer, sizeof buffer);
    if (got <= 0) {
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    return text.size() < (std::size_t{64} << 20);
  }

  int reap() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        killAll(pid);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string errorFile;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string text;
};

}  // namespace konto::testing
