// The program's standard input, output and error, read and written through their
// descriptors and checked as cat checks them: a read that fails is an error, never the
// end of the input, and a write that fails is remembered, so that the program can end
// with an error instead of success with its output lost.  A descriptor the program was
// started without (tobrane <&-, >&-) fails as it should: EBADF.
#pragma once

#include <functional>
#include <streambuf>
#include <vector>

namespace ide {

// Reads a descriptor, which it leaves open.  A failed read raises std::ios_base::failure
// with the error's code (ScriptReader names it), EINTR aside.  When given, await is
// called before each read: it waits for the descriptor as the caller would, and false
// from it is the end of the input.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd, std::function<bool(int fd)> await = {});

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::function<bool(int fd)> await_;
  std::vector<char> buffer_;
};

// Writes a descriptor, which it leaves open: buffered, up to each line's end when the
// descriptor is a terminal, else until flushed or full.  The first write that fails
// (short writes are written on, EINTR aside) is kept, and from then on nothing more is
// written: the stream writing through it gets its badbit.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // The error of the first write that failed; 0 while everything went out.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  bool byLine_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// std::cout and std::cerr write through DescriptorOutput while this lives.
class StandardOutputs {
 public:
  StandardOutputs();
  ~StandardOutputs();
  StandardOutputs(const StandardOutputs&) = delete;
  StandardOutputs& operator=(const StandardOutputs&) = delete;

  // Flushes both and gives the exit status the program ends with: status, or 1 when a
  // write failed.  A failed write of standard output is said on standard error.
  int Finish(int status);

 private:
  DescriptorOutput out_;
  DescriptorOutput err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

}  // namespace ide
