// The workbench's way of reading the controller's replies, restated for the tests: the
// directory (second and fourth word of each '*' line, up to '>'), a sequence listing (after
// the first '*' up to a '>' outside parentheses, underscores outside parentheses as blanks,
// CR and LF dropped) and a variable (after '*': the sign, the zeros after it dropped, the
// rest up to '>'). The replies of the virtual controller must come out right through these.
#pragma once
#include <string>
#include <vector>

struct DirectoryEntry {
  std::string number;
  std::string size;
};

// false when the reply is not a directory (no '*' line before '>', or "*N...").
bool read_directory(const std::string& reply, std::vector<DirectoryEntry>* entries);
std::string read_listing(const std::string& reply);
std::string read_variable(const std::string& reply);
