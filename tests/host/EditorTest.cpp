// The simulated editor: opening and closing files with their events, editing lines,
// and ShowError opening a file at a place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/Editor.h"
#include "host/sim/EventHandlerCount.h"

namespace {

using hosttest::EventRecorder;
using hosttest::HostTest;

// A new, empty folder among the temporary files; empty when none could be made.
std::filesystem::path MakeTemporaryFolder(const std::string& stem) {
  // The overloads with an error_code report failure in it instead of throwing, which lets a
  // failure end in an empty path.
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = temporary / (stem + "-" + std::to_string(random()));
    // create_directory answers false for a folder that is already there, so an existing one is not
    // taken over; the next attempt draws another number.
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  return {};
}

class EditorTest : public HostTest {
 protected:
  void SetUp() override {
    editor().AddFile("Src\\Main.cpp", {"one", "two", "three"});
    created.Listen(EvEditBufferCreated);
    destroyed.Listen(EvEditBufferDestroyed);
  }
  void TearDown() override {
    // Comes before the base's TearDown, while the events can still be reached: without a host both
    // event pointers are null.
    created.StopListening(EvEditBufferCreated);
    destroyed.StopListening(EvEditBufferDestroyed);
    HostTest::TearDown();
  }
  EventRecorder created, destroyed;
};

TEST_F(EditorTest, OpeningAndClosingAFileAnnounceTheBufferWhileItExists) {
  std::vector<std::string> seen;
  created.onSend = [&](TObject* sender) {
    auto* buffer = static_cast<TEditBuffer*>(sender);
    seen.push_back("created " + buffer->GetFileName().str());
    // The buffer can already be found when its creation is announced, and still can be when its
    // end is; the different spellings show that case does not matter in the lookup.
    EXPECT_EQ(FindEditBuffer("src\\main.cpp"), buffer);
  };
  destroyed.onSend = [&](TObject* sender) {
    auto* buffer = static_cast<TEditBuffer*>(sender);
    seen.push_back("destroyed " + buffer->GetFileName().str());
    EXPECT_EQ(FindEditBuffer("SRC\\MAIN.CPP"), buffer);
  };
  EXPECT_EQ(FindEditBuffer("Src\\Main.cpp"), nullptr);
  sim::SimEditBuffer* buffer = editor().Open("SRC\\main.CPP");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetFileName(), "Src\\Main.cpp") << "the name the file system has";
  EXPECT_EQ(editor().Open("src\\main.cpp"), buffer) << "an open file is not opened again";
  editor().Close(*buffer);
  EXPECT_EQ(FindEditBuffer("Src\\Main.cpp"), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"created Src\\Main.cpp", "destroyed Src\\Main.cpp"}));
}

TEST_F(EditorTest, AFileThatDoesNotExistOpensNothing) {
  EXPECT_EQ(editor().Open("missing.cpp"), nullptr);
  EXPECT_TRUE(created.senders.empty());
  EXPECT_EQ(editor().Messages(),
            (std::vector<std::string>{"Cannot open file \"missing.cpp\": no such file"}));
}

// A real program's sources are on the disk: a file the editor does not have is read from
// there the first time it is asked for by its absolute path, CR LF ends and all.  A
// relative name, or one that cannot be read, still opens nothing.
TEST_F(EditorTest, AFileOnTheDiskIsReadTheFirstTimeItIsOpenedByItsAbsolutePath) {
  const std::filesystem::path made = MakeTemporaryFolder("mv-editor");
  ASSERT_FALSE(made.empty());
  const std::string folder = made.string();
  const std::string path = (made / "real.c").string();
  {
    // Binary mode keeps the CR LF as written on every platform, and the block closes the file
    // before the editor reads it. The text mixes both kinds of line end and has none after its
    // last line, yet must give three plain lines.
    std::ofstream file(path, std::ios::binary);
    file << "int main(void) {\r\n  return 0;\n}";
  }
  const struct {
    std::string name;
    bool opens;
  } cases[] = {{path, true}, {"real.c", false}, {std::string(folder) + "/absent.c", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimEditBuffer* buffer = editor().Open(c.name);
    ASSERT_EQ(buffer != nullptr, c.opens);
    if (!buffer) continue;
    EXPECT_EQ(buffer->Lines(), (std::vector<std::string>{"int main(void) {", "  return 0;", "}"}));
    EXPECT_TRUE(editor().HasFile(c.name)) << "one of the editor's files from now on";
    // Changes the editor's copy, so that the second opening below can tell its text from what was
    // on the disk.
    buffer->InsertLines(1, {"// first"});
    editor().Close(*buffer);
  }
  // The edited text is the editor's; the disk is not read again, nor written.
  std::remove(path.c_str());
  sim::SimEditBuffer* again = editor().Open(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Line(1), "// first");
  EXPECT_EQ(editor().Messages().size(), 2u) << "the two names that opened nothing";
  // Takes away only an empty folder, so the file has to be removed before it.
  std::filesystem::remove(made);
}

TEST_F(EditorTest, EditsChangeTheTextAndOutliveTheBuffer) {
  sim::SimEditBuffer* buffer = editor().Open("Src\\Main.cpp");
  buffer->InsertLines(1, {"zero"});
  buffer->InsertLines(5, {"four", "five"});
  buffer->DeleteLines(3, 2);
  EXPECT_EQ(buffer->Lines(), (std::vector<std::string>{"zero", "one", "four", "five"}));
  EXPECT_EQ(buffer->Line(3), "four");
  EXPECT_THROW(buffer->Line(5), EListError);
  editor().Close(*buffer);
  EXPECT_EQ(*editor().FileLines("src\\main.cpp"),
            (std::vector<std::string>{"zero", "one", "four", "five"}));
}

TEST_F(EditorTest, EditsOutsideTheBufferAreRefusedNamingFileAndLine) {
  struct Case {
    const char* name;
    bool insert;
    int line, count;
    const char* named;
  } cases[] = {
      {"insert before line 0", true, 0, 1, "line 0"},
      {"insert past the line after the last", true, 5, 1, "line 5"},
      {"delete from line 0", false, 0, 1, "line 0"},
      {"delete past the last line", false, 3, 2, "line 3"},
      {"delete a negative count", false, 1, -1, "-1"},
  };
  sim::SimEditBuffer* buffer = editor().Open("Src\\Main.cpp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Insert cases need a count of 0 or more, since -1 cast to size_t would ask for a huge
      // vector.
      if (c.insert)
        buffer->InsertLines(c.line, std::vector<std::string>(static_cast<std::size_t>(c.count)));
      else
        buffer->DeleteLines(c.line, c.count);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_NE(e.Message().str().find(c.named), std::string::npos) << e.what();
      EXPECT_NE(e.Message().str().find("Main.cpp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(buffer->LineCount(), 3);
  }
}

TEST_F(EditorTest, ShowErrorOpensTheFileAndPutsTheCursorThere) {
  // An invented address, good only for being stored and compared; nothing may follow it.
  auto* form = reinterpret_cast<TCustomForm*>(0x40);
  ShowError("src\\main.cpp", 2, 5, -1, TShowModes{2, 6}, form);
  ASSERT_EQ(created.senders.size(), 1u);
  EXPECT_EQ(created.senders[0], FindEditBuffer("Src\\Main.cpp"));
  // The request is kept with the name as the caller spelled it, while the cursor carries the
  // file's own name.
  EXPECT_EQ(editor().LastShowError(),
            (sim::ShowErrorRequest{"src\\main.cpp", 2, 5, -1, TShowModes{2, 6}, form}));
  EXPECT_EQ(editor().Cursor(), (sim::EditorCursor{"Src\\Main.cpp", 2, 5}));

  ShowError("src\\main.cpp", 3, 1, -1, TShowModes{2}, nullptr);  // already open
  EXPECT_EQ(created.senders.size(), 1u);
  EXPECT_EQ(editor().Cursor(), (sim::EditorCursor{"Src\\Main.cpp", 3, 1}));

  ShowError("gone.cpp", 9, 9, 0, TShowModes{}, nullptr);
  // A request for a file that cannot be opened is still counted and kept as the last one, but adds
  // a message and leaves the old cursor.
  EXPECT_EQ(editor().ShowErrorCount(), 3);
  EXPECT_EQ(editor().LastShowError()->file, "gone.cpp");
  EXPECT_EQ(editor().Cursor(), (sim::EditorCursor{"Src\\Main.cpp", 3, 1})) << "cursor stays";
  EXPECT_EQ(editor().Messages().size(), 1u);
}

TEST_F(EditorTest, AResetClosesEveryBufferAndForgetsTheFilesAndWhatWasShown) {
  editor().AddFile("b.cpp", {"b"});
  sim::SimEditBuffer* main = editor().Open("Src\\Main.cpp");
  sim::SimEditBuffer* b = editor().Open("b.cpp");
  ShowError("gone.cpp", 1, 1, 0, TShowModes{}, nullptr);
  // Succeeds, unlike the one before it, so that there is a cursor for the reset to clear as well
  // as a message.
  ShowError("b.cpp", 1, 1, 0, TShowModes{}, nullptr);
  editor().SetShowErrorFailure("disk full");

  editor().Reset();
  // Buffers are closed in the reverse of the order they were opened in: b was the second.
  EXPECT_EQ(destroyed.senders, (std::vector<TObject*>{b, main})) << "closed as Close closes";
  EXPECT_TRUE(editor().Buffers().empty());
  EXPECT_FALSE(editor().HasFile("Src\\Main.cpp"));
  EXPECT_FALSE(editor().HasFile("b.cpp"));
  EXPECT_TRUE(editor().Messages().empty());
  EXPECT_FALSE(editor().LastShowError());
  EXPECT_EQ(editor().ShowErrorCount(), 0);
  EXPECT_FALSE(editor().Cursor());
  editor().AddFile("c.cpp", {"c"});
  EXPECT_NO_THROW(ShowError("c.cpp", 1, 1, 0, TShowModes{}, nullptr)) << "no failure is left set";
  EXPECT_TRUE(editor().Cursor());
}

TEST_F(EditorTest, AShowErrorMadeToFailRaisesAfterRecordingAndOpensNothing) {
  editor().SetShowErrorFailure("the editor cannot show src\\main.cpp now");
  try {
    ShowError("src\\main.cpp", 2, 5, -1, TShowModes{2}, nullptr);
    ADD_FAILURE() << "ShowError did not raise";
  } catch (const sim::EEditorError& e) {
    EXPECT_STREQ(e.what(), "the editor cannot show src\\main.cpp now");
  }
  EXPECT_EQ(editor().ShowErrorCount(), 1);
  EXPECT_EQ(editor().LastShowError()->line, 2);
  EXPECT_TRUE(created.senders.empty()) << "nothing opened";
  EXPECT_FALSE(editor().Cursor());

  editor().SetShowErrorFailure(std::nullopt);  // works again
  ShowError("src\\main.cpp", 3, 1, -1, TShowModes{2}, nullptr);
  EXPECT_EQ(editor().Cursor(), (sim::EditorCursor{"Src\\Main.cpp", 3, 1}));
}

TEST(HostEnvironment, StandsUpTheGlobalsAndTakesThemDownInOrder) {
  // Taken before the host exists; the recorders, tracker and client are declared out here too,
  // because they have to outlive the host and some are looked at again after it has gone.
  const sim::KernelObjectCounts baseline = sim::LiveKernelObjects();
  EventRecorder processGone, bufferGone;
  TEdTracker tracker(nullptr);
  tracker.Add(2, 1, nullptr);
  TComPtr<hosttest::TestClient> client = hosttest::NewClient();
  std::vector<std::string> order;
  {
    sim::HostEnvironment host;
    EXPECT_EQ(sim::HostEnvironment::Current(), &host);
    EXPECT_EQ(Debugger, &host.Debugger());
    ASSERT_NE(EvEditBufferCreated, nullptr);
    ASSERT_NE(EvEditBufferDestroyed, nullptr);
    EXPECT_THROW(sim::HostEnvironment second, EInvalidOperation);

    host.Editor().AddFile("a.cpp", {"1", "2", "3"});
    sim::SimEditBuffer* buffer = host.Editor().Open("a.cpp");
    tracker.SetEditBuffer(buffer);
    sim::SimProcess& p = host.Debugger().StartProgram(hosttest::SmallProgram());
    // Not removed by the test, so the kernel still holds the client when the host goes down; the
    // count of 1 checked afterwards shows that the client was let go. This variable itself goes
    // first, as it was declared after host.
    TComPtr<IDbkMVEvBkPt> breakpoint;
    p.GetDbkProcess()->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf());
    processGone.Listen(host.Debugger().EvProcessDestroyed);
    bufferGone.Listen(EvEditBufferDestroyed);
    processGone.onSend = [&](TObject*) {
      order.push_back("process");
      // Debugger must not be cleared until the processes are gone, as a handler may still use it.
      EXPECT_NE(Debugger, nullptr);
    };
    bufferGone.onSend = [&](TObject*) {
      order.push_back("buffer");
      // The one handler left is this recorder's, so nothing else is listening by the time the
      // buffer closes.
      EXPECT_EQ(TEventInspector::HandlerCount(*EvEditBufferDestroyed), 1);
      tracker.SetEditBuffer(nullptr);  // as a tracker's holder must before the buffer goes
    };
    buffer->InsertLines(1, {"0"});
  }
  EXPECT_EQ(order, (std::vector<std::string>{"process", "buffer"}));
  EXPECT_EQ(Debugger, nullptr);
  EXPECT_EQ(EvEditBufferCreated, nullptr);
  EXPECT_EQ(sim::HostEnvironment::Current(), nullptr);
  EXPECT_EQ(client->RefCount, 1);
  EXPECT_EQ(hosttest::HeldBeside(baseline), baseline);
  EXPECT_EQ(tracker.GetTrackPos(0).Line, 3) << "kept after its buffer went";
  // Without a host there is nothing to find or show, and internal errors still surface.
  EXPECT_EQ(FindEditBuffer("a.cpp"), nullptr);
  EXPECT_EQ(SilentGetSymbolAddress("__MV_DBG_SRCPATH"), 0);
  // Capturing has to begin before the call, or the text would go to the real error output.
  testing::internal::CaptureStderr();
  InternalError("IsOk(DbkRet)", "Mvcmds.cpp", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "internal error: IsOk(DbkRet) at Mvcmds.cpp:7\n");
}

}  // namespace
