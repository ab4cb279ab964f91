// The data sources are plain text edited by hand: their readers take them as numbered lines,
// with a CR LF line end taken as LF, so that an error can name the line.
#pragma once
#include <string>
#include <vector>

struct SourceLine {
  int number = 0;  // counted from 1
  std::string text;
};

inline std::vector<SourceLine> source_lines(const std::string& text) {
  std::vector<SourceLine> lines;
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({++number, line});
  }
  return lines;
}
