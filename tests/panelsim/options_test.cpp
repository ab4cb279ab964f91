// kt610's command line: standalone or launched, the port from the first character of the
// first argument, the display kinds.
#include <gtest/gtest.h>

#include "panelsim/kt610_options.h"
#include "panelsim/kt610_start.h"

namespace {
// The list is taken by value, so putting the program name in front, where argv[0] stands, leaves
// the caller's copy alone. No null pointer follows the last argument, so the parser has to go by
// the count.
int parse_into(std::vector<const char*> args, Kt610Options* o) {
  args.insert(args.begin(), "kt610");
  return parse_kt610_options(int(args.size()), args.data(), o);
}

Kt610Options parse(std::vector<const char*> args) {
  Kt610Options o;
  // A failed parse is recorded with its reason and the options are still returned; an ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(parse_into(args, &o), 0) << panelsim_last_error();
  return o;
}

// Refused, with a reason.
bool refused(std::vector<const char*> args) {
  Kt610Options o;
  // The reason is looked at only after a failed parse, and must not be empty.
  return parse_into(args, &o) == -1 && *panelsim_last_error();
}
}  // namespace

// The first character alone picks the port, so "12" gives COM2 but "COM2" gives COM1. A second
// argument changes nothing.
TEST(Kt610Options, PortArgument) {
  struct Case {
    std::vector<const char*> args;
    bool launched;
    ComPort port;
  } cases[] = {
      {{}, false, ComPort::COM1},        {{"0"}, true, ComPort::COM1},
      {{"1"}, true, ComPort::COM2},      {{"COM2"}, true, ComPort::COM1},
      {{"12"}, true, ComPort::COM2},     {{""}, true, ComPort::COM1},
      {{"0", "1"}, true, ComPort::COM1},
  };
  for (const Case& c : cases) {
    Kt610Options o = parse(c.args);
    EXPECT_EQ(o.launched, c.launched) << c.args.size();
    // The standalone case has no first argument to print.
    EXPECT_EQ(o.port, c.port) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(Kt610Options, DisplayKindsDevicesAndErrors) {
  EXPECT_EQ(panel_screen(parse({})).height, 480);
  EXPECT_EQ(panel_screen(parse({"--ega"})).height, 350);
  // The two combine: --mono sets the colours and --ega the height.
  Kt610Options m = parse({"--mono", "--ega"});
  EXPECT_TRUE(m.mono);
  EXPECT_EQ(panel_screen(m).height, 350);
  EXPECT_EQ(parse({"--mono"}).display, DisplayKind::MONO);
  EXPECT_EQ(parse({"--cga", "--ega"}).display, DisplayKind::CGA);
  // A device may follow its option as the next argument or after "=", and the port argument still
  // counts behind them.
  Kt610Options d = parse({"--com1", "/dev/pts/7", "--com2=/dev/ttyUSB0", "1"});
  EXPECT_EQ(d.com1, "/dev/pts/7");
  EXPECT_EQ(d.com2, "/dev/ttyUSB0");
  EXPECT_EQ(d.port, ComPort::COM2);
  EXPECT_EQ(parse({"--screenshot", "p.png"}).screenshot, "p.png");
  EXPECT_TRUE(refused({"--screenshot"}));
  EXPECT_TRUE(refused({"--com1"}));
  EXPECT_TRUE(refused({"--colour"}));
  EXPECT_TRUE(parse({"--help"}).help);
  std::string usage = kt610_usage();
  for (const char* k : {"--ega", "--mono", "--cga", "--screenshot"})
    EXPECT_NE(usage.find(k), std::string::npos) << k;
}
