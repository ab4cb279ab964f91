// port_check against a controller end that echoes, echoes one blank, garbles or is silent.
#include "link/port_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/support/fake_line.h"
#include "tests/support/line_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/ser2net.h"

namespace {

// What the failure box showed while it waited for its key.
std::string box_text;
void capture_box_and_press_enter() {
  box_text = screen_text(10, 24, 36);
  keyboard_type(KEY_ENTER);
}

class PortCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_line_test(6);
    std::snprintf(message_lines[MSG_PORT_NO_UART], sizeof message_lines[MSG_PORT_NO_UART],
                  "no uart   ");
    std::snprintf(message_lines[MSG_PORT_SHORT_REPLY], sizeof message_lines[MSG_PORT_SHORT_REPLY],
                  "short reply");
    std::snprintf(message_lines[MSG_PORT_BAD_REPLY], sizeof message_lines[MSG_PORT_BAD_REPLY],
                  "bad reply");
    box_text.clear();
    keyboard_set_starve_handler(capture_box_and_press_enter);
  }
  void TearDown() override {
    xc_exit();
    serial_set_port_path(0, nullptr);
  }
  FakeLine line;
};

TEST_F(PortCheckTest, ResultsForEachKindOfController) {
  struct Case {
    FakeLine::Mode mode;
    PortCheckResult result;
    const char* box;
  } cases[] = {{FakeLine::ECHOES, PORT_OK, ""},
               {FakeLine::ONE_BLANK, PORT_SHORT_REPLY, "short reply"},
               {FakeLine::GARBLES, PORT_BAD_REPLY, "bad reply"},
               {FakeLine::SILENT, PORT_SHORT_REPLY, "short reply"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(line.open());
    line.mode = c.mode;
    box_text.clear();
    EXPECT_EQ(port_check(0), c.result == PORT_OK ? 1 : 0) << c.mode;
    EXPECT_EQ(last_port_check_result(), c.result) << c.mode;
    EXPECT_EQ(box_text.substr(0, std::string(c.box).size()), c.box) << c.mode;
    // The probe is two blanks per try; a good answer ends the tries at once.
    EXPECT_EQ(line.received, c.result == PORT_OK ? "  " : "      ") << c.mode;
    xc_exit();
    xc_entr(16);
    line.close();
  }
}

TEST_F(PortCheckTest, AMissingPortSendsNothingAndSaysSo) {
  serial_set_port_path(0, "/dev/no-such-serial-port");
  EXPECT_EQ(port_check(0), 0);
  EXPECT_EQ(last_port_check_result(), PORT_NO_UART);
  EXPECT_EQ(box_text.substr(0, 7), "no uart");  // trailing blanks trimmed
}

TEST_F(PortCheckTest, ThePreambleGoesOutOnlyWithTandem) {
  ASSERT_TRUE(line.open());
  settings.product_flags[PRODUCT_TANDEM] = 1;
  EXPECT_EQ(port_check(0), 1);
  EXPECT_EQ(line.received, "1E 1   ");
  line.received.clear();
  settings.product_flags[PRODUCT_TANDEM] = 0;
  settings.product_flags[PRODUCT_730] = 1;
  EXPECT_EQ(port_check(0), 1);
  EXPECT_EQ(line.received, "  ");
}

TEST_F(PortCheckTest, WaitsAddressMinusOneTicksForTheFirstReplyByte) {
  ASSERT_TRUE(line.open());
  line.mode = FakeLine::SILENT;
  settings.address = 15;  // device address 16: 15 ticks per try
  int64_t start = clock_now_us();
  port_check(0);
  int64_t elapsed = clock_now_us() - start;
  EXPECT_GE(elapsed, 3 * 15 * TICK_US);
  // Address 1 waits no ticks, and the echo is still read with the per-byte wait.
  line.mode = FakeLine::ECHOES;
  settings.address = 0;
  EXPECT_EQ(port_check(0), 1);
}

TEST_F(PortCheckTest, CurrentPortFollowsTheSetting) {
  ASSERT_TRUE(line.open(1));
  settings.com_port = 1;
  EXPECT_EQ(port_check(0), 1);
  EXPECT_EQ(current_port, 1);
  serial_set_port_path(1, nullptr);
}

// A network port is connected by the check: keys typed meanwhile stay for what follows it,
// and Esc among them gives up a connection that gets no answer.
TEST_F(PortCheckTest, KeysTypedWhileAPortConnectsStayAndEscGivesItUp) {
  MuteListener mute(false);
  serial_set_port_path(0, mute.url.c_str());
  keyboard_type('y');
  EXPECT_EQ(port_check_line(), PORT_SHORT_REPLY);
  ASSERT_TRUE(key_waiting()) << "the key typed during the check was lost";
  EXPECT_EQ(read_key(), 'y');
  xc_exit();
  xc_entr(16);

  MuteListener dead(true);
  serial_set_port_path(0, dead.url.c_str());
  keyboard_type('y');
  keyboard_type(KEY_ESC);
  const int64_t t0 = clock_now_us();
  EXPECT_EQ(port_check_line(), PORT_NO_UART);
  EXPECT_LT(clock_now_us() - t0, 1000000);
  EXPECT_EQ(std::string(xc_last_error()), "COM1 (" + dead.url + "): connecting was given up");
}

}  // namespace
