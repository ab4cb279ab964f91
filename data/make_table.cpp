// Builds an empty dBASE III table from a readable description, with the program's own table
// layer, so that the shipped table is made by the build and never kept as a hand-made binary.
//
// Usage: make_table DESCRIPTION OUTPUT.DBF
// The description has one field a line: name, type letter, width, optional decimals (a
// number), and any words after them as a remark. Blank lines and lines starting with # are
// skipped.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbase/db.h"

namespace {

struct Field {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// One field from a line; false with a reason when the line is not a field.
bool parse_field(const std::string& line, Field& f, std::string& why) {
  std::istringstream in(line);
  std::string type, width, decimals;
  if (!(in >> f.name >> type >> width)) {
    why = "needs a name, a type and a width";
    return false;
  }
  if (f.name.size() > 10) {
    why = "a field name has at most 10 characters";
    return false;
  }
  if (type.size() != 1 || std::string("CNLD").find(type[0]) == std::string::npos) {
    why = "the type is one of C, N, L, D";
    return false;
  }
  if (!all_digits(width) || width.size() > 3) {
    why = "the width is a number";
    return false;
  }
  f.type = type[0];
  f.width = std::atoi(width.c_str());
  if (in >> decimals && all_digits(decimals) && decimals.size() < 3)
    f.decimals = std::atoi(decimals.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_table DESCRIPTION OUTPUT.DBF\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_table: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Field> fields;
  std::string line;
  for (int lineno = 1; std::getline(in, line); ++lineno) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Field f;
    std::string why;
    if (!parse_field(line, f, why)) {
      std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineno, why.c_str());
      return 1;
    }
    fields.push_back(f);
  }
  if (fields.empty()) {
    std::fprintf(stderr, "%s: no fields\n", argv[1]);
    return 1;
  }
  std::vector<DbFieldDef> defs;
  for (const Field& f : fields) defs.push_back({f.name.c_str(), f.type, f.width, f.decimals});
  db_init();
  db_set_report_sink([](const char* text) { std::fprintf(stderr, "make_table: %s\n", text); });
  if (db_create(argv[2], defs.data(), static_cast<int>(defs.size())) < 0) return 1;
  db_close_all();
  return 0;
}
