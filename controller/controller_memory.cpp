// Sequences, variables and the replies about them.
#include "controller/controller_memory.h"

#include <cstdio>

// Formats the controller's stored sequences and variables as the texts it sends back. The
// functions only read the memory and return a string, which the command functions queue. Sequences
// come out in ascending number, the order of the map. The size counted here, one blank per command
// included, is both the figure in the directory and the one checked against the limit while a
// definition is received.
int memory_sequence_size(const std::vector<std::string>& commands) {
  int size = 0;
  for (const std::string& c : commands) size += int(c.size()) + 1;
  return size;
}

std::string memory_directory_reply(const ControllerMemory& m) {
  std::string r = "\r\n";
  if (m.sequences.empty()) return r + "*NONE\r\n>";
  char line[40];
  for (const auto& [number, commands] : m.sequences) {
    std::snprintf(line, sizeof line, "*SEQ %03d SIZE %05d\r\n", number,
                  memory_sequence_size(commands));
    r += line;
  }
  return r + ">";
}

std::string memory_listing_reply(const ControllerMemory& m, int number) {
  std::string r = "\r\n*";
  auto it = m.sequences.find(number);
  if (it != m.sequences.end()) {
    int on_line = 0;
    for (const std::string& c : it->second) {
      r += c;
      r += ' ';
      // With exactly eight commands this line end is followed by the closing one, leaving an empty
      // line before the prompt.
      if (++on_line == 8) {
        r += "\r\n";
        on_line = 0;
      }
    }
  }
  return r + "\r\n>";
}

std::string memory_variable_reply(const ControllerMemory& m, int number) {
  double v = 0;
  auto it = m.variables.find(number);
  if (it != m.variables.end()) v = it->second;
  // Limits the value to eight integer digits so that the text keeps its fixed width.
  if (v > 99999999.999) v = 99999999.999;
  if (v < -99999999.999) v = -99999999.999;
  char text[32];
  // Width 13 covers sign, digits and point: 12.5 gives "+00000012.500".
  std::snprintf(text, sizeof text, "%+013.3f", v);
  return std::string("\r\n*") + text + "\r\n>";
}

std::string memory_program_text(const ControllerMemory& m, int address) {
  if (m.sequences.empty()) return "; NO SEQUENCES DEFINED\r";
  std::string r;
  char head[48];
  for (const auto& [number, commands] : m.sequences) {
    std::snprintf(head, sizeof head, "%dXE%d %dXD%d\r", address, number, address, number);
    r += head;
    std::string line;
    for (const std::string& c : commands) {
      // Lines hold at most 72 characters before the CR. A longer command gets a line of its own,
      // since an empty line is never broken.
      if (!line.empty() && line.size() + 1 + c.size() > 72) {
        r += line + "\r";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += c;
    }
    if (!line.empty()) r += line + "\r";
    r += "\r";
  }
  return r;
}
