// Every operation of the serial library against ctlsim over a real pseudo-terminal: the echo,
// short reads, the send queue and its count, the two flushes, the pace of sending at the
// programmed line speed, tick waits that keep the line served, and a megabyte received with
// the program busy between its polls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "tests/serial/ctlsim_fixture.h"

namespace {

using SerialLink = SerialOnCtlsim;

TEST_F(SerialLink, EveryByteValueGoesOutAndComesBackUnchanged) {
  link();
  std::string all;
  for (int b = 0; b < 256; b++) all.push_back(char(b));
  ASSERT_EQ(xc_uput(0, all.data(), int(all.size())), 0);
  std::string back(256, '\0');
  int count = 256;
  EXPECT_EQ(xc_uget(0, back.data(), &count), 0);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(back, all) << "the line is raw both ways: no translation, no stripping";

  // A CR ends the word those bytes left behind; then a command and its reply.
  for (char ch : std::string("\r1VAR3 ")) ASSERT_EQ(xc_putc(0, uint8_t(ch)), 0);
  EXPECT_EQ(read_bytes(0, 26), "\r1VAR3 \r\n*+00000000.000\r\n>");
}

TEST_F(SerialLink, UgetWithFewerBytesThanAskedGivesWhatCameAfterAShortWait) {
  link();
  ASSERT_EQ(xc_uput(0, "AB", 2), 0);
  char buf[8] = {};
  int count = 5;
  int64_t t0 = now_ms();
  EXPECT_EQ(xc_uget(0, buf, &count), -1);
  int64_t took = now_ms() - t0;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(buf, 2), "AB");
  EXPECT_GE(took, XC_GETC_WAIT_US / 1000 - 5) << "it waited for the third byte";
  EXPECT_LT(took, 1000) << "and not for long";

  count = 0;
  EXPECT_EQ(xc_uget(0, buf, &count), 0) << "nothing asked, nothing missing";
  EXPECT_EQ(xc_getc(0), -1);
  EXPECT_EQ(xc_test(0), 0);
}

TEST_F(SerialLink, TheSendCountDrainsToZeroAtTheLineSpeed) {
  link({}, 4);  // 1200 baud: 8.3 ms a character
  std::string text(24, 'Q');
  int64_t t0 = now_ms();
  ASSERT_EQ(xc_uput(0, text.data(), int(text.size())), 0);
  int32_t first = xc_tcount(0);
  EXPECT_GE(first, 23);
  EXPECT_LE(first, 24);
  int32_t last = first;
  while (xc_tcount(0) > 0 && now_ms() - t0 < 3000) {
    int32_t n = xc_tcount(0);
    EXPECT_LE(n, last) << "the count only goes down";
    last = n;
    wait_serve(clock_now_us() + 20000);
  }
  int64_t took = now_ms() - t0;
  EXPECT_EQ(xc_tcount(0), 0);
  EXPECT_GE(took, 24 * 10 * 1000 / 1200 - 10);
  EXPECT_LE(took, 24 * 10 * 1000 / 1200 + 100);
  EXPECT_EQ(read_bytes(0, 24), text) << "all of it was sent, and echoed";

  // A wait for the count to reach 0 wakes when the last byte has left, with nothing else
  // to wake it (the echo is in long before).
  ASSERT_EQ(xc_uput(0, "w", 1), 0);
  t0 = now_ms();
  while (xc_tcount(0) > 0 && now_ms() - t0 < 3000) wait_serve(clock_now_us() + 2000000);
  took = now_ms() - t0;
  EXPECT_GE(took, 10 * 1000 / 1200 - 2);
  EXPECT_LT(took, 500);
}

TEST_F(SerialLink, FlushDropsWhatWasReceivedAndTflushWhatWasNotYetSent) {
  link({}, 2);  // 300 baud: 33 ms a character
  ASSERT_EQ(xc_uput(0, "HELLO", 5), 0);
  int64_t t0 = now_ms();
  while (xc_test(0) < 5 && now_ms() - t0 < 2000) wait_serve(clock_now_us() + 10000);
  ASSERT_EQ(xc_test(0), 5);
  EXPECT_EQ(xc_flush(0), 0);
  EXPECT_EQ(xc_test(0), 0);
  EXPECT_EQ(xc_getc(0), -1);

  std::string many(100, 'z');
  ASSERT_EQ(xc_uput(0, many.data(), int(many.size())), 0);
  serve_for_ms(120);  // three or four characters go out
  EXPECT_GT(xc_tcount(0), 90);
  EXPECT_EQ(xc_tflush(0), 0);
  EXPECT_EQ(xc_tcount(0), 0);
  serve_for_ms(300);
  int32_t echoed = xc_test(0);
  EXPECT_GE(echoed, 2);
  EXPECT_LE(echoed, 8) << "the rest of the hundred never left";
}

// Sending n bytes in their line time: bytes × bits per character ÷ baud, within 2 %.
TEST_F(SerialLink, SendingTakesItsLineTimeAtTheProgrammedSpeed) {
  struct Case {
    const char* name;
    int baud, parity, data, stop;
    int bytes;
    bool byte_by_byte;
    double seconds;
  } cases[] = {
      {"8 KB queued at 38400 8N1", 9, 0, 1, 0, 8192, false, 8192.0 * 10 / 38400},
      {"8 KB by xc_putc at 38400 8N1", 9, 0, 1, 0, 8192, true, 8192.0 * 10 / 38400},
      {"1 KB by xc_putc at 9600 7E2", 7, 2, 0, 1, 1024, true, 1024.0 * 11 / 9600},
  };
  for (const Case& c : cases) {
    xc_exit();
    ASSERT_EQ(xc_entr(16), 0);
    link({}, c.baud, c.parity, c.data, c.stop);
    std::vector<uint8_t> data(size_t(c.bytes));
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t('A' + i % 26);
    int64_t t0 = clock_now_us();
    if (c.byte_by_byte) {
      for (uint8_t b : data) ASSERT_EQ(xc_putc(0, b), 0) << c.name;
    } else {
      ASSERT_EQ(xc_uput(0, data.data(), int(data.size())), 0);
      while (xc_tcount(0) > 0) wait_serve(-1);
    }
    double took = double(clock_now_us() - t0) / 1e6;
    EXPECT_NEAR(took, c.seconds, c.seconds * 0.02) << c.name;
    EXPECT_EQ(int(read_bytes(0, data.size()).size()), c.bytes) << c.name << ": echoed";
  }
}

TEST_F(SerialLink, TickWaitsLastTheirTicksAndKeepTheLineServed) {
  link();
  for (int ticks : {1, 4, 18}) {
    int64_t t0 = clock_now_us();
    ASSERT_EQ(xct_pend(ticks), 0);
    int64_t took = clock_now_us() - t0;
    EXPECT_GE(took, ticks * TICK_US - 1000) << ticks;
    EXPECT_LT(took, (ticks + 1) * TICK_US) << ticks;
  }
  // 2000 bytes at 38400 baud take 0.52 s; a wait of 12 ticks (0.66 s) sends them all.
  std::string block(2000, '#');
  ASSERT_EQ(xc_uput(0, block.data(), int(block.size())), 0);
  ASSERT_EQ(xct_pend(12), 0);
  EXPECT_EQ(xc_tcount(0), 0) << "background sending went on during the tick wait";
  EXPECT_EQ(xc_test(0), 2000) << "and so did receiving";
}

TEST_F(SerialLink, UnderAFakeClockPacingTakesNoTimeAndTheEchoStillArrives) {
  link({}, 2);  // 300 baud
  clock_use_fake(5000000);
  for (char ch : std::string("1XDIR ")) ASSERT_EQ(xc_putc(0, uint8_t(ch)), 0);
  EXPECT_EQ(clock_now_us(), 5000000 + 6 * 10 * 1000000 / 300) << "six characters of line time";
  EXPECT_EQ(read_bytes(0, 16), "1XDIR \r\n*NONE\r\n>");
  int64_t before = clock_now_us();
  EXPECT_EQ(xc_getc(0), -1);
  EXPECT_EQ(clock_now_us() - before, XC_GETC_WAIT_US);
  clock_use_real();
}

TEST_F(SerialLink, AMegabyteArrivesWholeWhileTheProgramIsBusyBetweenPolls) {
  link();
  const int total = 1 << 20;
  const std::string cmd = "1DUMP" + std::to_string(total) + " ";
  ASSERT_EQ(xc_uput(0, cmd.data(), int(cmd.size())), 0);
  std::string echo = read_bytes(0, cmd.size());
  ASSERT_EQ(echo, cmd);
  std::vector<uint8_t> chunk(8192);
  int got = 0;
  int bad_at = -1;
  int64_t last_byte = now_ms();
  while (got < total && now_ms() - last_byte < 3000) {
    ::usleep(2000);  // busy elsewhere: nothing serves the port meanwhile
    int32_t waiting = xc_test(0);
    if (waiting == 0) continue;
    last_byte = now_ms();
    int n = waiting < int32_t(chunk.size()) ? int(waiting) : int(chunk.size());
    ASSERT_EQ(xc_uget(0, chunk.data(), &n), 0);
    for (int i = 0; i < n && bad_at < 0; i++)
      if (chunk[size_t(i)] != uint8_t((got + i) % 251)) bad_at = got + i;
    got += n;
  }
  EXPECT_EQ(got, total);
  EXPECT_EQ(bad_at, -1) << "a byte lost or changed at " << bad_at;
  serve_for_ms(100);
  EXPECT_EQ(xc_test(0), 0) << "and nothing more than the megabyte";
}

}  // namespace
