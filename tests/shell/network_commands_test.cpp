// The shell's commands on network ports, run as the real program against Debian's ser2net
// serving ctlsim's pty on loopback, raw and as telnet(rfc2217): check, download, upload and
// terminal through both; the far pty set as the command line asks; and each failure a script
// meets, with status 1 and a message naming the URL and the cause: nothing listening, a name
// that does not resolve, and the server killed in the middle of a transfer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/unique_fd.h"
#include "tests/serial/ctlsim_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ser2net.h"

namespace {

const std::string WORKBENCH = std::string(WB_BINARY_DIR) + "/bin/workbench";

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// `argv` in `dir`, standard input from `input`; `during` runs every 10 ms meanwhile, with the
// milliseconds since the start.
ProgramRun run(const std::vector<std::string>& argv, const std::string& dir,
               const std::string& input = "/dev/null",
               const std::function<void(int64_t)>& during = nullptr) {
  return run_program(argv, dir, input, [&](int64_t ms, pid_t) {
    if (during) during(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
}

std::vector<std::string> workbench(std::vector<std::string> args) {
  args.insert(args.begin(), WORKBENCH);
  return args;
}

class NetworkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ser2net_program().empty()) GTEST_SKIP() << "ser2net is not installed";
    char tmpl[] = "/tmp/wb-net-commands-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    server.stop();
    sim.stop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // ctlsim (with its sample programs, at 9600 baud's pace) behind a new ser2net.
  void serve(Ser2netKind kind, CtlsimOptions o = {}) {
    server.stop();
    sim.stop();
    o.quiet = true;
    if (o.rate == 0) o.rate = 960;
    ASSERT_TRUE(sim.start(o));
    std::string error;
    ASSERT_TRUE(server.start(kind, sim.path, &error)) << error;
  }
  std::string dir;
  Ctlsim sim;
  Ser2net server;
};

const Ser2netKind KINDS[] = {Ser2netKind::raw, Ser2netKind::rfc2217};

TEST_F(NetworkCommands, CheckDownloadUploadAndTerminalWorkThroughBothKinds) {
  const std::string program = "1XE3 1XD3\r\n1A10 1V5 1D2000 1G 1XT\r\n\r\n";
  write("prog.txt", program);
  for (Ser2netKind kind : KINDS) {
    CtlsimOptions sample;
    sample.sample = true;
    serve(kind, sample);
    SCOPED_TRACE(server.url);
    const std::string url = server.url;
    ProgramRun check = run(workbench({"check", "--com1", url}), dir);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "RS232c Port Checks Out Fine\n");

    ProgramRun listing =
        run(workbench({"upload", "--directory", "--product", "730", "--com1", url}), dir);
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, "1 44\n2 50\n7 27\n");

    ProgramRun down = run(workbench({"download", "prog.txt", "--com2", url, "--port", "2"}), dir);
    EXPECT_EQ(down.status, 0) << down.err;
    ::setenv("WORKBENCH_COM1", url.c_str(), 1);  // the environment names a URL as well
    ProgramRun back = run(workbench({"upload", "-o", "back.txt"}), dir);
    ::unsetenv("WORKBENCH_COM1");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(slurp(dir + "/back.txt").find(program), std::string::npos)
        << slurp(dir + "/back.txt");

    write("keys", "1XDIR ");
    ProgramRun term = run(workbench({"terminal", "--com1", url}), dir, dir + "/keys");
    EXPECT_EQ(term.status, 0) << term.err;
    EXPECT_NE(term.out.find("*SEQ 007 SIZE 00027\r\n>"), std::string::npos) << term.out;
  }
}

// The line options of the command line reach the far pty while the terminal holds the port.
TEST_F(NetworkCommands, TheFarLineIsSetAsTheCommandLineSays) {
  serve(Ser2netKind::rfc2217);
  const std::string fifo = dir + "/keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer end is held (read-write, so opening it waits for nobody) until the far line has
  // been looked at, so the terminal stays until then.
  UniqueFd writer(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(writer);
  speed_t speed = 0;
  bool two_stop = false, looked = false;
  ProgramRun term = run(workbench({"terminal", "--com1", server.url, "--baud", "19200",
                                   "--stop-bits", "2", "--data-bits", "7", "--parity", "odd"}),
                        dir, fifo, [&](int64_t ms) {
                          if (looked || ms < 1500) return;
                          UniqueFd far(::open(sim.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
                          termios t{};
                          if (far && ::tcgetattr(far.get(), &t) == 0) {
                            speed = cfgetospeed(&t);
                            two_stop = (t.c_cflag & CSTOPB) != 0;
                          }
                          looked = true;
                          writer.reset();  // the end of the input: the terminal leaves
                        });
  EXPECT_EQ(term.status, 0) << term.err;
  EXPECT_TRUE(looked);
  EXPECT_EQ(speed, speed_t(B19200));
  EXPECT_TRUE(two_stop);
}

TEST_F(NetworkCommands, AConnectionThatCannotBeMadeFailsNamingTheUrlAndTheCause) {
  const std::string nothing = "127.0.0.1:" + std::to_string(free_loopback_port());
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  std::vector<Case> cases = {
      {workbench({"check", "--com1", "socket://" + nothing}),
       "workbench: COM1 (socket://" + nothing + "): the connection was refused"},
      {workbench({"download", "prog.txt", "--com1", "rfc2217://" + nothing}),
       "workbench: COM1 (rfc2217://" + nothing + "): the connection was refused"},
      {workbench({"terminal", "--com1", "rfc2217://" + nothing}),
       "workbench: COM1 (rfc2217://" + nothing + "): the connection was refused"},
  };
  // A name that does not resolve, looked up where no name server can be reached (a network
  // namespace of its own), so that nothing leaves this machine.
  const bool isolated = std::system("unshare -n true 2>/dev/null") == 0;
  if (isolated)
    cases.push_back(
        {{"unshare", "-n", WORKBENCH, "upload", "--com1", "socket://controller.invalid:4001"},
         "workbench: COM1 (socket://controller.invalid:4001): the "});
  write("prog.txt", "1A10 1G\r\n");
  for (const Case& c : cases) {
    ProgramRun r = run(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_LT(r.took_ms, 3000);
    EXPECT_EQ(r.out, "");
  }
  if (isolated) {
    const std::string said = run(cases.back().args, dir).err;
    EXPECT_TRUE(said.find("controller.invalid is not known") != std::string::npos ||
                said.find("controller.invalid cannot be looked up") != std::string::npos)
        << said;
  } else {
    std::printf("(no network namespace here: the unresolvable name was not tried)\n");
  }
  ProgramRun bad = run(workbench({"check", "--com1", "rfc2217://controller"}), dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("the port number is missing"), std::string::npos) << bad.err;
}

// The server dies in the middle: the transfer ends at once with the lost line's words, the
// URL and what the far end says now, and what was kept.
TEST_F(NetworkCommands, AServerKilledInTheMiddleEndsTheTransferAsALostLine) {
  std::string program;
  for (int i = 0; i < 300; i++) program += "1A10 1V5 1D2000 1G\r\n";  // some 6 s at 9600 baud
  write("long.txt", program);
  for (Ser2netKind kind : KINDS) {
    serve(kind);
    SCOPED_TRACE(server.url);
    int64_t killed_at = -1;
    ProgramRun r = run(workbench({"download", "long.txt", "--com1", server.url}), dir, "/dev/null",
                       [&](int64_t ms) {
                         if (killed_at < 0 && ms > 1500) {
                           server.kill_now();
                           killed_at = ms;
                         }
                       });
    ASSERT_GT(killed_at, 0) << "the download ended before the server was killed: " << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.took_ms - killed_at, 1500) << "it went on after the server was gone";
    // The reason is what the port says when tried again: refused once the server is gone; in
    // the moment it is dying its listener may still take the connection, then reset it.
    const std::string lost =
        "workbench: the line to the controller was lost: COM1 (" + server.url + "): the ";
    ASSERT_EQ(r.err.rfind(lost, 0), 0u) << r.err;
    const std::string why = r.err.substr(lost.size(), r.err.find('\n') - lost.size());
    EXPECT_TRUE(why.rfind("connection was refused", 0) == 0 ||
                why.rfind("connection was reset by the server", 0) == 0 ||
                why.rfind("server closed the connection", 0) == 0)
        << why;
    EXPECT_NE(r.err.find(" of 300 lines whole."), std::string::npos) << r.err;
  }
}

}  // namespace
