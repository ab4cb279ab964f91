// Debian's ser2net, started and ended by the tests themselves: it serves a device (the virtual
// controller's pseudo-terminal) on a free TCP port of 127.0.0.1, as a raw accepter or as
// telnet(rfc2217), so the network ports are tested against a real server. Beside it, a server
// that never answers, for the failures.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/host/unique_fd.h"

enum class Ser2netKind { raw, rfc2217 };

// Where ser2net is, or "" when it is not installed.
std::string ser2net_program();

// A TCP port of 127.0.0.1 that nothing listens on now.
int free_loopback_port();

// True once something listens on the TCP port of 127.0.0.1 (read from /proc/net/tcp, so
// nothing connects to find out), waiting up to ms.
bool loopback_port_listening(int port, int ms);

// A listener on a free port of 127.0.0.1 that never accepts or reads. With room in its queue a
// connection to it is made at once and then hears nothing; `full` fills the queue (backlog 0
// and one connection waiting), so that a further connection gets no answer at all.
struct MuteListener {
  UniqueFd fd, first;
  int port = 0;
  std::string url;  // socket://127.0.0.1:PORT
  explicit MuteListener(bool full);
};

struct Ser2net {
  pid_t pid = -1;
  int port = 0;
  std::string url;  // socket://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT
  std::string pid_file;

  // Serves device; port 0 picks a free one. False with *error saying why.
  bool start(Ser2netKind kind, const std::string& device, std::string* error, int port = 0);
  void stop();      // SIGTERM, then SIGKILL after two seconds; reaped
  void kill_now();  // SIGKILL: the server dies in the middle of whatever it was doing
  ~Ser2net() { stop(); }

 private:
  bool start_once(Ser2netKind kind, const std::string& device, std::string* error, int port);
};
