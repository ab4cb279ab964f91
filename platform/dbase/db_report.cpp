// Failure reports of the table layer: the code texts, the sink and the out-of-memory end.
#include "platform/dbase/db_report.h"

#include <cstdio>

#include "platform/host/out_of_memory.h"

namespace {

void stderr_sink(const char* line) { std::fprintf(stderr, "%s\n", line); }

DbReportSink current_sink = stderr_sink;

}  // namespace

void db_set_report_sink(DbReportSink sink) { current_sink = sink ? sink : stderr_sink; }

const char* db_error_text(int code) {
  switch (code) {
    case DB_ERR_OPEN:
      return "Opening File";
    case DB_ERR_CREATE:
      return "Creating File";
    case DB_ERR_READ:
      return "Reading from File";
    case DB_ERR_WRITE:
      return "Writing to File";
    case DB_ERR_NOT_DBF:
      return "File is not a Database:";
    case DB_ERR_NOT_NDX:
      return "File is not an Index File";
    case DB_ERR_NO_TABLE:
      return "No Database in Use";
    case DB_ERR_RANGE:
      return "Record Number out of Range";
    case DB_ERR_FIELD:
      return "Bad Field or Value";
    case DB_ERR_LIMIT:
      return "Too Many Files Open";
    case DB_ERR_NO_INDEX:
      return "No Index in Use";
    case DB_ERR_MEMORY:
      return "Out of Memory";
    case DB_ERR_SHORT:
      return "Table Cut Short:";
    case DB_ERR_DAMAGED:
      return "Record Damaged:";
    default:
      return "Unknown Error";
  }
}

int db_report(int code, const char* subject) {
  // Long enough for any text and a path; a longer path is cut, which is harmless here.
  char line[320];
  if (subject && *subject)
    std::snprintf(line, sizeof line, "Error Number: %d %s %s", code, db_error_text(code), subject);
  else
    std::snprintf(line, sizeof line, "Error Number: %d %s", code, db_error_text(code));
  current_sink(line);
  return -1;
}

void db_note(const char* text, const char* subject) {
  char line[320];
  std::snprintf(line, sizeof line, "%s %s", text, subject ? subject : "");
  current_sink(line);
}

void db_out_of_memory() {
  // Not to the sink: the screen it writes on is about to go. The line follows the terminal's
  // restore, as every program's end on running out of memory does.
  char line[64];
  std::snprintf(line, sizeof line, "Error Number: %d %s", DB_ERR_MEMORY,
                db_error_text(DB_ERR_MEMORY));
  out_of_memory(line);
}
