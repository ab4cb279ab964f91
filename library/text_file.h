// Program text files: the one reader that puts a file's text into the EditBuffer (replacing
// the text, or typing it in at the cursor) and the one writer that stores the EditBuffer's
// text in a file. Recall, Save, Insert, Export and Import all go through them.
//
// The format: the program's bytes, each line ended by CR LF, no end marker, at most
// editor_capacity bytes. The writer writes exactly that (soft line ends become CR LF too). The
// reader also takes the line ends of other systems: CR LF, a lone LF and a lone CR each end
// one line.
//
// The writer never writes into the old file: the text goes to a fresh file in the same
// folder, is flushed to the disk and then renamed over the old one, so that a crash, a full
// disk or a lost power leaves the old file or the new one, whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/edit_buffer.h"

constexpr const char* FILE_TOO_LARGE = "File too large to Import. Press any key continue.";
constexpr const char* WRITE_FINISHED = "Finished...........";
constexpr int TEXT_INSERT = 0;
constexpr int TEXT_REPLACE = 1;
constexpr int SPACE_MARGIN = 1024;  // room kept free beyond the text on every write

// Results of write_text_file.
constexpr int TEXT_NOT_WRITTEN = 0;  // the file could not be made or written (message shown)
constexpr int TEXT_WRITTEN = 1;
constexpr int TEXT_NO_SPACE = 2;  // too little room: nothing written, message shown

// Reads the file into the editor's EditBuffer: 1 when read, 0 otherwise (the EditBuffer
// unchanged). Only a regular file is read, and only for reading (a read-only file is fine). A
// file that cannot be read shows failure_message (when given) with MSG_CANNOT_STATUS; one
// whose text (a CR LF pair counted as one byte) is longer than editor_capacity shows
// FILE_TOO_LARGE and changes nothing. With TEXT_REPLACE the text is replaced,
// with TEXT_INSERT typed in at the cursor; a text that fills up keeps what went in, after the
// buffer-full message.
int read_text_file(const char* name, const char* progress, const char* failure_message,
                   int replace);

// How write_text_file goes about it.
struct TextWrite {
  // A file the user may write in a folder that takes no fresh file is written where it
  // stands (an export to a file of his). The library's files never are: a kill in the middle
  // would leave a stored program cut short.
  bool in_place_allowed = true;
  // "Finished..........." for a second at the end. A caller that holds the library's lock
  // shows it itself once the lock is given up; a script sees none.
  bool finished_message = true;
  // When given, gets the reason of a failure in a few words ("No space left on device").
  std::string* why = nullptr;
};

// Writes the EditBuffer's text to the file. First the room is measured on the drive that
// will hold the file: when the file's bytes (line ends as CR LF) plus SPACE_MARGIN do not
// fit, MSG_DISK_NEARLY_FULL is shown and nothing is written (TEXT_NO_SPACE). A file that
// cannot be made, or a write that fails, shows failure_message (when given) with
// MSG_CANNOT_STATUS and leaves the old file as it was (TEXT_NOT_WRITTEN). Else TEXT_WRITTEN.
int write_text_file(const char* name, const char* progress, const char* failure_message,
                    TextWrite how = {});

// Free bytes on the drive that holds (or will hold) the file; -1 when unknown.
int64_t free_space_for_file(const char* name);

// The bytes the writer stores for a text of n bytes: line ends of both kinds as CR LF.
std::string text_file_bytes(const uint8_t* text, size_t n);

// Puts a text (line ends as CR, as the reader hands them on) into the editor's EditBuffer in
// place of its own, as Recall does, without a message: the number of its bytes that went in,
// fewer than its size when the text filled up.
size_t editor_take_text(const std::string& text);
// The bytes the writer stores for the EditBuffer's text as it is now; *broken (when given)
// gets the number of lines that the editor broke at a blank, which become two lines there.
std::string editor_file_bytes(size_t* broken = nullptr);

// How the reader turns a file's bytes into the bytes it hands the EditBuffer: every line end
// becomes 13 (CR), and each byte that the text reserves for itself becomes "?" (counted in
// *replaced when given).
std::string text_from_file_bytes(const uint8_t* bytes, size_t n, size_t* replaced = nullptr);
