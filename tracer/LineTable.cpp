#include "tracer/LineTable.h"

#include <dwarf.h>

#include <algorithm>
#include <filesystem>

namespace tracer {

namespace {

// Reads a line program's bytes; any read past the end makes it fail, and the decoding
// with it.
class Bytes {
 public:
  Bytes(std::string_view data, std::uint64_t at, std::uint64_t end)
      : data_(data), at_(at), end_(end) {}
  bool Failed() const { return failed_; }
  std::uint64_t At() const { return at_; }
  bool AtEnd() const { return failed_ || at_ >= end_; }
  std::uint64_t Remaining() const { return at_ < end_ ? end_ - at_ : 0; }
  void Seek(std::uint64_t at) {
    if (at > end_) failed_ = true;
    at_ = at;
  }

  std::uint64_t Fixed(std::size_t size) {
    if (size > 8 || at_ > end_ || end_ - at_ < size) {
      Skip(size);
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    at_ += size;
    return value;
  }
  void Skip(std::uint64_t size) {
    if (at_ > end_ || end_ - at_ < size) {
      failed_ = true;
      at_ = end_;
      return;
    }
    at_ += size;
  }
  std::uint64_t Uleb() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      if (AtEnd()) {
        failed_ = true;
        return value;
      }
      const auto byte = static_cast<unsigned char>(data_[at_++]);
      if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
  }
  std::int64_t Sleb() {
    std::uint64_t value = 0;
    int shift = 0;
    unsigned char byte = 0;
    do {
      if (AtEnd()) {
        failed_ = true;
        return 0;
      }
      byte = static_cast<unsigned char>(data_[at_++]);
      if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      shift += 7;
    } while (byte & 0x80);
    if (shift < 64 && (byte & 0x40)) value |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(value);
  }
  std::string_view CString() {
    if (at_ >= end_) {
      failed_ = true;
      return {};
    }
    const std::size_t nul = data_.find('\0', at_);
    if (nul == std::string_view::npos || nul >= end_) {
      failed_ = true;
      at_ = end_;
      return {};
    }
    std::string_view text = data_.substr(at_, nul - at_);
    at_ = nul + 1;
    return text;
  }

 private:
  std::string_view data_;
  std::uint64_t at_;
  std::uint64_t end_;
  bool failed_ = false;
};

// A NUL-terminated string at offset in a string section; empty where there is none.
std::string_view StringAt(std::string_view section, std::uint64_t offset) {
  if (offset >= section.size()) return {};
  const std::size_t nul = section.find('\0', offset);
  if (nul == std::string_view::npos) return {};
  return section.substr(offset, nul - offset);
}

struct Entry {
  std::string_view path;
  std::uint64_t directory = 0;
};

// One directory or file entry of a DWARF 5 header, by its format's (content, form) pairs.
// False for a form that has no place there.
bool ReadEntry(Bytes& in, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& format,
               const LineSections& sections, std::size_t offsetSize, Entry& entry) {
  for (const auto& [content, form] : format) {
    std::string_view text;
    std::uint64_t number = 0;
    switch (form) {
      case DW_FORM_string:
        text = in.CString();
        break;
      case DW_FORM_line_strp:
        text = StringAt(sections.lineStr, in.Fixed(offsetSize));
        break;
      case DW_FORM_strp:
        text = StringAt(sections.str, in.Fixed(offsetSize));
        break;
      case DW_FORM_strp_sup:
        in.Skip(offsetSize);  // a supplementary file's: not at hand
        break;
      case DW_FORM_strx:
      case DW_FORM_udata:
        number = in.Uleb();
        break;
      case DW_FORM_strx1:
      case DW_FORM_data1:
        number = in.Fixed(1);
        break;
      case DW_FORM_strx2:
      case DW_FORM_data2:
        number = in.Fixed(2);
        break;
      case DW_FORM_strx3:
        number = in.Fixed(3);
        break;
      case DW_FORM_strx4:
      case DW_FORM_data4:
        number = in.Fixed(4);
        break;
      case DW_FORM_data8:
        number = in.Fixed(8);
        break;
      case DW_FORM_data16:
        in.Skip(16);
        break;
      case DW_FORM_block:
        in.Skip(in.Uleb());
        break;
      case DW_FORM_block1:
        in.Skip(in.Fixed(1));
        break;
      case DW_FORM_block2:
        in.Skip(in.Fixed(2));
        break;
      case DW_FORM_block4:
        in.Skip(in.Fixed(4));
        break;
      default:
        return false;
    }
    // A name given by an index into the string offsets (DW_FORM_strx...) is not at hand
    // either: the entry keeps an empty path.
    if (content == DW_LNCT_path && !text.empty()) entry.path = text;
    if (content == DW_LNCT_directory_index) entry.directory = number;
  }
  return !in.Failed();
}

using Format = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Format ReadFormat(Bytes& in) {
  Format format(in.Fixed(1));
  for (auto& [content, form] : format) {
    content = in.Uleb();
    form = in.Uleb();
  }
  return format;
}

// The directory of that index; empty where there is none.
std::string_view DirectoryAt(const std::vector<std::string>& directories, std::uint64_t index) {
  return index < directories.size() ? std::string_view(directories[index]) : std::string_view();
}

// A file's name as libdw composes it (its directory's name, then its own, unless its own
// is absolute), made absolute against the compilation folder and normal.
std::string Absolute(std::string_view name, std::string_view directory, std::string_view compDir) {
  std::filesystem::path path(name);
  if (path.is_relative() && !directory.empty()) path = std::filesystem::path(directory) / path;
  if (path.is_relative() && !compDir.empty()) path = std::filesystem::path(compDir) / path;
  return path.lexically_normal().string();
}

}  // namespace

std::optional<LineTable> LineTable::Decode(const LineSections& sections, std::uint64_t offset,
                                           std::string_view compDir) {
  const std::string_view data = sections.line;
  if (offset >= data.size()) return std::nullopt;
  Bytes header(data, offset, data.size());
  std::uint64_t length = header.Fixed(4);
  std::size_t offsetSize = 4;
  if (length == 0xffffffff) {
    length = header.Fixed(8);
    offsetSize = 8;
  }
  if (header.Failed() || length > data.size() - header.At()) return std::nullopt;
  Bytes in(data, header.At(), header.At() + length);
  const std::uint64_t version = in.Fixed(2);
  if (version < 2 || version > 5) return std::nullopt;
  if (version >= 5) in.Skip(2);  // address and segment selector sizes
  const std::uint64_t headerLength = in.Fixed(offsetSize);
  const std::uint64_t programStart = in.At() + headerLength;
  const std::uint64_t minimumLength = in.Fixed(1);
  std::uint64_t maximumOperations = version >= 4 ? in.Fixed(1) : 1;
  if (maximumOperations == 0) maximumOperations = 1;
  const bool defaultIsStatement = in.Fixed(1) != 0;
  (void)defaultIsStatement;
  const auto lineBase = static_cast<std::int8_t>(in.Fixed(1));
  const std::uint64_t lineRange = in.Fixed(1);
  const std::uint64_t opcodeBase = in.Fixed(1);
  if (in.Failed() || lineRange == 0 || opcodeBase == 0) return std::nullopt;
  std::vector<std::uint64_t> argumentCounts(opcodeBase);
  for (std::uint64_t i = 1; i < opcodeBase; ++i)
    argumentCounts[i] = in.Fixed(1);

  LineTable table;
  std::vector<std::string> directories;
  if (version >= 5) {
    const Format directoryFormat = ReadFormat(in);
    const std::uint64_t directoryCount = in.Uleb();
    for (std::uint64_t i = 0; i < directoryCount && !in.Failed(); ++i) {
      Entry entry;
      if (!ReadEntry(in, directoryFormat, sections, offsetSize, entry)) return std::nullopt;
      directories.emplace_back(entry.path);
    }
    const Format fileFormat = ReadFormat(in);
    const std::uint64_t fileCount = in.Uleb();
    for (std::uint64_t i = 0; i < fileCount && !in.Failed(); ++i) {
      Entry entry;
      if (!ReadEntry(in, fileFormat, sections, offsetSize, entry)) return std::nullopt;
      table.files_.push_back(
          entry.path.empty()
              ? ""
              : Absolute(entry.path, DirectoryAt(directories, entry.directory), compDir));
    }
  } else {
    // Directory 0 is the compilation folder; file 0 is none.
    directories.emplace_back(compDir);
    for (std::string_view name = in.CString(); !name.empty() && !in.Failed(); name = in.CString())
      directories.emplace_back(name);
    table.files_.emplace_back();
    for (std::string_view name = in.CString(); !name.empty() && !in.Failed(); name = in.CString()) {
      const std::uint64_t directory = in.Uleb();
      in.Uleb();  // modification time
      in.Uleb();  // size
      table.files_.push_back(Absolute(name, DirectoryAt(directories, directory), compDir));
    }
  }
  if (in.Failed()) return std::nullopt;

  // The state machine, rows in the program's order first.
  in.Seek(programStart);
  std::vector<LineRow> rows;
  std::uint64_t address = 0;
  std::uint64_t operation = 0;  // the index of an operation in a VLIW instruction
  std::uint64_t file = 1;
  std::int64_t line = 1;
  const auto reset = [&] {
    address = 0;
    operation = 0;
    file = 1;
    line = 1;
  };
  const auto advance = [&](std::uint64_t operations) {
    address += minimumLength * ((operation + operations) / maximumOperations);
    operation = (operation + operations) % maximumOperations;
  };
  const auto emit = [&](bool endSequence) {
    LineRow row;
    row.address = address;
    row.line = static_cast<std::uint32_t>(std::max<std::int64_t>(line, 0));
    row.file = static_cast<std::uint32_t>(std::min<std::uint64_t>(file, 0x7fffffff));
    row.endSequence = endSequence;
    rows.push_back(row);
  };
  // A row takes a byte or two of the program, mostly: room for as many as it may hold.
  rows.reserve(static_cast<std::size_t>(in.Remaining() / 2 + 16));
  while (!in.AtEnd()) {
    const std::uint64_t opcode = in.Fixed(1);
    if (opcode >= opcodeBase) {
      const std::uint64_t adjusted = opcode - opcodeBase;
      advance(adjusted / lineRange);
      line += lineBase + static_cast<std::int64_t>(adjusted % lineRange);
      emit(false);
      continue;
    }
    switch (opcode) {
      case 0: {
        const std::uint64_t size = in.Uleb();
        const std::uint64_t end = in.At() + size;
        if (size == 0) break;
        const std::uint64_t extended = in.Fixed(1);
        if (extended == DW_LNE_end_sequence) {
          emit(true);
          reset();
        } else if (extended == DW_LNE_set_address) {
          address = in.Fixed(size - 1);
          operation = 0;
        } else if (extended == DW_LNE_define_file) {
          const std::string_view name = in.CString();
          const std::uint64_t directory = in.Uleb();
          table.files_.push_back(Absolute(name, DirectoryAt(directories, directory), compDir));
        }
        in.Seek(end);
        break;
      }
      case DW_LNS_copy:
        emit(false);
        break;
      case DW_LNS_advance_pc:
        advance(in.Uleb());
        break;
      case DW_LNS_advance_line:
        line += in.Sleb();
        break;
      case DW_LNS_set_file:
        file = in.Uleb();
        break;
      case DW_LNS_const_add_pc:
        advance((255 - opcodeBase) / lineRange);
        break;
      case DW_LNS_fixed_advance_pc:
        address += in.Fixed(2);
        operation = 0;
        break;
      default:
        // Other standard operations move nothing a lookup reads; their arguments are
        // skipped as the header counts them.
        for (std::uint64_t i = 0; i < argumentCounts[opcode]; ++i)
          in.Uleb();
        break;
    }
  }
  if (in.Failed()) return std::nullopt;

  // By address; at one address a sequence's end before another's start; else in order.
  // A unit's code is mostly one sequence, in order already.
  const auto before = [](const LineRow& a, const LineRow& b) {
    return a.address != b.address ? a.address < b.address : a.endSequence && !b.endSequence;
  };
  if (std::is_sorted(rows.begin(), rows.end(), before)) {
    table.rows_ = std::move(rows);
  } else {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (rows[a].address != rows[b].address) return rows[a].address < rows[b].address;
      if (rows[a].endSequence != rows[b].endSequence) return rows[a].endSequence != 0;
      return a < b;
    });
    table.rows_.reserve(rows.size());
    for (std::size_t i : order)
      table.rows_.push_back(rows[i]);
  }
  // libdw marks the last row, the highest address, as a sequence's end whatever it is
  // (some compilers forget the end); lookups there find no line, as with libdw.
  if (!table.rows_.empty()) table.rows_.back().endSequence = true;
  return table;
}

std::optional<LineTable::Found> LineTable::At(std::uint64_t address) const {
  auto after =
      std::upper_bound(rows_.begin(), rows_.end(), address,
                       [](std::uint64_t a, const LineRow& row) { return a < row.address; });
  if (after == rows_.begin()) return std::nullopt;
  const auto row = std::prev(after);
  if (row->endSequence) return std::nullopt;
  std::uint64_t end = row->address;
  for (auto next = std::next(row); next != rows_.end(); ++next) {
    end = next->address;
    if (next->endSequence || next->line != row->line || next->file != row->file) break;
  }
  return Found{row->file, row->line, row->address, end > row->address ? end - row->address : 0};
}

}  // namespace tracer
