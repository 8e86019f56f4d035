// The host's record of internal errors reported by IDE components (InternalError):
// kept for tests to read and for the IDE program to print; the IDE goes on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/sim/HostServices.h"

namespace sim {

struct InternalErrorReport {
  std::string condition;
  std::string file;
  int line = 0;
  friend bool operator==(const InternalErrorReport&, const InternalErrorReport&) = default;
  friend std::ostream& operator<<(std::ostream& out, const InternalErrorReport& r) {
    return out << "internal error: " << r.condition << " at " << r.file << ":" << r.line;
  }
};

// Takes the internal-error slot of the host's services while it lives.
class InternalErrorLog final : public InternalErrorService {
 public:
  InternalErrorLog() = default;
  InternalErrorLog(const InternalErrorLog&) = delete;
  InternalErrorLog& operator=(const InternalErrorLog&) = delete;

  void Add(const InternalErrorReport& report) override { reports_.push_back(report); }
  const std::vector<InternalErrorReport>& Reports() const { return reports_; }
  void Clear() { reports_.clear(); }

 private:
  std::vector<InternalErrorReport> reports_;
  ServiceSlot<InternalErrorService> slot_{&HostServices::internalErrors, this};
};

}  // namespace sim
