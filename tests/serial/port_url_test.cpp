// Port URLs: the forms that name a network port, and each way of getting one wrong said in
// words that name the mistake.
#include "platform/serial/port_url.h"

#include <gtest/gtest.h>

namespace {

TEST(PortUrl, TheTwoKindsWithEachFormOfHost) {
  const struct {
    const char* text;
    PortUrlKind kind;
    // Expected without the brackets, so [::1] gives ::1. A device path gives an empty host and
    // port 0, even when it has a colon in it, as in FT232R:if00.
    const char* host;
    int port;
  } cases[] = {
      {"socket://127.0.0.1:4001", PortUrlKind::socket, "127.0.0.1", 4001},
      {"rfc2217://controller-7.plant.example:2217", PortUrlKind::rfc2217,
       "controller-7.plant.example", 2217},
      {"RFC2217://[::1]:65535", PortUrlKind::rfc2217, "::1", 65535},
      {"socket://[fe80::1:2]:1", PortUrlKind::socket, "fe80::1:2", 1},
      {"/dev/ttyUSB0", PortUrlKind::device, "", 0},
      {"/dev/serial/by-id/usb-FTDI_FT232R:if00", PortUrlKind::device, "", 0},
  };
  for (const auto& c : cases) {
    PortUrl url;
    EXPECT_EQ(port_url_parse(c.text, &url), "") << c.text;
    EXPECT_EQ(url.kind, c.kind) << c.text;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
  }
}

// The 20-digit port does not fit in 64 bits, yet it must get the same range message as 65536, not
// wrap to some valid number.
TEST(PortUrl, EachMistakeIsNamed) {
  const struct {
    const char* text;
    // Only a part of the message, looked for anywhere in it.
    const char* says;
  } cases[] = {
      {"socket://host", "the port number is missing"},
      {"socket://host:", "the port number is missing"},
      {"socket://:4001", "the host is missing"},
      {"socket://host:0", "the port number must be 1-65535"},
      {"socket://host:65536", "the port number must be 1-65535"},
      {"socket://host:99999999999999999999", "the port number must be 1-65535"},
      {"socket://host:40x1", "\"40x1\" is no port number"},
      {"socket://host:4001/", "\"4001/\" is no port number"},
      {"rfc2217://::1:2217", "an IPv6 address goes in brackets"},
      {"rfc2217://[::1:2217", "no closing ]"},
      {"rfc2217://[::g]:2217", "[::g] is no IPv6 address"},
      {"rfc2217://[::1]2217", "the port number is missing"},
      {"socket://ho st:1", "is no host name or address"},
      {"telnet://host:23", "\"telnet://\" is no kind of port"},
  };
  for (const auto& c : cases) {
    PortUrl url;
    const std::string why = port_url_parse(c.text, &url);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    EXPECT_NE(why.find(PORT_URL_FORMS), std::string::npos) << c.text << ": " << why;
    // A refused text reads as a device here too, so kind alone cannot tell a mistake from a path;
    // the returned text does.
    EXPECT_EQ(url.kind, PortUrlKind::device) << c.text;
  }
}

}  // namespace
