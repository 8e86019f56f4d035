// Describing a debugged program (its link units and files, line table, the kernel's
// descriptions and mappings of addresses, symbols and variables) and the source files
// the editor can open.  A description is copied when the program starts, so changing
// it later changes only the processes started after.
#include "host/sim/SimProgram.h"
#include "ide/CommandTable.h"
#include "ide/Session.h"

namespace ide {

namespace {
constexpr const char* kGroup = "Describing a debugged program and its source files";

// Starts a description; the handlers below that call Described add to it, so this command comes
// before theirs.
void Program(Session& session, Arguments& args) {
  const std::string name = args.Word("NAME");
  args.Done();
  session.Describe(name);
}

// The range 1 to 0x7FFFFFFF keeps the id positive and lets the cast to 32 bits lose nothing. Rest
// may come back empty, so the missing FILE is reported here. An id can be described only once:
// AddUnit returning false becomes the error.
void Unit(Session& session, Arguments& args) {
  ProgramDescription& program = session.Described();
  const auto id = static_cast<std::int32_t>(args.Number("ID", 1, 0x7FFFFFFF));
  std::vector<std::string> files = args.Rest();
  if (files.empty()) args.Fail("missing argument FILE");
  if (!program.AddUnit(id, std::move(files)))
    throw SessionError("unit " + std::to_string(id) + " is described already");
}

// Serves both forms of the command. With LENGTH 16 the entry covers START to START+15. FILE is
// turned into the pair FindFile gives, so the unit that holds the file has to be described before
// the code that refers to it.
void Code(Session& session, Arguments& args) {
  ProgramDescription& program = session.Described();
  const std::int32_t start = args.Address("START");
  const auto length = static_cast<std::int32_t>(args.Number("LENGTH", 1, 0x7FFFFFFF));
  // Tried before FILE is taken, since otherwise the keyword would be read as a file name. The
  // three zeros stand for no position; they cannot be confused with a real line, because LINE
  // starts at 1.
  if (args.Keyword("no-source")) {
    args.Done();
    program.program.Line(start, length, 0, 0, 0);
    return;
  }
  const std::string file = args.Word("FILE");
  const auto line = static_cast<std::int32_t>(args.Number("LINE", 1, 0x7FFFFFFF));
  args.Done();
  const auto where = program.FindFile(file);
  if (!where)
    throw SessionError("file " + Excerpt(file) + " was never described: no unit of program " +
                       Excerpt(program.name) + " holds it");
  program.program.Line(start, length, where->first, where->second, line);
}

void Describe(Session& session, Arguments& args) {
  ProgramDescription& program = session.Described();
  const std::int32_t address = args.Address("ADDRESS");
  const std::string text = args.Word("TEXT");
  args.Done();
  program.program.AddressText(address, text);
}

// Both addresses are read and the end of the line is checked before the description changes, so a
// malformed line leaves no mapping behind.
void Map(Session& session, Arguments& args) {
  ProgramDescription& program = session.Described();
  const std::int32_t address = args.Address("ADDRESS");
  const std::int32_t mapped = args.Address("TO");
  args.Done();
  program.program.Map(address, mapped);
}

void Symbol(Session& session, Arguments& args) {
  ProgramDescription& program = session.Described();
  const std::string name = args.Word("NAME");
  const std::int32_t address = args.Address("ADDRESS");
  args.Done();
  program.program.Symbol(name, address);
}

// Unlike its neighbours it hands the variable to the session instead of writing into the
// description itself. SIZE goes up to 0x1000000, which is 16 MiB. A missing INITIAL is passed on
// as empty text.
void Variable(Session& session, Arguments& args) {
  session.Described();
  std::string name = args.Word("NAME");
  const std::int32_t address = args.Address("ADDRESS");
  const auto size = static_cast<std::int32_t>(args.Number("SIZE", 1, 0x1000000));
  const std::string initial = args.OptionalWord().value_or("");
  args.Done();
  session.AddVariable(std::move(name), address, size, initial);
}

// Does not ask for a described program: a source file belongs to the session, so this command can
// come before any program.
void File(Session& session, Arguments& args) {
  const std::string name = args.Word("NAME");
  std::vector<std::string> lines = args.Text("the file's text");
  session.AddFile(name, std::move(lines));
}
}  // namespace

void AddProgramCommands(CommandTable& table) {
  table.Add({kGroup, "program", "NAME", "describe the program NAME (in the lines that follow)",
             Program, false});
  table.Add({kGroup, "unit", "ID FILE...", "a link unit and its source files, numbered from 1",
             Unit, false});
  table.Add({kGroup, "code", "START LENGTH FILE LINE",
             "line table: [START, START+LENGTH) is line LINE of FILE", Code, false});
  // The same name and handler as the entry above, entered again so that the second form has its
  // own usage and help; Code tells the two apart by the keyword.
  table.Add({kGroup, "code", "START LENGTH no-source", "line table: code without a source position",
             Code, false});
  table.Add({kGroup, "describe", "ADDRESS TEXT", "the debug kernel's description of the address",
             Describe, false});
  table.Add({kGroup, "map", "ADDRESS TO", "the debug kernel maps ADDRESS to TO", Map, false});
  table.Add({kGroup, "symbol", "NAME ADDRESS", "a symbol of the program", Symbol, false});
  table.Add({kGroup, "variable", "NAME ADDRESS SIZE [INITIAL]",
             "a symbol and SIZE bytes of memory holding INITIAL", Variable, false});
  table.Add({kGroup, "file", "NAME <<END", "a source file on disk; its text is the here-document",
             File, false});
}

}  // namespace ide
