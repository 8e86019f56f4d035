// From a message line to its source line where it is now, or to the disassembly view;
// and drawing a line on the recording context (LinePictureTest.cpp: with a real font).
#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "logwindow/Mvlog.h"
#include "vcl/Application.h"
#include "vcl/Canvas.h"

namespace {

// Each test makes a TMVMessageLine, which files itself in the fixture's MVLineBuffer, then calls
// EditSource, ViewSource or Draw on it. The first two are judged by what reaches the simulated
// host: a show-error request in the editor or a disassembly request in the debugger. The host is
// asked for its last request, so each expectation has to come before the next call. Draw is judged
// by the texts and fills that the canvas handle records.
class Navigation : public mvtest::StoreFixture {};

// Whether its file was open when the line was filed (its entry is bound as it is made)
// or opened later (bound when the editor makes the buffer), the line follows the edits.
TEST_F(Navigation, ALineMovedByEditsOpensWhereItIsNow) {
  for (const bool openFirst : {true, false}) {
    SCOPED_TRACE(openFirst ? "file open when the line was filed" : "file opened later");
    // Each pass needs a fresh store and no open buffer; otherwise the second pass would find the
    // file already open and repeat the first. The log goes before the buffer it listens to.
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    host.Editor().CloseAll();
    sim::SimEditBuffer* buffer = openFirst ? host.Editor().Open("C:\\demo\\main.cpp") : nullptr;
    auto* line = new TMVMessageLine("C:\\demo\\main.cpp", 20, 0x401014, "overrun", false);
    if (!openFirst) buffer = host.Editor().Open("C:\\demo\\main.cpp");
    buffer->InsertLines(5, {"// one", "// two"});
    line->EditSource();
    ASSERT_TRUE(host.Editor().LastShowError());
    EXPECT_EQ(*host.Editor().LastShowError(),
              (sim::ShowErrorRequest{"C:\\demo\\main.cpp", 22, 1, -1, TShowModes{2}, nullptr}));
    EXPECT_EQ(host.Editor().Cursor()->line, 22);
    // Edits add up without the line being touched in between: 20 + 2 inserted = 22, then 22 - 3
    // deleted above it = 19.
    buffer->DeleteLines(1, 3);
    line->ViewSource();
    EXPECT_EQ(host.Editor().LastShowError()->line, 19);
  }
}

TEST_F(Navigation, ViewSourceNamesTheLogWindowOnlyWhileItIsActive) {
  auto* line = new TMVMessageLine("C:\\demo\\main.cpp", 20, 0x401014, "overrun", false);
  TMarvoltLog* log = GetMarvoltLog();
  struct Case {
    bool windowActive;
    TShowModes modes;
    TCustomForm* form;
  } cases[] = {{false, TShowModes{2, 6}, nullptr}, {true, TShowModes{2, 3}, log}};
  // The inactive case must run first, because Show makes the log the active form and nothing here
  // undoes that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowActive);
    if (c.windowActive) log->Show();
    ASSERT_EQ(Screen->GetActiveForm() == log, c.windowActive);
    line->ViewSource();
    EXPECT_EQ(*host.Editor().LastShowError(),
              (sim::ShowErrorRequest{"C:\\demo\\main.cpp", 20, 1, -1, c.modes, c.form}));
    line->EditSource();  // always {2}, no form
    EXPECT_EQ(host.Editor().LastShowError()->modes, TShowModes{2});
    EXPECT_EQ(host.Editor().LastShowError()->form, nullptr);
  }
}

TEST_F(Navigation, WithoutAUsablePositionTheDisassemblyViewOpensWhileAProgramRuns) {
  struct Case {
    const char* name;
    const char* file;
    int line;
  } cases[] = {
      {"no source position", "", -1},
      {"line before the first", "C:\\demo\\main.cpp", 0},
      {"a line but no file to open", "", 12},
  };
  TMarvoltLog* log = GetMarvoltLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* line = new TMVMessageLine(c.file, c.line, 0x401014, "x", false);
    // Taken anew for each case, so that an unchanged count after both calls shows that neither
    // went to the editor.
    const int showErrors = host.Editor().ShowErrorCount();
    line->EditSource();
    EXPECT_EQ(host.Debugger().LastDisassemblyView(), (sim::DisassemblyRequest{0x401014, nullptr}));
    line->ViewSource();
    // The log is passed here although it was never shown, unlike a ViewSource that reaches the
    // editor, which names it only while it is active.
    EXPECT_EQ(host.Debugger().LastDisassemblyView(), (sim::DisassemblyRequest{0x401014, log}));
    EXPECT_EQ(host.Editor().ShowErrorCount(), showErrors) << "the editor is not asked";
  }
  // This also ends the program the fixture started, so the view count is read afterwards and must
  // stay put through both calls.
  host.Debugger().EndAllProcesses();
  const int views = host.Debugger().DisassemblyViewCount();
  auto* line = new TMVMessageLine("", -1, 0x401014, "x", false);
  line->EditSource();
  line->ViewSource();
  EXPECT_EQ(host.Debugger().DisassemblyViewCount(), views)
      << "with no program there is nothing to show";
}

TEST_F(Navigation, DrawCutsAWideLineWithAnEllipsisAndFillsTheRestOfANarrowOne) {
  TCanvas canvas;
  canvas.Brush()->SetColor(clYellow);
  auto* line = new TMVMessageLine("", -1, 0, "0x00402014 fill_table", false);  // 21 characters
  // The recording context counts 8 pixels a character and 16 a row. The full text takes 21 * 8 =
  // 168, so at width 200 the fill runs from 168 to 200. At 80 only ten characters fit, seven of
  // the text and three dots. Wrapped at 100, each ten-character word takes a row of 80, leaving
  // one fill 20 wide and two rows high.
  struct Case {
    const char* name;
    bool singleLine;
    int width;
    const char* drawn;
    bool filled;
    TRect fill;
  } cases[] = {
      {"narrow: ellipsis, no fill", true, 80, "0x00402...", false, {}},
      {"wide: the rest of the row filled", true, 200, "0x00402014 fill_table", true,
       TRect(168, 0, 200, 16)},
      {"wrapped: word by word", false, 100, "0x00402014", true, TRect(80, 0, 100, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One canvas serves all cases, and index 0 below must mean this case's first record.
    canvas.GetHandle()->ClearRecords();
    TRect rect(0, 0, c.width, 40);
    line->Draw(&canvas, rect, c.singleLine);
    ASSERT_FALSE(canvas.GetHandle()->Texts().empty());
    // Only the first text is compared, which in the wrapped case is just the first word.
    EXPECT_EQ(canvas.GetHandle()->Texts()[0].text, c.drawn);
    ASSERT_EQ(canvas.GetHandle()->Fills().size(), c.filled ? 1u : 0u);
    if (c.filled) {
      EXPECT_EQ(canvas.GetHandle()->Fills()[0].rect, c.fill);
      // The fill takes the brush colour the canvas had when Draw was called.
      EXPECT_EQ(canvas.GetHandle()->Fills()[0].color, clYellow);
    }
  }
}

}  // namespace
