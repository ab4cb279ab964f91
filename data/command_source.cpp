// Parsing the command source and writing COMMAND.DBF through the table layer.
#include "data/command_source.h"

#include <cctype>

#include "controller/command_table.h"
#include "data/source_lines.h"
#include "platform/dbase/db.h"

namespace {

// Turns '|'-separated text into command rows and writes such rows to a table file.
// parse_command_source collects messages instead of stopping, and drops a row only for a wrong
// number of fields; rows with other errors are returned too. A caller must therefore look at
// errors before passing the rows to write_command_table, which does not check them again.
// controller_takes stands apart and tests one command text against the controller's own table.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Empty fields are kept, so n bars give n + 1 fields: "A||B|" gives "A", "", "B" and "". A field
// cannot contain a bar.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    size_t bar = line.find('|', pos);
    fields.push_back(
        trim(line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos)));
    if (bar == std::string::npos) return fields;
    pos = bar + 1;
  }
}

// The order matters: products[p] is written under name 3 + p, so the last five must follow the
// source's product columns.
const char* const FIELD_NAMES[] = {"ITEM",  "COMMAND",    "HELP", "C_QV",
                                   "C_730", "C_TANDEM_4", "C_VT", "C_WT"};

}  // namespace

std::vector<CommandRow> parse_command_source(const std::string& text,
                                             std::vector<std::string>* errors) {
  std::vector<CommandRow> rows;
  for (const SourceLine& source : source_lines(text)) {
    const int number = source.number;
    const std::string& line = source.text;
    // '#' marks a note only in the first column; after a blank it is parsed as a row.
    if (trim(line).empty() || line[0] == '#') continue;
    const std::string where = "command source line " + std::to_string(number) + ": ";
    for (char ch : line)
      if (ch < 0x20 || ch > 0x7E) {
        // One message is enough for a line, which is still split and checked further.
        errors->push_back(where + "plain ASCII only (no tabs)");
        break;
      }
    std::vector<std::string> f = split(line);
    if (f.size() != 3 + COMMAND_PRODUCTS) {
      errors->push_back(where + "8 fields separated by '|'");
      continue;
    }
    CommandRow row;
    row.source_line = number;
    row.item = f[0];
    row.command = f[1];
    row.help = f[2];
    if (row.item.empty() || row.item.size() > COMMAND_ITEM_WIDTH)
      errors->push_back(where + "ITEM has 1 to 70 characters");
    if (row.command.empty() || row.command.size() > COMMAND_TEXT_WIDTH)
      errors->push_back(where + "COMMAND has 1 to 20 characters");
    if (row.help.empty() || row.help.size() > COMMAND_HELP_WIDTH)
      errors->push_back(where + "HELP has 1 to 39 characters");
    for (int p = 0; p < COMMAND_PRODUCTS; p++) {
      const std::string& v = f[size_t(3 + p)];
      if (v != "Y" && v != "N") errors->push_back(where + "a product column is Y or N");
      // Anything but "Y" is stored as false, even a value just reported as wrong.
      row.products[p] = v == "Y";
    }
    rows.push_back(row);
  }
  return rows;
}

bool controller_takes(const std::string& command) {
  // Only the text is upper-cased, so a table name with lower-case letters would not match here.
  // command_match gets the text as it was given.
  std::string upper = command;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  size_t count = 0;
  const ControllerCommand* table = command_table(&count);
  for (size_t i = 0; i < count; i++)
    if (upper == table[i].name) return true;
  std::string arg;
  return command_match(command, &arg) != nullptr;
}

int write_command_table(const std::string& path, const std::vector<CommandRow>& rows) {
  const DbFieldDef fields[] = {
      {FIELD_NAMES[0], 'C', COMMAND_ITEM_WIDTH, 0},
      {FIELD_NAMES[1], 'C', COMMAND_TEXT_WIDTH, 0},
      {FIELD_NAMES[2], 'C', COMMAND_HELP_WIDTH, 0},
      {FIELD_NAMES[3], 'L', 1, 0},
      {FIELD_NAMES[4], 'L', 1, 0},
      {FIELD_NAMES[5], 'L', 1, 0},
      {FIELD_NAMES[6], 'L', 1, 0},
      {FIELD_NAMES[7], 'L', 1, 0},
  };
  if (db_create(path.c_str(), fields, 8) < 0) return -1;
  for (const CommandRow& row : rows) {
    // ITEM goes first, with record number 0; the number read back after it ties the row's other
    // fields to the same record.
    if (db_replace(db_field("ITEM"), 0, row.item.c_str()) < 0) return -1;
    const long recno = db_recno();
    if (db_replace(db_field("COMMAND"), recno, row.command.c_str()) < 0) return -1;
    if (db_replace(db_field("HELP"), recno, row.help.c_str()) < 0) return -1;
    for (int p = 0; p < COMMAND_PRODUCTS; p++)
      if (db_replace(db_field(FIELD_NAMES[3 + p]), recno, row.products[p] ? "T" : "F") < 0)
        return -1;
  }
  db_close();
  return 0;
}
