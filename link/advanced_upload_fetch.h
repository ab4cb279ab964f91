// The line side of the advanced upload: the commands to the controller (each character sent,
// two ticks, its echo dropped), the wait for each reply byte, and the fetching of sequences
// and variables into the EditBuffer. Nothing here draws: the editor's screens and the shell's
// commands both run these.
//
// Every wait for a reply byte ends after REPLY_SILENCE_TICKS ticks in which nothing arrived,
// or at once on Esc. A real line delivers a listing a byte at a time with gaps, so a listing
// ends at its prompt, not when nothing happens to be waiting.
#pragma once
#include <cstdint>

#include "link/advanced_upload_reply.h"

struct EditBuffer;

constexpr int REPLY_SILENCE_TICKS = 6;  // about a third of a second
constexpr int ECHO_WAIT_TICKS = 2;      // the longest wait for a command character's echo
constexpr int REPLY_TIMED_OUT = -1;
constexpr int REPLY_ABORTED = -2;
constexpr int REPLY_LOST = -3;  // the line went away (line_lost.h)

// Esc pressed (other keys waiting are dropped).
bool abort_key_pending();
// The next received byte (0-255), REPLY_TIMED_OUT, REPLY_ABORTED or REPLY_LOST.
int wait_reply_byte();
// Sends the device address and then text, one character at a time, each one's echo dropped;
// false when the line was lost on the way.
bool send_command(const char* text);
// The stop the uploads send when the user ends them: "K " ten times.
void send_upload_stop();

// The directory: the request, then its reading. read_directory returns the state it ended in;
// *aborted is set when Esc (or an ESC byte from the line) ended it. A lost line ends it at
// once too: callers look at line_lost() first.
void send_directory_request();
DirectoryState read_directory(DirectoryReader& r, bool* aborted);

// Variables that F8 and F9 fetch: 30 with the VT product, else 50.
int variable_count();

enum class FetchEnd : uint8_t { done, aborted, full, lost };

struct FetchResult {
  FetchEnd end = FetchEnd::done;
  bool text_replaced = false;  // a reply came and the text was cleared for it
  long count = 0;              // bytes received, as the progress box counts them
  int cut_short = 0;           // sequences or variables whose reply stopped or never came
  char first_cut[32] = {};     // the first of them, e.g. "Sequence 7" or "Variable 12"
};

using FetchProgress = void (*)(long count);

// What to fetch: one directory entry (sequence >= 0), every entry (sequence = -1) or none
// (sequence = -2), then the variables when asked.
struct FetchPlan {
  const DirectoryReader* directory = nullptr;
  int sequence = -2;
  bool variables = false;
  bool as_received = false;  // listings as the controller sent them: underscores stay
};
constexpr int FETCH_ALL_SEQUENCES = -1;
constexpr int FETCH_NO_SEQUENCES = -2;

// Fetches the plan into the text. The text is cleared when the first reply byte arrives;
// when no reply comes at all it is left as it was (result.text_replaced false). A full text
// stops the fetching and keeps what fitted; so does a lost line, at once.
FetchResult fetch_into(EditBuffer* eb, const FetchPlan& plan, FetchProgress progress);
