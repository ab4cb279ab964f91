// End to end in tmux: the menu demonstration in a real terminal. A pull-down is opened from
// the bar and moved in, and the screen is read back with `capture-pane -p -e` as a person
// would see it: the frame and title, the radio mark, the highlighted item, the drop shadow,
// the lit bar entry and the description on the status line; then Right closes the pull-down
// and moves the bar, and Esc leaves with the terminal given back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/tmux_session.h"

namespace {

const char* const SHADE = "\xe2\x96\x92";  // ▒, the background's fill

class MenuE2e : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct stat s;
    ASSERT_EQ(stat(WB_MENU_DEMO, &s), 0) << WB_MENU_DEMO << " was not built";
    ASSERT_TRUE(tmux.start(GetParam(), shell_quote(WB_MENU_DEMO)));
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Menu demonstration") != std::string::npos &&
             s.find("Choose the controller family.") != std::string::npos;
    })) << tmux.capture(false);
  }
  TmuxSession tmux;
};

TEST_P(MenuE2e, PulldownAsAPersonSeesIt) {
  tmux.send("Enter");
  tmux.send("Down");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Work with the 730 Controller") != std::string::npos;
  })) << tmux.capture(false);
  Pane pane = parse_pane(tmux.capture(true));
  EXPECT_EQ(pane_text(pane, 2, 8, 10), " PRODUCTS ");
  EXPECT_EQ(pane_text(pane, 4, 3, 21), " 730 Controller      ");
  expect_cells(pane, {
                         {2, 2, "\xe2\x94\x8c", 0x70},
                         {2, 24, "\xe2\x94\x90", 0x70},  // ┌ ┐
                         {10, 2, "\xe2\x94\x94", 0x70},
                         {10, 24, "\xe2\x94\x98", 0x70},  // └ ┘
                         {6, 2, "\xe2\x94\x82", 0x70},    // │
                         {3, 3, "\xe2\x88\x9a", 0x70},
                         {3, 5, "V", 0x70},  // √ marks QV(A)
                         {4, 3, " ", 0x07},
                         {4, 4, "7", 0x07},  // the current item
                         {4, 23, " ", 0x07},
                         {5, 23, " ", 0x70},
                         {3, 0, SHADE, 0x07},
                         {3, 1, SHADE, 0x07},  // shadow on the left
                         {11, 0, SHADE, 0x07},
                         {11, 2, SHADE, 0x07},  // and below
                         {11, 22, SHADE, 0x07},
                         {11, 23, SHADE, 0x17},  // to two short
                         {2, 0, SHADE, 0x17},
                         {2, 25, SHADE, 0x17},  // no shadow there
                         {1, 2, "P", 0x1F},
                         {1, 8, "t", 0x1F},  // the bar entry lit
                         {1, 13, "F", 0x74},
                         {1, 20, "Q", 0x74},  // hot letters in red
                         {1, 11, " ", 0x71},
                         {24, 0, "W", 0x70},  // bar, status line
                     });

  // Right closes the pull-down, and the bar moves on to File without opening it.
  tmux.send("Right");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Programs in the library.") != std::string::npos &&
           s.find("PRODUCTS") == std::string::npos;
  })) << tmux.capture(false);
  pane = parse_pane(tmux.capture(true));
  expect_cells(pane, {
                         {3, 1, SHADE, 0x17},
                         {4, 5, SHADE, 0x17},
                         {11, 10, SHADE, 0x17},
                         {1, 13, "F", 0x1F},
                         {1, 16, "e", 0x1F},
                         {1, 2, "P", 0x74},
                     });

  // Esc on the bar ends the program; the terminal is the shell's again.
  tmux.send("Escape");
  EXPECT_TRUE(tmux.wait_until_dead());
  EXPECT_EQ(tmux.exit_status(), "0");
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

// tmux-256color shows 16 colours; screen has 8, bright foregrounds coming out bold.
INSTANTIATE_TEST_SUITE_P(Terminals, MenuE2e, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
