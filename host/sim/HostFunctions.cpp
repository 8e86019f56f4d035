// The package's face of the host, served: its globals, and its free functions, each
// answered by one service of the seam (HostServices.h).
#include <cstdio>
#include <string>

#include "host/Debugger.h"
#include "host/Desktop.h"
#include "host/Editor.h"
#include "host/IdeServices.h"
#include "host/PropertySheets.h"
#include "host/sim/HostServices.h"
#include "host/sim/InternalErrors.h"
#include "vcl/Forms.h"

// Null (and false) while no host is up; the host environment and the IDE set them.
TDebugger* Debugger = nullptr;
TEvent* EvEditBufferCreated = nullptr;
TEvent* EvEditBufferDestroyed = nullptr;
TTobraneIDE* TobraneIDE = nullptr;
TEvent* MainFormCreated = nullptr;
TKeyboardService* MainKBD = nullptr;
bool MVInstalled = false;

// Inherited options keep the ordinary caption colour; overridden ones stand out in blue.
TColor OverrideCaptionColor[2] = {clWindowText, clBlue};

namespace sim {
HostServices& Services() {
  static HostServices services;
  return services;
}
}  // namespace sim

using sim::Services;

std::int32_t SilentGetSymbolAddress(const AnsiString& name) {
  sim::DebuggerService* debugger = Services().debugger;
  return debugger ? debugger->SymbolAddress(name.view()) : 0;
}

void ShowDisassemblyView(std::int32_t address, TCustomForm* form) {
  if (sim::DebuggerService* debugger = Services().debugger)
    debugger->ShowDisassembly(address, form);
}

void InternalError(const char* condition, const char* file, int line) {
  sim::InternalErrorReport report{condition ? condition : "", file ? file : "", line};
  if (sim::InternalErrorService* log = Services().internalErrors)
    log->Add(report);
  else
    std::fprintf(stderr, "internal error: %s at %s:%d\n", report.condition.c_str(),
                 report.file.c_str(), report.line);
}

TEditBuffer* FindEditBuffer(const AnsiString& fileName) {
  sim::EditorService* editor = Services().editor;
  return editor ? editor->Find(fileName) : nullptr;
}

void ShowError(const AnsiString& file, std::int32_t line, std::int32_t column, std::int32_t arg,
               TShowModes modes, TCustomForm* form) {
  if (sim::EditorService* editor = Services().editor)
    editor->ShowError(file, line, column, arg, modes, form);
}

void RegisterDesktopFormClass(const TClassInfo* FormClass, const AnsiString& Name,
                              const AnsiString& DesktopName) {
  if (sim::DesktopService* desktop = Services().desktop)
    desktop->RegisterFormClass(FormClass, Name, DesktopName);
}

void FocusWindow(TCustomForm* Form) {
  if (sim::DesktopService* desktop = Services().desktop) desktop->Focus(Form);
}

void RegisterPropertySheetClass(const TClassInfo* PageClass) {
  sim::PageClassService* registry = Services().pageClasses;
  if (!registry)
    throw EInvalidOperation(std::string("RegisterPropertySheetClass: the IDE is not up to take ") +
                            (PageClass ? PageClass->Name() : "a class"));
  registry->Register(PageClass);
}

void UnregisterPropertySheetClass(const TClassInfo* PageClass) {
  // Called from destructors, also after the IDE has gone: nothing is left to forget then.
  if (sim::PageClassService* registry = Services().pageClasses) registry->Unregister(PageClass);
}
