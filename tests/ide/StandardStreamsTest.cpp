// tobrane's standard input and output as a shell may hand them over: closed, open the
// wrong way, a directory, a full disk, endless.  A session that cannot read its input
// or write its output ends with exit status 1 and says why on standard error, at a
// prompt too; it never ends as if it had run to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that tobrane gets
// the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of its own, gone after the test.
class Scratch : public mvtest::ScratchFolder {
 public:
  Scratch() : ScratchFolder("tobrane-io") {}
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a missing
// capture looks like no output.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What one of the program's standard descriptors is when it starts.
struct Stream {
  // Captured differs by direction: an output goes to a file that is read back, while an input has
  // nothing to capture and is /dev/null, which ends at once.
  enum Kind { Path, Closed, WriteOnly, Captured } kind = Captured;
  std::string path;  // read from (input) or written to (output) for Path
};
Stream From(const fs::path& path) {
  return {Stream::Path, path.string()};
}
const Stream kClosed{Stream::Closed, ""};
const Stream kWriteOnly{Stream::WriteOnly, ""};
const Stream kCaptured{};
// On Linux this device opens normally and fails each write with ENOSPC, so a full disk can be had
// without filling one.
const Stream kFull{Stream::Path, "/dev/full"};

struct Outcome {
  // Stays -1 if the program could not be started or was ended by a signal; an exit status is 0 to
  // 255, so no case can mistake the one for the other.
  int status = -1;
  std::string out, err;
};

// Runs tobrane with these arguments and standard input and output; standard error is
// always captured.
Outcome Run(const Scratch& scratch, const std::vector<std::string>& args, const Stream& in,
            const Stream& out) {
  // The names are the same for each run in a scratch folder and the files are truncated on
  // opening, so runs that share a folder must follow one another.
  const fs::path outFile = scratch.Path() / "stdout";
  const fs::path errFile = scratch.Path() / "stderr";
  // These actions are carried out in the child, in the order they were added and before tobrane
  // starts; the test's own descriptors stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (in.kind) {
    case Stream::Path:
      posix_spawn_file_actions_addopen(&actions, 0, in.path.c_str(), O_RDONLY, 0);
      break;
    case Stream::Closed:
      // Descriptor 0 stays closed although files are opened after it: each is moved to the number
      // named for it, 1 or 2.
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
    case Stream::WriteOnly:
      // The descriptor is valid here, but a read from it fails with EBADF, the same error that a
      // closed one gives. That is why both cases expect the same message.
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_WRONLY, 0);
      break;
    case Stream::Captured:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
  }
  switch (out.kind) {
    case Stream::Path:
      // Without O_CREAT, so an output path has to exist already, as /dev/full does.
      posix_spawn_file_actions_addopen(&actions, 1, out.path.c_str(), O_WRONLY, 0);
      break;
    case Stream::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case Stream::WriteOnly:
    case Stream::Captured:
      posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // posix_spawn asks for pointers to non-const characters but does not change the strings. They
  // point into args, which outlives the call.
  std::vector<char*> argv{const_cast<char*>("tobrane")};
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  // The list has no length of its own; the null pointer ends it.
  argv.push_back(nullptr);
  Outcome outcome;
  pid_t child = 0;
  // Returns the error number itself instead of setting errno, so that is what the failure below
  // prints.
  const int spawned = posix_spawn(&child, MV_TOBRANE_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "tobrane could not be started: " << spawned;
    return outcome;
  }
  int status = 0;
  // Waiting also makes sure that both files are complete before they are read.
  if (waitpid(child, &status, 0) == child && WIFEXITED(status))
    outcome.status = WEXITSTATUS(status);
  if (out.kind == Stream::Captured) outcome.out = Read(outFile);
  outcome.err = Read(errFile);
  return outcome;
}

constexpr const char* kScript = "program app\nunit 1 main.c\nsay the session ran\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  Stream in, out;
  int status;
  std::string err;
};

// Compares standard error whole, so a successful run must leave it empty and a failing one may say
// nothing beyond its one message.
void Check(const Scratch& scratch, const Case& c) {
  SCOPED_TRACE(c.name);
  const Outcome outcome = Run(scratch, c.args, c.in, c.out);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  EXPECT_EQ(outcome.err, c.err);
  // The shutdown line proves that the session ran to its end. It is asked for only where the
  // output was kept and success is expected.
  if (c.out.kind == Stream::Captured && c.status == 0) {
    EXPECT_NE(outcome.out.find("== the IDE shuts down"), std::string::npos) << outcome.out;
  }
}

TEST(StandardStreams, OutputThatCannotBeWrittenEndsTheSessionWithStatus1) {
  Scratch scratch;
  const std::string script = scratch.File("s.session", kScript).string();
  const std::string full = "tobrane: the output cannot be written: No space left on device\n";
  const std::string closed = "tobrane: the output cannot be written: Bad file descriptor\n";
  // The script comes from a named file, so only the output differs between the cases. The first is
  // the control: it shows that the same script succeeds when its output can be written.
  const Case cases[] = {
      {"written", {script}, kCaptured, kCaptured, 0, ""},
      {"to a full disk", {script}, kCaptured, kFull, 1, full},
      {"the help to a full disk", {"--help"}, kCaptured, kFull, 1, full},
      {"to a closed standard output", {script}, kCaptured, kClosed, 1, closed},
  };
  for (const Case& c : cases)
    Check(scratch, c);
}

TEST(StandardStreams, InputThatCannotBeReadIsAnErrorNeverAnEmptyScript) {
  Scratch scratch;
  const std::string script = scratch.File("s.session", kScript).string();
  const std::string badDescriptor = "stdin:1: the script cannot be read: Bad file descriptor\n";
  const std::string directory = "stdin:1: the script cannot be read: Is a directory\n";
  // A directory can be opened for reading, and only the read fails. The error thus arises in
  // tobrane and not while it is being started.
  const Stream folder = From(scratch.Path());
  // Without arguments, and with "-", the script is read from standard input. The last case sets
  // the bound: a closed input is no error if the script comes from a file and the input is not
  // needed.
  const Case cases[] = {
      {"read", {}, From(script), kCaptured, 0, ""},
      {"closed", {}, kClosed, kCaptured, 1, badDescriptor},
      {"closed, named as the script", {"-"}, kClosed, kCaptured, 1, badDescriptor},
      {"open for writing only", {}, kWriteOnly, kCaptured, 1, badDescriptor},
      {"a directory", {}, folder, kCaptured, 1, directory},
      {"closed, and never read", {script}, kClosed, kCaptured, 0, ""},
  };
  for (const Case& c : cases)
    Check(scratch, c);
}

TEST(StandardStreams, APromptEndsWithStatus1WhereItsInputIsReadNoFurther) {
  Scratch scratch;
  std::string manyLines = "say x <<END\n";
  // The <= makes 1048577 empty lines, one more than allowed. At one byte each they stay far below
  // 16 MiB, so the limit on lines is the one that is hit.
  for (int i = 0; i <= 1 << 20; ++i)
    manyLines += "\n";
  std::string longText = "say x <<END\n";
  const std::string line(99, 'x');
  // Each round adds 100 bytes to the 12 of the first line. The loop stops at 16777312 bytes, of
  // which 16777300 are the here-document's, 84 more than allowed. That takes 167773 lines, well
  // within the limit on lines.
  while (longText.size() <= (std::size_t{16} << 20))
    longText += line + "\n";
  // -i asks for the prompt, although the input is no terminal. Neither of the two large inputs
  // holds an END, so the limit must be reported before its absence is. /dev/zero gives bytes
  // without end and no line end among them; without a limit on the line this case would not
  // finish.
  const Case cases[] = {
      {"a line without end",
       {"-i"},
       From("/dev/zero"),
       kCaptured,
       1,
       "stdin:1: the line is longer than 16 MiB (16777216 bytes); the script is read no further\n"},
      {"a here-document of too many lines",
       {"-i"},
       From(scratch.File("lines", manyLines)),
       kCaptured,
       1,
       "stdin:1: the here-document begun here has more than 1048576 lines; the script is read "
       "no further\n"},
      {"a here-document too long",
       {"-i"},
       From(scratch.File("long", longText)),
       kCaptured,
       1,
       "stdin:1: the here-document begun here is longer than 16 MiB (16777216 bytes); the script "
       "is read no further\n"},
      {"a directory",
       {"-i"},
       From(scratch.Path()),
       kCaptured,
       1,
       "stdin:1: the script cannot be read: Is a directory\n"},
      {"closed",
       {"-i"},
       kClosed,
       kCaptured,
       1,
       "stdin:1: the script cannot be read: Bad file descriptor\n"},
  };
  for (const Case& c : cases)
    Check(scratch, c);
}

}  // namespace
