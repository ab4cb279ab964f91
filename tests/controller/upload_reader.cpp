// The reading rules of the uploads, on a reply that has fully arrived.
#include "tests/controller/upload_reader.h"

// Picks values out of replies held complete in one string; the three readers are independent and
// share no state. The directory reader succeeds only when it meets '>' after at least one entry,
// while the other two return plain text, empty when there is no '*'.
bool read_directory(const std::string& r, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  bool first = true;
  for (size_t i = 0; i < r.size(); i++) {
    char b = r[i];
    if (b == '>') return !first;
    if (b != '*') continue;
    if (++i >= r.size()) return false;
    if (r[i] == 'N') return false;
    size_t cr = r.find('\r', i);
    if (cr == std::string::npos) return false;
    std::string line = r.substr(i, cr - i);
    std::vector<std::string> words;
    std::string w;
    // The added blank flushes the last word, and runs of blanks make no empty words: "A 12 B 340"
    // gives number 12 and size 340.
    for (char ch : line + " ") {
      if (ch == ' ') {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w.push_back(ch);
      }
    }
    entries->push_back({words.size() > 1 ? words[1] : "", words.size() > 3 ? words[3] : ""});
    first = false;
    // Going on from the CR means a '>' inside an entry's line is not taken for the prompt.
    i = cr;
  }
  return false;  // silence before the prompt
}

std::string read_listing(const std::string& r) {
  size_t star = r.find('*');
  std::string out;
  if (star == std::string::npos) return out;
  bool paren = false;
  for (size_t i = star + 1; i < r.size(); i++) {
    char b = r[i];
    if (b == '(') paren = true;
    if (b == ')') paren = false;
    // Inside parentheses '>' is text and stays in the listing.
    if (b == '>' && !paren) break;
    if (b == '\r' || b == '\n') continue;
    if (b == '_' && !paren) b = ' ';
    out.push_back(b);
  }
  return out;
}

std::string read_variable(const std::string& r) {
  size_t star = r.find('*');
  size_t prompt = r.find('>');
  if (star == std::string::npos || (prompt != std::string::npos && prompt < star)) return "";
  size_t i = star + 1;
  if (i >= r.size()) return "*";
  std::string out(1, r[i++]);  // the sign
  while (i < r.size() && r[i] == '0') i++;
  if (i < r.size()) out.push_back(r[i++]);
  for (; i < r.size() && r[i] != '>'; i++)
    if (r[i] != '\r' && r[i] != '\n') out.push_back(r[i]);
  return out;
}
