#include "tracer/FileTables.h"

#include <sys/stat.h>

#include <algorithm>

namespace tracer {

namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path, const std::string& buildId) {
  struct stat info {};
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileIdentity file;
  file.path = path;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.size = info.st_size;
  file.modified = Nanoseconds(info.st_mtim);
  file.buildId = buildId;
  // Where the debugger looks for a separate debug file (DebugInfo.cpp): by build id,
  // under /usr/lib/debug.
  if (buildId.size() > 2) {
    const std::string debug =
        "/usr/lib/debug/.build-id/" + buildId.substr(0, 2) + "/" + buildId.substr(2) + ".debug";
    struct stat debugInfo {};
    if (::stat(debug.c_str(), &debugInfo) == 0) {
      file.debugDevice = debugInfo.st_dev;
      file.debugInode = debugInfo.st_ino;
      file.debugSize = debugInfo.st_size;
      file.debugModified = Nanoseconds(debugInfo.st_mtim);
    }
  }
  return file;
}

std::shared_ptr<FileTables> FileTablesCache::Get(const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++uses_;
  auto known = entries_.find(file);
  if (known != entries_.end()) {
    known->second.lastUse = uses_;
    return known->second.tables;
  }
  // The same path as it was before: the file has changed, and what was read of it is
  // of no more use (a process that still has it keeps it).
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.path == file.path; });
  while (entries_.size() >= kKeptFiles) {
    auto oldest = std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    entries_.erase(oldest);
  }
  auto tables = std::make_shared<FileTables>();
  entries_.emplace(file, Entry{tables, uses_});
  return tables;
}

}  // namespace tracer
