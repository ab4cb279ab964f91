// Failure reports of the table layer.
//
// Every failed table operation reports one line, "Error Number: <code> <text> <file>", and
// then returns -1 to its caller, whose own message follows. The line goes to a sink: stderr
// by default; the program installs one that shows it on the text screen. Running out of
// memory ends the program as every failed allocation does (platform/host/out_of_memory.h),
// its report on stderr after the terminal is given back.
#pragma once

enum DbError {
  DB_ERR_OPEN = 1,       // "Opening File"
  DB_ERR_CREATE = 2,     // "Creating File"
  DB_ERR_READ = 3,       // "Reading from File"
  DB_ERR_WRITE = 4,      // "Writing to File"
  DB_ERR_NOT_DBF = 5,    // "File is not a Database:"
  DB_ERR_NOT_NDX = 6,    // "File is not an Index File"
  DB_ERR_NO_TABLE = 7,   // an operation with no table open
  DB_ERR_RANGE = 8,      // a record number beyond the table
  DB_ERR_FIELD = 9,      // a bad field reference or a value that does not fit
  DB_ERR_LIMIT = 10,     // too many open tables, indexes or filters
  DB_ERR_NO_INDEX = 11,  // a seek with no index selected
  DB_ERR_MEMORY = 12,    // out of memory: the program ends
  DB_ERR_SHORT = 13,     // "Table Cut Short:" fewer records than the header counts
  DB_ERR_DAMAGED = 14,   // "Record Damaged:" a record that does not match the fields
};

// Receives one report line, without a line end.
using DbReportSink = void (*)(const char* line);

// Installs the sink; nullptr puts back the default (the line and '\n' on stderr).
void db_set_report_sink(DbReportSink sink);

// The text of a code, e.g. "Opening File".
const char* db_error_text(int code);

// Reports "Error Number: <code> <text>", then " <subject>" when one is given. Returns -1,
// so that callers can write `return db_report(...)`.
int db_report(int code, const char* subject);

// A line that is no failure, "<text> <subject>": a repair the layer made on opening a file.
void db_note(const char* text, const char* subject);

// Ends the program with the report of DB_ERR_MEMORY (out_of_memory).
[[noreturn]] void db_out_of_memory();
