/*
 * Buffers reads and writes on file descriptors behind the standard stream classes. Input refills
 * its block once the get area is used up. Output gathers in a block that drain() empties when it
 * is full, synced or destroyed. StandardStreams ties one buffer of each kind to standard input and
 * output.
 */
#include "console/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace konto {

DescriptorInput::DescriptorInput(int fd, std::size_t blockSize) : fd(fd), block(blockSize) {
  // An empty get area sends the first read to underflow().
  setg(block.data(), block.data(), block.data());
}

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  ssize_t count;
  do {
    count = ::read(fd, block.data(), block.size());
  } while (count < 0 && errno == EINTR);
  // End of file and a read error both end the input.
  if (count <= 0) {
    return traits_type::eof();
  }
  setg(block.data(), block.data(), block.data() + count);
  return traits_type::to_int_type(*gptr());
}

DescriptorOutput::DescriptorOutput(int fd, std::size_t blockSize) : fd(fd), block(blockSize) {
  setp(block.data(), block.data() + block.size());
}

DescriptorOutput::~DescriptorOutput() {
  drain();
}

bool DescriptorOutput::drain() {
  // One write may take only part of the block, so the loop goes on from the first byte not taken.
  const char* data = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  while (left > 0 && !broken) {
    const ssize_t count = ::write(fd, data, left);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      broken = true;
      break;
    }
    data += count;
    left -= static_cast<std::size_t>(count);
  }
  // Empties the block after a failure too: what was not written is dropped.
  setp(block.data(), block.data() + block.size());
  return !broken;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
  std::streamsize written = 0;
  while (written < n) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!drain()) {
        return written;
      }
      room = epptr() - pptr();
    }
    // With 65,000 of 65,536 bytes held, a 1,000-byte text is split: 536 bytes fill the block, and
    // 464 follow once it is drained.
    const std::streamsize chunk = n - written < room ? n - written : room;
    std::memcpy(pptr(), s + written, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    written += chunk;
  }
  return written;
}

int DescriptorOutput::sync() {
  return drain() ? 0 : -1;
}

StandardStreams::StandardStreams()
    : inputBuffer(STDIN_FILENO),
      outputBuffer(STDOUT_FILENO),
      input(&inputBuffer),
      output(&outputBuffer) {}

}  // namespace konto
