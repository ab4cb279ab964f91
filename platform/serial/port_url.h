// Network serial ports named as URLs: socket://HOST:PORT, a raw TCP connection carrying the
// line's bytes, and rfc2217://HOST:PORT, Telnet with the Com Port Control option. HOST is a
// name, an IPv4 address or an IPv6 address in brackets. Anything without "://" is a device path.
#pragma once
#include <string>

enum class PortUrlKind { device, socket, rfc2217 };

struct PortUrl {
  PortUrlKind kind = PortUrlKind::device;
  std::string host;  // without the brackets of an IPv6 address
  int port = 0;
};

// "" with *url filled in (kind device for a device path), or why the text is no port URL.
std::string port_url_parse(const std::string& text, PortUrl* url);

// The forms a user may write, for messages and help.
constexpr const char* PORT_URL_FORMS = "socket://HOST:PORT or rfc2217://HOST:PORT";
