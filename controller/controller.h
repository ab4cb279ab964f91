// The virtual controller: one unit of the family on a serial line, as a state machine fed
// with the bytes it receives. It echoes every byte, collects commands (words ended by a
// blank or CR, each with an optional device address in front), carries out those for its own
// address or for every unit, and queues its replies. Time comes in from outside (now_us), so
// tests drive it without a line and the program drives it from its poll loop.
//
// Errors in controller: the controller itself has none (a word it does not take is taken
// without a reply, as a real unit takes it). ctlsim's own operations on the system (its pty,
// starting it as a child) return 0 for success and -1 for failure with the reason in *error;
// the parse of its options returns a CtlsimParse, with the reason in *error; its main returns
// the exit status (0; 1 the line failed; 2 a wrong command line).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "controller/controller_memory.h"
#include "controller/panel_demo.h"

struct ControllerOptions {
  int address = 1;           // 1-16
  bool no_echo = false;      // fault: echo nothing
  bool one_blank = false;    // fault: echo only every other blank
  int listing_pause_ms = 0;  // fault: every listing holds this long in its middle
  int listing_cut = 0;       // fault: every listing stops after this many bytes, no prompt
};

// Listing bytes are what K throws away; echoes and other replies always go out.
enum class OutKind : uint8_t { echo, reply, listing, pause };  // pause: a hold, not a byte

struct OutByte {
  uint8_t byte;
  OutKind kind;
};

struct Controller {
  ControllerOptions options;
  ControllerMemory memory;
  std::string word;            // the command being received
  bool word_too_long = false;  // dropped when it ends
  int defining = 0;            // sequence being defined (XD n .. XT); -1 refused; 0 none
  // A numbered command written with a blank before its number ("1XE 5"): the next word.
  const struct ControllerCommand* awaiting_number = nullptr;
  std::vector<std::string> definition;
  bool skip_next_blank = false;
  int panel_attached = 0;  // SSA
  int panel_input = 0;     // SSI
  PanelDemo demo;
  std::deque<OutByte> out;
  int64_t dump_left = 0;  // bytes of a DUMP still to send
  int64_t dump_index = 0;
  int64_t hold_until_us = 0;  // a listing's pause: nothing is sent before then
};

void controller_init(Controller& c, const ControllerOptions& options);
void controller_receive(Controller& c, uint8_t byte, int64_t now_us);
// Runs what is due at now_us (the panel demonstration's steps).
void controller_tick(Controller& c, int64_t now_us);
// When controller_tick next has something to do (absolute µs), or -1.
int64_t controller_deadline(const Controller& c);
// The next byte to send at now_us; false when there is none, or a listing holds its pause.
// now_us < 0: no clock, pauses are skipped.
bool controller_take(Controller& c, uint8_t* byte, int64_t now_us = -1);
// Output is waiting and may go at now_us.
bool controller_ready(const Controller& c, int64_t now_us);
bool controller_has_output(const Controller& c);

// For the commands: queue text, and stop what is being listed.
void controller_send(Controller& c, const std::string& text, OutKind kind);
void controller_stop_listing(Controller& c);
// Feeds program text as if it had been downloaded, and discards the echo (the sample memory).
void controller_load(Controller& c, const std::string& text);
