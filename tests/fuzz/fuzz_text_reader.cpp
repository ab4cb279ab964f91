// libFuzzer target: the program text reader (Recall, Insert and Import) over any file. The first
// byte picks the way in (bit 0: typed in at the cursor, else the text replaced), the editor's
// size (bit 1: a small text, so that files are too large or fill it) and where the cursor
// stands for the typing; the rest is the file, read from a memfd. A text replaced must be the
// file's, every line end of it one line end and reserved bytes as '?'; a file typed in must
// stand whole at the cursor; a file that cannot fit changes nothing.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/cursor.h"
#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "library/text_file.h"
#include "services/settings.h"
#include "tests/editor/key_storm.h"
#include "tests/fuzz/fuzz_toolkit.h"

namespace {

const std::string OLD_TEXT = "1GO\r2STOP\r";

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "text reader: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// The text with the editor's breaks for the screen taken out again.
FUZZ_ORACLE std::string text_as_read(const EditBuffer* eb) {
  std::string out;
  for (const uint8_t* p = eb->text(); p < eb->end(); p++) {
    if (*p == SCREEN_LINE_END) continue;
    out += char(*p == SOFT_LINE_END ? ' ' : *p);
  }
  return out;
}

// The file as a descriptor's path: the reader opens it by name, as it opens a program's file.
const std::string& file_path(int* fd) {
  static int memfd = -1;
  static std::string path;
  if (memfd < 0) {
    memfd = memfd_create("fuzz-text", MFD_CLOEXEC);
    if (memfd < 0) fail("no memfd");
    path = "/proc/self/fd/" + std::to_string(memfd);
  }
  *fd = memfd;
  return path;
}

// A fresh editor of that size on a fresh toolkit (the editor's window goes before the toolkit's
// windows are wiped).
EditBuffer* fresh_editor(uint16_t capacity) {
  editor_screen_reset();
  fuzz_toolkit_reset();
  editor_capacity = capacity;
  editor_line_width = 80;
  if (!editor_buffer_make()) fail("no editor");
  return editor_buffer();
}

// The file's text by the rule, worked out another way than the reader's: every CR LF pair
// made one CR, then every LF a CR as well; the bytes the text reserves as '?'.
FUZZ_ORACLE std::string file_as_text(const uint8_t* bytes, size_t n) {
  std::string s(reinterpret_cast<const char*>(bytes), n);
  for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 1))
    s.erase(at + 1, 1);
  for (char& c : s) {
    if (c == '\n') c = '\r';
    if (is_reserved_byte(uint8_t(c))) c = '?';
  }
  return s;
}

FUZZ_ORACLE size_t reserved_in(const uint8_t* bytes, size_t n) {
  size_t k = 0;
  for (size_t i = 0; i < n; i++) k += is_reserved_byte(bytes[i]);
  return k;
}

// Where two texts part, for the report.
FUZZ_ORACLE std::string difference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  auto at = [&](const std::string& s) {
    return i < s.size() ? std::to_string(uint8_t(s[i])) : std::string("the end");
  };
  return "from byte " + std::to_string(i) + " of " + std::to_string(want.size()) + ": " + at(got) +
         " where the file has " + at(want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  settings = Settings{};
  const bool insert = setup & 1;
  EditBuffer* eb = fresh_editor(setup & 2 ? 512 : 16384);
  edit_buffer_clear(eb);
  for (char c : OLD_TEXT) edit_buffer_append(eb, uint8_t(c));
  eb->insert_mode = 1;
  eb->replaced_bytes = 0;
  const int cursor = (setup >> 2) % int(OLD_TEXT.size() + 1);
  place_cursor_at(eb, cursor, 0);
  const std::string before = text_as_read(eb);

  int fd = -1;
  const std::string& path = file_path(&fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1))
    fail("the memfd took no bytes");

  const size_t keys_before = fuzz_keys_given();
  const int read = read_text_file(path.c_str(), "Importing program......", "Cannot Import File",
                                  insert ? TEXT_INSERT : TEXT_REPLACE);
  const bool told = fuzz_keys_given() != keys_before;  // a message box was shown
  // As the editor keeps it: CR as its line end. Typed in, an Esc stays; appended to a text
  // replaced, it goes (it means nothing in a program).
  size_t replaced = 0;
  const std::string converted = text_from_file_bytes(data + 1, size - 1, &replaced);
  const std::string by_rule = file_as_text(data + 1, size - 1);
  if (converted != by_rule || replaced != reserved_in(data + 1, size - 1))
    fail("the line ends or reserved bytes were converted otherwise",
         difference(converted, by_rule));
  std::string typed_text, file_text;
  for (char c : converted) {
    typed_text += c == '\r' ? char(HARD_LINE_END) : c;
    if (c != 27) file_text += typed_text.back();
  }
  const std::string got = text_as_read(eb);

  const bool fits = typed_text.size() <= editor_capacity && size - 1 <= 2u * editor_capacity;
  if (read != (fits ? 1 : 0)) fail("read a file that cannot fit, or refused one that can");
  if (!read && got != before) fail("a refused file changed the text");
  if (read && !insert) {
    if (!told && got != file_text) fail("the text is not the file's", difference(got, file_text));
    if (told && file_text.compare(0, got.size(), got) != 0)
      fail("a full text that is not the file's start");
    if (eb->replaced_bytes != (replaced < UINT16_MAX ? replaced : UINT16_MAX))
      fail("reserved bytes miscounted");
  }
  if (read && insert && !told) {
    const std::string want =
        before.substr(0, size_t(cursor)) + typed_text + before.substr(size_t(cursor));
    if (got != want) fail("the file is not typed in at the cursor", difference(got, want));
  }
  const std::string fault = edit_buffer_fault(eb, false);
  if (!fault.empty()) fail("edit buffer", fault);
  return 0;
}
