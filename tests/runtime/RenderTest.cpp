// The run-time's rendering of the checker's text on its own, for the shapes of report the
// sample programs do not make: a signal, colours, no summary line, no error line, a
// report larger than the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/mv_report.h"
#include "support/RenderedReport.h"

namespace {

struct Rendered {
  std::string text;
  std::vector<std::uint64_t> stack;
};

// Takes the two steps in order: colours are stripped first, then the plain text is rendered. A
// smaller outSize lets a test force the report to be cut.
Rendered Render(const std::string& checkerText, std::size_t outSize = MV_RENDERED_MAX) {
  // Stripping only removes characters, so the input's length plus one for the closing zero is
  // enough.
  std::string plain(checkerText.size() + 1, '\0');
  mv_strip_colours(checkerText.c_str(), plain.data(), plain.size());
  std::string out(outSize, '\0');
  // Left unset here; mv_render_report fills it, and count is read only after that call.
  mv_error_stack stack;
  const std::size_t length = mv_render_report(plain.c_str(), out.data(), out.size(), &stack);
  // The returned length leaves out the closing zero, so substr drops the unused rest of the
  // buffer. Only the first count entries of frames are copied.
  return {out.substr(0, length),
          std::vector<std::uint64_t>(stack.frames, stack.frames + stack.count)};
}

struct RenderCase {
  const char* name;
  const char* checkerText;
  const char* rendered;
  // The addresses of the error's own stack, in order. Those of a later stack, such as the one
  // under "allocated by", are not among them.
  std::vector<std::uint64_t> stack;
};

// In the rendered text the title starts at the margin, other lines have one blank before them and
// stack frames two, and each ends in a carriage return and line feed. The "==42==" prefixes and
// frame numbers go, and a line that opens with an address gets "Address" in front. In the first
// case "heap-buffer-overflow" and "WRITE of size 4 at 0x602000000020" combine into "Heap buffer
// overflow: 4-byte write at 0x602000000020", and the stack keeps two addresses, not the four in
// the text.
const RenderCase kCases[] = {
    {"an access: the error line goes into the title; rulers, summary and shadow dump go",
     "=================================================================\n"
     "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000020 at pc "
     "0x55555555a3a4 bp 0x7ffd0 sp 0x7ffc8\n"
     "WRITE of size 4 at 0x602000000020 thread T0\n"
     "    #0 0x55555555a3a3 in main /src/demo.c:8\n"
     "    #1 0x7ffff7846249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58\n"
     "\n"
     "0x602000000020 is located 0 bytes to the right of 16-byte region "
     "[0x602000000010,0x602000000020)\n"
     "allocated by thread T0 here:\n"
     "    #0 0x7ffff7ab89cf in __interceptor_malloc asan_malloc_linux.cpp:69\n"
     "    #1 0x55555555a34b in main /src/demo.c:7\n"
     "\n"
     "SUMMARY: AddressSanitizer: heap-buffer-overflow /src/demo.c:8 in main\n"
     "Shadow bytes around the buggy address:\n"
     "  0x0c047fff7ff0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
     "=>0x0c047fff8000: fa fa 00 00[fa]fa fa fa fa fa fa fa fa fa fa fa\n"
     "Shadow byte legend (one shadow byte represents 8 application bytes):\n"
     "  Addressable:           00\n"
     "  Heap left redzone:       fa\n",
     "Heap buffer overflow: 4-byte write at 0x602000000020\r\n"
     " WRITE of size 4 at 0x602000000020 thread T0\r\n"
     "  0x55555555a3a3 in main /src/demo.c:8\r\n"
     "  0x7ffff7846249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58\r\n"
     " Address 0x602000000020 is located 0 bytes to the right of 16-byte region "
     "[0x602000000010,0x602000000020)\r\n"
     " allocated by thread T0 here:\r\n"
     "  0x7ffff7ab89cf in __interceptor_malloc asan_malloc_linux.cpp:69\r\n"
     "  0x55555555a34b in main /src/demo.c:7\r\n",
     {0x55555555a3a3, 0x7ffff7846249}},
    {"no access and no summary: the error line heads the stack and names the bug",
     "==42==ERROR: AddressSanitizer: attempting double-free on 0x602000000030 in thread T0:\n"
     "    #0 0x7ffff7ab76a8 in __interceptor_free asan_malloc_linux.cpp:52\n"
     "    #1 0x55555555a4c1 in main /src/demo.c:17\n"
     "\n"
     "0x602000000030 is located 0 bytes inside of 4-byte region [0x602000000030,0x602000000034)\n",
     "Double free at 0x602000000030\r\n"
     " attempting double-free on 0x602000000030 in thread T0:\r\n"
     "  0x7ffff7ab76a8 in __interceptor_free asan_malloc_linux.cpp:52\r\n"
     "  0x55555555a4c1 in main /src/demo.c:17\r\n"
     " Address 0x602000000030 is located 0 bytes inside of 4-byte region "
     "[0x602000000030,0x602000000034)\r\n",
     {0x7ffff7ab76a8, 0x55555555a4c1}},
    {"a signal: the lines between the error line and the stack follow the stack",
     "==42==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000 (pc 0x555555555259 "
     "bp 0x7ffe2 sp 0x7ffe1 T0)\n"
     "==42==The signal is caused by a WRITE memory access.\n"
     "==42==Hint: address points to the zero page.\n"
     "    #0 0x555555555259 in main /src/segv.c:5\n"
     "    #1 0xf7c492d4  (/lib32/libc.so.6+0x232d4)\n"
     "\n"
     "AddressSanitizer can not provide additional info.\n"
     "SUMMARY: AddressSanitizer: SEGV /src/segv.c:5 in main\n"
     "==42==ABORTING\n",
     "Segmentation fault at 0x000000000000\r\n"
     " SEGV on unknown address 0x000000000000 (pc 0x555555555259 bp 0x7ffe2 sp 0x7ffe1 T0)\r\n"
     "  0x555555555259 in main /src/segv.c:5\r\n"
     "  0xf7c492d4 (/lib32/libc.so.6+0x232d4)\r\n"
     " The signal is caused by a WRITE memory access.\r\n"
     " Hint: address points to the zero page.\r\n"
     " AddressSanitizer can not provide additional info.\r\n"
     " ABORTING\r\n",
     {0x555555555259, 0xf7c492d4}},
    {"colours of a terminal are dropped; an unlisted bug type becomes words",
     "\033[1m\033[31m==7==ERROR: AddressSanitizer: stack-use-after-scope on address 0x10 at pc "
     "0x20 bp 0x30 sp 0x40\033[1m\033[0m\n"
     "\033[1m\033[34mREAD of size 8 at 0x10 thread T1\033[1m\033[0m\n"
     "    #0 0x21 in f /a.c:3\n"
     "\033[1m\033[32m  This frame has 1 object(s):\033[1m\033[0m\n"
     "    [32, 40) 'x' (line 2) <== Memory access at offset 32 is inside this variable\n"
     "      (longjmp and C++ exceptions *are* supported)\n"
     "SUMMARY: AddressSanitizer: stack-use-after-scope /a.c:3 in f\n",
     "Stack use after scope: 8-byte read at 0x10\r\n"
     " READ of size 8 at 0x10 thread T1\r\n"
     "  0x21 in f /a.c:3\r\n"
     " This frame has 1 object(s):\r\n"
     " [32, 40) 'x' (line 2) <== Memory access at offset 32 is inside this variable\r\n"
     " (longjmp and C++ exceptions *are* supported)\r\n",
     {0x21}},
    {"no error line: the text keeps its order and a stack gets a heading",
     "#0 0x10 in f\n"
     "something else\n",
     "Memory error\r\n"
     " Call stack:\r\n"
     "  0x10 in f\r\n"
     " something else\r\n",
     {0x10}},
    {"nothing at all still has a title", "", "Memory error\r\n", {}},
};

TEST(RuntimeRender, CheckerTextsBecomeTheirReports) {
  for (const RenderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Rendered rendered = Render(c.checkerText);
    EXPECT_EQ(rendered.text, c.rendered);
    EXPECT_EQ(rendered.stack, c.stack);
    std::vector<std::string> problems;
    // Checks the layout by a second route: SplitReport takes the text apart into lines and levels
    // and adds to problems whatever breaks the format.
    samples::SplitReport(rendered.text, problems);
    // Compared with an empty list, and not just tested for emptiness, so that a failure prints the
    // problems themselves.
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
}

TEST(RuntimeRender, AReportTooLargeForTheBufferEndsInWholeLinesAndSaysSo) {
  std::string checkerText =
      "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x10 at pc 0x20 bp 0 sp 0\n"
      "READ of size 1 at 0x10 thread T0\n";
  // Each frame renders to 22 bytes, as in "  0x1000 in f /a.c:1" with its line end, so 2000 of
  // them need about 44000 bytes and overflow both sizes below. The decimal digits are read as
  // hexadecimal, which still gives every frame a valid address of its own.
  for (int i = 0; i < 2000; ++i)
    checkerText +=
        "    #" + std::to_string(i) + " 0x" + std::to_string(1000 + i) + " in f /a.c:1\n";
  // With 200 bytes, the title, the READ line and the closing note take 138, which leaves room for
  // only a couple of frames. 4096 makes the cut fall deep inside the stack.
  for (const std::size_t size : {std::size_t{200}, std::size_t{4096}}) {
    const Rendered rendered = Render(checkerText, size);
    SCOPED_TRACE(size);
    // Strictly less, because the closing zero also needs a place in the buffer.
    EXPECT_LT(rendered.text.size(), size);
    std::vector<std::string> problems;
    const auto lines = samples::SplitReport(rendered.text, problems);
    // A line cut in the middle would show up here, so the renderer has to drop whole frames and
    // keep space for its note.
    EXPECT_EQ(problems, std::vector<std::string>{});
    // The title, at least one line of the report and the note. It is an ASSERT because front and
    // back are read next.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front().text, "Heap use after free: 1-byte read at 0x10");
    EXPECT_EQ(lines.back().text, "The rest of this report did not fit the run-time's buffer.");
    // Level 1 is one blank of indentation, so the note stands beside the report's headings and not
    // among the stack frames.
    EXPECT_EQ(lines.back().level, 1);
  }
}

TEST(RuntimeRender, ABufferTooSmallForATitleGetsNothing) {
  // Filled beforehand, so that finding it empty afterwards proves the call wrote to it.
  char out[16] = "untouched";
  mv_error_stack stack;
  // The title would be "Segmentation fault at 0x0", 25 characters against the 16 bytes here. A
  // title is not shortened to fit: the result is a length of 0. The text has no colours, so it can
  // be passed without stripping.
  EXPECT_EQ(mv_render_report("==1==ERROR: AddressSanitizer: SEGV on unknown address 0x0\n", out,
                             sizeof out, &stack),
            0u);
  // Even with nothing rendered the buffer is ended with a zero, so a caller that ignores the
  // length reads an empty string.
  EXPECT_STREQ(out, "");
}

}  // namespace
