// Parsing the help source and writing the two help files.
#include "data/help_source.h"

#include <set>

#include "data/source_lines.h"
#include "services/help_topics.h"

namespace {

// Turns help text with ">>> " headings into topics, and topics into a text file and an index of
// byte offsets into it. parse_help_source reports problems in errors but still returns the topics
// concerned, so errors must be looked at before make_help_files, which checks nothing.
bool full_screen(const std::string& key) {
  return key == HELP_START_SCREEN || key == HELP_END_SCREEN;
}

std::string at(int line) { return "help source line " + std::to_string(line) + ": "; }

void check_key(const std::string& key, int line, std::vector<std::string>* errors) {
  if (key.empty() || key.size() > 39) errors->push_back(at(line) + "a key has 1 to 39 characters");
  for (char ch : key)
    if (ch < 0x20 || ch > 0x7E || (ch >= 'a' && ch <= 'z')) {
      errors->push_back(at(line) + "a key is upper-case ASCII: " + key);
      return;
    }
}

// Escapes for the text file: a backslash and an at sign are shown as they are.
std::string escaped(const std::string& line) {
  // A line with a bare '@' ends a topic in the text file, so an '@' in the help itself must
  // differ: "a@b" becomes "a\@b".
  std::string out;
  for (char ch : line) {
    if (ch == '\\' || ch == '@') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

}  // namespace

std::vector<HelpTopic> parse_help_source(const std::string& text,
                                         std::vector<std::string>* errors) {
  std::vector<HelpTopic> topics;
  std::set<std::string> keys;
  for (const SourceLine& source : source_lines(text)) {
    const int number = source.number;
    const std::string& line = source.text;
    // The blank belongs to the mark: a line of just ">>>" is ordinary text.
    if (line.rfind(">>> ", 0) == 0) {
      HelpTopic t;
      t.key = line.substr(4);
      t.source_line = number;
      check_key(t.key, number, errors);
      // The second topic is reported but kept, so both would reach the index.
      if (!keys.insert(t.key).second) errors->push_back(at(number) + "key given twice: " + t.key);
      topics.push_back(t);
      continue;
    }
    if (topics.empty()) continue;  // notes for writers, before the first topic
    HelpTopic& t = topics.back();
    const size_t longest = full_screen(t.key) ? FULL_SCREEN_LINE : HELP_WINDOW_LINE;
    if (line.size() > longest)
      errors->push_back(at(number) + "longer than " + std::to_string(longest) + " characters");
    for (char ch : line)
      if (ch < 0x20 || ch > 0x7E) {
        errors->push_back(at(number) + "plain ASCII only (no tabs)");
        break;
      }
    t.lines.push_back(line);
  }
  // Blank lines before the next heading are dropped first, so they neither count as text nor use
  // up rows of a full-screen page.
  for (HelpTopic& t : topics) {
    while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();
    if (t.lines.empty()) errors->push_back(at(t.source_line) + "topic without text: " + t.key);
    if (full_screen(t.key) && t.lines.size() > FULL_SCREEN_ROWS)
      errors->push_back(at(t.source_line) + t.key + " must fit one page of " +
                        std::to_string(FULL_SCREEN_ROWS) + " lines");
  }
  return topics;
}

HelpFiles make_help_files(const std::vector<HelpTopic>& topics) {
  HelpFiles files;
  files.index = "HELP TOPICS";
  // Added as a single character, because a string literal would be cut at the zero byte.
  files.index += '\0';
  files.index += std::to_string(topics.size()) + "\n";
  for (const HelpTopic& t : topics) {
    files.index += t.key;
    files.index += '\0';
    // The offset is taken before the topic's lines are added and counts escapes: a first topic
    // holding "a@b" takes 5 bytes plus 2 for its end mark, so the next starts at 7.
    files.index += std::to_string(files.text.size()) + "\n";
    for (const std::string& line : t.lines) files.text += escaped(line) + "\n";
    files.text += "@\n";
  }
  return files;
}
