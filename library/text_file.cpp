// The program text file reader and writer, on the editor's EditBuffer and work area.
#include "library/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/draw.h"
#include "editor/editor_screen.h"
#include "editor/typing.h"
#include "editor/undo.h"
#include "platform/host/disk.h"
#include "platform/host/file_replace.h"
#include "platform/host/path_kind.h"
#include "platform/host/paths.h"
#include "platform/host/unique_fd.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/settings.h"

namespace {

constexpr uint8_t CR = 13, LF = 10;

int progress_attr() { return colour.white * colour.bg + colour.blink; }

// The caller's message, with the reason under it when one is known ("6B2C70E8.PRG: No such
// file or directory"), so that the user learns which file and why.
void fail_message(const char* failure_message, const std::string& reason = "") {
  if (!failure_message) return;
  const std::string text = reason.empty() ? failure_message : failure_message + ("\n" + reason);
  message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
}

bool reserved_byte(uint8_t b) { return is_reserved_byte(b); }

// Turns a file's bytes into the text's bytes a piece at a time; a CR LF pair split between two
// pieces is still one line end.
struct FileTextConverter {
  bool after_cr = false;
  size_t replaced = 0;
  void feed(const uint8_t* bytes, size_t n, std::string& out) {
    for (size_t i = 0; i < n; i++) {
      const uint8_t b = bytes[i];
      const bool lf_of_pair = after_cr && b == LF;
      after_cr = b == CR;
      if (lf_of_pair) continue;  // CR LF is one line end
      if (b == CR || b == LF) {
        out += char(CR);  // a lone LF, as other systems end their lines, or a lone CR
      } else if (reserved_byte(b)) {
        out += '?';
        replaced++;
      } else {
        out += char(b);
      }
    }
  }
};

// Reads the file through buf (size bytes at a time) into the text it holds. False when a read
// fails; *too_large when the text would exceed limit (reading stops there).
bool read_text(int fd, uint8_t* buf, size_t size, size_t limit, std::string* text, size_t* replaced,
               bool* too_large) {
  FileTextConverter conv;
  *too_large = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    conv.feed(buf, size_t(n), *text);
    if (text->size() > limit) {
      *too_large = true;
      break;
    }
  }
  *replaced = conv.replaced;
  return true;
}

// The editor's note tells the user, once the action is over, how many bytes became "?".
void count_replaced(EditBuffer* eb, size_t replaced) {
  const size_t total = size_t(eb->replaced_bytes) + replaced;
  eb->replaced_bytes = uint16_t(total < UINT16_MAX ? total : UINT16_MAX);
}

}  // namespace

std::string text_file_bytes(const uint8_t* text, size_t n) {
  std::string out;
  out.reserve(n + n / 8 + 16);
  for (size_t i = 0; i < n; i++) {
    if (is_line_end(text[i])) {
      out += char(CR);
      out += char(LF);
    } else {
      out += char(text[i]);
    }
  }
  return out;
}

std::string text_from_file_bytes(const uint8_t* bytes, size_t n, size_t* replaced) {
  std::string out;
  out.reserve(n);
  FileTextConverter conv;
  conv.feed(bytes, n, out);
  if (replaced) *replaced = conv.replaced;
  return out;
}

size_t editor_take_text(const std::string& text) {
  EditBuffer* eb = editor_buffer();
  if (!eb) return 0;
  edit_buffer_clear(eb);
  // The bytes are a file's, not the controller's: line feeds are line ends here.
  const int16_t drop = eb->drop_line_feeds;
  eb->drop_line_feeds = 0;
  size_t fitted = 0;
  for (char ch : text) {
    if (edit_buffer_append(eb, uint8_t(ch)) == EDIT_BUFFER_FULL) break;
    fitted++;
  }
  eb->drop_line_feeds = drop;
  return fitted;
}

std::string editor_file_bytes(size_t* broken) {
  const EditBuffer* eb = editor_buffer();
  if (broken) *broken = 0;
  if (!eb) return "";
  // The text as typed: the editor's breaks for the screen only are no part of the program.
  std::string typed(size_t(eb->length) + 1, '\0');
  const size_t n =
      edit_buffer_text_as_typed(eb, reinterpret_cast<uint8_t*>(typed.data()), typed.size());
  if (broken)
    for (size_t i = 0; i < n; i++)
      if (uint8_t(typed[i]) == SOFT_LINE_END) ++*broken;
  return text_file_bytes(reinterpret_cast<const uint8_t*>(typed.data()), n);
}

int64_t free_space_for_file(const char* name) {
  return free_disk_space(folder_of(replacement_target(name)).c_str());
}

int read_text_file(const char* name, const char* progress, const char* failure_message,
                   int replace) {
  EditBuffer* eb = editor_buffer();
  uint8_t* work = editor_work_area();
  const size_t capacity = editor_capacity;
  if (!eb || !work || editor_work_size() < capacity) {
    fail_message(failure_message);
    return 0;
  }
  // For reading only, and never blocking: a FIFO or a device is no program file.
  UniqueFd fd(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int open_error = errno;
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // A blank name (the blank row of an empty list) names no file: the message alone.
    const std::string reason =
        !*name ? ""
        : !fd  ? std::string(name) + ": " + std::strerror(open_error)
               : path_kind_problem(name, S_ISDIR(st.st_mode) ? PATH_FOLDER : PATH_SPECIAL);
    fail_message(failure_message, reason);
    return 0;
  }
  // The limit is on the text, not the file: a CR LF pair is one byte of the text, so a file
  // the editor saved is up to twice the text's size. Nothing is read that surely cannot fit.
  if (st.st_size > off_t(2 * capacity)) {
    message_box(FILE_TOO_LARGE, nullptr);
    return 0;
  }
  ProgressBox box = progress_box_open(progress, progress_attr());
  std::string text;
  size_t replaced = 0;
  bool too_large = false;
  // Everything is read before the text is touched, so a failing read changes nothing.
  const bool read_ok = read_text(fd.get(), work, capacity, capacity, &text, &replaced, &too_large);
  fd.reset();
  if (!read_ok || too_large) {
    progress_box_close(box);
    if (too_large)
      message_box(FILE_TOO_LARGE, nullptr);
    else
      fail_message(failure_message);
    return 0;
  }
  edit_buffer_mark_step(eb);  // the file's text is one step of its own to undo
  if (replace == TEXT_REPLACE) {
    edit_buffer_clear(eb);
    // The bytes are a file's, not the controller's: line feeds are line ends here.
    const int16_t drop = eb->drop_line_feeds;
    eb->drop_line_feeds = 0;
    bool whole = true;
    for (char c : text)
      if (edit_buffer_append(eb, uint8_t(c)) == EDIT_BUFFER_FULL) {
        buffer_full_message();
        whole = false;
        break;
      }
    eb->drop_line_feeds = drop;
    if (whole) editor_text_kept();  // the file holds it
  } else {
    for (char c : text) {
      eb->key = uint8_t(c);
      if (edit_buffer_type_char(eb) == EDIT_BUFFER_FULL) break;  // it told the user
    }
  }
  progress_box_close(box);
  if (replace == TEXT_REPLACE) {
    text_top(eb);
    redraw_window(eb);
  }
  edit_buffer_mark_step(eb);
  count_replaced(eb, replaced);
  return 1;
}

int write_text_file(const char* name, const char* progress, const char* failure_message,
                    TextWrite how) {
  EditBuffer* eb = editor_buffer();
  if (!eb) {
    fail_message(failure_message);
    return TEXT_NOT_WRITTEN;
  }
  const std::string bytes = editor_file_bytes();
  // The room is measured for what goes to the disk: every line end takes two bytes there.
  const int64_t room = free_space_for_file(name);
  if (room >= 0 && int64_t(bytes.size()) + SPACE_MARGIN >= room) {
    message_box(message_lines[MSG_DISK_NEARLY_FULL], nullptr);
    return TEXT_NO_SPACE;
  }
  FileReplacement file;
  const bool fresh = replace_file_begin(file, name) == 0;
  // A file this user may write, in a folder he may not: written where it stands.
  const bool in_place = !fresh && how.in_place_allowed && replace_file_refused_by_folder(file);
  if (!fresh && !in_place) {
    if (how.why)
      *how.why = replace_file_refused_by_folder(file)
                     ? "the folder takes no new file beside the old one (" +
                           std::string(std::strerror(file.error)) + ")"
                     : std::strerror(file.error);
    fail_message(failure_message);
    return TEXT_NOT_WRITTEN;
  }
  ProgressBox box = progress_box_open(progress, progress_attr());
  bool ok;
  if (in_place) {
    ok = replace_file_in_place(name, bytes.data(), bytes.size()) == 0;
  } else {
    ok =
        replace_file_write(file, bytes.data(), bytes.size()) == 0 && replace_file_commit(file) == 0;
    if (!ok) replace_file_abort(file);
  }
  progress_box_close(box);
  if (!ok) {
    if (how.why) *how.why = std::strerror(in_place ? errno : file.error);
    fail_message(failure_message);
    return TEXT_NOT_WRITTEN;
  }
  editor_text_kept();
  if (how.finished_message) timed_message(WRITE_FINISHED, 1);
  return TEXT_WRITTEN;
}
