#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Texts of every size, and a flush between them, into a file: the file
// receives all of them in order.
TEST(DescriptorOutput, WritesEveryTextInOrder) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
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

}  // namespace
