#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

namespace konto {

// The edge of the program: the only code that touches file descriptors.
// What the console learns about the standard streams is decided here once,
// at start, and handed to the console through this object.
class Terminal {
 public:
  // Neither stream is a terminal: plain screen control, the ö as 0xF6.
  Terminal() = default;

  // Standard output is a terminal that can clear its screen.
  bool clearsScreen() const { return outputClears; }
  // Standard input is a terminal that can deliver a single key press.
  bool waitsForKey() const { return inputIsTerminal; }
  // The console's encoding is UTF-8.
  bool writesUtf8() const { return utf8; }

 private:
  bool outputClears = false;
  bool inputIsTerminal = false;
  bool utf8 = false;
};

// A stream buffer over a readable file descriptor. Each refill takes what
// one read(2) delivers, up to a large block, so a pipe is read in big pieces
// while a terminal still hands over each line as soon as it is typed.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd, std::size_t blockSize = 64 * 1024);

 protected:
  int_type underflow() override;

 private:
  int fd;
  std::vector<char> block;
};

// A stream buffer over a writable file descriptor; writes in large blocks
// and only when full or synced.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd, std::size_t blockSize = 64 * 1024);
  ~DescriptorOutput() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool drain();

  int fd;
  std::vector<char> block;
  // A write error (the reader went away) makes later output a no-op.
  bool broken = false;
};

// The process's standard input and output as streams, and what is known
// about them as terminals.
class StandardStreams {
 public:
  StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  std::istream& in() { return input; }
  std::ostream& out() { return output; }
  Terminal& terminal() { return facts; }

 private:
  DescriptorInput inputBuffer;
  DescriptorOutput outputBuffer;
  std::istream input;
  std::ostream output;
  Terminal facts;
};

}  // namespace konto
