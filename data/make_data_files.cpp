// make_data_files HELP_SOURCE COMMAND_SOURCE OUT_DIR: builds HELP.DBF, HELP.NDX and
// COMMAND.DBF from their readable sources. It refuses (exit 1, every problem on stderr) when
// a source breaks a rule, when a topic the program names has no page, when a command's help
// topic is missing, or when the virtual controller would not take a command.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/command_source.h"
#include "data/help_source.h"
#include "help/help_index.h"
#include "platform/dbase/db.h"
#include "services/help_topics.h"

namespace {

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_data_files HELP_SOURCE COMMAND_SOURCE OUT_DIR\n");
    return 2;
  }
  const std::string out_dir = argv[3];
  std::string help_text, command_text;
  if (!read_file(argv[1], &help_text) || !read_file(argv[2], &command_text)) {
    std::fprintf(stderr, "make_data_files: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<std::string> errors;
  std::vector<HelpTopic> topics = parse_help_source(help_text, &errors);
  std::vector<CommandRow> rows = parse_command_source(command_text, &errors);

  std::set<std::string> keys;
  for (const HelpTopic& t : topics) keys.insert(t.key);
  if (topics.size() >= size_t(HELP_INDEX_RECORDS))
    errors.push_back("more topics than the help index holds");
  for (const char* key : HELP_TOPIC_KEYS)
    if (!keys.count(key)) errors.push_back(std::string("no help topic for ") + key);
  for (const CommandRow& row : rows) {
    const std::string where = "command source line " + std::to_string(row.source_line) + ": ";
    if (!keys.count(row.help)) errors.push_back(where + "no help topic " + row.help);
    if (!controller_takes(row.command))
      errors.push_back(where + "the virtual controller does not take " + row.command);
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "make_data_files: %s\n", e.c_str());
    return 1;
  }

  HelpFiles files = make_help_files(topics);
  if (!write_file(out_dir + "/HELP.DBF", files.text) ||
      !write_file(out_dir + "/HELP.NDX", files.index)) {
    std::fprintf(stderr, "make_data_files: cannot write the help files in %s\n", out_dir.c_str());
    return 1;
  }
  db_init();
  if (write_command_table(out_dir + "/COMMAND.DBF", rows) < 0) {
    std::fprintf(stderr, "make_data_files: cannot write %s/COMMAND.DBF\n", out_dir.c_str());
    return 1;
  }
  db_close_all();
  return 0;
}
