// SPDX-License-Identifier: MIT
#pragma once

// A program in a real terminal: a detached tmux session of fixed size on a
// private server of the test's own, driven with send-keys and read back with
// capture-pane until a deadline. The Linux terminal tests run the program
// in it, the wine console tests wine's cmd.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_run.h"

namespace konto::testing {

class TmuxPane {
 public:
  struct Start {
    // Run through sh in an 80x30 pane.
    std::string command = {};
    // The folder the command starts in; empty: the test's own.
    std::string folder = {};
    // Given to the server beside PATH, LANG and TERM, and so to the command.
    std::vector<std::string> environment = {};
    // How long a wait looks before it gives up, and how often it looks.
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(10);
    std::chrono::steady_clock::duration pollInterval = std::chrono::milliseconds(20);
  };

  explicit TmuxPane(const std::string& command) : TmuxPane(Start{.command = command}) {}
  // The server runs in a UTF-8 locale, so that the pane shows what the
  // program writes, whatever the encoding.
  explicit TmuxPane(Start start)
      : socket("konto-pane-" + std::to_string(::getpid()) + "-" + std::to_string(next++)),
        environment(std::move(start.environment)),
        deadline(start.deadline),
        pollInterval(start.pollInterval) {
    environment.insert(environment.begin(), {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm"});
    std::vector<std::string> session{"new-session", "-d", "-s", "k", "-x", "80", "-y", "30"};
    if (!start.folder.empty()) {
      session.insert(session.end(), {"-c", start.folder});
    }
    session.push_back(start.command);
    tmux(std::move(session));
    tmux({"set-option", "-t", "k", "remain-on-exit", "on"});
  }
  ~TmuxPane() { tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Whether tmux can be run at all; a test without it is skipped.
  static bool available() {
    return runCaptured({"tmux", "-V"}, {"PATH=/usr/bin:/bin"}).exitStatus == 0;
  }

  // Keys as send-keys names them ("Enter", "Up", "C-c", or text).
  void send(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "k"});
    tmux(std::move(keys));
  }
  // The line as it stands, then Enter.
  void type(const std::string& line) {
    send({"-l", line});
    send({"Enter"});
  }
  // What the pane shows, a line a row; capture-pane drops the blanks at the
  // end of each row.
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "k"}); }

  // Polls the screen until `done` holds, for the pane's deadline or for
  // `limit`; a wait that gives up is a test failure showing the screen,
  // unless `report` is false.
  bool waitFor(const std::function<bool(const std::string&)>& done) {
    return waitFor(done, deadline, true);
  }
  bool waitFor(const std::function<bool(const std::string&)>& done,
               std::chrono::steady_clock::duration limit, bool report) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done(screen())) {
        return true;
      }
      std::this_thread::sleep_for(pollInterval);
    }
    if (report) {
      ADD_FAILURE() << "gave up waiting; the pane shows:\n" << screen();
    }
    return false;
  }
  // Waits until the screen shows `text` as shown() writes it.
  bool waitForText(const std::string& text) {
    const std::string onScreen = shown(text);
    return waitFor([&](const std::string& s) { return s.find(onScreen) != std::string::npos; });
  }
  // Whether the screen shows `text` as shown() writes it.
  bool shows(const std::string& text) { return screen().find(shown(text)) != std::string::npos; }

  // A text the program writes as the pane shows it: without the blanks at
  // the end of a line or of the text, and the Latin-1 ö in UTF-8.
  static std::string shown(const std::string& text) {
    constexpr char kLatin1Oe = '\xF6';
    std::string result;
    std::size_t blanks = 0;
    for (const char c : text) {
      if (c == ' ') {
        ++blanks;
        continue;
      }
      if (c != '\n') {
        result.append(blanks, ' ');
      }
      blanks = 0;
      if (c == kLatin1Oe) {
        result += "\xC3\xB6";
      } else {
        result += c;
      }
    }
    return result;
  }

 private:
  std::string tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return runCaptured(std::move(arguments), environment).output;
  }

  static inline int next = 0;
  std::string socket;
  std::vector<std::string> environment;
  std::chrono::steady_clock::duration deadline;
  std::chrono::steady_clock::duration pollInterval;
};

}  // namespace konto::testing
