/*
 * Holds one IDE run together for the commands: it loads the package into a host, starts the IDE,
 * records programs and files, names processes, and takes everything down again. host_ tells
 * whether the IDE is up: Host() raises once Shutdown has emptied it, and queries that must still
 * answer then test host_ themselves. The name tables only map names to process ids; whether a
 * process still lives is asked of the debugger. A process must exist before NameProcess enters it,
 * after which Process finds it by name. AfterCommand prints what came up since it last ran.
 */
#include "ide/Session.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "host/IdeServices.h"
#include "ide/TemporaryFolder.h"
#include "ide/Views.h"
#include "vcl/Application.h"
#include "vcl/SysUtils.h"

namespace ide {

bool ProgramDescription::AddUnit(std::int32_t id, std::vector<std::string> files) {
  if (program.FindUnit(id)) return false;
  program.Unit(id, files);
  std::string folded;
  for (std::size_t i = 0; i < files.size(); ++i) {
    AnsiLowerCaseFileNameInto(files[i], folded);
    // File indexes count from 1, hence i + 1. With unit 1 holding {a.c, b.c} and unit 2 holding
    // {b.c}, FindFile("b.c") gives {1, 2}, because try_emplace leaves an existing entry alone.
    fileIndex_.try_emplace(folded, id, static_cast<std::int32_t>(i + 1));  // the first holds it
  }
  // The files are moved away last, since the program and the index above still read them.
  units.push_back({id, std::move(files)});
  return true;
}

std::optional<std::pair<std::int32_t, std::int32_t>> ProgramDescription::FindFile(
    const std::string& file) const {
  std::string folded;
  AnsiLowerCaseFileNameInto(file, folded);
  auto it = fileIndex_.find(folded);
  if (it == fileIndex_.end()) return std::nullopt;
  return it->second;
}

// The host must stand before the package is loaded, because the package registers itself with the
// IDE as it loads.
Session::Session(std::ostream& out, const std::string& packagePath) : out_(out) {
  host_ = std::make_unique<sim::HostEnvironment>();
  try {
    package_ = &sim::LoadPackage(packagePath);
  } catch (const std::exception& e) {
    // A constructor that throws gets no destructor call, so the host is taken down here and
    // Shutdown's report is not printed.
    host_.reset();
    throw SessionError(e.what());
  }
  out_ << "package " << std::filesystem::path(packagePath).filename().string()
       << " loaded; IDERegister has run\n";
}

// Shutdown comes first, so that the output folder is removed only after the live back end and the
// host were let go. The error code keeps remove_all from throwing out of the destructor; a folder
// that cannot be removed is left behind.
Session::~Session() {
  Shutdown();
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

// The folder is made at the first call and shared by later ones. A '/' would name a subfolder, so
// it becomes '_': "a/b" gives a_b.out, then a_b-2.out and a_b-3.out while the earlier files exist.
// outputs_ is keyed by the name as given, so "a/b" and "a_b" keep separate entries, and a name
// used again points to its newest file.
std::string Session::NewOutputFile(const std::string& name) {
  if (scratch_.empty()) {
    try {
      scratch_ = MakeTemporaryFolder("tobrane");
    } catch (const std::runtime_error& e) {
      throw SessionError(std::string("cannot make a folder for the programs' output in ") +
                         e.what());
    }
  }
  std::string file = name;
  for (char& c : file)
    if (c == '/') c = '_';
  std::string path = scratch_ + "/" + file + ".out";
  for (int n = 2; std::filesystem::exists(path); ++n)
    path = scratch_ + "/" + file + "-" + std::to_string(n) + ".out";
  outputs_[name] = path;
  return path;
}

std::string Session::OutputFileOf(const std::string& name) const {
  auto it = outputs_.find(name);
  return it == outputs_.end() ? std::string() : it->second;
}

sim::HostEnvironment& Session::Host() {
  if (!host_) throw SessionError("the IDE has shut down");
  return *host_;
}

void Session::StartIde(bool withCpuItem) {
  if (started_) throw SessionError("the IDE has started already; it starts once");
  sim::Ide& ide = Host().Ide();
  // Set after Host() has had its chance to raise, but before the window is made: a start that
  // fails halfway still counts as the one start.
  started_ = true;
  ide.CreateMainForm({.withCpuItem = withCpuItem});
  // What a handler of the announcement raises, the IDE shows, as it shows what any
  // event handler raises, and it goes on.
  try {
    ide.AnnounceMainForm();
  } catch (const std::exception& e) {
    out_ << "IDE: the sending of MainFormCreated raised: " << e.what() << "\n";
  }
  out_ << "IDE started: main window up" << (withCpuItem ? "" : " without ViewCPUItem")
       << ", MainFormCreated sent; Marvolt " << (MVInstalled ? "installed" : "not installed")
       << "\n";
}

void Session::EnsureIdeStarted() {
  if (!started_) StartIde(true);
}

// Creates the program at its first mention and returns to it later with its contents intact.
// described_ may point into the map because std::map does not move its elements when others are
// added; Reset clears both together.
ProgramDescription& Session::Describe(const std::string& name) {
  ProgramDescription& program = programs_[name];
  program.name = name;
  described_ = &program;
  return program;
}

ProgramDescription& Session::Described() {
  if (!described_) throw SessionError("no program is being described: say \"program NAME\" first");
  return *described_;
}

const ProgramDescription& Session::Program(const std::string& name) const {
  auto it = programs_.find(name);
  if (it == programs_.end())
    throw SessionError("program '" + Excerpt(name) + "' was never described (\"program " +
                       Excerpt(name) + "\" describes it)");
  return it->second;
}

namespace {
constexpr const char* kHeldBy =
    " it may hold in the programs described and the processes started from them";
}  // namespace

// Returns what is held now, without adding, so callers add their own bytes before comparing. Ended
// processes are swept out only when the limit would be passed. With 100 MiB described, 100 MiB in
// processes of which 60 have ended, and 80 to add, the sum of 280 passes 256; the sweep leaves
// 140, and 220 then fits.
std::size_t Session::HeldProgramMemory(std::size_t adding) {
  if (describedBytes_ + processBytesSum_ + adding > kProgramMemoryLimit) {
    std::erase_if(processBytes_, [&](const auto& entry) {
      if (host_ && host_->Debugger().FindProcess(entry.first)) return false;
      processBytesSum_ -= entry.second;
      return true;
    });
  }
  return describedBytes_ + processBytesSum_;
}

// All checks come before the first change, so a refused variable leaves both the program and the
// session's count as they were. The program's own limit is tested before the session's, so that
// the message names the program when it alone is too large.
void Session::AddVariable(std::string name, std::int32_t address, std::int32_t size,
                          std::string_view initial) {
  ProgramDescription& program = Described();
  const auto bytes = static_cast<std::size_t>(size);
  if (initial.size() > bytes)
    throw SessionError("the initial value of " + Excerpt(name) + " (" + SizeText(initial.size()) +
                       ") does not fit in its " + SizeText(bytes));
  if (program.program.MemoryBytes() + bytes > kProgramMemoryLimit)
    throw SessionError("program " + Excerpt(program.name) + " would hold " +
                       SizeText(program.program.MemoryBytes() + bytes) +
                       " of memory with this variable, more than the " +
                       SizeText(kProgramMemoryLimit) + " a program may hold");
  if (const std::size_t held = HeldProgramMemory(bytes); held + bytes > kProgramMemoryLimit)
    throw SessionError("the session would hold " + SizeText(held + bytes) +
                       " of programs' memory with this variable, more than the " +
                       SizeText(kProgramMemoryLimit) + kHeldBy);
  program.program.Variable(std::move(name), address, size, initial);
  describedBytes_ += bytes;
}

// The limit is checked before the debugger is asked, so a refusal starts nothing. A program of 100
// MiB counts once as described and once for each process: the first process brings the sum to 200
// MiB, and a second is refused at 300 unless the first has ended.
sim::SimProcess& Session::StartProgram(const ProgramDescription& program,
                                       const sim::InjectedFaults& faults) {
  const std::size_t bytes = program.program.MemoryBytes();
  if (const std::size_t held = HeldProgramMemory(bytes); held + bytes > kProgramMemoryLimit)
    throw SessionError("a process of " + Excerpt(program.name) + " would make the session hold " +
                       SizeText(held + bytes) + " of programs' memory, more than the " +
                       SizeText(kProgramMemoryLimit) + kHeldBy + ": end a process first");
  sim::SimProcess& process = Host().Debugger().StartProgram(program.program, faults);
  if (bytes > 0) {
    processBytes_[process.Id()] = bytes;
    processBytesSum_ += bytes;
  }
  return process;
}

std::vector<std::string> Session::ProgramNames() const {
  std::vector<std::string> names;
  for (const auto& [name, program] : programs_)
    names.push_back(name);
  return names;
}

void Session::AddFile(const std::string& name, std::vector<std::string> lines) {
  sim::SimEditor& editor = Host().Editor();
  // HasFile must be asked before AddFile; it keeps a file described twice from being listed twice
  // in files_.
  if (!editor.HasFile(name)) files_.push_back(name);
  editor.AddFile(name, std::move(lines));
}

// Files from the "file" command come first, then those of the units, with the programs taken in
// name order. Duplicates are found by folded name, but the spelling met first is the one returned.
std::vector<std::string> Session::FileNames() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string folded;
  auto add = [&](const std::string& name) {
    AnsiLowerCaseFileNameInto(name, folded);
    if (seen.insert(folded).second) names.push_back(name);
  };
  for (const std::string& file : files_)
    add(file);
  for (const auto& [name, program] : programs_)
    for (const ProgramDescription::Unit& unit : program.units)
      for (const std::string& file : unit.files)
        add(file);
  return names;
}

std::vector<std::string> Session::ProcessNames() const {
  std::vector<std::string> names;
  // An entry in liveNames_ can outlast its process, so the debugger decides. Testing host_ instead
  // of calling Host() gives an empty list after shutdown, not an error.
  for (const auto& [name, id] : liveNames_)
    if (host_ && host_->Debugger().FindProcess(id)) names.push_back(name);
  return names;
}

bool Session::NameTaken(const std::string& name) const {
  auto it = liveNames_.find(name);
  return it != liveNames_.end() && host_ && host_->Debugger().FindProcess(it->second);
}

void Session::CheckNewName(const std::string& name) const {
  if (name.empty())
    throw SessionError("a process needs a name, and \"\" is none: name it with \"as NAME\"");
  if (NameTaken(name))
    throw SessionError("a process named '" + Excerpt(name) +
                       "' is being debugged already; name this one with \"as NAME\"");
}

// liveNames_ can be reused while names_ and programOf_ keep their entries by id. If p1 ends and a
// new process takes that name, NameOf gives "p1" for both ids, but Process("p1") finds only the
// new one. A live name would be overwritten silently, so CheckNewName belongs before this.
void Session::NameProcess(const std::string& name, const std::string& program,
                          sim::DebuggedProcess& process) {
  liveNames_[name] = process.Id();
  names_[process.Id()] = name;
  programOf_[process.Id()] = program;
}

std::string Session::ProgramOf(int processId) const {
  auto it = programOf_.find(processId);
  return it == programOf_.end() ? "?" : it->second;
}

sim::DebuggedProcess& Session::Process(const std::string& name) {
  auto it = liveNames_.find(name);
  sim::DebuggedProcess* process =
      it == liveNames_.end() ? nullptr : Host().Debugger().FindProcess(it->second);
  if (!process) {
    // The stale entry goes before the list is built, so the message does not offer the very name
    // it has just refused.
    if (it != liveNames_.end()) liveNames_.erase(it);
    std::string known;
    for (const auto& [n, id] : liveNames_)
      known += (known.empty() ? "" : ", ") + Excerpt(n);
    throw SessionError(
        "no process '" + Excerpt(name) + "' is being debugged" +
        (known.empty() ? std::string(" (none is)") : " (being debugged: " + known + ")"));
  }
  return *process;
}

sim::SimProcess& Session::SimulatedProcess(const std::string& name) {
  sim::DebuggedProcess& process = Process(name);
  auto* simulated = dynamic_cast<sim::SimProcess*>(&process);
  if (!simulated)
    throw SessionError(Excerpt(name) +
                       " runs a real program: its errors, stops and end come from the "
                       "program itself");
  return *simulated;
}

std::string Session::NameOf(int processId) const {
  auto it = names_.find(processId);
  return it == names_.end() ? "process " + std::to_string(processId) : it->second;
}

// The order and the members come from the debugger, not from liveNames_, so a process that was
// never named is listed too, as "process 7" for id 7.
std::vector<std::pair<std::string, sim::DebuggedProcess*>> Session::LiveProcesses() {
  std::vector<std::pair<std::string, sim::DebuggedProcess*>> list;
  for (sim::DebuggedProcess* p : Host().Debugger().Processes())
    list.emplace_back(NameOf(p->Id()), p);
  // Names of processes that ended are free again.
  std::erase_if(liveNames_,
                [&](const auto& entry) { return !Host().Debugger().FindProcess(entry.second); });
  return list;
}

TCustomForm* Session::FindLogWindow() {
  return Host().Ide().Forms().FormOf(kLogWindowName);
}

// The causes are tested from the earliest on, each ruling out the one before: IDE not started,
// package not installed, and only then a window that was there and has been freed.
TCustomForm& Session::LogWindow() {
  if (TCustomForm* window = FindLogWindow()) return *window;
  if (!started_)
    throw SessionError("the IDE has not started, so there is no Marvolt Log window yet");
  if (!MVInstalled)
    throw SessionError("there is no Marvolt Log window: Marvolt is not installed in this IDE");
  throw SessionError(
      "the Marvolt Log window is not there (the desktop freed it); choose \"Marvolt Log\" "
      "from the menu to bring it back");
}

std::string Session::PicturePath(const std::string& file) const {
  const std::filesystem::path path(file);
  if (pictureFolder_.empty() || path.is_absolute()) return file;
  return (std::filesystem::path(pictureFolder_) / path).string();
}

sim::ProjectOptionsDialog* Session::OpenOptionsDialog() const {
  return dialog_ && dialog_->IsOpen() ? dialog_.get() : nullptr;
}

sim::ProjectOptionsDialog& Session::OptionsDialog() {
  // Called only to raise once the IDE has shut down. The dialog is made at first use and kept when
  // closed, which is why OpenOptionsDialog also tests IsOpen.
  Host();
  if (!dialog_) dialog_ = std::make_unique<sim::ProjectOptionsDialog>(project_);
  return *dialog_;
}

void Session::AfterCommand() {
  if (!host_) return;
  // Idle runs first, so that errors and messages it causes are shown after this command and not
  // after the next.
  if (::Application) ::Application->Idle();
  const auto& errors = host_->InternalErrors().Reports();
  // The counter is an index into the host's list, kept between calls: with 1 shown and 3 reported,
  // entries 1 and 2 are printed.
  for (; internalErrorsShown_ < errors.size(); ++internalErrorsShown_)
    out_ << "internal error: " << InternalErrorText(errors[internalErrorsShown_]) << "\n";
  const auto& messages = host_->Editor().Messages();
  for (; editorMessagesShown_ < messages.size(); ++editorMessagesShown_)
    out_ << "editor: " << messages[editorMessagesShown_] << "\n";
}

// Host() raises before anything is changed if the IDE is down. started_ is left alone, since the
// main window stays and StartIde may run only once.
void Session::Reset() {
  sim::HostEnvironment& host = Host();
  if (dialog_ && dialog_->IsOpen()) dialog_->Cancel();
  // The dialog was made over project_, so it goes before project_ is replaced at the end.
  dialog_.reset();
  host.Debugger().Reset();
  host.Editor().Reset();
  host.InternalErrors().Clear();
  // Both counters index lists that were just emptied; left at their old values they would hide the
  // next script's first errors and messages.
  internalErrorsShown_ = 0;
  editorMessagesShown_ = 0;
  quitRequested_ = false;
  echo_ = true;
  programs_.clear();
  files_.clear();
  described_ = nullptr;
  describedBytes_ = 0;
  processBytes_.clear();
  processBytesSum_ = 0;
  liveNames_.clear();
  names_.clear();
  programOf_.clear();
  project_ = sim::Project{};
}

// The emptied host_ marks the work as done, so the destructor's call after an explicit Shutdown
// returns at once. The names of components, processes and buffers are collected while the host
// still stands, because host_.reset() ends what they are read from.
void Session::Shutdown() {
  if (!host_) return;
  out_ << "== the IDE shuts down\n";
  if (dialog_ && dialog_->IsOpen()) {
    dialog_->Cancel();
    out_ << "the project options dialog is cancelled\n";
  }
  dialog_.reset();
  live_.reset();
  if (::Application) {
    std::string components;
    for (int i = ::Application->ComponentCount() - 1; i >= 0; --i) {
      const TComponent* c = ::Application->Components(i);
      components += std::string(components.empty() ? "" : ", ") + c->Name().str() + " (" +
                    c->ClassName().str() + ")";
    }
    out_ << "Application destroys its components, last created first: "
         << (components.empty() ? "none" : components) << "\n";
  }
  std::string processes;
  for (const auto& [name, process] : LiveProcesses())
    processes += (processes.empty() ? "" : ", ") + name;
  std::string buffers;
  for (const sim::SimEditBuffer* buffer : host_->Editor().Buffers())
    buffers += (buffers.empty() ? "" : ", ") + buffer->GetFileName().str();
  out_ << "then the host goes down: processes still debugged end ("
       << (processes.empty() ? "none" : processes) << "), the editor closes its files ("
       << (buffers.empty() ? "none" : buffers) << ")\n";
  host_.reset();
  liveNames_.clear();
  // package_ is not owned by the session and is read after the host has gone, so the line reports
  // what the teardown left of the package's line buffer.
  if (!started_)
    out_ << "the package never started: no main window was announced\n";
  else if (package_)
    out_ << "the package's line buffer is " << (package_->LineBuffer() ? "still there" : "gone")
         << "; its startup component stays until the process ends\n";
}

}  // namespace ide
