// The shipped data files and the tool that makes them: every topic the program names is in
// the shipped help index and shows exactly its source lines, the shipped command table reads
// back with an independent reader (python3-dbfread) and each of its records has a help topic
// and a command the virtual controller takes, and the sources are held to their rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controller/command_table.h"
#include "controller/controller.h"
#include "data/command_source.h"
#include "data/help_source.h"
#include "help/help_index.h"
#include "help/help_text.h"
#include "help/help_viewer.h"
#include "platform/dbase/db.h"
#include "services/help_topics.h"

namespace {

const std::string SHIPPED = std::string(WB_BINARY_DIR) + "/share/workbench/";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows the viewer shows for the topic at `offset` of the shipped text, in a window of
// inner width `width`, the pending last row left out when it is empty.
std::vector<std::string> shown_rows(int32_t offset, int width) {
  std::vector<std::string> rows;
  FILE* f = std::fopen((SHIPPED + "HELP.DBF").c_str(), "rb");
  if (!f || std::fseek(f, offset, SEEK_SET) != 0) return rows;
  HelpLayout layout;
  help_layout_start(layout, f, width);
  std::string row;
  while (help_layout_next(layout, &row)) rows.push_back(row);
  if (!row.empty()) rows.push_back(row);
  std::fclose(f);
  return rows;
}

HelpIndex shipped_index() {
  HelpIndex index{};
  FILE* f = std::fopen((SHIPPED + "HELP.NDX").c_str(), "rb");
  if (f) {
    help_index_read(f, &index);
    std::fclose(f);
  }
  return index;
}

TEST(ShippedHelp, EveryTopicTheProgramNamesIsFoundAsTheProgramLooksItUp) {
  ASSERT_EQ(help_open((SHIPPED + "HELP.DBF").c_str(), (SHIPPED + "HELP.NDX").c_str()), 0);
  for (const char* key : HELP_TOPIC_KEYS) {
    char topic[64];
    std::snprintf(topic, sizeof topic, "%s", key);
    EXPECT_EQ(help_find(topic), 1) << key << " is not in the shipped HELP.NDX";
  }
  help_close();
}

// Every topic of the source shows as its lines stand: the offsets lead to the right text, the
// escapes give back the characters written, and no line needed wrapping.
TEST(ShippedHelp, EveryTopicShowsItsSourceLinesUnchanged) {
  std::vector<std::string> errors;
  std::vector<HelpTopic> topics =
      parse_help_source(read_all(WB_SOURCE_DIR "/data/help.txt"), &errors);
  EXPECT_EQ(errors, std::vector<std::string>{});
  const HelpIndex index = shipped_index();
  EXPECT_EQ(index.count, int(topics.size()));
  for (const HelpTopic& t : topics) {
    SCOPED_TRACE(t.key);
    const int32_t offset = help_index_find(index, t.key.c_str());
    ASSERT_GE(offset, 0);
    const bool full = t.key == HELP_START_SCREEN || t.key == HELP_END_SCREEN;
    EXPECT_EQ(shown_rows(offset, full ? 78 : 71), t.lines);
  }
}

std::vector<std::string> dbfread(const std::string& path) {
  std::string cmd =
      "/usr/bin/python3 " WB_SOURCE_DIR "/tests/dbase/read_with_dbfread.py '" + path + "' 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[1024];
  std::string line;
  while (std::fgets(buf, sizeof buf, p)) {
    line += buf;
    if (line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  pclose(p);
  return lines;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(sep, pos);
    out.push_back(s.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) return out;
    pos = at + 1;
  }
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ShippedCommands, TheTableReadsBackAndEveryRecordIsUsable) {
  const std::vector<std::string> lines = dbfread(SHIPPED + "COMMAND.DBF");
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> records;
  for (const std::string& l : lines) {
    if (l.rfind("field ", 0) == 0) fields.push_back(l.substr(6));
    if (l.rfind("live ", 0) == 0) records.push_back(split(l.substr(5), '|'));
  }
  ASSERT_EQ(fields, (std::vector<std::string>{"ITEM C 70 0", "COMMAND C 20 0", "HELP C 39 0",
                                              "C_QV L 1 0", "C_730 L 1 0", "C_TANDEM_4 L 1 0",
                                              "C_VT L 1 0", "C_WT L 1 0"}))
      << (lines.empty() ? "python3-dbfread gave nothing" : lines[0]);
  ASSERT_GE(records.size(), 20u);

  const HelpIndex index = shipped_index();
  std::set<std::string> commands;
  int per_product[5] = {};
  for (const std::vector<std::string>& r : records) {
    ASSERT_EQ(r.size(), 8u);
    const std::string command = trimmed(r[1]), help = trimmed(r[2]);
    SCOPED_TRACE(command);
    EXPECT_FALSE(trimmed(r[0]).empty());
    EXPECT_GE(help_index_find(index, help.c_str()), 0) << help << " is not in HELP.NDX";
    EXPECT_TRUE(controller_takes(command)) << "the virtual controller does not take it";
    EXPECT_TRUE(commands.insert(command).second) << "listed twice";
    for (int p = 0; p < 5; p++) {
      EXPECT_TRUE(r[size_t(3 + p)] == "True" || r[size_t(3 + p)] == "False") << r[size_t(3 + p)];
      per_product[p] += r[size_t(3 + p)] == "True";
    }
  }
  for (int p = 0; p < 5; p++) EXPECT_GE(per_product[p], 10) << "product " << p;
  // What the transfers of this system send is in the list of the products that use it.
  for (const char* needed : {"XD", "XT", "XE", "XU", "XDIR", "VAR", "LIST", "E", "K", "SSA1"})
    EXPECT_TRUE(commands.count(needed)) << needed;
}

// What a program typed from the list holds: each command with its argument, with the unit's
// address in front, as the download sends it. The virtual controller takes every one.
TEST(ShippedCommands, TheControllerTakesCommandsWithTheirArguments) {
  for (const char* word : {"A10", "A2.5", "V-1.25", "D-4000", "D+20", "G", "T0.5", "XR3", "XD7",
                           "XE7", "XT", "XU7", "XDIR", "VAR5", "VAR5=12.5", "SSA1", "SSI0"})
    EXPECT_TRUE(controller_takes(word)) << word;
  for (const char* word : {"A1x", "D--4", "V.", "GO", "XRX"})
    EXPECT_FALSE(controller_takes(word)) << word;
}

std::string lines_of(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line\n";
  return s;
}

// A program made of every command of the list, each with an argument of its kind and the
// unit's address, downloaded into a sequence of the virtual controller: every word is taken
// and stored as it was sent.
TEST(ShippedCommands, AProgramOfEveryListedCommandDownloadsIntoASequence) {
  db_init();
  ASSERT_GE(db_open((SHIPPED + "COMMAND.DBF").c_str()), 0);
  size_t table_size = 0;
  const ControllerCommand* table = command_table(&table_size);
  std::vector<std::string> words;
  for (int r = db_top(); r == 0; r = db_skip(1)) {
    const std::string command = trimmed(db_field_str(db_field("COMMAND")));
    if (command == "XD" || command == "XT" || command == "K") continue;  // they act inside
    std::string word = "1" + command;
    for (size_t i = 0; i < table_size; i++)
      if (command == table[i].name) {
        if (table[i].arg == ArgKind::number) word += "3";
        if (table[i].arg == ArgKind::value) word += "-2.5";
        if (table[i].arg == ArgKind::assign) word += "5=1.5";
      }
    words.push_back(word);
  }
  db_close_all();
  ASSERT_GE(words.size(), 15u);
  Controller c;
  controller_init(c, ControllerOptions{});
  std::string program = "1XE9 1XD9\r";
  for (const std::string& w : words) program += w + " ";
  program += "\r1XT\r";
  for (char ch : program) controller_receive(c, uint8_t(ch), 0);
  std::vector<std::string> stored = words;
  stored.push_back("1XT");
  EXPECT_EQ(c.memory.sequences[9], stored);
  for (const std::string& w : words) EXPECT_TRUE(controller_takes(w.substr(1))) << w;
}

TEST(DataTool, TheHelpSourceIsHeldToItsRules) {
  struct Case {
    const char* what;
    std::string source;
    const char* error;  // part of the one message expected; "" for none
  } cases[] = {
      {"notes before the first topic are no topic", "notes\n>>> A\ntext\n", ""},
      {"a line of 67 characters fits", ">>> A\n" + std::string(67, 'x') + "\n", ""},
      {"a line of 68 does not", ">>> A\n" + std::string(68, 'x') + "\n", "longer than 67"},
      {"the start screen may be wider", ">>> START SCREEN\n" + std::string(74, 'x') + "\n", ""},
      {"but not wider than its window", ">>> END SCREEN\n" + std::string(75, 'x') + "\n",
       "longer than 74"},
      {"the end screen fits one page", ">>> END SCREEN\n" + lines_of(21), ""},
      {"not more", ">>> END SCREEN\n" + lines_of(22), "one page"},
      {"keys are upper case", ">>> Lower\ntext\n", "upper-case"},
      {"keys have at most 39 characters", ">>> " + std::string(40, 'K') + "\ntext\n", "1 to 39"},
      {"a key once", ">>> A\none\n>>> A\ntwo\n", "twice"},
      {"no tabs", ">>> A\na\tb\n", "plain ASCII"},
      {"a topic has text", ">>> A\n\n\n>>> B\nb\n", "without text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> errors;
    parse_help_source(c.source, &errors);
    if (!*c.error) {
      EXPECT_EQ(errors, std::vector<std::string>{});
    } else {
      ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

TEST(DataTool, TheCommandSourceIsHeldToItsRules) {
  struct Case {
    const char* what;
    const char* source;
    const char* error;
  } cases[] = {
      {"a good line, notes and blank lines", "# note\n\nG  go | G | COMMAND G | Y|N|Y|N|Y\n", ""},
      {"eight fields", "G go | G | COMMAND G | Y | N\n", "8 fields"},
      {"Y or N", "G go | G | COMMAND G | Y | N | Y | N | yes\n", "Y or N"},
      {"a help key fits its field",
       "G go | G | COMMAND GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG | Y | N | Y | N | Y\n", "HELP"},
      {"a command", "G go |  | COMMAND G | Y | N | Y | N | Y\n", "COMMAND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> errors;
    std::vector<CommandRow> rows = parse_command_source(c.source, &errors);
    if (!*c.error) {
      EXPECT_EQ(errors, std::vector<std::string>{});
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].item, "G  go");
      EXPECT_TRUE(rows[0].products[0]);
      EXPECT_FALSE(rows[0].products[1]);
    } else {
      ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

}  // namespace
