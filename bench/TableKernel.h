// A kernel of tables, for the package's own share of filing.
//
// ManyFilesProgram's kernel, process and link units with every answer worked out before
// the clock starts: a source position, a description or a mapping is found by arithmetic
// on the address and read from an array.  Filing over this kernel leaves in the figure
// the package's own code and what it keeps in its own data (its texts, its child lists,
// the host's events it sends), and the trackers and tree nodes the host and the library
// keep for it, which are measured alone and taken out.  The store it files is checked
// against the simulated kernel's, line for line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Reports.h"
#include "host/Debugger.h"

namespace bench {

class TableKernel;
class TableLinkUnit;

class TableProcess final : public TProcess {
 public:
  TableProcess();
  ~TableProcess() override;
  TableProcess(const TableProcess&) = delete;
  TableProcess& operator=(const TableProcess&) = delete;

  TComPtr<IDbkProc> GetDbkProcess() override;
  TLinkUnit* FindLinkUnit(std::int32_t unitId) override;
  TDbkRet GetBytes(std::int32_t, int, void*, int* done) override;
  TDbkRet SetBytes(std::int32_t, int, const void*, int* done) override;
  // The kernel calls the breakpoint's client with the report, as at an error event.
  void Raise(const Report& r);

 private:
  std::unique_ptr<TableKernel> kernel_;
  std::vector<std::unique_ptr<TableLinkUnit>> units_;
};

}  // namespace bench
