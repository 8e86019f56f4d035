// One run of the stand-in IDE: the host stood up with the package loaded into it, the
// programs the script describes, the processes it names, the project and its options
// dialog, and what the IDE shows between two commands.  The commands work through it.
//
// Lifetime: the constructor stands the host up and loads the package (the IDE loads
// its packages before its main window exists); the main window is made and announced
// by StartIde, once; Shutdown takes everything down in the IDE's order and says so.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/sim/HostEnvironment.h"
#include "host/sim/PackageLoader.h"
#include "host/sim/Project.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "host/sim/SimProcess.h"
#include "host/sim/SimProgram.h"
#include "ide/SessionError.h"
#include "vcl/Component.h"
#include "vcl/Forms.h"

namespace hostlive {
class LiveDebugger;
class LiveProcess;
}  // namespace hostlive

namespace ide {

// A debugged program as a script describes it: the data the debugger runs, and the
// files of its link units, so that line-table entries can be written by file name.
struct ProgramDescription {
  struct Unit {
    std::int32_t id = 0;
    std::vector<std::string> files;  // file index 1 first
  };
  std::string name;
  sim::SimProgram program;
  std::vector<Unit> units;  // in the order described

  // Adds the unit to the description and to the program; false, and nothing added,
  // when a unit of that id is described already.
  bool AddUnit(std::int32_t id, std::vector<std::string> files);
  // The first unit holding the file (names compare as the platform compares them) and
  // the file's index in it; nothing when no unit holds it.
  std::optional<std::pair<std::int32_t, std::int32_t>> FindFile(const std::string& file) const;

 private:
  // Every line-table entry names its file, so files are found by their folded names.
  std::map<std::string, std::pair<std::int32_t, std::int32_t>, std::less<>> fileIndex_;
};

// The name the desktop and the form registry know the package's window by.
inline constexpr const char* kLogWindowName = "MarvoltLog";

class Session {
 public:
  // Raises SessionError when the package cannot be loaded; the host is down again then.
  Session(std::ostream& out, const std::string& packagePath);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::ostream& Out() { return out_; }
  // Raises SessionError once the IDE has shut down.
  sim::HostEnvironment& Host();
  const sim::LoadedPackage& Package() const { return *package_; }

  bool IdeStarted() const { return started_; }
  // Makes the IDE's main window (without "ViewCPUItem" when asked) and announces it.
  void StartIde(bool withCpuItem);
  // Starts the IDE with its usual main window when it has not started yet.
  void EnsureIdeStarted();

  // Begins, or goes back to, describing the program of that name.
  ProgramDescription& Describe(const std::string& name);
  // The program being described; raises when no "program" command came first.
  ProgramDescription& Described();
  // Raises when no program of that name was described.
  const ProgramDescription& Program(const std::string& name) const;

  // What described programs may hold of memory, each and the session's in all: the
  // programs described and the processes started from them, each of which holds a
  // copy of its program's memory.  A few lines of script must not take the machine's
  // memory, and 256 MiB is far more than any program described as data needs.
  static constexpr std::size_t kProgramMemoryLimit = std::size_t{256} << 20;
  // A symbol and SIZE bytes of memory holding initial in the program being described.
  // Raises SessionError when the initial value does not fit, or when the program or
  // the session would hold more than kProgramMemoryLimit of memory with it.
  void AddVariable(std::string name, std::int32_t address, std::int32_t size,
                   std::string_view initial);
  // Starts a process of the program.  Raises SessionError when the session would hold
  // more than kProgramMemoryLimit of memory with the process's copy of it.
  sim::SimProcess& StartProgram(const ProgramDescription& program,
                                const sim::InjectedFaults& faults);
  // The names of the programs described, in name order.
  std::vector<std::string> ProgramNames() const;

  // A source file on the IDE's disk, as the "file" command describes one.
  void AddFile(const std::string& name, std::vector<std::string> lines);
  // The files the session knows by name: those described, and those of the programs'
  // units, each once, in the order first named.
  std::vector<std::string> FileNames() const;

  // Processes by the names the script gives them.  A name is taken while its process
  // is being debugged.
  bool NameTaken(const std::string& name) const;
  // Raises SessionError, saying what is wrong with it, for a name a new process cannot
  // have: an empty one, or one taken.
  void CheckNewName(const std::string& name) const;
  void NameProcess(const std::string& name, const std::string& program,
                   sim::DebuggedProcess& process);
  // The process of that name has ended: the name is free.
  void ReleaseName(const std::string& name) { liveNames_.erase(name); }
  // The name of the program the process runs.
  std::string ProgramOf(int processId) const;
  // Raises for a name that names no process being debugged.
  sim::DebuggedProcess& Process(const std::string& name);
  // The same for a command that only a simulated process takes; raises for a process
  // that runs a real program.
  sim::SimProcess& SimulatedProcess(const std::string& name);
  // The script's name of the process with that id (also after it ended).
  std::string NameOf(int processId) const;
  // The processes being debugged, in order of start, with their names.  The names of
  // processes that ended become free again here.
  std::vector<std::pair<std::string, sim::DebuggedProcess*>> LiveProcesses();
  // The names of the processes being debugged, in name order.
  std::vector<std::string> ProcessNames() const;

  // The package's log window as the form registry holds it, or null.
  TCustomForm* FindLogWindow();
  // The same; raises, with what a user would do about it, when there is none.
  TCustomForm& LogWindow();
  // A component of the log window by its name in the window's form resource.
  template <class T>
  T& LogWindowPart(const char* name) {
    TCustomForm& window = LogWindow();
    T* part = dynamic_cast<T*>(window.FindComponent(name));
    if (!part) throw SessionError(std::string("the Marvolt Log window has no ") + name);
    return *part;
  }

  sim::Project& Project() { return project_; }
  sim::ProjectOptionsDialog& OptionsDialog();
  // The options dialog when it is open, else null; makes nothing.
  sim::ProjectOptionsDialog* OpenOptionsDialog() const;

  // What the IDE's message loop does once a command has run: the idle-time update of
  // the component library, and showing the internal errors and editor messages that
  // came up meanwhile.
  void AfterCommand();

  // Another script may follow in the same IDE, as if it were the first: the processes
  // end, the editor closes its files and forgets them, the debugger's log and settings
  // and the internal errors are as at the start, and the programs, files, names,
  // project, options dialog and echo the scripts set are forgotten.  What the IDE and the
  // package made of their own (the main window, the log window and its lines) stays.
  void Reset();

  // The IDE's end: the options dialog closes, Application destroys its components,
  // the last created first, then the host goes down.  Says what goes; a second call
  // does nothing.
  void Shutdown();
  bool ShutDown() const { return !host_; }

  // The session ends after the command that asks for it.
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // Whether the commands of a script are shown before their output ("echo off").
  void SetEcho(bool on) { echo_ = on; }
  bool Echo() const { return echo_; }

  // The debugger's live back end, made at its first use: real programs under the IDE.
  // The build's unit of real programs (LiveCommands.h) serves this and the three below;
  // a build without the live back end calls none of them but SetLiveTimeout.
  hostlive::LiveDebugger& Live();
  // The live process of that name; raises for a name that names no process being
  // debugged, or a simulated one.
  hostlive::LiveProcess& LiveProcess(const std::string& name);
  // How long a real program may run before the debugger stops it.
  void SetLiveTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds LiveTimeout() const;
  // The folder the IDE program is in, where the project's programs and the run-time's
  // libraries land: a relative program path is looked up there first.  Empty: the
  // current folder only.
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
  const std::string& ProgramFolder() const { return programFolder_; }
  // A new file for the standard output and error of the live process to be named name,
  // in a folder of the session's own that goes at its end; remembered under the name.
  std::string NewOutputFile(const std::string& name);
  // The output file of the last live process of that name, also after it ended; empty
  // when there was none.
  std::string OutputFileOf(const std::string& name) const;

  // The folder that pictures named by a relative path go to; none: the current folder.
  void SetPictureFolder(std::string folder) { pictureFolder_ = std::move(folder); }
  // Where a picture of that name is written.
  std::string PicturePath(const std::string& file) const;

 private:
  std::ostream& out_;
  std::unique_ptr<sim::HostEnvironment> host_;
  const sim::LoadedPackage* package_ = nullptr;
  bool started_ = false;
  bool quitRequested_ = false;
  bool echo_ = true;
  std::string pictureFolder_;
  std::string programFolder_;
  // Shared, so that its type need be known only where it is made.
  std::shared_ptr<hostlive::LiveDebugger> live_;
  std::optional<std::chrono::milliseconds> liveTimeout_;  // none: the back end's own
  std::string scratch_;                         // the session's own folder, made at its first use
  std::map<std::string, std::string> outputs_;  // process name -> output file
  std::map<std::string, ProgramDescription> programs_;
  ProgramDescription* described_ = nullptr;
  // The memory the programs described hold, and what the processes started from them
  // were given: by process id, those with any, with their sum.  An ended process's is
  // forgotten only when the sum comes near the limit (HeldProgramMemory).
  std::size_t describedBytes_ = 0;
  std::map<int, std::size_t> processBytes_;
  std::size_t processBytesSum_ = 0;
  // What the session holds of programs' memory.  Where adding would pass the limit, the
  // processes that ended are forgotten first, so that the sum is exact where it counts.
  std::size_t HeldProgramMemory(std::size_t adding);
  std::map<std::string, int> liveNames_;  // name -> process id
  std::map<int, std::string> names_;      // process id -> name, also of ended processes
  std::map<int, std::string> programOf_;  // process id -> program name
  std::vector<std::string> files_;        // described with "file", in order
  sim::Project project_;
  std::unique_ptr<sim::ProjectOptionsDialog> dialog_;
  std::size_t internalErrorsShown_ = 0;
  std::size_t editorMessagesShown_ = 0;
};

}  // namespace ide
