// tobrane: the stand-in IDE.  It loads the Marvolt package, makes its main window and
// lets a person, or a script, run a debugging session in it.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/sim/HostRules.h"
#include "ide/CommandTable.h"
#include "ide/Demo.h"
#include "ide/LiveCommands.h"
#include "ide/Prompt.h"
#include "ide/Runner.h"
#include "ide/Session.h"
#include "ide/Signals.h"
#include "ide/StandardStreams.h"
#include "ide/TemporaryFolder.h"

namespace {

// "--help" prints this text and then the command list that the command table produces. A new
// command therefore appears by itself, while a new option has to be described here as well as
// handled in Parse.
constexpr const char* kUsage =
    R"(tobrane: the stand-in IDE with the Marvolt package, driven by session scripts.

usage: tobrane [--package PATH] [--kind-host] [--pictures DIR] [-i | --interactive] [SCRIPT...]
       tobrane [--package PATH] [--kind-host] [--pictures DIR] --demo
       tobrane [--package PATH] [--kind-host] --live-demo
       tobrane --probe-tracing
       tobrane --help

  --package PATH     the package's shared library (default: the one beside tobrane,
                     libmarvoltide.so on Linux, marvoltide.dll on Windows)
  --kind-host        the stand-in host is kind in every way a real one may be; by default
                     it promises only what the IDE promises its packages, and breaks off
                     with "host contract broken: ..." where a package leans on more
  --pictures DIR     the folder that pictures ("show window --png FILE") named by a relative
                     path go to, made when missing (default: the current folder; for the
                     demo a new temporary folder, which it names)
  --demo             run the built-in demo session, a program described as data
  --live-demo        run the built-in live demo: the sample program mvsample-demo-gcc64
                     beside tobrane, a real C program under the address checker, debugged
                     through the debugger's live back end; where this machine cannot trace
                     a program, it says so and runs the simulated demo instead
  -i, --interactive  commands at a prompt (after the scripts, if any); without scripts this
                     is the default when standard input is a terminal, and otherwise
                     standard input is read as a script
  --probe-tracing    whether this machine lets tobrane trace a program: exit status 0, or
                     the reason on standard error and exit status 3
  --help             this text

Exit status: 0 when the session ran to its end or to "quit", 1 when a command failed,
the input could not be read or went past its limits (at a prompt too), the output could
not be written, or the package could not be loaded, 2 for a wrong command line.

The session language:
  - one command a line; words are separated by blanks; a "quoted word" keeps its blanks,
    and "" inside it is one double quote (backslashes are plain characters)
  - '#' at the start of a word begins a comment that runs to the end of the line
  - numbers are decimal or hexadecimal after 0x; switches are on or off
  - a last word <<END begins a here-document: the lines up to the first line that is
    exactly END are the command's text, kept as written (a report's lines each end in
    CR LF, and their leading blanks are their nesting)
  - processes get names: "start demo as p1", then "error p1 ...", "continue p1"
  - "run PATH [ARGS...] [as NAME]" starts a real program built with the address checker
    (a relative PATH is looked up beside tobrane first) and runs it to its first stop;
    "continue NAME" runs it to its next stop or its end, and says which
  - commands that act in the IDE start it first, with its usual main window; "ide start
    without ViewCPUItem" starts it with a main window that lacks that item
  - after each command the IDE does its idle-time update, and shows internal errors and
    editor messages that came up
  - in a script, a failing command stops the session with "FILE:LINE: what is wrong" on
    standard error; the IDE then shuts down in order.  At a prompt the session goes on,
    unless its input can be read no further (past a limit, or a read error)
  - the tree is drawn one node a line: "> " marks the selected node, "[+]" a collapsed
    node with children, "[-]" an expanded one, "#N" its position, which "select N" takes
)";

// The folder tobrane is in: the package, the run-time's libraries and the project's
// sample programs land there.
std::string ProgramFolder(const char* argv0) {
  // The link names the running program itself, so the folder is right even when tobrane was found
  // through the search path or started through a symbolic link. argv0 is only the fallback and is
  // resolved against the current folder. Both calls report through the error code and do not
  // raise.
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) exe = std::filesystem::absolute(argv0, error);
  return exe.parent_path().string();
}

std::string DefaultPackagePath(const char* argv0) {
  return (std::filesystem::path(ProgramFolder(argv0)) / MV_PACKAGE_FILE).string();
}

// An empty string means "not given". Parse fills in the package path and the program folder before
// it returns, but the picture folder may stay empty, and PictureFolder decides what that means.
struct CommandLine {
  std::string programFolder;
  std::string packagePath;
  std::string pictureFolder;
  bool demo = false;
  bool liveDemo = false;
  bool interactive = false;
  bool help = false;
  bool probeTracing = false;
  bool kindHost = false;
  std::vector<std::string> scripts;
};

// Raises std::invalid_argument naming what is wrong.
CommandLine Parse(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // This test comes first so that after "--" even "--demo" is taken as a script's name. A lone
    // "-" is a script too; RunSession reads standard input for it. An empty argument also lands
    // here, which keeps arg[0] from being looked at.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      line.scripts.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--package") {
      // The bound is checked before the next argument is touched, and an empty path counts as
      // missing. The "++i" below consumes the value, so the loop does not take it for a script.
      if (i + 1 >= argc || !*argv[i + 1])
        throw std::invalid_argument("--package needs the library's path");
      line.packagePath = argv[++i];
    } else if (arg.starts_with("--package=")) {
      // 10 is the length of "--package=", just as 11 further down is that of "--pictures=". An
      // empty picture folder is accepted and means the same as leaving the option out.
      line.packagePath = arg.substr(10);
      if (line.packagePath.empty())
        throw std::invalid_argument("--package needs the library's path");
    } else if (arg == "--kind-host") {
      line.kindHost = true;
    } else if (arg == "--pictures") {
      if (i + 1 >= argc) throw std::invalid_argument("--pictures needs a folder");
      line.pictureFolder = argv[++i];
    } else if (arg.starts_with("--pictures=")) {
      line.pictureFolder = arg.substr(11);
    } else if (arg == "--demo") {
      line.demo = true;
    } else if (arg == "--live-demo") {
      line.liveDemo = true;
    } else if (arg == "-i" || arg == "--interactive") {
      line.interactive = true;
    } else if (arg == "--probe-tracing") {
      line.probeTracing = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  // Conflicts are checked once everything is read, so the order of the arguments does not matter.
  if (line.demo && line.liveDemo)
    throw std::invalid_argument("--demo and --live-demo are two demos: give one");
  if ((line.demo || line.liveDemo) && (!line.scripts.empty() || line.interactive))
    throw std::invalid_argument("a demo runs alone: give no scripts and no -i with it");
  line.programFolder = ProgramFolder(argv[0]);
  if (line.packagePath.empty()) line.packagePath = DefaultPackagePath(argv[0]);
  return line;
}

// What stops a run: a shutdown signal always; a Ctrl-C a script's, not a prompt's, which
// answers it itself.
std::function<std::optional<std::string>()> Interruption(bool atPrompt) {
  return [atPrompt]() -> std::optional<std::string> {
    if (ide::signals::ShutdownSignal())
      return std::string(ide::signals::ShutdownSignalName()) + ": the IDE shuts down";
    if (!atPrompt && ide::signals::TakeInterrupt())
      return "interrupted (Ctrl-C); the script is read no further";
    return std::nullopt;
  };
}

ide::RunResult RunStream(ide::Session& session, std::istream& in, const std::string& name,
                         ide::RunOptions options) {
  ide::ScriptReader reader(in, name);
  if (!options.interrupted) options.interrupted = Interruption(options.prompt);
  return ide::Run(session, reader, options, std::cerr);
}

// The folder the session's pictures go to: the one given, made when missing, or for the
// demo a new one among the temporary files, so that running the demo writes nothing
// where it is run.  Empty for the current folder.  Raises std::runtime_error when the
// folder cannot be made.
std::string PictureFolder(const CommandLine& line) {
  std::error_code error;
  if (!line.pictureFolder.empty()) {
    std::filesystem::create_directories(line.pictureFolder, error);
    if (error)
      throw std::runtime_error("cannot make the folder " + line.pictureFolder +
                               " for pictures: " + error.message());
    return line.pictureFolder;
  }
  if (!line.demo) return "";
  try {
    return ide::MakeTemporaryFolder("tobrane-demo");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(
        std::string("cannot make a temporary folder for the demo's pictures in ") + e.what());
  }
}

// Standard input is read through its descriptor, never std::cin, which would take a
// read error (standard input redirected from a directory, say) for the end of the
// script, and a descriptor it cannot read at all (closed, or open for writing only) for
// an empty one.  A signal ends the wait for it as it ends a run (ide/Signals.h).
ide::RunResult RunStdin(ide::Session& session, const ide::RunOptions& options) {
  ide::DescriptorInput buffer(STDIN_FILENO, [atPrompt = options.prompt](int fd) {
    return ide::signals::AwaitInput(fd, !atPrompt);
  });
  std::istream in(&buffer);
  return RunStream(session, in, "stdin", options);
}

struct SessionEnd {
  int status;
  int signal;  // the signal that ends tobrane after its shutdown in order; 0 for none
};

SessionEnd RunSession(CommandLine line) {
  ide::signals::Install();
  std::optional<sim::KindHost> kind;
  if (line.kindHost) kind.emplace();
  if (line.liveDemo) {
    // Without tracing there is no live demo to show: the simulated one shows the package.
    if (const std::optional<std::string> refused = ide::LiveDebuggingRefused()) {
      std::cout << "tobrane: this machine cannot trace a program (" << *refused
                << "), so the simulated demo runs instead\n";
      line.liveDemo = false;
      line.demo = true;
    }
  }
  const std::string pictures = PictureFolder(line);
  ide::Session session(std::cout, line.packagePath);
  session.SetPictureFolder(pictures);
  session.SetProgramFolder(line.programFolder);
  if (line.demo) std::cout << "the demo's pictures go to " << pictures << "\n";
  const bool terminal = isatty(STDIN_FILENO) == 1;
  ide::RunResult result = ide::RunResult::Finished;
  if (line.demo) {
    std::istringstream demo{std::string(ide::DemoScript())};
    result = RunStream(session, demo, "demo", {});
  }
  if (line.liveDemo) {
    std::istringstream demo{std::string(ide::LiveDemoScript())};
    result = RunStream(session, demo, "live-demo", {});
  }
  for (const std::string& script : line.scripts) {
    if (result != ide::RunResult::Finished) break;
    if (script == "-") {
      result = RunStdin(session, {});
      continue;
    }
    errno = 0;
    std::ifstream file(script);
    if (!file) {
      const int why = errno;
      std::cout.flush();
      std::cerr << "tobrane: cannot open the script " << ide::Excerpt(script)
                << (why ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
      result = ide::RunResult::Failed;
      break;
    }
    result = RunStream(session, file, script, {});
  }
  const bool demo = line.demo || line.liveDemo;
  const bool prompt = line.interactive || (line.scripts.empty() && !demo && terminal);
  // A Ctrl-C stops the scripts; a person who asked for the prompt gets it all the same.
  if (result == ide::RunResult::Interrupted && line.interactive && !ide::signals::ShutdownSignal())
    result = ide::RunResult::Finished;
  if (result == ide::RunResult::Finished && prompt) {
    std::cout << "tobrane: the IDE is up; \"help\" lists the commands, \"quit\" ends the session\n";
    // Typed commands need no echo; piped ones are echoed after the prompt.
    ide::RunOptions options{
        .echo = !terminal, .keepGoing = true, .prompt = true, .continuationPrompts = terminal};
    options.interrupted = Interruption(true);
    if (terminal && isatty(STDOUT_FILENO) == 1) {
      // A person at a terminal edits the line, with history and completion.
      ide::ReadlinePrompt editor(session);
      options.showPrompt = [&editor](const char* text) { editor.SetPrompt(text); };
      ide::ScriptReader reader(editor, "stdin");
      result = ide::Run(session, reader, options, std::cerr);
    } else {
      result = RunStdin(session, options);
    }
  } else if (result == ide::RunResult::Finished && line.scripts.empty() && !demo) {
    result = RunStdin(session, {});
  }
  session.Shutdown();
  // The session's folder goes with the session, before the signal ends tobrane.
  if (const int signal = ide::signals::ShutdownSignal()) return {1, signal};
  if (result == ide::RunResult::Interrupted) return {1, SIGINT};
  return {result == ide::RunResult::Failed ? 1 : 0, 0};
}

int Main(int argc, char** argv) {
  CommandLine line;
  try {
    line = Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << "tobrane: " << ide::Printable(e.what()) << " (tobrane --help tells more)\n";
    return 2;
  }
  if (line.probeTracing) {
    if (const std::optional<std::string> refused = ide::LiveDebuggingRefused()) {
      std::cerr << "tobrane: this machine cannot trace a program: " << *refused << "\n";
      return 3;
    }
    return 0;
  }
  if (line.help) {
    std::cout << kUsage << "\nThe commands:\n" << ide::Commands().Help();
    return 0;
  }
  try {
    const SessionEnd end = RunSession(line);
    if (end.signal) {
      std::cout.flush();
      std::cerr.flush();
      ide::signals::EndBy(end.signal);
    }
    return end.status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "tobrane: " << ide::Printable(e.what()) << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ide::StandardOutputs outputs;
  return outputs.Finish(Main(argc, argv));
}
