/*
 * Answers the debugger's interfaces from arrays and names filled in by the constructors. A report
 * enters through TableProcess::Raise, which hands it to the breakpoint, which calls its client's
 * Hit; during that call the client can read the report back and ask the kernel and the link units
 * about its addresses. The client must therefore have made the breakpoint with NewMVEvBkPt before
 * the first Raise. The breakpoint lives by its reference count, while the kernel counts references
 * but is owned by its TableProcess.
 */
#include "bench/TableKernel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "host/DebugKernel.h"

namespace bench {

// File numbers run from 1 to kFilesPerUnit, the vector from 0, so file 1 is names_[0]. Any other
// number gets an empty name.
class TableLinkUnit final : public TLinkUnit {
 public:
  explicit TableLinkUnit(int unit) {
    for (int f = 1; f <= kFilesPerUnit; ++f)
      names_.emplace_back(SourceFile(unit, f));
  }
  AnsiString GetFileName(int fileIndex) const override {
    if (fileIndex < 1 || fileIndex > kFilesPerUnit) return {};
    return names_[static_cast<std::size_t>(fileIndex) - 1];
  }

 private:
  std::vector<AnsiString> names_;
};

// The error-event breakpoint: it holds its client from creation until it is removed.
class TableEvent final : public IDbkMVEvBkPt, public IDbkBkPt {
 public:
  explicit TableEvent(IDbkBkPtClntOps* client) : client_(client) { client_->AddRef(); }

  // Each interface needs the pointer to its own base, hence the casts before the one to void*.
  // IUnknown is answered through IDbkMVEvBkPt every time, so the object keeps one identity.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IDbkBkPt::iid ? static_cast<void*>(static_cast<IDbkBkPt*>(this))
              : iid == IDbkMVEvBkPt::iid || iid == IUnknown::iid
                  ? static_cast<void*>(static_cast<IDbkMVEvBkPt*>(this))
                  : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const int count = --refs_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  // Answers only while Deliver is running; at other times there is no report and the call fails.
  HRESULT GetEventInfo(EventInfo* info) override {
    if (!info || !report_) return E_FAIL;
    info->EventKind = 1;
    info->Address = report_->address;
    info->TextLength = static_cast<std::int32_t>(report_->text.size());
    return S_OK;
  }
  HRESULT GetEventText(char* text, std::int32_t length) override {
    if (!report_ || length < 0) return E_FAIL;
    // The text is ended with a zero only if there is room: five characters read with a length of 5
    // get none, with a length of 6 they do.
    const std::size_t n = std::min(report_->text.size(), static_cast<std::size_t>(length));
    std::memcpy(text, report_->text.data(), n);
    if (n < static_cast<std::size_t>(length)) text[n] = '\0';
    return S_OK;
  }
  HRESULT GetAddress(std::int32_t* address) override {
    *address = 0;
    return S_OK;
  }

  // The report is borrowed for the length of the Hit call and not copied, so the client has to
  // read what it wants before it returns.
  void Deliver(const Report& r) {
    if (!client_) Fail("the table kernel's breakpoint has no client");
    report_ = &r;
    int stop = 0;
    if (client_->Hit(static_cast<IDbkBkPt*>(this), nullptr, &stop) != S_OK)
      Fail("Hit did not answer S_OK");
    report_ = nullptr;
  }
  // The member is cleared before the release, so a second call, or one made from within the
  // release, does nothing. The destructor can thus call it after RemoveBkPt has.
  void LetGo() {
    if (IDbkBkPtClntOps* client = std::exchange(client_, nullptr)) client->Release();
  }

 private:
  // Private, so that only Release can destroy the object.
  ~TableEvent() { LetGo(); }
  // Starts at 0: whoever creates the object has to add the first reference.
  int refs_ = 0;
  IDbkBkPtClntOps* client_;
  const Report* report_ = nullptr;
};

class TableKernel final : public IDbkProc {
 public:
  TableKernel() {
    for (int i = 0; i < kCodeRanges; ++i) {
      // The first number stays within 1 to kFilesPerUnit and the third within 1 to kUnits, the
      // ranges that GetFileName and FindLinkUnit accept. An i of 300 gives 1 + 2100 % 1999 = 102
      // for the second.
      positions_[static_cast<std::size_t>(i)] =
          SourcePos{1 + (i / kUnits) % kFilesPerUnit, 1 + (i * 7) % 1999, 1 + i % kUnits};
      descriptions_[static_cast<std::size_t>(i)] =
          "bench.exe!function_" + std::to_string(i) + "+0x4";
    }
    for (int b = 0; b < kHeapBlocks; ++b)
      mapped_[static_cast<std::size_t>(b)] = CodeAddress((b * 13) % kCodeRanges);
  }
  ~TableKernel() {
    // Lets go of the client even if the breakpoint was never removed.
    if (event_) RemoveBkPt(static_cast<IDbkBkPt*>(event_));
  }
  TableKernel(const TableKernel&) = delete;
  TableKernel& operator=(const TableKernel&) = delete;

  // Owned by its process, which outlives every reference the package takes.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IDbkProc::iid || iid == IUnknown::iid ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override { return static_cast<ULONG>(--refs_); }

  HRESULT GetSourcePos(std::int32_t address, SourcePos* pos, std::int32_t* lineStart,
                       std::int32_t* lineLength) override {
    // Unsigned, so an address below kCodeBase wraps round to a large number, and the one
    // comparison with kCodeRanges turns away both sides. An unknown address still answers S_OK,
    // with an empty position and zeros.
    const std::uint32_t range = (static_cast<std::uint32_t>(address) - kCodeBase) / kRangeSize;
    const bool found = range < kCodeRanges;
    *pos = found ? positions_[range] : SourcePos{};
    if (lineStart)
      *lineStart = found ? kCodeBase + static_cast<std::int32_t>(range) * kRangeSize : 0;
    if (lineLength) *lineLength = found ? kRangeSize : 0;
    return S_OK;
  }
  HRESULT GetAddressText(std::int32_t address, char* text, std::int32_t size,
                         std::int32_t* status) override {
    const std::uint32_t offset = static_cast<std::uint32_t>(address) - kCodeBase;
    const std::uint32_t range = offset / kRangeSize;
    // Only the address 4 bytes into a range has a description, in step with the "+0x4" in its
    // text.
    const std::string* description =
        range < kCodeRanges && offset % kRangeSize == 4 ? &descriptions_[range] : nullptr;
    // The size counts the closing zero: a size of 10 takes 9 characters, "bench.exe". Without a
    // description the text is made empty and the status is 0.
    if (size > 0) {
      const std::size_t n =
          description ? std::min(description->size(), static_cast<std::size_t>(size - 1)) : 0;
      if (n) std::memcpy(text, description->data(), n);
      text[n] = '\0';
    }
    *status = description ? 1 : 0;
    return S_OK;
  }
  HRESULT NewMVEvBkPt(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) override {
    if (event_) Fail("the table kernel makes one breakpoint");
    event_ = new TableEvent(client);
    event_->AddRef();  // the kernel's
    event_->AddRef();  // the caller's
    *breakpoint = event_;
    return S_OK;
  }
  HRESULT RemoveBkPt(IDbkBkPt* breakpoint) override {
    if (!event_ || breakpoint != static_cast<IDbkBkPt*>(event_)) return E_INVALIDARG;
    event_->LetGo();
    // The member is emptied before the kernel's reference goes; the object itself stays while
    // others hold it.
    std::exchange(event_, nullptr)->Release();
    return S_OK;
  }
  HRESULT MapAddress(std::int32_t address, std::int32_t* mapped) override {
    const std::uint32_t offset = static_cast<std::uint32_t>(address) - kHeapBase;
    // Blocks are 0x40 bytes apart and only the address 0x10 into one is mapped: kHeapBase + 0x50
    // is block 1, kHeapBase + 0x48 gives 0.
    const std::uint32_t block = offset / 0x40;
    *mapped = block < kHeapBlocks && offset % 0x40 == 0x10 ? mapped_[block] : 0;
    return S_OK;
  }

  TableEvent* Event() const { return event_; }

 private:
  int refs_ = 0;
  std::array<SourcePos, kCodeRanges> positions_;
  std::array<std::string, kCodeRanges> descriptions_;
  std::array<std::int32_t, kHeapBlocks> mapped_;
  TableEvent* event_ = nullptr;
};

TableProcess::TableProcess() : kernel_(std::make_unique<TableKernel>()) {
  for (int u = 1; u <= kUnits; ++u)
    units_.push_back(std::make_unique<TableLinkUnit>(u));
}

// Defined here, where the kernel and link unit are complete types, as the unique_ptr members need
// in order to delete them.
TableProcess::~TableProcess() = default;

TComPtr<IDbkProc> TableProcess::GetDbkProcess() {
  return TComPtr<IDbkProc>(kernel_.get());
}

TLinkUnit* TableProcess::FindLinkUnit(std::int32_t unitId) {
  return unitId >= 1 && unitId <= kUnits ? units_[static_cast<std::size_t>(unitId) - 1].get()
                                         : nullptr;
}

// There is no memory behind this process, so reads, like writes, are refused with zero bytes done.
TDbkRet TableProcess::GetBytes(std::int32_t, int, void*, int* done) {
  if (done) *done = 0;
  return TDbkRet::AccessDenied;
}

TDbkRet TableProcess::SetBytes(std::int32_t, int, const void*, int* done) {
  if (done) *done = 0;
  return TDbkRet::AccessDenied;
}

void TableProcess::Raise(const Report& r) {
  if (!kernel_->Event()) Fail("the table kernel has no breakpoint");
  kernel_->Event()->Deliver(r);
}

}  // namespace bench
