// Opening a table with its index for one library or reference operation, and showing the
// table layer's report lines on the text screen, where the user sees them.
#pragma once
#include <string>

// Opens the table and makes it current. With an index named: opens it when a file of that
// name exists, otherwise builds it on "ITEM" (not unique, replacing nothing). On failure
// shows failure_message (when given) in a message box with MSG_CANNOT_STATUS on the status
// line, closes the table if it was opened, and returns 0. Returns 1 on success. read_only
// writes nothing: a missing or unusable index is built in memory only. damage_advice (when
// given) is a last line of the message when the table layer refused a damaged table.
int open_table_and_index(const char* table, const char* index, const char* failure_message,
                         bool read_only = false, const char* damage_advice = nullptr);

// The report sink of the table layer: the line on screen row 23, above the status line, so
// that it stays in view under the caller's message box.
void table_report_to_screen(const char* line);

// What the table layer said when the last open_table_and_index failed, without its number
// ("Table Cut Short: PROG.DBF holds 8 of 20 records"); "" after one that worked.
std::string table_open_problem();

// Makes table_report_to_screen the layer's sink (open_table_and_index does this itself).
void install_table_report_sink();
