// The command table and the commands' actions.
#include "controller/command_table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "controller/controller.h"

// True only for a non-empty string of decimal digits, so a sign, a blank or a point makes it
// false. The cast matters because isdigit is undefined for a negative char, which a received byte
// above 127 can become.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

namespace {

// A number short enough for an int.
bool short_number(const std::string& s) { return all_digits(s) && s.size() <= 9; }

// The number a word holds, -1 when it is none (or too long to be one of ours).
int number_of(const std::string& s) { return short_number(s) ? std::atoi(s.c_str()) : -1; }

void run_enable(Controller&, const std::string&, int64_t) {}

// The motion commands move nothing here: a program that uses them downloads and runs.
void run_motion(Controller&, const std::string&, int64_t) {}

// Accepts an optional sign, digits and at most one point, which may stand first or last: "-.5" and
// "5." pass, "1.2.3" fails at its second point.
bool signed_decimal(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  size_t digits = 0, points = 0;
  for (; i < s.size(); i++) {
    if (std::isdigit(static_cast<unsigned char>(s[i])))
      digits++;
    else if (s[i] == '.' && points++ == 0)
      continue;
    else
      return false;
  }
  // The limit of 12 counts the digits on both sides of the point together; a lone sign or point
  // has none and is refused.
  return digits > 0 && digits <= 12;
}

// Unlike Z, K leaves an open definition and the panel switches as they are.
void run_kill(Controller& c, const std::string&, int64_t) {
  controller_stop_listing(c);
  demo_stop(c, true);
}

void run_pause(Controller& c, const std::string&, int64_t now) { demo_pause(c, now); }
void run_continue(Controller& c, const std::string&, int64_t now) { demo_continue(c, now); }

// An unfinished definition is thrown away, while stored sequences and variables stay. The
// demonstration starts only when both panel switches are 1; otherwise a running one is stopped.
void run_reset(Controller& c, const std::string&, int64_t now) {
  controller_stop_listing(c);
  c.defining = 0;
  c.definition.clear();
  if (c.panel_attached == 1 && c.panel_input == 1)
    demo_start(c, now);
  else
    demo_stop(c, false);
}

// A missing or other number gives a value that is neither 0 nor 1 and changes nothing. Switching
// on only records the state, since the demonstration waits for Z.
void run_panel_attached(Controller& c, const std::string& arg, int64_t) {
  int v = number_of(arg);
  if (v != 0 && v != 1) return;
  c.panel_attached = v;
  if (v == 0) demo_stop(c, false);
}

// Switching the input off does not stop a running demonstration, as SSA0 does; the flag is read at
// the next Z.
void run_panel_input(Controller& c, const std::string& arg, int64_t) {
  int v = number_of(arg);
  if (v == 0 || v == 1) c.panel_input = v;
}

// An absent number becomes -1, which run_define never accepts as a sequence, so nothing is erased.
void run_erase(Controller& c, const std::string& arg, int64_t) {
  c.memory.sequences.erase(number_of(arg));
}

void run_define(Controller& c, const std::string& arg, int64_t) {
  int n = number_of(arg);
  // A full memory still takes a new definition of a number it already holds; only an additional
  // number needs a free place.
  bool fits = n >= 1 && n <= MAX_SEQUENCE_NUMBER &&
              (c.memory.sequences.count(n) > 0 || int(c.memory.sequences.size()) < MAX_SEQUENCES);
  c.defining = fits ? n : -1;  // a refused definition is read to its XT and dropped
  c.definition.clear();
}

void run_end_definition(Controller&, const std::string&, int64_t) {
  // Outside a definition XT does nothing; inside one controller.cpp ends it.
}

void run_directory(Controller& c, const std::string&, int64_t) {
  controller_send(c, memory_directory_reply(c.memory), OutKind::reply);
}

// The two listing options act here only; LIST sends its text without them.
void run_upload(Controller& c, const std::string& arg, int64_t) {
  std::string reply = memory_listing_reply(c.memory, number_of(arg));
  const size_t opening = 3;  // CR LF '*'
  // The cut counts bytes after the opening three, so listing_cut 60 keeps 63 bytes and the closing
  // '>' is lost with the rest. A reply of 63 bytes or fewer goes out whole.
  if (c.options.listing_cut > 0 && reply.size() > opening + size_t(c.options.listing_cut))
    reply.resize(opening + size_t(c.options.listing_cut));
  if (c.options.listing_pause_ms <= 0) {
    controller_send(c, reply, OutKind::listing);
    return;
  }
  // Splits what follows the opening: a reply of 43 bytes goes as 23, the pause, then 20. The
  // subtraction is unsigned, so the reply must hold at least the opening.
  const size_t half = opening + (reply.size() - opening) / 2;
  controller_send(c, reply.substr(0, half), OutKind::listing);
  // The marker has to be queued between the two sends, because its place in the queue decides
  // where the silence falls.
  c.out.push_back({0, OutKind::pause});
  controller_send(c, reply.substr(half), OutKind::listing);
}

void run_variable(Controller& c, const std::string& arg, int64_t) {
  size_t eq = arg.find('=');
  // Without '=' eq is npos and substr returns the whole argument, so "12" and "12=3.5" both give k
  // = 12.
  int k = number_of(arg.substr(0, eq));
  if (k < 1 || k > MAX_VARIABLE_NUMBER) return;
  if (eq == std::string::npos) {
    controller_send(c, memory_variable_reply(c.memory, k), OutKind::reply);
    return;
  }
  const char* text = arg.c_str() + eq + 1;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The value is stored only if strtod used the whole text: "12=3.5" sets variable 12, "12=3x"
  // leaves its old value.
  if (end != text && *end == 0) c.memory.variables[k] = v;
}

void run_list(Controller& c, const std::string&, int64_t) {
  controller_send(c, memory_program_text(c.memory, c.options.address), OutKind::listing);
}

// Only sets the counters, so a large n builds no reply here; a further DUMP replaces the count and
// begins again at byte 0.
void run_dump(Controller& c, const std::string& arg, int64_t) {
  int n = number_of(arg);
  if (n <= 0) return;
  c.dump_left = n;
  c.dump_index = 0;
}

// command_match takes the longest name that fits, so XDIR wins over XD and SSA over S.
const ControllerCommand TABLE[] = {
    {"XDIR", ArgKind::none, "XDIR", "sequence directory",
     "CR LF, then \"*SEQ nnn SIZE sssss\" CR LF per sequence (\"*NONE\" CR LF when there is "
     "none), then '>'",
     run_directory},
    {"XD", ArgKind::number, "XD n",
     "start defining sequence n (1-999, at most 100 sequences): the commands that follow are "
     "stored, not run, until XT",
     "nothing", run_define},
    {"XE", ArgKind::number, "XE n", "erase sequence n", "nothing", run_erase},
    {"XT", ArgKind::none, "XT", "end the definition (stored as its last command)", "nothing",
     run_end_definition},
    {"XU", ArgKind::number, "XU n", "list sequence n",
     "CR LF '*', its commands each followed by a blank (CR LF after every eighth), CR LF '>'",
     run_upload},
    {"VAR", ArgKind::assign, "VARk or VARk=v", "read or set variable k (1-999; unset reads 0)",
     "reading: CR LF '*', the value as sign, 8 digits, '.', 3 decimals (\"+00000012.500\"), "
     "CR LF '>'; setting: nothing",
     run_variable},
    {"LIST", ArgKind::none, "LIST",
     "program listing for the plain upload: every sequence as program text",
     "per sequence a line \"aXEn aXDn\", its commands in lines, an empty line; lines end in CR "
     "only; \"; NO SEQUENCES DEFINED\" when there are none; K stops it",
     run_list},
    {"SSA", ArgKind::number, "SSA0 / SSA1",
     "panel attached off / on (SSA0 ends the panel demonstration)", "nothing", run_panel_attached},
    {"SSI", ArgKind::number, "SSI0 / SSI1", "panel input off / on", "nothing", run_panel_input},
    {"DUMP", ArgKind::number, "DUMP n", "test aid: send n bytes, byte i being i mod 251",
     "the n bytes; K stops them", run_dump},
    {"E", ArgKind::none, "E", "enable the unit (the preamble \"1E 1 \"); always accepted",
     "nothing", run_enable},
    {"K", ArgKind::none, "K",
     "stop: drop what is left of a listing, stop the panel "
     "demonstration",
     "nothing", run_kill},
    {"S", ArgKind::none, "S", "pause (the panel's Pause key)", "the demonstration holds",
     run_pause},
    {"C", ArgKind::none, "C", "continue (the panel's Continue key)", "the demonstration goes on",
     run_continue},
    {"Z", ArgKind::none, "Z", "reset; after SSA1 and SSI1 it starts the panel demonstration",
     "the demonstration's panel commands", run_reset},
    {"A", ArgKind::value, "A r", "acceleration for the next moves (revs per second squared)",
     "nothing; no motion here", run_motion},
    {"V", ArgKind::value, "V r", "velocity for the next moves (revs per second)",
     "nothing; no motion here", run_motion},
    {"D", ArgKind::value, "D s", "distance of the next move in steps (a sign sets the direction)",
     "nothing; no motion here", run_motion},
    {"G", ArgKind::none, "G", "go: make the move set by A, V and D", "nothing; no motion here",
     run_motion},
    {"T", ArgKind::value, "T r", "wait r seconds before the next command",
     "nothing; no waiting here", run_motion},
    {"XR", ArgKind::number, "XR n", "run sequence n", "nothing; no motion here", run_motion},
};

bool arg_fits(ArgKind kind, const std::string& arg) {
  switch (kind) {
    case ArgKind::none:
      return arg.empty();
    case ArgKind::number:
      return arg.empty() || short_number(arg);  // empty: the number follows as the next word
    case ArgKind::assign: {
      size_t eq = arg.find('=');
      // "12" reads and "12=5" sets; "12=" and "=5" are refused. Whether the value is a number is
      // left to run_variable.
      return short_number(arg.substr(0, eq)) && (eq == std::string::npos || eq + 1 < arg.size());
    }
    case ArgKind::value:
      return arg.empty() || signed_decimal(arg);
  }
  return false;
}

}  // namespace

const ControllerCommand* command_table(size_t* count) {
  *count = sizeof TABLE / sizeof TABLE[0];
  return TABLE;
}

// Returns null when no name fits together with its argument, and then leaves *arg untouched. The
// result points into the static table, so the caller must not free it.
const ControllerCommand* command_match(const std::string& word, std::string* arg) {
  std::string upper = word;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const ControllerCommand* best = nullptr;
  size_t best_len = 0;
  for (const ControllerCommand& cmd : TABLE) {
    size_t len = std::strlen(cmd.name);
    if (len <= best_len || upper.compare(0, len, cmd.name) != 0) continue;
    // Taken from the word as received, not from the upper-case copy, so the argument keeps its
    // case.
    std::string rest = word.substr(len);
    // A name counts only if the remainder suits its kind, and this must be tested before best
    // changes, or a longer name with a bad argument would hide a shorter one that fits. "xd12"
    // gives XD with "12"; "XDIR5" gives null, as XDIR takes no argument and "IR5" is no number for
    // XD.
    if (!arg_fits(cmd.arg, rest)) continue;
    best = &cmd;
    best_len = len;
    *arg = rest;
  }
  return best;
}
