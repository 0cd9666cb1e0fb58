// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes are an account file and its log, as a
// file that came from elsewhere may be; the program opens them and, where
// it takes them, serves a short session on them. The input is the file's
// length as four bytes (little-endian, cut to what follows), the file, and
// the log (none when nothing is left); the seeds in fuzz/file-corpus/ are
// files that the program made, so that the fuzzer changes their header,
// pages, rows and log. Every outcome must be one of the two the program
// has:
// - a refusal with its German message, the file and its log left byte for
//   byte as they were;
// - a load whose account list is well formed (see listFault), then the
//   session, which ends with the farewell or with the German message of a
//   change or an end that could not be saved.
// Invalid memory accesses, undefined behaviour and leaks are reported by
// the sanitizers the target is built with, a hang by libFuzzer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "accounts/account_list.h"
#include "console/console.h"
#include "dialogs/main_menu.h"
#include "list_invariants.h"
#include "store/account_file.h"

namespace {

constexpr std::size_t kLengthBytes = 4;

// Opens an account, books on it, shows it and closes it again; an account
// of the file with the same number is the one served.
constexpr std::string_view kSession =
    "1\n1\n1\nFuzz\n424242\n3\n3\n"
    "2\n424242\n2\n5\n3\n1\n1\n4\n"
    "1\n2\n424242\n3\n3\n";

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "account_file_fuzzer: %s\n", what.c_str());
  std::abort();
}

// A folder of this process's own for the files, made once.
const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("konto-file-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return made;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "(missing)";
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLengthBytes) {
    return 0;
  }
  std::size_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    length |= static_cast<std::size_t>(data[i]) << (8 * i);
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + kLengthBytes,
                              size - kLengthBytes);
  length = length < rest.size() ? length : rest.size();
  const std::filesystem::path file = folder() / "konten.db";
  const std::filesystem::path log = folder() / "konten.db-wal";
  std::error_code error;
  std::filesystem::remove(log, error);
  writeFile(file, rest.substr(0, length));
  if (length < rest.size()) {
    writeFile(log, rest.substr(length));
  }
  const std::string fileBefore = bytesOf(file);
  const std::string logBefore = bytesOf(log);

  konto::AccountFile accounts;
  konto::AccountList list;
  if (!accounts.open(file.string(), list)) {
    if (!accounts.failure().starts_with("Die Kontodatei \"")) {
      fault("a refusal without its message: " + accounts.failure());
    }
    if (bytesOf(file) != fileBefore || bytesOf(log) != logBefore) {
      fault("a refused file was changed: " + accounts.failure());
    }
    return 0;
  }
  const std::string listFault = konto::testing::listFault(list);
  if (!listFault.empty()) {
    fault("the loaded list: " + listFault);
  }
  std::istringstream in{std::string(kSession)};
  std::ostringstream out;
  {
    konto::Console console(in, out);
    konto::runMainMenu(console, list, &accounts);
  }
  const bool ended = accounts.close();
  if (!ended && accounts.failure().empty()) {
    fault("a failed end without its message");
  }
  if (ended && !out.view().ends_with(konto::kFarewell)) {
    fault("the session neither ended with the farewell nor said why");
  }
  const std::string afterFault = konto::testing::listFault(list);
  if (!afterFault.empty()) {
    fault("the list after the session: " + afterFault);
  }
  return 0;
}
