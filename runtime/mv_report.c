/* Rendering of the checker's report text; see mv_report.h.
 *
 * The checker's text is read twice: once to find its parts (the error line, the line
 * that says what the access was, the error's stack, the summary's bug type), and once to
 * write them out in the package's order.  Nothing is allocated: the run-time renders
 * inside the checker's report, where the heap is the checker's own. */
#include "mv_report.h"

#include <string.h>

struct span {
  const char* p;
  size_t n;
};

static struct span span_of(const char* s) {
  struct span r = {s, strlen(s)};
  return r;
}

static int starts_with(struct span s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.n >= n && memcmp(s.p, prefix, n) == 0;
}

static struct span drop(struct span s, size_t n) {
  if (n > s.n) n = s.n;
  s.p += n;
  s.n -= n;
  return s;
}

static int is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

static int is_digit(char c) {
  return c >= '0' && c <= '9';
}

static int is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static struct span trim(struct span s) {
  while (s.n > 0 && is_blank(s.p[0]))
    s = drop(s, 1);
  while (s.n > 0 && is_blank(s.p[s.n - 1]))
    s.n--;
  return s;
}

static struct span first_word(struct span s) {
  size_t n = 0;
  while (n < s.n && s.p[n] != ' ')
    n++;
  s.n = n;
  return s;
}

/* What follows the first occurrence of needle in s; p is NULL when there is none. */
static struct span after(struct span s, const char* needle) {
  size_t n = strlen(needle);
  for (size_t i = 0; i + n <= s.n; i++)
    if (memcmp(s.p + i, needle, n) == 0) return drop(s, i + n);
  struct span none = {NULL, 0};
  return none;
}

/* The 0x<hex> that s begins with; empty when it begins otherwise. */
static struct span leading_address(struct span s) {
  struct span r = {s.p, 0};
  if (!starts_with(s, "0x")) return r;
  size_t n = 2;
  while (n < s.n && is_hex(s.p[n]))
    n++;
  if (n > 2) r.n = n;
  return r;
}

static uint64_t address_value(struct span address) {
  uint64_t value = 0;
  for (size_t i = 2; i < address.n; i++) {
    char c = address.p[i];
    unsigned digit = is_digit(c) ? (unsigned)(c - '0') : (unsigned)((c | 0x20) - 'a' + 10);
    if (value > (UINT64_MAX >> 4)) return UINT64_MAX; /* no code address is that long */
    value = value << 4 | digit;
  }
  return value;
}

/* ---- The checker's lines ---- */

enum line_kind {
  LINE_SKIPPED, /* blank, a ruler, the shadow-memory dump */
  LINE_ERROR,   /* the first "ERROR: <tool>: ..." line */
  LINE_SUMMARY, /* "SUMMARY: <tool>: <bug type> ..." */
  LINE_FRAME,   /* "#<n> 0x<hex> ..." */
  LINE_DETAIL   /* anything else */
};

struct line {
  enum line_kind kind;
  const char* start;   /* where the line begins in the text: it names the line */
  struct span text;    /* ERROR: the description; SUMMARY: the bug type; FRAME: what follows
                          the address; DETAIL: the line without its blanks */
  struct span address; /* FRAME: 0x<hex> */
};

struct scanner {
  const char* cursor;
  int in_shadow_dump;
  int error_seen;
};

static int next_raw_line(const char** cursor, struct span* line) {
  const char* c = *cursor;
  if (*c == '\0') return 0;
  const char* end = strchr(c, '\n');
  line->p = c;
  line->n = end ? (size_t)(end - c) : strlen(c);
  *cursor = end ? end + 1 : c + line->n;
  return 1;
}

/* The checker starts some lines with "==<pid>==". */
static struct span drop_pid_prefix(struct span t) {
  if (!starts_with(t, "==")) return t;
  size_t i = 2;
  while (i < t.n && is_digit(t.p[i]))
    i++;
  if (i > 2 && i + 2 <= t.n && t.p[i] == '=' && t.p[i + 1] == '=') return drop(t, i + 2);
  return t;
}

static int is_ruler(struct span t) {
  for (size_t i = 0; i < t.n; i++)
    if (t.p[i] != '=') return 0;
  return t.n > 0;
}

/* "<tool>: rest" gives rest; text without a tool's name stays as it is. */
static struct span drop_tool_name(struct span t) {
  struct span word = first_word(t);
  if (word.n > 1 && word.p[word.n - 1] == ':') return trim(drop(t, word.n));
  return t;
}

static int split_frame(struct span t, struct line* out) {
  size_t i = 1;
  if (t.n == 0 || t.p[0] != '#') return 0;
  while (i < t.n && is_digit(t.p[i]))
    i++;
  if (i == 1 || i >= t.n || t.p[i] != ' ') return 0;
  struct span address = leading_address(drop(t, i + 1));
  if (address.n == 0) return 0;
  struct span rest = drop(t, i + 1 + address.n);
  if (rest.n > 0 && rest.p[0] != ' ') return 0;
  out->address = address;
  out->text = trim(rest);
  return 1;
}

static void classify(struct scanner* s, struct span raw, struct line* out) {
  if (s->in_shadow_dump) {
    /* The dump's rows and its legend are indented or marked "=>". */
    if (raw.n > 0 &&
        (raw.p[0] == ' ' || starts_with(raw, "=>") || starts_with(raw, "Shadow byte legend")))
      return;
    s->in_shadow_dump = 0;
  }
  struct span t = trim(drop_pid_prefix(trim(raw)));
  if (t.n == 0 || is_ruler(t)) return;
  if (starts_with(t, "Shadow bytes around the buggy address:")) {
    s->in_shadow_dump = 1;
    return;
  }
  if (starts_with(t, "SUMMARY: ")) {
    out->kind = LINE_SUMMARY;
    out->text = first_word(drop_tool_name(drop(t, strlen("SUMMARY: "))));
    return;
  }
  if (!s->error_seen && starts_with(t, "ERROR: ")) {
    s->error_seen = 1;
    out->kind = LINE_ERROR;
    out->text = drop_tool_name(drop(t, strlen("ERROR: ")));
    return;
  }
  out->kind = split_frame(t, out) ? LINE_FRAME : LINE_DETAIL;
  if (out->kind == LINE_DETAIL) out->text = t;
}

static int scan_next(struct scanner* s, struct line* out) {
  struct span raw;
  if (!next_raw_line(&s->cursor, &raw)) return 0;
  struct span empty = {raw.p, 0};
  out->kind = LINE_SKIPPED;
  out->start = raw.p;
  out->text = empty;
  out->address = empty;
  classify(s, raw, out);
  return 1;
}

/* ---- The report's parts ---- */

struct access {
  struct span direction; /* READ or WRITE */
  struct span size;
  struct span address;
};

struct layout {
  const char* error_line; /* NULL: the text has no error line */
  struct span error_desc;
  const char* access_line; /* NULL: the error is not an access */
  struct span access_text;
  struct access access;
  struct span bug_type;
  const char* first_frame; /* NULL: the text has no stack */
  const char* stack_end;   /* the first line after the error's stack */
};

/* "READ of size 4 at 0x602000000014 thread T0" */
static int read_access(struct span t, struct access* out) {
  if (!starts_with(t, "READ of size ") && !starts_with(t, "WRITE of size ")) return 0;
  out->direction = first_word(t);
  out->size = first_word(after(t, " of size "));
  out->address = leading_address(after(t, " at "));
  if (out->size.n == 0 || out->address.n == 0) return 0;
  for (size_t i = 0; i < out->size.n; i++)
    if (!is_digit(out->size.p[i])) return 0;
  return 1;
}

static void find_layout(const char* text, struct layout* l) {
  memset(l, 0, sizeof *l);
  struct scanner s = {text, 0, 0};
  struct line line;
  while (scan_next(&s, &line)) {
    if (l->first_frame && !l->stack_end && line.kind != LINE_FRAME) l->stack_end = line.start;
    switch (line.kind) {
      case LINE_ERROR:
        l->error_line = line.start;
        l->error_desc = line.text;
        break;
      case LINE_SUMMARY:
        if (!l->bug_type.p) l->bug_type = line.text;
        break;
      case LINE_FRAME:
        if (!l->first_frame) l->first_frame = line.start;
        break;
      case LINE_DETAIL:
        if (!l->first_frame && !l->access_line && read_access(line.text, &l->access)) {
          l->access_line = line.start;
          l->access_text = line.text;
        }
        break;
      case LINE_SKIPPED:
        break;
    }
  }
  if (l->first_frame && !l->stack_end) l->stack_end = s.cursor;
}

/* ---- Writing ---- */

static const char kCutNote[] = " The rest of this report did not fit the run-time's buffer.\r\n";

struct writer {
  char* out;
  size_t room; /* for lines; the cut note and the NUL have their own */
  size_t length;
  size_t line_start;
  int cut;
};

static void line_begin(struct writer* w, int level) {
  w->line_start = w->length;
  for (int i = 0; i < level && !w->cut; i++) {
    if (w->length + 1 > w->room) {
      w->cut = 1;
      w->length = w->line_start;
      return;
    }
    w->out[w->length++] = ' ';
  }
}

/* A CR inside a line would end it early for the package: it becomes a blank. */
static void line_put(struct writer* w, struct span s) {
  if (w->cut) return;
  if (w->length + s.n > w->room) {
    w->cut = 1;
    w->length = w->line_start;
    return;
  }
  for (size_t i = 0; i < s.n; i++)
    w->out[w->length++] = s.p[i] == '\r' ? ' ' : s.p[i];
}

static void line_end(struct writer* w) {
  if (w->cut) return;
  if (w->length + 2 > w->room) {
    w->cut = 1;
    w->length = w->line_start;
    return;
  }
  w->out[w->length++] = '\r';
  w->out[w->length++] = '\n';
}

static void put_detail(struct writer* w, struct span text) {
  line_begin(w, 1);
  if (starts_with(text, "0x")) line_put(w, span_of("Address "));
  line_put(w, text);
  line_end(w);
}

static void put_frame(struct writer* w, const struct line* frame) {
  line_begin(w, 2);
  line_put(w, frame->address);
  if (frame->text.n > 0) {
    line_put(w, span_of(" "));
    line_put(w, frame->text);
  }
  line_end(w);
}

/* ---- The title ---- */

/* Bug types whose name, with its dashes made blanks, would not read as plain words. */
static const struct {
  const char* bug_type;
  const char* title;
} kTitles[] = {
    {"double-free", "Double free"},
    {"bad-free", "Free of memory that was not allocated"},
    {"alloc-dealloc-mismatch", "Mismatched allocation and deallocation"},
    {"new-delete-type-mismatch", "Delete with a size other than the allocation's"},
    {"SEGV", "Segmentation fault"},
    {"unknown-crash", "Invalid memory access"},
};

static struct span bug_type_of(const struct layout* l) {
  if (l->bug_type.n > 0) return l->bug_type;
  /* Without a summary line, the error line's first words name the bug. */
  struct span word = first_word(l->error_desc);
  if (word.n > 0 && word.p[word.n - 1] == ':') word.n--;
  if (word.n == strlen("attempting") && starts_with(word, "attempting"))
    word = first_word(trim(drop(l->error_desc, word.n)));
  return word;
}

static void put_kind(struct writer* w, struct span bug_type) {
  for (size_t i = 0; i < sizeof kTitles / sizeof kTitles[0]; i++) {
    if (bug_type.n == strlen(kTitles[i].bug_type) && starts_with(bug_type, kTitles[i].bug_type)) {
      line_put(w, span_of(kTitles[i].title));
      return;
    }
  }
  if (bug_type.n == 0) {
    line_put(w, span_of("Memory error"));
    return;
  }
  for (size_t i = 0; i < bug_type.n; i++) {
    char c = bug_type.p[i];
    if (c == '-' || c == '_') c = ' ';
    if (i == 0 && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    struct span one = {&c, 1};
    line_put(w, one);
  }
}

/* The address an error line names: "... on address 0x..", "... on 0x..". */
static struct span error_address(struct span desc) {
  struct span rest = after(desc, " on ");
  if (!rest.p) return rest;
  if (starts_with(rest, "unknown ")) rest = drop(rest, strlen("unknown "));
  if (starts_with(rest, "address ")) rest = drop(rest, strlen("address "));
  return leading_address(rest);
}

static void put_title(struct writer* w, const struct layout* l) {
  line_begin(w, 0);
  put_kind(w, bug_type_of(l));
  if (l->access_line) {
    line_put(w, span_of(": "));
    line_put(w, l->access.size);
    line_put(w, span_of(starts_with(l->access.direction, "WRITE") ? "-byte write at "
                                                                  : "-byte read at "));
    line_put(w, l->access.address);
  } else {
    struct span address = error_address(l->error_desc);
    if (address.n > 0) {
      line_put(w, span_of(" at "));
      line_put(w, address);
    }
  }
  line_end(w);
}

/* ---- The whole report ---- */

/* Writes the lines from `from` up to `to` (NULL: the end) but those the title and the
 * first detail line stand for.  A frame with no detail line above it gets one. */
static void put_lines(struct writer* w, const struct layout* l, const char* from, const char* to,
                      struct mv_error_stack* stack, int* detail_written) {
  struct scanner s = {from, 0, l->error_line && l->error_line < from};
  struct line line;
  while (scan_next(&s, &line) && (!to || line.start < to)) {
    if (line.start == l->error_line || line.start == l->access_line) continue;
    switch (line.kind) {
      case LINE_FRAME:
        if (!*detail_written) {
          put_detail(w, span_of("Call stack:"));
          *detail_written = 1;
        }
        put_frame(w, &line);
        if (stack && stack->count < MV_ERROR_STACK_MAX)
          stack->frames[stack->count++] = address_value(line.address);
        break;
      case LINE_ERROR:
      case LINE_DETAIL:
        put_detail(w, line.text);
        *detail_written = 1;
        break;
      case LINE_SUMMARY:
      case LINE_SKIPPED:
        break;
    }
  }
}

size_t mv_render_report(const char* text, char* out, size_t out_size,
                        struct mv_error_stack* stack) {
  stack->count = 0;
  if (!out) return 0;
  if (out_size < sizeof kCutNote + 64) {
    if (out_size > 0) out[0] = '\0';
    return 0;
  }
  if (!text) text = "";
  struct layout l;
  find_layout(text, &l);
  struct writer w = {out, out_size - sizeof kCutNote, 0, 0, 0};

  put_title(&w, &l);
  /* The error's own stack goes under the first detail line: the access, or else the
   * error line (a double free has no access line); the lines between the error line and
   * its stack follow.  A text without an error line keeps its order. */
  int detail_written = 0;
  struct span heading = l.access_line ? l.access_text : l.error_desc;
  if (heading.n > 0) {
    put_detail(&w, heading);
    detail_written = 1;
    if (l.first_frame) put_lines(&w, &l, l.first_frame, l.stack_end, stack, &detail_written);
    put_lines(&w, &l, text, l.first_frame, NULL, &detail_written);
  } else {
    put_lines(&w, &l, text, l.first_frame, NULL, &detail_written);
    if (l.first_frame) put_lines(&w, &l, l.first_frame, l.stack_end, stack, &detail_written);
  }
  if (l.first_frame) put_lines(&w, &l, l.stack_end, NULL, NULL, &detail_written);

  if (w.cut) {
    memcpy(w.out + w.length, kCutNote, sizeof kCutNote - 1);
    w.length += sizeof kCutNote - 1;
  }
  w.out[w.length] = '\0';
  return w.length;
}

size_t mv_strip_colours(const char* text, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  size_t n = 0;
  for (const char* p = text ? text : ""; *p != '\0';) {
    if (p[0] == '\033' && p[1] == '[') {
      p += 2;
      while (*p != '\0' && !(*p >= 0x40 && *p <= 0x7e))
        p++;
      if (*p != '\0') p++;
      continue;
    }
    if (n + 1 >= out_size) break;
    out[n++] = *p++;
  }
  out[n] = '\0';
  return n;
}
