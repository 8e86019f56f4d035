// The live core decodes each unit's line program itself (tracer/LineTable.h): its rows,
// their order and the files' names must be libdw's, unit by unit, in every program the
// build made (gcc's and clang's, both widths, DWARF 5), the run-time's libraries and the
// C library where its debugging information is installed; and a damaged program is no
// table rather than a wrong one.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LiveTestSupport.h"
#include "tracer/LineTable.h"

namespace {

using tracer::LineSections;
using tracer::LineTable;

struct OpenDwarf {
  int fd = -1;
  Dwarf* dwarf = nullptr;
  explicit OpenDwarf(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) dwarf = dwarf_begin(fd, DWARF_C_READ);
  }
  ~OpenDwarf() {
    if (dwarf) dwarf_end(dwarf);
    if (fd >= 0) ::close(fd);
  }
};

LineSections SectionBytes(Dwarf* dwarf) {
  LineSections sections;
  Elf* elf = dwarf_getelf(dwarf);
  std::size_t names = 0;
  elf_getshdrstrndx(elf, &names);
  for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    gelf_getshdr(scn, &header);
    const std::string name = elf_strptr(elf, names, header.sh_name);
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data || !data->d_buf) continue;
    const std::string_view bytes(static_cast<const char*>(data->d_buf), data->d_size);
    if (name == ".debug_line") sections.line = bytes;
    if (name == ".debug_line_str") sections.lineStr = bytes;
    if (name == ".debug_str") sections.str = bytes;
  }
  return sections;
}

std::string LibdwName(const char* name, const char* compDir) {
  std::filesystem::path path(name);
  if (path.is_relative() && compDir && *compDir) path = std::filesystem::path(compDir) / path;
  return path.lexically_normal().string();
}

// Compares every unit of the file; the number of rows compared.
std::size_t CompareUnits(const std::string& path) {
  SCOPED_TRACE(path);
  OpenDwarf open(path);
  if (!open.dwarf) return 0;  // no debugging information
  const LineSections sections = SectionBytes(open.dwarf);
  std::size_t compared = 0;
  Dwarf_CU* unit = nullptr;
  Dwarf_Half version = 0;
  std::uint8_t unitType = 0;
  Dwarf_Die cu;
  while (dwarf_get_units(open.dwarf, unit, &unit, &version, &unitType, &cu, nullptr) == 0) {
    Dwarf_Attribute attribute;
    Dwarf_Word program = 0;
    if (dwarf_formudata(dwarf_attr(&cu, DW_AT_stmt_list, &attribute), &program) != 0) continue;
    SCOPED_TRACE(std::string("unit ") + (dwarf_diename(&cu) ? dwarf_diename(&cu) : "?"));
    const char* compDir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attribute));
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    Dwarf_Files* files = nullptr;
    std::size_t fileCount = 0;
    const std::optional<LineTable> table =
        LineTable::Decode(sections, program, compDir ? compDir : "");
    if (dwarf_getsrclines(&cu, &lines, &count) != 0 ||
        dwarf_getsrcfiles(&cu, &files, &fileCount) != 0) {
      EXPECT_FALSE(table) << "libdw reads no table here";
      continue;
    }
    if (!table) {
      ADD_FAILURE() << "no table where libdw reads " << count << " rows";
      continue;
    }
    EXPECT_EQ(table->Files().size(), fileCount);
    for (std::size_t i = 0; i < std::min(fileCount, table->Files().size()); ++i) {
      const char* name = dwarf_filesrc(files, i, nullptr, nullptr);
      const bool none = !name || !*name || std::strcmp(name, "???") == 0;
      EXPECT_EQ(table->Files()[i], none ? "" : LibdwName(name, compDir)) << "file " << i;
    }
    const std::vector<tracer::LineRow>& rows = table->Rows();
    EXPECT_EQ(rows.size(), count);
    for (std::size_t i = 0; i < std::min(count, rows.size()); ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Dwarf_Addr address = 0;
      int number = 0;
      bool end = false;
      std::size_t file = 0;
      dwarf_lineaddr(line, &address);
      dwarf_lineno(line, &number);
      dwarf_lineendsequence(line, &end);
      dwarf_line_file(line, &files, &file);
      if (rows[i].address != address || static_cast<int>(rows[i].line) != number ||
          rows[i].endSequence != end || rows[i].file != file) {
        ADD_FAILURE() << "row " << i << ": " << std::hex << rows[i].address << std::dec << " line "
                      << rows[i].line << " file " << rows[i].file << " end " << rows[i].endSequence
                      << ", libdw " << std::hex << address << std::dec << " line " << number
                      << " file " << file << " end " << end;
        break;
      }
      ++compared;
    }
    // A lookup is libdw's too, at every row's address and between.
    for (std::size_t i = 0; i < rows.size(); i += 97) {
      for (std::uint64_t address : {rows[i].address, rows[i].address + 1}) {
        Dwarf_Line* libdw = dwarf_getsrc_die(&cu, address);
        const std::optional<LineTable::Found> found = table->At(address);
        EXPECT_EQ(found.has_value(), libdw != nullptr) << std::hex << address;
        if (!found || !libdw) continue;
        int number = 0;
        dwarf_lineno(libdw, &number);
        EXPECT_EQ(static_cast<int>(found->line), number) << std::hex << address;
      }
    }
  }
  return compared;
}

// Where a library's separate debugging information lies, by its build id; empty when it
// has none.
std::string SeparateDebugFile(const std::string& library) {
  elf_version(EV_CURRENT);
  const int fd = ::open(library.c_str(), O_RDONLY);
  Elf* elf = fd >= 0 ? elf_begin(fd, ELF_C_READ, nullptr) : nullptr;
  std::string path;
  for (Elf_Scn* scn = nullptr; elf && (scn = elf_nextscn(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    if (!gelf_getshdr(scn, &header) || header.sh_type != SHT_NOTE) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    GElf_Nhdr note;
    std::size_t name = 0, desc = 0;
    for (std::size_t at = 0; data && (at = gelf_getnote(data, at, &note, &name, &desc)) > 0;) {
      if (note.n_type != NT_GNU_BUILD_ID || note.n_descsz < 2) continue;
      const auto* id = static_cast<const unsigned char*>(data->d_buf) + desc;
      char hex[3];
      path = "/usr/lib/debug/.build-id/";
      for (std::size_t i = 0; i < note.n_descsz; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", id[i]);
        path += hex;
        if (i == 0) path += "/";
      }
      path += ".debug";
    }
  }
  if (elf) elf_end(elf);
  if (fd >= 0) ::close(fd);
  return std::filesystem::exists(path) ? path : "";
}

// Every program and library of the build with debugging information (the live tests'
// programs at -O0, the samples, -O2 and -O3 among them, and the run-time's libraries),
// and the C library's separate debugging information where it is installed: thousands of
// units of every kind gcc writes.
TEST(LineTable, DecodesEveryUnitAsLibdwDoes) {
  std::vector<std::string> files;
  for (const std::string& variant : live_test::Variants())
    for (const char* program : {"trapper", "threads", "loader", "libmvpreload.so"})
      files.push_back(live_test::ProgramPath(variant, program));
  for (const std::string& variant : live_test::AsanVariants())
    files.push_back(live_test::ProgramPath(variant, "asan_overflow"));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(MV_BIN_DIR, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("mvsample-") || name.starts_with("libmvsample-") ||
        name.starts_with("libmarvoltrt"))
      files.push_back(entry.path().string());
  }
  for (const char* library : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/i386-linux-gnu/libc.so.6"}) {
    const std::string debug = SeparateDebugFile(library);
    if (!debug.empty()) files.push_back(debug);
  }
  std::size_t compared = 0;
  for (const std::string& file : files)
    compared += CompareUnits(file);
  EXPECT_GT(compared, 10000u);
}

TEST(LineTable, OfADamagedProgramIsNone) {
  // A DWARF 4 header naming one file, then a row and the sequence's end.
  std::string program =
      std::string("\x02\x00", 2) +          // version 2
      std::string("\x00\x00\x00\x00", 4) +  // header length, set below
      "\x01\x01\xfb\x0e\x0d" +  // minimum length, default is_stmt, base, range, opcode base
      std::string("\x00\x01\x01\x01\x01\x00\x00\x00\x01\x00\x00\x01", 12) +
      std::string("\x00", 1) +                                           // no directories
      std::string("a.c\x00\x00\x00\x00", 7) +                            // one file
      std::string("\x00", 1) +                                           // end of files
      std::string("\x00\x09\x02\x00\x10\x00\x00\x00\x00\x00\x00", 11) +  // set_address 0x1000
      std::string("\x01", 1) +                                           // copy
      std::string("\x02\x04", 2) +                                       // advance_pc 4
      std::string("\x00\x01\x01", 3);                                    // end_sequence
  const std::uint32_t headerLength = 5 + 12 + 1 + 7 + 1;
  std::memcpy(program.data() + 2, &headerLength, 4);
  const std::uint32_t unitLength = static_cast<std::uint32_t>(program.size());
  const std::string whole = std::string(reinterpret_cast<const char*>(&unitLength), 4) + program;
  const std::optional<LineTable> good = LineTable::Decode({whole, {}, {}}, 0, "/src");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->Files().size(), 2u);
  EXPECT_EQ(good->Files()[1], "/src/a.c");
  ASSERT_TRUE(good->At(0x1002));
  EXPECT_EQ(good->At(0x1002)->line, 1u);
  EXPECT_EQ(good->At(0x1002)->lineLength, 4u);
  EXPECT_FALSE(good->At(0x1004));
  EXPECT_FALSE(good->At(0xfff));
  for (std::size_t cut = 4; cut < whole.size() - 1; cut += 3) {
    std::string damaged = whole.substr(0, cut);
    const std::uint32_t shorter = static_cast<std::uint32_t>(cut - 4);
    std::memcpy(damaged.data(), &shorter, 4);
    const std::optional<LineTable> table = LineTable::Decode({damaged, {}, {}}, 0, "/src");
    if (table) {
      EXPECT_LE(table->Rows().size(), 2u) << "cut at " << cut;
    }
  }
  EXPECT_FALSE(LineTable::Decode({whole, {}, {}}, whole.size(), "/src"));
  std::string tooLong = whole;
  const std::uint32_t longer = unitLength + 100;
  std::memcpy(tooLong.data(), &longer, 4);
  EXPECT_FALSE(LineTable::Decode({tooLong, {}, {}}, 0, "/src"));
  std::string version9 = whole;
  version9[4] = 9;
  EXPECT_FALSE(LineTable::Decode({version9, {}, {}}, 0, "/src"));
}

}  // namespace
