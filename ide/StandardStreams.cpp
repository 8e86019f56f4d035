/*
 * Connects C++ streams to raw descriptors through buffers of their own, and keeps the errors that
 * plain streams would blur. Input is refilled by underflow once its buffer is used up. Output
 * gathers in the buffer until Drain writes it; overflow, xsputn, sync and the destructor all go
 * through Drain, which records the first failure. StandardOutputs swaps two such buffers into
 * std::cout and std::cerr, and Finish must run before it is destroyed for a failure to reach the
 * exit status.
 */
#include "ide/StandardStreams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <iostream>
#include <system_error>

namespace ide {

namespace {
constexpr std::size_t kBufferBytes = 64 << 10;
}  // namespace

DescriptorInput::DescriptorInput(int fd, std::function<bool(int fd)> await)
    : fd_(fd), await_(std::move(await)), buffer_(kBufferBytes) {}

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (await_ && !await_(fd_)) return traits_type::eof();
  ssize_t got;
  // Only the read is repeated after EINTR; await_ is not asked again.
  do
    got = read(fd_, buffer_.data(), buffer_.size());
  while (got < 0 && errno == EINTR);
  if (got < 0)
    throw std::ios_base::failure("read", std::error_code(errno, std::generic_category()));
  if (got == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(*gptr());
}

DescriptorOutput::DescriptorOutput(int fd)
    : fd_(fd), byLine_(isatty(fd) == 1), buffer_(kBufferBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() {
  Drain();
}

bool DescriptorOutput::Drain() {
  const char* next = pbase();
  const char* const end = pptr();
  while (error_ == 0 && next < end) {
    const ssize_t written = write(fd_, next, static_cast<std::size_t>(end - next));
    if (written < 0 && errno == EINTR) continue;
    if (written > 0)
      next += written;
    else
      error_ = written < 0 ? errno : EIO;  // nothing written and no error: it never will be
  }
  // The buffer is emptied even after a failure, so unsent bytes are dropped and later calls still
  // find room.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  // Drain has emptied the buffer, so there is room for c.
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (byLine_ && traits_type::to_char_type(c) == '\n' && !Drain()) return traits_type::eof();
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
  if (error_ != 0) return 0;
  std::streamsize done = 0;
  while (done < count) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize n = std::min(room, count - done);
    std::memcpy(pptr(), text + done, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    done += n;
  }
  // One newline anywhere sends the whole buffer, including an unfinished line after it.
  if (byLine_ && std::memchr(text, '\n', static_cast<std::size_t>(count)) && !Drain()) return 0;
  return done;
}

int DescriptorOutput::sync() {
  return Drain() ? 0 : -1;
}

StandardOutputs::StandardOutputs()
    : out_(STDOUT_FILENO),
      err_(STDERR_FILENO),
      oldOut_(std::cout.rdbuf(&out_)),
      oldErr_(std::cerr.rdbuf(&err_)) {}

StandardOutputs::~StandardOutputs() {
  // Flushed while the new buffers are still in place; they are destroyed after this body, so the
  // streams must have their old ones back by then.
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(oldOut_);
  std::cerr.rdbuf(oldErr_);
}

int StandardOutputs::Finish(int status) {
  // Standard output goes first, so that its failure can still be told on standard error.
  std::cout.flush();
  if (const int error = out_.Error()) {
    std::cerr << "tobrane: the output cannot be written: " << std::strerror(error) << "\n";
    status = 1;
  }
  std::cerr.flush();
  return err_.Error() ? 1 : status;
}

}  // namespace ide
