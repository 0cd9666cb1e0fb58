#pragma once

// Runs the built program as a separate process with its standard input and
// output connected to files, the way a script drives it through pipes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace konto::testing {

struct ProgramRun {
  std::string output;
  int exitStatus = -1;  // -1 unless the program exited normally
};

inline std::string temporaryPath(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/konto-" + tag + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd >= 0) {
    ::close(fd);
  }
  return name.data();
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

// `environment` replaces the program's environment entirely.
inline ProgramRun runProgram(const std::string& input, std::vector<std::string> arguments = {},
                             std::vector<std::string> environment = {"LC_ALL=C"}) {
  const std::string inPath = temporaryPath("in");
  const std::string outPath = temporaryPath("out");
  std::ofstream(inPath, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> args{KONTO_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = nullTerminated(args);
  std::vector<char*> envp = nullTerminated(environment);

  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, KONTO_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      run.exitStatus = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream out(outPath, std::ios::binary);
  std::ostringstream text;
  text << out.rdbuf();
  run.output = text.str();
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  return run;
}

// Runs a command found on PATH with `environment` and returns its standard
// output. The exit status is -1 unless it exited normally.
inline ProgramRun runCaptured(std::vector<std::string> arguments,
                              std::vector<std::string> environment) {
  ProgramRun run;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(environment);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  if (spawned == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      run.exitStatus = WEXITSTATUS(status);
    }
  }
  return run;
}

}  // namespace konto::testing
