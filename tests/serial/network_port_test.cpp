// The serial library on network ports, against Debian's ser2net serving ctlsim's pty on
// loopback, once raw (socket://) and once as telnet(rfc2217): every byte value both ways, the
// far pty's line set as asked on connecting and on each change, the pace of sending, and each
// way a connection fails or ends: nothing listening, a server that never answers, the abort
// check, and the server killed in the middle of a transfer, then the recovery.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/unique_fd.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_port.h"
#include "tests/serial/ctlsim_fixture.h"
#include "tests/support/ser2net.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class NetworkPort : public SerialOnCtlsim {
 protected:
  void SetUp() override {
    if (ser2net_program().empty()) GTEST_SKIP() << "ser2net is not installed";
    SerialOnCtlsim::SetUp();
  }
  void TearDown() override {
    serial_set_abort_check(nullptr);
    SerialOnCtlsim::TearDown();
    server.stop();
  }
  // ctlsim, ser2net serving it, and COM1 linked to the server at the codes given.
  void serve_and_link(Ser2netKind kind, int baud = 9, int parity = 0, int data = 1, int stop = 0) {
    ASSERT_TRUE(sim.start());
    std::string error;
    ASSERT_TRUE(server.start(kind, sim.path, &error)) << error;
    serial_set_port_path(0, server.url.c_str());
    ASSERT_EQ(xc_probe(0), 0) << xc_last_error();
    ASSERT_EQ(xc_link(0, 0), 0) << xc_last_error();
    ASSERT_EQ(xc_init(0, baud, parity, data, stop), 0) << xc_last_error();
  }
  // The far end of the server: the pty's settings as the kernel holds them now.
  termios far_termios() {
    termios t{};
    UniqueFd fd(::open(sim.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    EXPECT_TRUE(fd) << sim.path;
    if (fd) {
      EXPECT_EQ(::tcgetattr(fd.get(), &t), 0);
    }
    return t;
  }
  // Sends the probe and waits for its echo: everything sent before it has been taken.
  void round_trip() {
    ASSERT_EQ(xc_uput(0, "  ", 2), 0) << xc_last_error();
    EXPECT_EQ(read_bytes(0, 2), "  ");
  }

  Ser2net server;
};

const Ser2netKind KINDS[] = {Ser2netKind::raw, Ser2netKind::rfc2217};
const char* name(Ser2netKind k) { return k == Ser2netKind::raw ? "socket://" : "rfc2217://"; }

TEST_F(NetworkPort, EveryByteValueGoesBothWaysUnchanged) {
  for (Ser2netKind kind : KINDS) {
    SCOPED_TRACE(name(kind));
    serve_and_link(kind);
    // 255 is Telnet's IAC and CR NUL is its line end: both must cross as data.
    std::string all;
    for (int b = 0; b < 256; b++) all.push_back(char(b));
    all += std::string("\r\0\xff\xff\r\n", 6);
    ASSERT_EQ(xc_uput(0, all.data(), int(all.size())), 0) << xc_last_error();
    std::string back(all.size(), '\0');
    int count = int(all.size());
    EXPECT_EQ(xc_uget(0, back.data(), &count), 0) << xc_last_error();
    EXPECT_EQ(count, int(all.size()));
    EXPECT_EQ(back, all);
    for (char ch : std::string("\r1VAR3 ")) ASSERT_EQ(xc_putc(0, uint8_t(ch)), 0);
    EXPECT_EQ(read_bytes(0, 26), "\r1VAR3 \r\n*+00000000.000\r\n>");
    xc_exit();
    ASSERT_EQ(xc_entr(16), 0);
    server.stop();
    sim.stop();
  }
}

// The pty behind the server carries eight bits without parity whatever is asked (the kernel
// keeps CS8 and refuses PARENB), so its termios shows the speed and the stop bits; the data
// bits and parity are seen in the server's answers.
TEST_F(NetworkPort, TheFarLineIsSetOnConnectingAndOnEachChange) {
  serve_and_link(Ser2netKind::rfc2217, 5);  // 2400 8N1
  round_trip();
  termios t = far_termios();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  const ComPortAnswers& said = serial_port_unit(0).telnet.answers;
  EXPECT_EQ(said.baud, 2400);
  EXPECT_EQ(said.data_size, 8);
  EXPECT_EQ(said.parity, 1);
  EXPECT_EQ(said.stop_size, 1);

  ASSERT_EQ(xc_init(0, 8, 0, 1, 1), 0);  // 19200, 2 stop bits
  round_trip();
  t = far_termios();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(said.stop_size, 2);

  ASSERT_EQ(xc_init(0, 8, 2, 0, 1), 0);  // 7 data bits, even parity
  round_trip();
  EXPECT_EQ(said.data_size, 7);
  EXPECT_EQ(said.parity, 3);

  // The same codes again: nothing new goes to the far port, so nothing new is answered.
  const int answers = said.answers;
  ASSERT_EQ(xc_init(0, 8, 2, 0, 1), 0);
  round_trip();
  EXPECT_EQ(said.answers, answers);
}

TEST_F(NetworkPort, SendingIsPacedAtTheLineSpeed) {
  for (Ser2netKind kind : KINDS) {
    SCOPED_TRACE(name(kind));
    serve_and_link(kind, 4);  // 1200 baud: 8.3 ms a character
    const std::string text(24, 'Q');
    const int64_t t0 = now_ms();
    ASSERT_EQ(xc_uput(0, text.data(), int(text.size())), 0);
    EXPECT_GT(xc_tcount(0), 20);
    while (xc_tcount(0) > 0 && now_ms() - t0 < 2000) serve_for_ms(5);
    const int64_t took = now_ms() - t0;
    EXPECT_GE(took, 24 * 25 / 3 - 10) << "no faster than the line";
    EXPECT_LT(took, 24 * 25 / 3 + 150);
    EXPECT_EQ(read_bytes(0, 24), text);
    xc_exit();
    ASSERT_EQ(xc_entr(16), 0);
    server.stop();
    sim.stop();
  }
}

TEST_F(NetworkPort, AConnectionThatCannotBeMadeSaysWhyAndWhenItGaveUp) {
  MuteListener dead(true), silent(false);
  const std::string nothing = "127.0.0.1:" + std::to_string(free_loopback_port());
  const struct {
    std::string url, says;
    int64_t at_least_ms, at_most_ms;
  } cases[] = {
      {"socket://" + nothing, "the connection was refused", 0, 1000},
      {"rfc2217://" + nothing, "the connection was refused", 0, 1000},
      {"rfc2217://[::1]:" + nothing.substr(10), "", 0, 1000},  // refused, or no IPv6 here
      {"socket://127.0.0.1:" + std::to_string(dead.port), "no answer within 5 s", 4900, 6500},
      {"rfc2217://127.0.0.1:" + std::to_string(silent.port), "no answer within 5 s", 4900, 6500},
      {"socket://127.0.0.1", "the port number is missing", 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    serial_set_port_path(0, c.url.c_str());
    const int64_t t0 = now_ms();
    EXPECT_EQ(xc_probe(0), -1);
    const int64_t took = now_ms() - t0;
    const std::string said = xc_last_error();
    EXPECT_EQ(said.rfind("COM1 (" + c.url + "): ", 0), 0u) << said;
    EXPECT_TRUE(contains(said, c.says)) << said;
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LE(took, c.at_most_ms);
    EXPECT_EQ(xc_link(0, 0), -1);
    EXPECT_EQ(xc_putc(0, 'x'), -1);
    EXPECT_FALSE(serial_line_lost(0)) << "never linked, so never lost";
  }
}

// Esc typed 300 ms into the wait: a descriptor of the wait becomes ready then, as the
// keyboard's does, and the abort check sees the key.
bool esc_typed = false;
bool esc_was_typed() { return esc_typed; }
void on_key(void* ctx, short) {
  uint64_t expirations = 0;
  (void)!::read(*static_cast<int*>(ctx), &expirations, sizeof expirations);
  esc_typed = true;
}

TEST_F(NetworkPort, TheAbortKeyGivesAConnectionUpAtOnce) {
  esc_typed = false;  // a repeated run starts without the key of the run before
  MuteListener dead(true);
  UniqueFd keyboard(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  itimerspec at{};
  at.it_value.tv_nsec = 300000000;
  ASSERT_EQ(::timerfd_settime(keyboard.get(), 0, &at, nullptr), 0);
  int fd = keyboard.get();
  WaitSource key;
  key.fd = fd;
  key.events = POLLIN;
  key.ready = on_key;
  key.ctx = &fd;
  const WaitId id = wait_add(key);
  serial_set_abort_check(esc_was_typed);
  const std::string url = "socket://127.0.0.1:" + std::to_string(dead.port);
  serial_set_port_path(0, url.c_str());
  const int64_t t0 = now_ms();
  EXPECT_EQ(xc_probe(0), -1);
  const int64_t took = now_ms() - t0;
  wait_remove(id);
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 1000) << "the key was not seen at once";
  EXPECT_EQ(std::string(xc_last_error()), "COM1 (" + url + "): connecting was given up");
}

// The server dies while a transfer is under way: the line is lost at once, in its words; while
// the server is away the probe says it is refused; once it is back, linking again recovers.
TEST_F(NetworkPort, AServerKilledInTheMiddleIsALostLineThatLinkingRecovers) {
  for (Ser2netKind kind : KINDS) {
    SCOPED_TRACE(name(kind));
    serve_and_link(kind, 9);
    const std::string url = server.url;
    const int port = server.port;
    const std::string block(2000, 'A');
    ASSERT_EQ(xc_uput(0, block.data(), int(block.size())), 0);
    serve_for_ms(100);
    server.kill_now();
    const int64_t t0 = now_ms();
    while (!serial_line_lost(0) && now_ms() - t0 < 3000) serve_for_ms(10);
    EXPECT_LT(now_ms() - t0, 1000) << "the loss was seen late";
    ASSERT_TRUE(serial_line_lost(0));
    const std::string lost = xc_last_error();
    EXPECT_EQ(lost.rfind("COM1 (" + url + "): the ", 0), 0u) << lost;
    EXPECT_TRUE(contains(lost, "closed the connection") || contains(lost, "reset")) << lost;
    EXPECT_EQ(xc_putc(0, 'x'), -1);
    while (xc_getc(0) >= 0) {
    }  // what came before the end stays readable
    EXPECT_EQ(xc_getc(0), -1);

    EXPECT_EQ(xc_probe(0), -1);
    EXPECT_TRUE(contains(xc_last_error(), "the connection was refused")) << xc_last_error();
    EXPECT_TRUE(serial_line_lost(0));

    std::string error;
    ASSERT_TRUE(server.start(kind, sim.path, &error, port)) << error;
    EXPECT_EQ(xc_probe(0), 0) << xc_last_error();
    EXPECT_TRUE(serial_line_lost(0)) << "lost until it is linked again, as a device is";
    // The probe's connection was one of its own: a server that takes one at a time may not
    // have seen it close yet, so the link is made on a fresh server.
    server.stop();
    ASSERT_TRUE(server.start(kind, sim.path, &error, port)) << error;
    ASSERT_EQ(xc_link(0, 0), 0) << xc_last_error();
    EXPECT_FALSE(serial_line_lost(0));
    ASSERT_EQ(xc_init(0, 9, 0, 1, 0), 0);
    ASSERT_EQ(xc_uput(0, "\r1VAR3 ", 7), 0);
    EXPECT_EQ(read_bytes(0, 26), "\r1VAR3 \r\n*+00000000.000\r\n>");
    xc_exit();
    ASSERT_EQ(xc_entr(16), 0);
    server.stop();
    sim.stop();
  }
}

}  // namespace
