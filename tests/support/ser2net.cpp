// ser2net in the foreground (-n), configured on its command line (-Y), without UUCP locks (a
// killed server would leave its lock behind) and with a pid file of its own.
#include "tests/support/ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

std::string ser2net_program() {
  for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
    if (::access(p, X_OK) == 0) return p;
  return "";
}

// A port below the kernel's range for outgoing connections (32768 on), so that no client's
// connection, ours or another test's, takes it between this check and the server's bind.
int free_loopback_port() {
  static std::mt19937 pick(
      static_cast<unsigned>(::getpid()) * 2654435761u ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int tries = 0; tries < 200; tries++) {
    const int port = 20000 + int(pick() % 12000);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

MuteListener::MuteListener(bool full) {
  fd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd.get(), full ? 0 : 4) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port = ntohs(a.sin_port);
  url = "socket://127.0.0.1:" + std::to_string(port);
  if (!full) return;
  first = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  (void)::connect(first.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
}

namespace {

bool listening_now(int port) {
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(table);
    std::string line;
    std::getline(f, line);  // the heading
    while (std::getline(f, line)) {
      std::istringstream row(line);
      std::string slot, local, remote, state;
      row >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0)
        return true;
    }
  }
  return false;
}

}  // namespace

bool loopback_port_listening(int port, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (listening_now(port)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Ser2net::start(Ser2netKind kind, const std::string& device, std::string* error,
                    int wanted_port) {
  // A port of our choosing that another test took meanwhile is chosen again; a port asked
  // for (a server started again where it was) is tried for a while.
  for (int attempt = 0; attempt < 5; attempt++) {
    if (start_once(kind, device, error, wanted_port)) return true;
    if (wanted_port) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

bool Ser2net::start_once(Ser2netKind kind, const std::string& device, std::string* error,
                         int wanted_port) {
  stop();
  const std::string program = ser2net_program();
  if (program.empty()) {
    *error = "ser2net is not installed";
    return false;
  }
  port = wanted_port ? wanted_port : free_loopback_port();
  const std::string accepter = std::string("  accepter: ") +
                               (kind == Ser2netKind::rfc2217 ? "telnet(rfc2217)," : "") +
                               "tcp,127.0.0.1," + std::to_string(port);
  const std::string connector = "  connector: serialdev," + device + ",9600n81,local";
  pid_file = "/tmp/wb-ser2net-" + std::to_string(::getpid()) + "-" + std::to_string(port) + ".pid";
  std::vector<std::string> args = {
      program, "-n",     "-u", "-P",     pid_file, "-Y", "connection: &port",
      "-Y",    accepter, "-Y", connector};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server ends with the test that started it, however that ends (a crash, a time-out's
  // kill): it must not stay behind holding a port and a pty. Only calls safe after fork in a
  // program with threads stand between fork and exec.
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; fd++) ::dup2(null, fd);
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  if (pid < 0) {
    pid = -1;
    *error = "ser2net could not be started";
    return false;
  }
  if (!loopback_port_listening(port, 5000)) {
    stop();
    *error = "ser2net did not listen on port " + std::to_string(port);
    return false;
  }
  url = std::string(kind == Ser2netKind::rfc2217 ? "rfc2217" : "socket") +
        "://127.0.0.1:" + std::to_string(port);
  return true;
}

void Ser2net::stop() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && pid > 0; i++) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
      if (pid > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  kill_now();
}

void Ser2net::kill_now() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (!pid_file.empty()) ::unlink(pid_file.c_str());
}
