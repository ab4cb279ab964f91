// The link's screens against ctlsim over a pty at 9600 baud, as the editor screen lays them
// out: the status line's window and an editor of 16K on rows 3 to 23, over a line started as
// every test of the line starts it; the wait script cleared before and after.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "editor/editor_window.h"
#include "tests/serial/ctlsim_fixture.h"

class CtlsimScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // ctlsim with these options at 9600 baud, quiet, on port 0.
  void start(CtlsimOptions o = {});
  // Program text typed at the controller before the test (echo and all discarded).
  void type_at_controller(const std::string& text, int settle_ms = 100);
  void set_text(const std::string& text);  // through edit_buffer_append, the view at the top
  std::string text() const;

  Ctlsim sim;
  EditorPtr editor;
  EditBuffer* eb = nullptr;  // the editor's, for the calls that borrow it
};
