// What the commands that use the line share: the port check with its messages for a script,
// the lost line said as the screens say it, the progress shown on a terminal, and a text for
// the controller's bytes.
#pragma once
#include <string>

#include "editor/edit_buffer.h"

constexpr const char* KEPT_NOTHING_SHELL = "Nothing arrived.";

// The port check; false (with the reason said on standard error) when the controller did not
// answer. Each failure starts with what is wrong and names the device; the advice follows in
// brackets.
bool check_line();

// A lost line, in the words the screens use, then what was kept; returns 1.
int fail_lost(const std::string& kept);

// Progress on standard error, only when it is a terminal.
bool progress_shown();
void show_bytes(long n);
void end_progress();

// An empty text as the editor holds one (the editor's capacity and line width); empty when
// it cannot be made.
EditBufferPtr new_text();
