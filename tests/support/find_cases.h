// Type-to-find cases that every pick list runs: the program library's list (an index: the
// first name at or after the prefix, else the nearest), and the command reference and the
// sequence directory (their own order: the first row that starts with the prefix, else the
// highlight stays). The six rows are numbers, which all three lists can hold, in the same
// order on each.
#pragma once
#include <string>
#include <vector>

#include "platform/textui/keys.h"

constexpr int FIND_CASE_PAUSE = -1;  // not a key: the clock moves on past the pause

inline const std::vector<std::string>& find_case_rows() {
  static const std::vector<std::string> rows = {"101", "120", "125", "300", "310", "500"};
  return rows;
}

struct FindCase {
  const char* what;
  std::vector<int> keys;
  const char* indexed;   // the highlighted row afterwards on the library's list
  const char* in_order;  // on the command reference and the sequence directory
  const char* prefix;    // what the status line shows after " Find: "; "": the list's own text
};

inline const std::vector<FindCase>& find_cases() {
  static const std::vector<FindCase> cases = {
      {"a prefix found", {'1', '2'}, "120", "120", "12"},
      {"a longer prefix found", {'1', '2', '5'}, "125", "125", "125"},
      {"not found", {'2'}, "300", "101", "2"},
      {"not found after a find", {'1', '3'}, "300", "101", "13"},
      {"past the end", {'9'}, "500", "101", "9"},
      {"Backspace finds the shorter prefix", {'3', '1', KEY_BACKSPACE}, "300", "300", "3"},
      {"Backspace after a miss", {'1', '2', '9', KEY_BACKSPACE}, "120", "120", "12"},
      {"Backspace of the last character ends the prefix", {'5', KEY_BACKSPACE}, "500", "500", ""},
      {"End", {KEY_END}, "500", "500", ""},
      {"Home", {KEY_END, KEY_HOME}, "101", "101", ""},
      {"a prefix after End", {KEY_END, '1', '2'}, "120", "120", "12"},
      {"a movement key starts a new prefix", {'3', KEY_DOWN, '1'}, "101", "101", "1"},
      {"a pause starts a new prefix", {'3', FIND_CASE_PAUSE, '1'}, "101", "101", "1"},
      {"a movement key ends the prefix", {'3', '1', KEY_UP}, "300", "300", ""},
  };
  return cases;
}

// The keys tried on an empty list: its one blank row stays highlighted.
inline const std::vector<int>& find_case_empty_keys() {
  static const std::vector<int> keys = {'1', KEY_END, KEY_HOME, '9', KEY_BACKSPACE, KEY_DOWN};
  return keys;
}
