// SPDX-License-Identifier: MIT
#include "console/output_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace konto {
namespace {

// A sink that records its syncs.
class Sink : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    // Zero reports success to whoever called pubsync; -1 would mean failure.
    return 0;
  }
};

TEST(OutputBuffer, HoldsTextUntilDeliveredAndSyncsOnlyOnFlush) {
  Sink sink;
  OutputBuffer buffer(sink);
  buffer.append("Wahl: ");
  char* const room = buffer.room(8);
  std::memcpy(room, "42", 2);
  // Room for 8 was asked but only 2 characters were written; commit takes the end of the written
  // part, so just "42" joins the text.
  buffer.commit(room + 2);
  EXPECT_EQ(sink.str(), "");
  buffer.deliver();
  EXPECT_EQ(sink.str(), "Wahl: 42");
  // The text has reached the sink without a sync; the flush below brings the count to 1.
  EXPECT_EQ(sink.syncs, 0);
  buffer.append("\n");
  buffer.flush();
  EXPECT_EQ(sink.str(), "Wahl: 42\n");
  EXPECT_EQ(sink.syncs, 1);
}

TEST(OutputBuffer, TextsBeyondItsSizeKeepTheirOrder) {
  Sink sink;
  OutputBuffer buffer(sink);
  const std::string big(1'000'000, 'b');  // more than the buffer holds
  buffer.append("a");
  buffer.append(big);
  char* const room = buffer.room(1);
  *room = 'c';
  buffer.commit(room + 1);
  buffer.deliver();
  // Comparing inside EXPECT_TRUE keeps a failure from printing both million-character strings.
  EXPECT_TRUE(sink.str() == "a" + big + "c");
}

}  // namespace
}  // namespace konto
