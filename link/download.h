// Download: the program in the editor goes to the controller as typed characters, line ends
// as CR, comments left out, with a pause after the commands that store or erase sequences.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct EditBuffer;

// work: the editor's work area, at least length + 1 bytes; the text is copied there and the
// EditBuffer is left unchanged. Esc stops the sending early.
void download(EditBuffer* eb, uint8_t* work, size_t work_size);

// The two halves of download, for callers without the editor's screen as well.
// download_prepare: the text as typed into work (line ends as CR, END_OF_TEXT after it);
// returns its length. download_send: sends it by the download's rules (comments left out, the
// pauses, Esc at the end of a line, the final CR); keys other than Esc go to *typed.
struct DownloadResult {
  long sent = 0;        // bytes that went out
  long lines = 0;       // lines of the program
  long lines_sent = 0;  // lines sent whole
  bool line_failed = false;
  bool stopped = false;  // Esc: stopped at the end of a line
};
using DownloadProgress = void (*)(long sent, int percent);
size_t download_prepare(EditBuffer* eb, uint8_t* work, size_t work_size);
DownloadResult download_send(const uint8_t* work, size_t length, DownloadProgress progress,
                             std::vector<int>* typed);

// True when the byte at i (a blank or CR) follows one of the pause commands XE, XT, XD.
bool pause_after(const uint8_t* copy, size_t i);
// Whether byte b is left out as part of a remark, the byte before it having been (or not): a
// remark runs from ';' up to, not including, the next CR.
inline bool in_remark(bool previous, uint8_t b) { return (previous || b == ';') && b != '\r'; }
