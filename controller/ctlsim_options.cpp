// ctlsim's command line.
#include "controller/ctlsim_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
// Converts between ctlsim's command line and a CtlsimOptions, in both directions.
// ctlsim_parse_options walks the arguments once and passes each numeric value through parse_long,
// which accepts only a complete decimal number within the given bounds. ctlsim_option_args goes
// the other way and writes just the settings that differ from their defaults, so parsing its
// result restores them. A new option therefore needs a branch in the parser, a line in
// ctlsim_option_args and an entry in the usage text.
bool parse_long(const char* text, long low, long high, long* out) {
  // An empty text would otherwise pass as 0, since strtol leaves nothing unread in it.
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // A leftover character refuses the text: "5x" stops at the x.
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}
}  // namespace

const char* ctlsim_usage() {
  return "usage: ctlsim [options]\n"
         "A virtual motion controller on a pseudo-terminal. Prints the device path, then\n"
         "answers there until it is ended (Ctrl-C).\n"
         "  --address N         device address 1-16 (default 1)\n"
         "  --link PATH         make PATH a symlink to the device\n"
         "  --sample            start with a few sequences and variables\n"
         "  --no-echo           fault: echo nothing\n"
         "  --one-blank         fault: echo one blank of two\n"
         "  --garble            fault: change every byte sent\n"
         "  --silent            fault: send nothing at all\n"
         "  --rate BPS          read and send at most BPS bytes per second\n"
         "  --hangup-after N    close the line after reading N bytes\n"
         "  --pause-listing MS  fault: every sequence listing pauses MS in its middle\n"
         "  --cut-listing N     fault: every sequence listing stops after N bytes\n"
         "  --quiet             print nothing but the device path\n"
         "  --commands          list the commands the controller understands\n"
         "  --help              this text\n"
         "  --version           the program's version\n";
}

// The options are reset first, so nothing from an earlier parse remains. *error is written only
// when CtlsimParse::error is returned; the fields read before that point stay set.
CtlsimParse ctlsim_parse_options(int argc, const char* const* argv, CtlsimOptions* o,
                                 std::string* error) {
  *o = CtlsimOptions{};
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // Advancing i makes the loop skip the value. The next argument is taken whatever it looks
    // like: "--link --quiet" sets the link to "--quiet".
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    long n = 0;
    // These three return at once, leaving later arguments unread: "--help --bogus" gives help,
    // while "--bogus --help" is an error.
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return CtlsimParse::help;
    if (!std::strcmp(a, "--version")) return CtlsimParse::version;
    if (!std::strcmp(a, "--commands")) return CtlsimParse::commands;
    if (!std::strcmp(a, "--no-echo")) {
      o->no_echo = true;
    } else if (!std::strcmp(a, "--one-blank")) {
      o->one_blank = true;
    } else if (!std::strcmp(a, "--garble")) {
      o->garble = true;
    } else if (!std::strcmp(a, "--silent")) {
      o->silent = true;
    } else if (!std::strcmp(a, "--sample")) {
      o->sample = true;
    } else if (!std::strcmp(a, "--quiet")) {
      o->quiet = true;
    } else if (!std::strcmp(a, "--address")) {
      // value must run first, because it fills the v that parse_long reads; with no argument left,
      // the second test is skipped.
      if (!value(&v) || !parse_long(v, 1, 16, &n)) {
        *error = "--address wants a number from 1 to 16";
        return CtlsimParse::error;
      }
      o->address = int(n);
    } else if (!std::strcmp(a, "--link")) {
      // An empty path is refused because an empty link field means that no link is made.
      if (!value(&v) || !*v) {
        *error = "--link wants a path";
        return CtlsimParse::error;
      }
      o->link = v;
    } else if (!std::strcmp(a, "--rate")) {
      // 0 is refused because in the field it means unpaced. ctlsim_run turns the rate into an
      // interval per byte: 1000 gives 1000 µs.
      if (!value(&v) || !parse_long(v, 1, 10000000, &n)) {
        *error = "--rate wants bytes per second (1 or more)";
        return CtlsimParse::error;
      }
      o->rate = n;
    } else if (!std::strcmp(a, "--hangup-after")) {
      if (!value(&v) || !parse_long(v, 1, 2000000000, &n)) {
        *error = "--hangup-after wants a number of bytes (1 or more)";
        return CtlsimParse::error;
      }
      o->hangup_after = n;
    } else if (!std::strcmp(a, "--pause-listing")) {
      if (!value(&v) || !parse_long(v, 1, 60000, &n)) {
        *error = "--pause-listing wants milliseconds (1 to 60000)";
        return CtlsimParse::error;
      }
      o->listing_pause_ms = n;
    } else if (!std::strcmp(a, "--cut-listing")) {
      // The upper bound stays within a 32-bit int, to which ctlsim_run narrows this number.
      if (!value(&v) || !parse_long(v, 1, 2000000000, &n)) {
        *error = "--cut-listing wants a number of bytes (1 or more)";
        return CtlsimParse::error;
      }
      o->listing_cut = n;
    } else {
      *error = std::string("unknown option ") + a;
      return CtlsimParse::error;
    }
  }
  return CtlsimParse::run;
}

// Address 3 with quiet set gives "--address", "3", "--quiet". The program field has no option and
// is left out, and so is a program name: the parser starts at argv[1], so a caller must put one in
// front.
std::vector<std::string> ctlsim_option_args(const CtlsimOptions& o) {
  std::vector<std::string> args;
  if (o.address != 1) args.insert(args.end(), {"--address", std::to_string(o.address)});
  if (!o.link.empty()) args.insert(args.end(), {"--link", o.link});
  if (o.no_echo) args.push_back("--no-echo");
  if (o.one_blank) args.push_back("--one-blank");
  if (o.garble) args.push_back("--garble");
  if (o.silent) args.push_back("--silent");
  // The numeric fields use 0 for off, a value the parser would refuse, so they are written only
  // when positive.
  if (o.rate > 0) args.insert(args.end(), {"--rate", std::to_string(o.rate)});
  if (o.hangup_after > 0)
    args.insert(args.end(), {"--hangup-after", std::to_string(o.hangup_after)});
  if (o.listing_pause_ms > 0)
    args.insert(args.end(), {"--pause-listing", std::to_string(o.listing_pause_ms)});
  if (o.listing_cut > 0) args.insert(args.end(), {"--cut-listing", std::to_string(o.listing_cut)});
  if (o.sample) args.push_back("--sample");
  if (o.quiet) args.push_back("--quiet");
  return args;
}
