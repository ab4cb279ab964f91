// Reading a program text file for the shell's commands.
#include "shell/program_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/edit_buffer.h"
#include "library/text_file.h"
#include "services/settings.h"
#include "shell/command_messages.h"
#include "shell/command_port.h"

namespace {

// Reads the file ("-": standard input), but stops once more than `limit` bytes came.
bool read_whole(const std::string& name, std::string* out, size_t limit) {
  FILE* f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char buf[8192];
  size_t n;
  while (out->size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

}  // namespace

int read_program_file(const std::string& name, std::string* text, size_t* replaced_out) {
  std::string bytes;
  // A file the editor saved is at most twice its text: nothing larger is read whole.
  if (!read_whole(name, &bytes, 2 * size_t(editor_capacity)))
    return command_fail("cannot read " + name, std::strerror(errno));
  size_t replaced = 0;
  *text =
      text_from_file_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replaced);
  // As the editor's Import notes it: what goes to the controller or the library is changed.
  if (replaced > 0)
    std::fprintf(stderr, "workbench: %s: %zu byte%s the editor cannot hold became \"?\"\n",
                 name.c_str(), replaced, replaced == 1 ? "" : "s");
  if (replaced_out) *replaced_out = replaced;
  if (bytes.size() > 2 * size_t(editor_capacity) || text->size() > editor_capacity)
    return command_fail(name + ": larger than the editor holds (" +
                        std::to_string(editor_capacity) + " bytes; EDITOR SIZE in Set-Up)");
  return 0;
}

EditBufferPtr read_program_text(const std::string& name, const char* refused) {
  std::string text;
  size_t replaced = 0;
  if (read_program_file(name, &text, &replaced) != 0) return nullptr;
  if (replaced > 0) {
    command_fail(name + ": " + refused + ", since it is not the file given");
    return nullptr;
  }
  EditBufferPtr eb = new_text();
  if (!eb) {
    command_fail("out of memory");
    return nullptr;
  }
  for (char ch : text)
    if (edit_buffer_append(eb.get(), uint8_t(ch)) == EDIT_BUFFER_FULL) {
      command_fail(name + ": larger than the editor holds");
      return nullptr;
    }
  return eb;
}
