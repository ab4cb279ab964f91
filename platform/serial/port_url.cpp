// Reading a port URL: the kind, the host and the TCP port, each checked on its own.
#include "platform/serial/port_url.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>

namespace {

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Writes host and port to *url only once both have passed; the kind is left to the caller.
std::string parse_host_port(const std::string& rest, PortUrl* url) {
  std::string host;
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return "the IPv6 address has no closing ]";
    // For [::1]:80 the bracket closes at 4, so three characters, ::1, are taken.
    host = rest.substr(1, close - 1);
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return "[" + host + "] is no IPv6 address";
    if (close + 1 >= rest.size() || rest[close + 1] != ':') return "the port number is missing";
    port = rest.substr(close + 2);
  } else {
    // Split at the last colon, so an unbracketed ::1:80 leaves ::1 as host and gets the hint about
    // brackets below.
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return "the port number is missing";
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // Asked before the character check, which would refuse the colon with a vaguer message.
    if (host.find(':') != std::string::npos)
      return "an IPv6 address goes in brackets: [" + host + "]";
    if (host.empty()) return "the host is missing";
    for (char c : host)
      if (!name_char(c)) return "\"" + host + "\" is no host name or address";
  }
  if (port.empty()) return "the port number is missing";
  long n = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return "\"" + port + "\" is no port number";
    n = n * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing n: 9999999 ends at 99999.
    if (n > 65535) break;
  }
  if (n < 1 || n > 65535) return "the port number must be 1-65535";
  url->host = host;
  url->port = int(n);
  return "";
}

}  // namespace

// A failure leaves the kind at device, as a plain path does, so callers tell them apart by the
// returned text.
std::string port_url_parse(const std::string& text, PortUrl* url) {
  *url = PortUrl{};
  const size_t mark = text.find("://");
  if (mark == std::string::npos) return "";
  const std::string scheme = text.substr(0, mark);
  PortUrlKind kind;
  if (!strcasecmp(scheme.c_str(), "socket"))
    kind = PortUrlKind::socket;
  else if (!strcasecmp(scheme.c_str(), "rfc2217"))
    kind = PortUrlKind::rfc2217;
  else
    return "\"" + scheme + "://\" is no kind of port (" + PORT_URL_FORMS + ")";
  const std::string why = parse_host_port(text.substr(mark + 3), url);
  if (!why.empty()) {
    *url = PortUrl{};
    return why + " (" + PORT_URL_FORMS + ")";
  }
  url->kind = kind;
  return "";
}
