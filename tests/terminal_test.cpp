// SPDX-License-Identifier: MIT
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "program_run.h"

namespace {

// Texts of every size, and a flush between them, into a file: the file
// receives all of them in order. The file is the tests' own temporary one:
// under wine, with other tests running beside it, tmpfile now and then gives
// no file at all (msvcrt reports an invalid parameter).
TEST(DescriptorOutput, WritesEveryTextInOrder) {
  const konto::testing::TemporaryFile temporary("output");
  ASSERT_FALSE(temporary.path().empty());
  std::FILE* file = std::fopen(temporary.path().c_str(), "w+b");
  ASSERT_NE(file, nullptr) << temporary.path();
  const std::size_t sizes[] = {3, 10, 40, 5000, 1, 5000, 4096, 4095, 70000, 0, 2, 16, 17};
  std::string expected;
  {
    konto::DescriptorOutput output(fileno(file));
    std::ostream out(&output);
    char letter = 'a';
    for (const std::size_t size : sizes) {
      const std::string text(size, letter++);
      out << text;
      expected += text;
    }
    out.flush();
    out << "end";
    expected += "end";
  }
  std::rewind(file);
  std::string written;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    written += static_cast<char>(c);
  }
  std::fclose(file);
  EXPECT_TRUE(written == expected) << written.size() << " bytes instead of " << expected.size();
}

// The devices that Windows keeps in every folder, however the name is
// written, and names that only look like them.
TEST(WindowsDeviceNames, AreToldByTheirLastPart) {
  const struct {
    const char* path;
    bool device;
  } cases[] = {
      {"CON", true},
      {"prn", true},
      {"Aux.db", true},
      {"nul.tar.gz", true},
      {"COM1", true},
      {"com9.db", true},
      {"LPT5", true},
      {"C:\\Daten\\com1.db", true},
      {"C:\\Daten/aux.db", true},
      {"C:aux", true},
      {"\\\\.\\COM3", true},
      {"NUL.", true},
      {"nul...", true},
      {"con  ", true},
      {"aux .txt", true},
      {"COM1:", true},
      {"COM\xC2\xB9", true},
      {"lpt\xC2\xB3.db", true},
      {"", false},
      {"COM0", false},
      {"COM10", false},
      {"LPT", false},
      {"console.db", false},
      {"nul2", false},
      {"aux_alt.db", false},
      {".con", false},
      {" con", false},
      {"CON\\konten.db", false},
      {"konten.db", false},
      {"COM\xC2\xB4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(konto::isWindowsDeviceName(c.path), c.device);
  }
}

}  // namespace
