// The program text file reader and writer: line ends of every kind in, CR LF out, the size
// limit, files that are no program files, a full disk, and a write that fails half way.
#include "library/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "editor/cursor.h"
#include "editor/typing.h"
#include "platform/host/disk.h"
#include "platform/host/file_replace.h"
#include "platform/textui/keys.h"
#include "services/settings.h"
#include "tests/library/library_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Checks the way a program's text goes from editor to file and back. The first two tests call the
// byte converters directly. The rest use the fixture: they fill the editor with set_text or by
// typing, run write_text_file or read_text_file on files in the working directory, and compare
// bytes_of or text() with what is expected. Message boxes are followed through messages and
// message_screen, or answered by a script of look and key steps that has to be queued before the
// call that shows the box.
class TextFile : public LibraryTest {};

TEST(TextFileBytes, EveryLineEndOfAFileBecomesOneLineEnd) {
  // The file column is a std::string because one row holds a NUL. That row gives its length, 8,
  // since a plain literal would end at the NUL, and its literal is split because a hex escape
  // would otherwise swallow the letter after it: \x1A followed by C.
  struct Case {
    const char* name;
    std::string file, text;
  } cases[] = {
      {"CR LF", "1A\r\n2B\r\n", "1A\r2B\r"},
      {"LF alone", "1A\n2B\n3C", "1A\r2B\r3C"},
      {"CR alone", "1A\r2B", "1A\r2B"},
      {"LF then CR is two", "1A\n\r2B", "1A\r\r2B"},
      {"blank lines", "\r\n\r\n\n", "\r\r\r"},
      {"reserved bytes",
       std::string("A\0B\x1A"
                   "C\x8A"
                   "D\xA0",
                   8),
       "A?B?C?D?"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    size_t replaced = 0;
    EXPECT_EQ(text_from_file_bytes(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(),
                                   &replaced),
              c.text)
        << c.name;
    // The std::string makes this a comparison of characters, as two const char pointers would
    // compare addresses. The four reserved bytes of that row are the only ones counted; dropping
    // the LF of a CR LF is no replacement.
    EXPECT_EQ(replaced, c.name == std::string("reserved bytes") ? 4u : 0u) << c.name;
  }
}

TEST(TextFileBytes, BothKindsOfLineEndAreWrittenAsCrLf) {
  const uint8_t text[] = {'1', 'A', HARD_LINE_END, '2', 'B', SOFT_LINE_END, 'C', HARD_LINE_END};
  // Hard and soft line ends give the same two bytes, so the file does not record which kind a line
  // had.
  EXPECT_EQ(text_file_bytes(text, sizeof text), "1A\r\n2B\r\nC\r\n");
  EXPECT_EQ(text_file_bytes(text, 0), "");
}

TEST_F(TextFile, SoftLineEndsAreSavedAsCrLfAndReadBackAsHardOnes) {
  // 60 + 30 characters with a blank between: the editor breaks the line at the blank.
  const std::string first(60, 'A'), second(30, 'B');
  set_text("");
  // The text goes in key by key because the editor's typing code makes the break. These 60 + 1 +
  // 30 characters are too wide for one line, so the blank at position 60 gives way to the soft
  // line end.
  for (char c : first + " " + second + "\r1G\r") {
    eb->key = uint8_t(c);
    ASSERT_EQ(edit_buffer_type_char(eb), 0);
  }
  ASSERT_NE(text().find(char(SOFT_LINE_END)), std::string::npos) << "the text should wrap";
  EXPECT_EQ(write_text_file("OUT.TXT", "Saving program......", "Cannot Export File"), TEXT_WRITTEN);
  // The blank where the line broke became the soft line end.
  EXPECT_EQ(bytes_of("OUT.TXT"), first + "\r\n" + second + "\r\n1G\r\n");

  set_text("other");
  EXPECT_EQ(
      read_text_file("OUT.TXT", "Importing program......", "Cannot Import File", TEXT_REPLACE), 1);
  // The text does not come back byte for byte: the soft line end returns as a hard one, which
  // text() shows as a newline.
  EXPECT_EQ(text(), first + "\n" + second + "\n1G\n");
  EXPECT_EQ(messages, 0);
}

TEST_F(TextFile, ALineWithoutBlanksIsSavedAsTypedWhereverTheScreenBrokeIt) {
  const std::string word = "1D" + std::string(100, '9');  // wider than the window, no blank
  set_text("");
  for (char c : word + "\r") {
    eb->key = uint8_t(c);
    ASSERT_EQ(edit_buffer_type_char(eb), 0);
  }
  // Without this check the test could pass with no screen line end in the text, and would prove
  // nothing about leaving it out.
  ASSERT_NE(text().find(char(SCREEN_LINE_END)), std::string::npos) << "the screen breaks it";
  EXPECT_EQ(write_text_file("OUT.TXT", "Saving program......", nullptr), TEXT_WRITTEN);
  // Unlike a soft line end, a screen line end adds no bytes to the file, so the 102 characters
  // stay one line.
  EXPECT_EQ(bytes_of("OUT.TXT"), word + "\r\n");
}

TEST_F(TextFile, ReservedBytesOfAFileAreReadAsQuestionMarksAndCountedForTheNote) {
  // The literal is split so that \0 does not read the 2 after it as part of an octal escape, nor
  // \x8A the 3 as a hex digit. The length is 3 + 3 + 5 = 11 bytes.
  write_file("ODD.TXT", std::string("1A\0"
                                    "2B\x8A"
                                    "3C\xA0\r\n",
                                    11));
  EXPECT_EQ(
      read_text_file("ODD.TXT", "Importing program......", "Cannot Import File", TEXT_REPLACE), 1);
  EXPECT_EQ(text(), "1A?2B?3C?\n");
  EXPECT_EQ(eb->replaced_bytes, 3);
}

TEST_F(TextFile, AnEmptyTextMakesAnEmptyFile) {
  set_text("");
  EXPECT_EQ(write_text_file("EMPTY.TXT", "Exporting program......", nullptr), TEXT_WRITTEN);
  struct stat st {};
  ASSERT_EQ(stat("EMPTY.TXT", &st), 0);
  // No line end is added to a text that has none.
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(TextFile, LfOnlyAndReadOnlyFilesAreReadWithTheirLines) {
  write_file("UNIX.TXT", "1A\n2B\n");
  // With write permission gone, a reader that opened the file for writing would fail here, unless
  // the tests run as root.
  ASSERT_EQ(chmod("UNIX.TXT", 0444), 0);
  EXPECT_EQ(
      read_text_file("UNIX.TXT", "Importing program......", "Cannot Import File", TEXT_REPLACE), 1);
  EXPECT_EQ(text(), "1A\n2B\n");
  EXPECT_EQ(messages, 0);
}

TEST_F(TextFile, AFileOfExactlyTheCapacityIsReadUntilTheTextIsFullAndOneMoreIsRefused) {
  std::string lines;
  // CR alone ends these lines, so every byte of the file is a byte of the text.
  while (lines.size() < editor_capacity) lines += "1D20000 1G\r";
  lines.resize(editor_capacity);
  write_file("FULL.TXT", lines);
  write_file("OVER.TXT", lines + "X");

  set_text("KEEP");
  script({look([] { EXPECT_TRUE(screen_shows(FILE_TOO_LARGE)); }), key(KEY_ENTER)});
  EXPECT_EQ(
      read_text_file("OVER.TXT", "Recalling Program......", "Cannot Recall File", TEXT_REPLACE), 0);
  // No steps left means the box did appear and took the Enter; a silent refusal would leave both
  // steps waiting.
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(text(), "KEEP");

  EXPECT_EQ(
      read_text_file("FULL.TXT", "Recalling Program......", "Cannot Recall File", TEXT_REPLACE), 1);
  // The count is not reset between the two reads, so this 1 covers both.
  EXPECT_EQ(messages, 1) << "the buffer-full message, once";
  EXPECT_NE(message_screen.find("Edit buffer is full."), std::string::npos);
  // The file passes the size check, yet its last byte finds no place: the text stops one short of
  // the capacity, and the read still returns 1.
  EXPECT_EQ(eb->length, editor_capacity - 1);
  EXPECT_EQ(text().substr(0, 11), "1D20000 1G\n");
}

TEST_F(TextFile, AFullEditorSavedWithCrLfComesBackWholeAndATextOneByteTooLongIsRefused) {
  const size_t most = size_t(editor_capacity) - 1;  // as full as the editor gets
  std::string lines;
  while (lines.size() < most) lines += "1D20000 1G\r";
  lines.resize(most);
  set_text(lines);
  ASSERT_EQ(size_t(eb->length), most);
  const std::string full = text();
  ASSERT_EQ(write_text_file("FULL.PRG", "Saving program......", nullptr), TEXT_WRITTEN);
  // Each 11-byte line takes 12 bytes in the file. A limit set on the raw file size would refuse a
  // program the editor itself had saved.
  ASSERT_GT(bytes_of("FULL.PRG").size(), editor_capacity) << "CR LF makes the file larger";

  set_text("KEEP");
  messages = 0;
  EXPECT_EQ(
      read_text_file("FULL.PRG", "Recalling Program......", "Cannot Recall File", TEXT_REPLACE), 1);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(text(), full);

  // The same text with one byte more than the editor holds, its line ends CR LF: refused
  // before the text is touched.
  std::string over;
  while (over.size() <= most + 1) over += "1D20000 1G\r";
  // This is the capacity plus one, since a text of exactly the capacity is still read and cut
  // short. The loop above runs until at least this length, so resize only cuts and never pads with
  // NULs.
  over.resize(most + 2);
  std::string file;
  for (char c : over) file += c == '\r' ? std::string("\r\n") : std::string(1, c);
  write_file("OVER.PRG", file);
  set_text("KEEP");
  messages = 0;
  script({look([] { EXPECT_TRUE(screen_shows(FILE_TOO_LARGE)); }), key(KEY_ENTER)});
  EXPECT_EQ(
      read_text_file("OVER.PRG", "Recalling Program......", "Cannot Recall File", TEXT_REPLACE), 0);
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(text(), "KEEP");
}

TEST_F(TextFile, WhatIsNoProgramFileIsRefusedAndTheTextStays) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and /dev/zero never ends, so
  // a reader that treated either as a plain file would hang.
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  set_text("KEEP");
  // The box names the file and why (a program whose file was removed, say).
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"MISSING.TXT", "MISSING.TXT: No such file"},
               {"FOLDER", "FOLDER is a folder"},
               {"PIPE", "PIPE is a"},
               {"/dev/zero", "/dev/zero is a device"},
               {"", ""}};
  for (const auto& c : cases) {
    messages = 0;
    EXPECT_EQ(read_text_file(c.name, "Importing program......", "Cannot Import File", TEXT_REPLACE),
              0)
        << c.name;
    EXPECT_EQ(messages, 1) << c.name;
    EXPECT_NE(message_screen.find("Cannot Import File"), std::string::npos) << c.name;
    // The empty name has an empty reason, which find meets at once, so for that row the check on
    // ": " below does the work.
    EXPECT_NE(message_screen.find(c.reason), std::string::npos) << c.name << "\n" << message_screen;
    // The blank row of an empty list names no file: the message stands alone.
    if (!*c.name) {
      EXPECT_EQ(message_screen.find(": "), std::string::npos) << message_screen;
    }
    EXPECT_EQ(text(), "KEEP") << c.name;
  }
}

TEST_F(TextFile, InsertTypesTheFileInAtTheCursor) {
  set_text("1A 2B\r");
  // Three steps right put the cursor between the blank and the 2, so the file's text lands there
  // and 2B follows its last character.
  for (int i = 0; i < 3; i++) cursor_right(eb);
  write_file("PART.TXT", "XY\r\nZ");
  EXPECT_EQ(
      read_text_file("PART.TXT", "Inserting Program......", "Cannot Insert File", TEXT_INSERT), 1);
  EXPECT_EQ(text(), "1A XY\nZ2B\n");
}

// A full disk, seen through a stand-in for the free-space source.
int64_t tiny_disk(const char*) { return 1500; }

TEST_F(TextFile, TooLittleRoomWritesNothingAndTheOldFileStays) {
  write_file("OLD.TXT", "old program\r\n");
  set_free_space_source(tiny_disk);
  std::string lines;
  for (int i = 0; i < 160; i++) lines += "1A\r";
  set_text(lines);  // 640 bytes on the disk + 1024 does not fit in 1500
  EXPECT_EQ(write_text_file("OLD.TXT", "Exporting program......", "Cannot Export File"),
            TEXT_NO_SPACE);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("entry 53"), std::string::npos);
  EXPECT_EQ(bytes_of("OLD.TXT"), "old program\r\n");
  EXPECT_EQ(write_text_file("NEW.TXT", "Exporting program......", "Cannot Export File"),
            TEXT_NO_SPACE);
  // A refused save must not leave an empty file under the new name either.
  EXPECT_EQ(access("NEW.TXT", F_OK), -1);

  // 390 bytes of text, but 520 on the disk with their CR LF: 520 + 1024 does not fit.
  set_text(lines.substr(0, 390));
  messages = 0;
  // Counted as text, 390 + 1024 = 1414 would fit in 1500. The refusal shows that the added LFs are
  // part of the sum.
  EXPECT_EQ(write_text_file("OLD.TXT", "Exporting program......", "Cannot Export File"),
            TEXT_NO_SPACE);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(bytes_of("OLD.TXT"), "old program\r\n");

  set_text(lines.substr(0, 300));  // 400 bytes on the disk + 1024 fits
  EXPECT_EQ(write_text_file("OLD.TXT", "Exporting program......", "Cannot Export File"),
            TEXT_WRITTEN);
  std::string want;
  for (int i = 0; i < 100; i++) want += "1A\r\n";
  EXPECT_EQ(bytes_of("OLD.TXT"), want);
}

// The hook gets the name of each step and returns an errno to make it fail, or 0 to let it go on.
int disk_fails_on(const char* step) { return std::strcmp(step, "write") == 0 ? ENOSPC : 0; }

TEST_F(TextFile, AWriteThatFailsKeepsTheOldFileWholeAndSaysSo) {
  write_file("OLD.TXT", "old program\r\n");
  set_text("new program\r");
  set_replace_fault_hook(disk_fails_on);
  // The disk fills during the write, after the room check, so the result differs from
  // TEXT_NO_SPACE although the error is ENOSPC.
  EXPECT_EQ(write_text_file("OLD.TXT", "Exporting program......", "Cannot Export File"),
            TEXT_NOT_WRITTEN);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Cannot Export File"), std::string::npos);
  EXPECT_EQ(bytes_of("OLD.TXT"), "old program\r\n");
  EXPECT_EQ(program_files().size(), 0u);
  // The one entry is OLD.TXT itself; a leftover from the failed write would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1)
      << "no fresh file is left behind";
}

}  // namespace
