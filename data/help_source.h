// The help source (data/help.txt): plain text, one marker line ">>> KEY" before each topic's
// lines. It becomes the help text file and its index: the text with its escapes added and an
// at-sign line after every topic, and an index whose offsets are byte positions in that text,
// so nobody counts offsets by hand.
#pragma once
#include <string>
#include <vector>

struct HelpTopic {
  std::string key;
  std::vector<std::string> lines;
  int source_line = 0;  // where its marker stands
};

// The longest line a topic may hold: one row of the HELP SCREEN window (inner width 71), or
// of the full-screen window of the start and end screens (inner width 78). A full-screen
// topic fits on one page (21 rows), so that one key leaves it.
constexpr size_t HELP_WINDOW_LINE = 67;
constexpr size_t FULL_SCREEN_LINE = 74;
constexpr size_t FULL_SCREEN_ROWS = 21;

// Parses the source. Every problem (a bad or repeated key, a line too long, a character that
// is not plain ASCII, a full-screen topic longer than a page) appends a message naming the
// line; the topics are returned whatever.
std::vector<HelpTopic> parse_help_source(const std::string& text, std::vector<std::string>* errors);

// The help text file and its index for these topics, made in one pass so that every offset
// is where its topic's text begins.
struct HelpFiles {
  std::string text, index;
};
HelpFiles make_help_files(const std::vector<HelpTopic>& topics);
