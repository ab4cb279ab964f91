// ctlsim for the serial tests.
#include "tests/serial/ctlsim_fixture.h"

#include "controller/ctlsim_spawn.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"

// Runs the controller simulator as a child process and links serial port 0 to its path. SetUp
// enters the serial library, link starts the simulator and opens the port, and TearDown undoes
// both.
bool Ctlsim::start(CtlsimOptions options) {
  stop();
  options.program = std::string(WB_BINARY_DIR) + "/bin/ctlsim";
  std::string error;
  if (ctlsim_spawn(options, &path, &pid, &error) != 0) {
    ADD_FAILURE() << "ctlsim: " << error;
    return false;
  }
  return true;
}

void Ctlsim::stop() {
  if (pid > 0) ctlsim_stop(pid);
  // start, TearDown and the destructor all call stop, so a cleared pid keeps it from stopping a
  // process twice.
  pid = -1;
}

void SerialOnCtlsim::SetUp() {
  clock_use_real();
  xct_link();
  ASSERT_EQ(xc_entr(16), 0);
}

void SerialOnCtlsim::TearDown() {
  clock_use_real();
  xc_exit();
  sim.stop();
  // Clears the path so the next test does not inherit this simulator's.
  serial_set_port_path(0, nullptr);
  serial_set_port_path(1, nullptr);
}

void SerialOnCtlsim::link(CtlsimOptions options, int baud, int parity, int data, int stop) {
  ASSERT_TRUE(sim.start(options));
  serial_set_port_path(0, sim.path.c_str());
  ASSERT_EQ(xc_probe(0), 0) << xc_last_error();
  ASSERT_EQ(xc_link(0, 0), 0) << xc_last_error();
  ASSERT_EQ(xc_init(0, baud, parity, data, stop), 0) << xc_last_error();
}

int64_t now_ms() { return clock_now_us() / 1000; }

void serve_for_ms(int64_t ms) {
  int64_t until = clock_now_us() + ms * 1000;
  while (clock_now_us() < until) wait_serve(until);
}

std::string read_bytes(int port, size_t n, int64_t ms) {
  std::string got;
  int64_t until = now_ms() + ms;
  while (got.size() < n && now_ms() < until) {
    int b = xc_getc(port);
    // A negative result is no byte, so the loop polls again until the deadline.
    if (b >= 0) got.push_back(char(b));
  }
  return got;
}
