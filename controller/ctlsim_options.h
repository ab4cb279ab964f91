// The options of ctlsim, the virtual controller program: its address, where its device shows,
// and the line faults that tests use. Parsed from the command line, and turned back into one
// for ctlsim_spawn.
#pragma once
#include <string>
#include <vector>

struct CtlsimOptions {
  int address = 1;            // --address N (1-16)
  std::string link;           // --link PATH: a symlink to the device
  bool no_echo = false;       // --no-echo
  bool one_blank = false;     // --one-blank: echoes one blank of two
  bool garble = false;        // --garble: every byte sent has its lowest bit flipped
  bool silent = false;        // --silent: reads, answers nothing
  long rate = 0;              // --rate BYTES_PER_SECOND: 0 as fast as the pty takes
  long hangup_after = 0;      // --hangup-after N: closes the line after reading N bytes
  long listing_pause_ms = 0;  // --pause-listing MS: every listing holds MS in its middle
  long listing_cut = 0;       // --cut-listing N: every listing stops after N bytes, no prompt
  bool sample = false;        // --sample: starts with a few sequences and variables
  bool quiet = false;         // --quiet: only the device path on standard output
  std::string program;        // for ctlsim_spawn: the executable ("" = beside this program)
};

enum class CtlsimParse { run, help, version, commands, error };

CtlsimParse ctlsim_parse_options(int argc, const char* const* argv, CtlsimOptions* options,
                                 std::string* error);
std::vector<std::string> ctlsim_option_args(const CtlsimOptions& options);
const char* ctlsim_usage();
