// Upload: a command the user types (or accepts) goes to the controller, and everything it
// sends back until it falls silent replaces the program in the editor.
#pragma once
#include <cstdint>
#include <string>

struct EditBuffer;

void upload(EditBuffer* eb);

// The line half of the upload, for callers without the editor's screen as well: the command
// (trailing blanks already cut) and its CR with their echo; then what comes back into the
// text until 2 ticks of silence, Esc (the stop is then sent) or a full text. The text is
// cleared only when the reply begins.
struct UploadResult {
  bool replied = false;  // the reply began (the text was replaced)
  bool full = false;
  bool stopped = false;  // Esc
  bool lost = false;     // the line went away (line_lost.h)
};
using UploadProgress = void (*)(long length);
// False when the line was lost on the way (nothing more is sent).
bool upload_send_command(const char* command);
// Receives the reply into the text until silence, Esc or a full text; Esc and a full text
// tell the controller to stop (ten "K " pairs), and after a full text the rest of the reply
// is read and dropped, so that the line is quiet for the next transfer.
// With as_received the bytes come as the controller sent them: underscores stay underscores.
UploadResult upload_receive(EditBuffer* eb, UploadProgress progress, bool as_received = false);
// Reads and drops what the controller still sends, until two ticks of silence, Esc, or
// DRAIN_LIMIT_US; then discards the driver's buffer.
void drain_reply();
constexpr int64_t DRAIN_LIMIT_US = 10'000'000;

// The box after Esc ended an upload: whether the text holds what arrived or is unchanged.
void report_upload_stopped(bool text_replaced);

// One receive step of the uploads: 27 when Esc was pressed, 0 when nothing arrived within two
// ticks, otherwise the byte (an underscore comes back as a blank; a failed read as 255).
int read_reply_byte();
// The same, with an underscore as it came.
int read_reply_byte_as_received();

constexpr int UPLOAD_COMMAND_LENGTH = 40;

// The upload command as the form offers it and the shell's upload sends it: entry 45 as the
// user last typed it, or else the shipped command ("1LIST") with the device address set up in
// place of its leading number ("5LIST" for address 5).
std::string upload_command();
// command with its leading number replaced by address; a command without one is unchanged.
std::string command_at_address(const std::string& command, int address);
