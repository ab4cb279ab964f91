// The virtual controller's receive side: echo, words, addresses, definitions, and its queue
// of bytes to send.
#include "controller/controller.h"

#include <cctype>
#include <cstring>

#include "controller/command_table.h"

namespace {
// Bytes enter through controller_receive, which echoes each one and gathers them into a word. A
// blank, CR or LF hands that word to run_word, which checks the address and then runs the command
// or stores the word in the open definition. Output collects in c.out and leaves one byte at a
// time through controller_take, which also times listing pauses. All state lives in the
// Controller, and controller_init replaces the whole of it, so it comes before the other calls.
constexpr size_t MAX_WORD = 120;

bool is_named(const ControllerCommand* cmd, const char* name) {
  return cmd && std::strcmp(cmd->name, name) == 0;
}

// A refused definition (-1) is dropped here, because only a positive number reaches the stored
// sequences, where it replaces any older one.
void store_definition(Controller& c) {
  if (c.defining > 0) c.memory.sequences[c.defining] = c.definition;
  c.defining = 0;
  c.definition.clear();
}

// Runs a command, or, when it wants a number and none is attached, waits for the next word.
void run_command(Controller& c, const ControllerCommand* cmd, const std::string& arg, int64_t now) {
  if (cmd->arg == ArgKind::number && arg.empty()) {
    c.awaiting_number = cmd;
    return;
  }
  cmd->run(c, arg, now);
}

void run_word(Controller& c, const std::string& word, int64_t now) {
  if (word.empty()) return;
  // This comes before the address check, which would take the "5" of "1XE 5" for an address. Any
  // other word abandons the waiting command and is handled as usual. Nine digits fit an int.
  if (const ControllerCommand* waiting = c.awaiting_number) {
    c.awaiting_number = nullptr;
    if (all_digits(word) && word.size() <= 9) {
      waiting->run(c, word, now);
      return;
    }
  }
  if (word[0] == '!') {  // the panel's answer to a numeric entry or soft-key request
    demo_answer(c, word.substr(1), now);
    return;
  }
  size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) digits++;
  if (digits > 0) {
    // Three or more digits count as address 0, which no unit has, and this also keeps a long
    // number away from stoi.
    int address = digits <= 2 ? std::stoi(word.substr(0, digits)) : 0;
    if (address != c.options.address) return;  // for another unit on the line
  }
  std::string body = word.substr(digits);
  if (body.empty()) return;  // an address alone, as in the preamble "1E 1 "
  std::string arg;
  const ControllerCommand* cmd = command_match(body, &arg);
  if (c.defining != 0) {
    // K acts at once even inside a definition and is not stored.
    if (is_named(cmd, "K")) {
      cmd->run(c, arg, now);
      return;
    }
    if (is_named(cmd, "XD")) {
      store_definition(c);
      run_command(c, cmd, arg, now);
      return;
    }
    // Words are stored as received, address included; the + 1 is the blank that the size counts
    // after each command.
    if (c.defining > 0 &&
        memory_sequence_size(c.definition) + int(word.size()) + 1 <= MAX_SEQUENCE_SIZE)
      c.definition.push_back(word);
    // XT has been pushed by now, so it belongs to the stored sequence.
    if (is_named(cmd, "XT")) store_definition(c);
    return;
  }
  if (cmd) run_command(c, cmd, arg, now);
}

void echo(Controller& c, uint8_t b) {
  if (c.options.no_echo) return;
  if (c.options.one_blank && b == ' ') {
    bool skip = c.skip_next_blank;
    c.skip_next_blank = !c.skip_next_blank;
    if (skip) return;
  }
  c.out.push_back({b, OutKind::echo});
}
}  // namespace

void controller_init(Controller& c, const ControllerOptions& options) {
  c = Controller{};
  c.options = options;
}

void controller_receive(Controller& c, uint8_t b, int64_t now_us) {
  echo(c, b);
  if (b == ' ' || b == '\r' || b == '\n') {
    std::string word;
    word.swap(c.word);
    // An overlong word is dropped whole, since its first 120 bytes might name another command.
    bool dropped = c.word_too_long;
    c.word_too_long = false;
    if (!dropped) run_word(c, word, now_us);
    return;
  }
  if (b == 8 || b == 127) {  // a terminal user's correction
    if (!c.word.empty()) c.word.pop_back();
    return;
  }
  if (b < 0x20) return;
  if (c.word.size() >= MAX_WORD)
    c.word_too_long = true;
  else
    c.word.push_back(char(b));
}

void controller_tick(Controller& c, int64_t now_us) { demo_tick(c, now_us); }

int64_t controller_deadline(const Controller& c) {
  int64_t demo = c.demo.paused ? -1 : c.demo.next_us;
  // The earlier of the two times wins, and -1 means none: demo -1 with a hold at 300 gives 300.
  if (c.hold_until_us > 0 && (demo < 0 || c.hold_until_us < demo)) return c.hold_until_us;
  return demo;
}

bool controller_take(Controller& c, uint8_t* byte, int64_t now_us) {
  while (!c.out.empty() && c.out.front().kind == OutKind::pause) {
    c.out.pop_front();
    if (now_us >= 0) c.hold_until_us = now_us + int64_t(c.options.listing_pause_ms) * 1000;
  }
  if (c.hold_until_us > 0) {
    if (now_us >= 0 && now_us < c.hold_until_us) return false;
    c.hold_until_us = 0;
  }
  if (!c.out.empty()) {
    *byte = c.out.front().byte;
    c.out.pop_front();
    return true;
  }
  if (c.dump_left > 0) {
    *byte = uint8_t(c.dump_index % 251);
    c.dump_index++;
    c.dump_left--;
    return true;
  }
  return false;
}

bool controller_has_output(const Controller& c) { return !c.out.empty() || c.dump_left > 0; }

// This can be true with only a pause queued; controller_take then starts the hold and returns
// false.
bool controller_ready(const Controller& c, int64_t now_us) {
  return controller_has_output(c) && (c.hold_until_us == 0 || now_us >= c.hold_until_us);
}

void controller_send(Controller& c, const std::string& text, OutKind kind) {
  for (char ch : text) c.out.push_back({uint8_t(ch), kind});
}

// Echoes and replies keep their order, and clearing the hold lets them go out at once.
void controller_stop_listing(Controller& c) {
  std::deque<OutByte> kept;
  for (const OutByte& o : c.out)
    if (o.kind != OutKind::listing && o.kind != OutKind::pause) kept.push_back(o);
  c.out.swap(kept);
  c.hold_until_us = 0;
  c.dump_left = 0;
}

void controller_load(Controller& c, const std::string& text) {
  for (char ch : text) controller_receive(c, uint8_t(ch), 0);
  c.out.clear();
}
