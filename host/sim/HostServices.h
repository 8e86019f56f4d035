// The one seam between the package's free functions and the stand-in host that serves
// them.  Each free function of the package's face asks one service of Services():
//
//   SilentGetSymbolAddress, ShowDisassemblyView        debugger
//   InternalError                                      internalErrors
//   FindEditBuffer, ShowError                          editor
//   RegisterDesktopFormClass, FocusWindow              desktop
//   RegisterPropertySheetClass,
//   UnregisterPropertySheetClass                       pageClasses
//
// The host environment fills the slots while it is up.  A test replaces one service
// and leaves the rest as they are:
//
//   OddEditor odd;
//   sim::ServiceSwap swap(&sim::HostServices::editor, &odd);
//
// With a slot empty the function does what a host without that service would: no
// symbol is found, no view opens, no file is open, nothing is registered (page classes:
// EInvalidOperation, since the caller would believe it done), internal errors go to the
// standard error stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/Editor.h"
#include "vcl/ClassInfo.h"

class TCustomForm;

namespace sim {

struct InternalErrorReport;

class DebuggerService {
 public:
  // The symbol's address in the current debugged program; 0 when there is none.
  virtual std::int32_t SymbolAddress(std::string_view name) const = 0;
  virtual void ShowDisassembly(std::int32_t address, TCustomForm* form) = 0;

 protected:
  ~DebuggerService() = default;
};

class InternalErrorService {
 public:
  virtual void Add(const InternalErrorReport& report) = 0;

 protected:
  ~InternalErrorService() = default;
};

class EditorService {
 public:
  virtual TEditBuffer* Find(const AnsiString& fileName) const = 0;
  virtual void ShowError(const AnsiString& file, std::int32_t line, std::int32_t column,
                         std::int32_t arg, TShowModes modes, TCustomForm* form) = 0;

 protected:
  ~EditorService() = default;
};

class DesktopService {
 public:
  virtual void RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                                 const AnsiString& desktopName) = 0;
  virtual void Focus(TCustomForm* form) = 0;

 protected:
  ~DesktopService() = default;
};

class PageClassService {
 public:
  virtual void Register(const TClassInfo* pageClass) = 0;
  virtual void Unregister(const TClassInfo* pageClass) = 0;
  // What the options dialog creates a page of, in registration order.
  virtual const std::vector<const TClassInfo*>& Classes() const = 0;

 protected:
  ~PageClassService() = default;
};

struct HostServices {
  DebuggerService* debugger = nullptr;
  InternalErrorService* internalErrors = nullptr;
  EditorService* editor = nullptr;
  DesktopService* desktop = nullptr;
  PageClassService* pageClasses = nullptr;
};

HostServices& Services();

// Puts service into its slot for its lifetime, and the previous one back at its end.
template <class Service>
class ServiceSwap {
 public:
  ServiceSwap(Service* HostServices::*slot, Service* service)
      : slot_(slot), previous_(Services().*slot) {
    Services().*slot_ = service;
  }
  ~ServiceSwap() { Services().*slot_ = previous_; }
  ServiceSwap(const ServiceSwap&) = delete;
  ServiceSwap& operator=(const ServiceSwap&) = delete;

 private:
  Service* HostServices::*slot_;
  Service* previous_;
};

// A service object taking its slot for its lifetime: it fills an empty slot at
// construction and empties it at destruction if it still holds the object.
template <class Service>
class ServiceSlot {
 public:
  ServiceSlot(Service* HostServices::*slot, Service* service) : slot_(slot), service_(service) {
    if (!(Services().*slot_)) Services().*slot_ = service_;
  }
  ~ServiceSlot() {
    if (Services().*slot_ == service_) Services().*slot_ = nullptr;
  }
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

 private:
  Service* HostServices::*slot_;
  Service* service_;
};

}  // namespace sim
