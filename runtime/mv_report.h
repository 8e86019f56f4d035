/* The checker's report, rendered in the format the IDE package reads.
 *
 * The checker hands over its report as the text it printed.  The package wants lines
 * ended by CR LF whose leading blanks give their nesting: level 0 is the report's
 * title, level 1 its detail lines, level 2 the call-stack frames of the detail line
 * above them, each beginning with the frame's address as 0x<hex>.  The error's own
 * stack comes first, under the detail line that says what the access was.  A detail line
 * never begins with "0x": the package would take it for an address and replace it.
 * What an IDE's log has no use for (rulers, the summary line, the shadow-memory dump) is
 * left out.
 *
 * Rendering is pure text work, so that it can be tested without a checker; choosing the
 * error's address among the frames is left to the caller, which can ask the dynamic
 * loader whose code a frame is.
 */
#ifndef MV_REPORT_H
#define MV_REPORT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The checker's report buffer holds at most this much text. */
#define MV_CHECKER_TEXT_MAX 65536

/* Room for the rendered form of a report of MV_CHECKER_TEXT_MAX bytes: every line may
 * grow by its CR and a blank, and the title is new. */
#define MV_RENDERED_MAX (2 * MV_CHECKER_TEXT_MAX + 1024)

/* The frames of the error's own stack, innermost first, as far as they fit. */
#define MV_ERROR_STACK_MAX 64
struct mv_error_stack {
  uint64_t frames[MV_ERROR_STACK_MAX];
  size_t count;
};

/* Copies text into out without the terminal's colour sequences (ESC [ ... letter) that
 * the checker writes when its output goes to a terminal.  out always ends with a NUL;
 * text longer than out is cut.  Returns the length of out's text. */
size_t mv_strip_colours(const char* text, char* out, size_t out_size);

/* Renders the checker's text (without colour sequences) into out, NUL-terminated, and
 * fills stack with the addresses of the error's own stack.  A report that does not fit
 * ends with a detail line saying so, still whole lines.  Returns the rendered length, or
 * 0 (out empty) when out_size is too small for even a title. */
size_t mv_render_report(const char* text, char* out, size_t out_size, struct mv_error_stack* stack);

#ifdef __cplusplus
}
#endif

#endif /* MV_REPORT_H */
