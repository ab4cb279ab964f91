// The panel's window in this process, on an Xvfb display of its own: what it holds while open
// (its pipe to the wait, the display's connection, two sources of the wait) goes when it
// closes, however often it is opened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/sdl_window.h"
#include "platform/host/wait.h"
#include "tests/panelsim/x_display.h"

namespace {
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

// How many sources the wait's table can still take.
int free_wait_sources() {
  std::vector<WaitId> ids;
  for (WaitId id; (id = wait_add(WaitSource{})) != WaitId::NONE;) ids.push_back(id);
  for (WaitId id : ids) wait_remove(id);
  return int(ids.size());
}
}  // namespace

TEST(PanelWindow, ClosingGivesBackItsDescriptorsAndWaitSources) {
  if (!have_x_tools()) GTEST_SKIP() << "needs Xvfb";
  XServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  Gfx g;
  gfx_init(g, 64, 48);
  // The first opening loads what the display needs once for the whole process.
  ASSERT_EQ(gfx_window_open(&g, "window test"), 0) << gfx_last_error();
  gfx_window_close();
  int before = open_descriptors(), sources = free_wait_sources();
  for (int i = 0; i < 20; i++) {  // more than the wait's table of sources holds
    ASSERT_EQ(gfx_window_open(&g, "window test"), 0) << gfx_last_error();
    EXPECT_TRUE(gfx_window_is_open());
    gfx_window_close();
    EXPECT_FALSE(gfx_window_is_open());
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(free_wait_sources(), sources) << "the window left sources in the wait's table";
}
