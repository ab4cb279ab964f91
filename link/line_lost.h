// A lost line: the controller's port hung up or its device went away (an adapter pulled, the
// other end closed). Every transfer, the port check and the terminal look for it as they go,
// end within a second of it, and say so in the same words, with what was kept.
#pragma once
#include <string>

// True when the line of current_port has gone since the port check linked it.
bool line_lost();

// "The line to the controller was lost (COM1)."
std::string lost_line_text();
// Why, naming the device: what opening it says now (missing, busy), else that it went away.
std::string lost_line_reason();

// What was kept, as the screens and the shell's commands both say it.
std::string kept_lines(long lines_sent, long lines);  // a download
std::string kept_bytes(long bytes);                   // an upload whose text was replaced
constexpr const char* KEPT_NOTHING = "Nothing arrived: the text in the editor is unchanged.";

// The screens' report: a box with the message and what was kept under it, the reason on the
// status line, and a key to close it.
void report_lost_line(const std::string& kept);
