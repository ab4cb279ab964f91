// Long options are taken off before the display switches are looked at.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

// Checks how the command line is split into long options and the arguments left over. The helper
// puts a program name in front, since the parser takes the list as main receives it.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "workbench");
  return parse_command_line(int(args.size()), args.data());
}

TEST(CommandLine, LongOptionsAreTakenOffTheRestStays) {
  // One value follows as a separate argument and the other after an equals sign; /mono stands
  // between options and is still left over.
  CommandLine cl = parse({"--com1", "/dev/ttyUSB0", "/mono", "--demo", "--com2=/dev/pts/7"});
  EXPECT_EQ(cl.com1, "/dev/ttyUSB0");
  EXPECT_EQ(cl.com2, "/dev/pts/7");
  EXPECT_TRUE(cl.demo);
  EXPECT_FALSE(cl.keys);
  ASSERT_EQ(cl.rest.size(), 1u);
  EXPECT_EQ(cl.rest[0], "/mono");
  EXPECT_TRUE(cl.error.empty());
}

TEST(CommandLine, BadOptionsAreReported) {
  EXPECT_FALSE(parse({"--com1"}).error.empty());
  EXPECT_FALSE(parse({"--com2="}).error.empty());
  // A port URL that can never work is refused at once, naming what is wrong with it.
  EXPECT_EQ(parse({"--com1", "rfc2217://[::1]:2217"}).error, "");
  EXPECT_EQ(parse({"--com2=socket://controller.plant:4001"}).com2,
            "socket://controller.plant:4001");
  EXPECT_EQ(parse({"--com1", "socket://10.0.0.5"}).error,
            "--com1 socket://10.0.0.5: the port number is missing (socket://HOST:PORT or "
            "rfc2217://HOST:PORT)");
  EXPECT_FALSE(parse({"--colour"}).error.empty());
  EXPECT_TRUE(parse({"-c"}).error.empty());  // a display switch, not an option
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_TRUE(parse({"--keys"}).keys);
}

}  // namespace
