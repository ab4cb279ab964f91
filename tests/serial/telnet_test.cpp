// The Telnet side of rfc2217:// on its own: a real server's opening answered as it should be,
// option requests answered once and never in a loop, data with IAC and CR undone in any split,
// the Com Port Control answers taken in, and the bytes of the settings sent.
#include "platform/serial/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

struct Fed {
  std::string data, reply;
};

Fed feed(Telnet& t, const std::string& in) {
  Fed f;
  std::vector<uint8_t> out(in.size() + 1);
  const size_t n = telnet_receive(t, reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                  out.data(), &f.reply);
  f.data.assign(reinterpret_cast<const char*>(out.data()), n);
  return f;
}

// A session that has sent its opening, as the port does on connecting.
Telnet started() {
  Telnet t;
  std::string out;
  telnet_start(t, &out);
  return t;
}

TEST(Telnet, TheOpeningAsksForBinaryNoGoAheadAndPortControl) {
  Telnet t;
  std::string out;
  telnet_start(t, &out);
  EXPECT_EQ(out, bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}));
  out.clear();
  telnet_start(t, &out);
  EXPECT_EQ(out, "") << "asked once: an unanswered request is not asked again";
}

// What ser2net sends on accepting a telnet(rfc2217) connection, as seen on this machine. Each
// crosses one of our requests, so the only answer due is the refusal of its echo.
TEST(Telnet, ARealServersOpeningIsAnsweredOnlyWhereItAsksSomethingNew) {
  Telnet t = started();
  const std::string ser2net = bytes(
      {255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44});
  Fed f = feed(t, ser2net);
  EXPECT_EQ(f.data, "");
  EXPECT_EQ(f.reply, bytes({255, 254, 1})) << "DONT ECHO: the controller echoes, not the server";
  EXPECT_TRUE(telnet_com_port_agreed(t));
  EXPECT_FALSE(telnet_com_port_refused(t));
  EXPECT_TRUE(t.ours[TN_BINARY].on && t.theirs[TN_BINARY].on);
  // The same again changes nothing and so is not answered: no loop between the two ends.
  EXPECT_EQ(feed(t, ser2net).reply, bytes({255, 254, 1}))
      << "only the option it may not have is refused again";
  EXPECT_EQ(feed(t, bytes({255, 253, 0, 255, 251, 3})).reply, "");
}

TEST(Telnet, RequestsAreAnsweredByWhatThisSideDoes) {
  const struct {
    const char* what;
    std::string in, reply;
  } cases[] = {
      {"DO BINARY unasked: WILL", bytes({255, 253, 0}), bytes({255, 251, 0})},
      {"WILL SGA unasked: DO", bytes({255, 251, 3}), bytes({255, 253, 3})},
      {"DO TERMINAL-TYPE: WONT", bytes({255, 253, 24}), bytes({255, 252, 24})},
      {"WILL STATUS: DONT", bytes({255, 251, 5}), bytes({255, 254, 5})},
      {"WILL COM-PORT from the server: DONT", bytes({255, 251, 44}), bytes({255, 254, 44})},
      {"DONT and WONT of what is off: nothing", bytes({255, 254, 0, 255, 252, 3}), ""},
      {"a command split from its option", bytes({255, 253}) + bytes({24}), bytes({255, 252, 24})},
      {"NOP, GA, AYT and DM are no data", bytes({255, 241, 255, 249, 255, 246, 255, 242}), ""},
  };
  for (const auto& c : cases) {
    Telnet t;
    EXPECT_EQ(feed(t, c.in).reply, c.reply) << c.what;
  }
}

TEST(Telnet, PortControlRefusedOrWithdrawnIsSeen) {
  Telnet t = started();
  feed(t, bytes({255, 254, 44}));
  EXPECT_TRUE(telnet_com_port_refused(t));
  EXPECT_FALSE(telnet_com_port_agreed(t));

  Telnet u = started();
  feed(u, bytes({255, 253, 44}));
  ASSERT_TRUE(telnet_com_port_agreed(u));
  EXPECT_EQ(feed(u, bytes({255, 254, 44})).reply, bytes({255, 252, 44}));
  EXPECT_FALSE(telnet_com_port_agreed(u));
}

// Data with doubled IACs, commands and sub-negotiations among it, split at every place: the
// same data comes out whatever the pieces.
TEST(Telnet, DataComesOutTheSameInEverySplit) {
  const std::string wire = "1A" + bytes({255, 255}) + "B" +
                           bytes({255, 250, 44, 101, 0, 0, 37, 128, 255, 240}) + "\r\n" +
                           bytes({255, 255, 255, 255, 255, 241}) + "Z";
  const std::string want = "1A" + bytes({255}) + "B\r\n" + bytes({255, 255}) + "Z";
  for (size_t cut = 0; cut <= wire.size(); cut++) {
    Telnet t = started();
    std::string got = feed(t, wire.substr(0, cut)).data;
    got += feed(t, wire.substr(cut)).data;
    EXPECT_EQ(got, want) << "split at " << cut;
    EXPECT_EQ(t.answers.baud, 9600) << "split at " << cut;
  }
}

TEST(Telnet, CrNulIsUndoneAndSentOnlyOutsideBinary) {
  Telnet plain;
  EXPECT_EQ(feed(plain, bytes({'\r', 0, 'A', '\r', '\n', '\r'})).data, "\rA\r\n\r");
  std::string out;
  const uint8_t line[] = {'1', 'G', '\r', 255};
  telnet_escape(plain, line, sizeof line, &out);
  EXPECT_EQ(out, bytes({'1', 'G', '\r', 0, 255, 255}));

  Telnet binary = started();
  feed(binary, bytes({255, 253, 0, 255, 251, 0}));
  EXPECT_EQ(feed(binary, bytes({'\r', 0, 'A'})).data, bytes({'\r', 0, 'A'}))
      << "in binary a NUL after CR is data";
  out.clear();
  telnet_escape(binary, line, sizeof line, &out);
  EXPECT_EQ(out, bytes({'1', 'G', '\r', 255, 255}));
}

TEST(Telnet, TheServersAnswersAreTakenIn) {
  Telnet t = started();
  feed(t, bytes({255, 253, 44}));
  // Baud 9600, 7 data bits, even parity, 2 stop bits; a notice of the modem lines.
  Fed f = feed(t, bytes({255, 250, 44,  101, 0,   0,   37,  128, 255, 240, 255, 250, 44,
                         102, 7,   255, 240, 255, 250, 44,  103, 3,   255, 240, 255, 250,
                         44,  104, 2,   255, 240, 255, 250, 44,  107, 0,   255, 240}));
  EXPECT_EQ(f.data, "");
  EXPECT_EQ(f.reply, "");
  EXPECT_EQ(t.answers.baud, 9600);
  EXPECT_EQ(t.answers.data_size, 7);
  EXPECT_EQ(t.answers.parity, 3);
  EXPECT_EQ(t.answers.stop_size, 2);
  EXPECT_EQ(t.answers.answers, 5);
  // A baud rate whose bytes include 255 comes with it doubled.
  feed(t, bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 255, 255, 240}));
  EXPECT_EQ(t.answers.baud, 0xFFFF);
  // The server asks for our signature.
  EXPECT_EQ(feed(t, bytes({255, 250, 44, 100, 255, 240})).reply,
            bytes({255, 250, 44, 0}) + "workbench" + bytes({255, 240}));
  // It asks this side to stop sending, then to go on.
  feed(t, bytes({255, 250, 44, 108, 255, 240}));
  EXPECT_TRUE(t.suspended);
  feed(t, bytes({255, 250, 44, 109, 255, 240}));
  EXPECT_FALSE(t.suspended);
}

TEST(Telnet, AnOverlongSubNegotiationIsIgnoredAndDataGoesOn) {
  Telnet t = started();
  std::string wire = bytes({255, 250, 44, 101});
  wire += std::string(TELNET_SB_LIMIT * 4, '\x01');
  wire += bytes({255, 240}) + "ok";
  Fed f = feed(t, wire);
  EXPECT_EQ(f.data, "ok");
  EXPECT_EQ(t.answers.answers, 0);
  EXPECT_EQ(t.answers.baud, -1);
}

TEST(Telnet, TheSettingsGoAsRfc2217SpellsThem) {
  const struct {
    LineCodes codes;
    std::string baud;
    int data, parity, stop;
  } cases[] = {
      {{7, 0, 1, 0}, bytes({0, 0, 37, 128}), 8, 1, 1},  // 9600 8N1
      {{9, 1, 0, 1}, bytes({0, 0, 150, 0}), 7, 2, 2},   // 38400 7O2
      {{2, 2, 1, 0}, bytes({0, 0, 1, 44}), 8, 3, 1},    // 300 8E1
  };
  for (const auto& c : cases) {
    std::string out;
    telnet_com_port_settings(c.codes, &out);
    auto sb = [](int command, const std::string& value) {
      return bytes({255, 250, 44, command}) + value + bytes({255, 240});
    };
    const std::string want = sb(1, c.baud) + sb(2, bytes({c.data})) + sb(3, bytes({c.parity})) +
                             sb(4, bytes({c.stop})) + sb(5, bytes({1})) + sb(5, bytes({8})) +
                             sb(5, bytes({11}));
    EXPECT_EQ(out, want) << "baud code " << c.codes.baud;
  }
}

}  // namespace
