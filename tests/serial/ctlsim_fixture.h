// A test fixture that runs ctlsim on a pty and links COM1 of the serial library to it, on
// the real clock (the timing is what is under test).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "controller/ctlsim_options.h"

struct Ctlsim {
  pid_t pid = -1;
  std::string path;
  bool start(CtlsimOptions options = {});
  void stop();
  ~Ctlsim() { stop(); }
};

class SerialOnCtlsim : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts ctlsim with the options, links port 0 to it at the line codes given.
  void link(CtlsimOptions options = {}, int baud = 9, int parity = 0, int data = 1, int stop = 0);

  Ctlsim sim;
};

int64_t now_ms();
// Serves the program's wait for ms milliseconds.
void serve_for_ms(int64_t ms);
// Reads until n bytes have come through xc_getc or ms have passed.
std::string read_bytes(int port, size_t n, int64_t ms = 2000);
