// The shell's subcommands, each run as the real program against a controller end over a pty:
// the bytes a download sends against those F3 sends, an upload's output against what F2 puts
// in the editor, a round trip, and the exit codes scripts rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "library/text_file.h"
#include "link/download.h"
#include "link/line_lost.h"
#include "link/upload.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "tests/serial/ctlsim_fixture.h"
#include "tests/support/fake_line.h"
#include "tests/support/line_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_probe.h"

namespace {

const std::string WORKBENCH = std::string(WB_BINARY_DIR) + "/bin/workbench";

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs workbench with the arguments in `dir`, serving this process's wait meanwhile (a fake
// controller end lives in it).
// `during` runs on every pass while the program runs.
Outcome run_workbench(const std::vector<std::string>& args, const std::string& dir,
                      int interrupt_after_ms = -1, const std::string& input = "/dev/null",
                      const std::function<void()>& during = nullptr) {
  std::vector<std::string> argv{WORKBENCH};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramRun r = run_program(argv, dir, input, [&](int64_t ms, pid_t pid) {
    if (interrupt_after_ms >= 0 && ms >= interrupt_after_ms) {
      kill(pid, SIGINT);
      interrupt_after_ms = -1;
    }
    if (during) during();
    wait_serve(clock_now_us() + 5000);
  });
  return {r.status, r.out, r.err};
}

class SubcommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_line_test(4);
    char tmpl[] = "/tmp/wb-subcommands-XXXXXX";
    dir = mkdtemp(tmpl);
    keyboard_set_starve_handler([] { FAIL() << "waited for a key the test did not give"; });
  }
  void TearDown() override {
    xc_exit();
    sim.stop();
    serial_set_port_path(0, nullptr);
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir;
  Ctlsim sim;
};

TEST_F(SubcommandTest, ADownloadSendsTheBytesF3Sends) {
  // Comments, both line ends, a line longer than the editor's width, the pause commands.
  const std::string program = "1XE1 1XD1 ; sequence one\r\n1A10 1V5\n" + std::string(30, 'x') +
                              " " + std::string(60, 'y') + "\r\n1XT\r\n";
  write("prog.txt", program);
  FakeLine line;
  ASSERT_TRUE(line.open());
  Outcome r =
      run_workbench({"download", "prog.txt", "--com1", line.slave_path, "--baud", "38400"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar when standard error is no terminal
  const std::string from_shell = line.received;
  line.close();

  // F3 on the same text in the editor.
  FakeLine f3;
  ASSERT_TRUE(f3.open());
  settings.baud_rate = 6;
  compute_derived_values();
  const EditorPtr editor = make_editor(3, 0, 23, 79, 16384, nullptr, 9, 80);
  EditBuffer* eb = editor.get();
  for (char ch :
       text_from_file_bytes(reinterpret_cast<const uint8_t*>(program.data()), program.size()))
    edit_buffer_append(eb, uint8_t(ch));
  std::vector<uint8_t> work(16385);
  keyboard_type('y');
  download(eb, work.data(), work.size());
  EXPECT_EQ(from_shell, f3.received);
  EXPECT_NE(from_shell.find("1A10 1V5\r"), std::string::npos);
  EXPECT_EQ(from_shell.find("sequence one"), std::string::npos);
}

TEST_F(SubcommandTest, AnUploadWritesWhatF2PutsInTheEditor) {
  CtlsimOptions o;
  o.sample = true;
  o.quiet = true;
  o.rate = 960;
  ASSERT_TRUE(sim.start(o));
  Outcome r = run_workbench({"upload", "1LIST", "--com1", sim.path}, dir);
  ASSERT_EQ(r.status, 0) << r.err;

  serial_set_port_path(0, sim.path.c_str());
  std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                "1LIST");
  {
    const EditorPtr eb = make_editor(3, 0, 23, 79, 16384, nullptr, 9, 80);
    keyboard_type(KEY_ENTER);
    upload(eb.get());
    EXPECT_EQ(r.out, text_file_bytes(eb->text(), eb->length));
  }
  xc_exit();  // the port is free again for the next run
  xc_entr(16);
  EXPECT_NE(r.out.find("1XE7 1XD7\r\n"), std::string::npos);

  // The advanced fetch of one sequence, as Enter on it gives it.
  Outcome seq =
      run_workbench({"upload", "--sequence", "7", "--product", "730", "--com1", sim.path}, dir);
  EXPECT_EQ(seq.status, 0) << seq.err;
  EXPECT_EQ(seq.out, "1XE7 1XD7\r\n\r\n1VAR1=12.5 1VAR2=-3 1G 1XT \r\n\r\n");
  Outcome listing =
      run_workbench({"upload", "--directory", "--product", "vt", "--com1", sim.path}, dir);
  EXPECT_EQ(listing.out, "1 44\n2 50\n7 27\n");
}

TEST_F(SubcommandTest, ADownloadedProgramComesBackByUpload) {
  CtlsimOptions o;
  o.quiet = true;
  o.rate = 960;
  ASSERT_TRUE(sim.start(o));
  const std::string program = "1XE3 1XD3\r\n1A10 1V5 1D2000 1G 1XT\r\n\r\n";
  write("prog.txt", program);
  ASSERT_EQ(run_workbench({"download", "prog.txt", "--com1", sim.path}, dir).status, 0);
  Outcome back = run_workbench({"upload", "-o", "back.txt", "--com1", sim.path}, dir);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(slurp(dir + "/back.txt"), program);
}

TEST_F(SubcommandTest, ExitCodesForWhatScriptsMeet) {
  CtlsimOptions silent;
  silent.silent = true;
  silent.quiet = true;
  ASSERT_TRUE(sim.start(silent));
  // A -o file that cannot be made is refused before the line is tried: the silent controller
  // would say something else.
  ASSERT_EQ(symlink("gone/out.txt", (dir + "/dangling").c_str()), 0);
  std::string too_long;
  while (too_long.size() <= size_t(PATH_MAX)) too_long += "a/";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"upload", "-o", std::string(300, 'n'), "--com1", sim.path}, 1, "has 300 bytes"},
      {{"upload", "-o", too_long, "--com1", sim.path}, 1, "The path is too long"},
      {{"upload", "-o", "dangling", "--com1", sim.path}, 1, "is a link to gone/out.txt"},
      {{"upload", "--sequence", "7", "-o", "dangling", "--product", "vt", "--com1", sim.path},
       1,
       "is a link to gone/out.txt"},
      {{"check", "--com1", sim.path}, 1, "workbench: "},
      {{"check", "--com1", "/dev/no-such-port"}, 1, "/dev/no-such-port"},
      {{"download", "missing.txt", "--com1", sim.path}, 1, "cannot read missing.txt"},
      {{"check", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"upload", "--directory", "--product", "qv"}, 2, "--product 730, vt or wt"},
      {{"download"}, 2, "download wants a file name"},
      {{"check", "--baud", "1234"}, 2, "--baud wants"},
      {{"check", "--data-bits", "9"}, 2, "--data-bits wants 7 or 8"},
      {{"check", "--parity", "mark"}, 2, "--parity wants none, odd or even"},
      {{"check", "--stop-bits", "0"}, 2, "--stop-bits wants 1 or 2"},
      {{"check", "--com1", "socket://:4001"}, 2, "the host is missing"},
      {{"chek", "--com1", sim.path}, 2, "unknown command or display switch: chek"},
      {{"upload", "-o", ""}, 2, "-o wants a file name"},
  };
  for (const Case& c : cases) {
    Outcome r = run_workbench(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Outcome help = run_workbench({"upload", "--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--all-sequences"), std::string::npos);
  // A command's help lists its own options, as the overview does under it.
  const Outcome terminal_help = run_workbench({"terminal", "--help"}, dir);
  EXPECT_EQ(terminal_help.status, 0);
  for (const char* line : {"  --timestamps        each received line begins with its time",
                           "  --log FILE          a session log", "  --reconnect  "})
    EXPECT_NE(terminal_help.out.find(line), std::string::npos) << line << "\n" << terminal_help.out;
  Outcome all = run_workbench({"--help"}, dir);
  EXPECT_EQ(all.status, 0);
  for (const char* command :
       {"check", "download FILE", "upload [COMMAND]", "terminal", "library list"})
    EXPECT_NE(all.out.find(command), std::string::npos) << command;
}

// Verify after a download, with the plain upload's listing and with the 730's sequences: the
// same program, then one command changed, one the controller lacks, one only it has, and a
// whole sequence it lacks; each difference at its line of the file.
TEST_F(SubcommandTest, VerifyAfterADownloadFindsWhatTheControllerHoldsAndWhatNot) {
  CtlsimOptions o;
  o.quiet = true;
  o.rate = 3840;
  ASSERT_TRUE(sim.start(o));
  // Underscores come back as the controller holds them: IF(IN1_1) is no difference.
  const std::string program =
      "1XE1 1XD1 ; the first\r\n1A10 1V5 1D2000 1G\r\n1IF(IN1_1) 1G\r\n1XT\r\n"
      "1XE7 1XD7\r\n1VAR1=12.5 1G 1XT\r\n";
  write("prog.txt", program);
  ASSERT_EQ(run_workbench({"download", "prog.txt", "--com1", sim.path}, dir).status, 0);
  struct Case {
    const char* what;
    std::string text;
    std::string diff;  // after the two header lines
  } cases[] = {
      {"the same", program, ""},
      {"one changed",
       "1XE1 1XD1\r\n1A10 1V6 1D2000 1G\r\n1IF(IN1_1) 1G\r\n1XT\r\n"
       "1XE7 1XD7\r\n1VAR1=12.5 1G 1XT\r\n",
       "@@ -2,1 +2,1 @@\n-1V6\n+1V5\n"},
      {"one missing",
       "1XE1 1XD1\r\n1A10 1V5 1D2000 1G\r\n1IF(IN1_1) 1T1 1G\r\n1XT\r\n"
       "1XE7 1XD7\r\n1VAR1=12.5 1G 1XT\r\n",
       "@@ -3,1 +3,0 @@\n-1T1\n"},
      {"one added",
       "1XE1 1XD1\r\n1A10 1V5 1G\r\n1IF(IN1_1) 1G\r\n1XT\r\n"
       "1XE7 1XD7\r\n1VAR1=12.5 1G 1XT\r\n",
       "@@ -2,0 +2,1 @@\n+1D2000\n"},
      {"a sequence missing", program + "1XE9 1XD9\r\n1G 1XT\r\n",
       "@@ -7,2 +7,0 @@\n-1XE9\n-1XD9\n@@ -8,2 +8,0 @@\n-1G\n-1XT\n"},
  };
  for (const char* product : {"other", "730"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(product) + ", " + c.what);
      write("mine.txt", c.text);
      const Outcome r =
          run_workbench({"verify", "mine.txt", "--product", product, "--com1", sim.path}, dir);
      if (c.diff.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "The controller holds this program.\n");
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "--- mine.txt\n+++ controller\n" + c.diff);
        EXPECT_NE(r.err.find(" differ"), std::string::npos) << r.err;
      }
    }
  }
  // From standard input too; and a wrong command line.
  const Outcome piped =
      run_workbench({"verify", "-", "--com1", sim.path}, dir, -1, dir + "/prog.txt");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(run_workbench({"verify"}, dir).status, 2);
  EXPECT_EQ(run_workbench({"verify", "a", "b"}, dir).status, 2);
  sim.stop();

  // A silent controller, and one that hangs up while it lists: exit 1, nothing compared.
  CtlsimOptions silent;
  silent.quiet = true;
  silent.silent = true;
  ASSERT_TRUE(sim.start(silent));
  Outcome r = run_workbench({"verify", "prog.txt", "--com1", sim.path}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  sim.stop();
  for (const char* product : {"other", "730"}) {
    SCOPED_TRACE(product);
    CtlsimOptions hangs;
    hangs.quiet = true;
    hangs.sample = true;
    hangs.hangup_after = 2 + 4;  // the port check's two blanks, then the command's start
    ASSERT_TRUE(sim.start(hangs));
    r = run_workbench({"verify", "prog.txt", "--product", product, "--com1", sim.path}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err.rfind("workbench: the line to the controller was lost: COM1 (" + sim.path + ") ", 0),
        0u)
        << r.err;
    EXPECT_NE(r.err.find("Nothing was compared."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    sim.stop();
  }
}

// `workbench ports`: a line for each serial device of this machine (whatever it has), then what
// COM1 and COM2 stand for and which of the option, the environment and the default says so.
TEST_F(SubcommandTest, PortsListsTheDevicesThenWhatComOneAndTwoStandFor) {
  ::setenv("WORKBENCH_COM1", "socket://plant-box:4001", 1);
  Outcome set = run_workbench({"ports", "--com2", "rfc2217://[::1]:2217"}, dir);
  ::unsetenv("WORKBENCH_COM1");
  Outcome plain = run_workbench({"ports"}, dir);
  for (const Outcome& r : {set, plain}) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> got;
  std::istringstream in(set.out);
  for (std::string line; std::getline(in, line);) got.push_back(line);
  ASSERT_GE(got.size(), 3u) << set.out;
  EXPECT_EQ(got[got.size() - 2], "COM1 = socket://plant-box:4001 (WORKBENCH_COM1)");
  EXPECT_EQ(got[got.size() - 1], "COM2 = rfc2217://[::1]:2217 (--com2)");
  for (size_t i = 0; i + 2 < got.size(); i++)
    EXPECT_TRUE(got[i].rfind("/dev/", 0) == 0 ||
                got[i] == "No serial devices found on this machine.")
        << got[i];
  EXPECT_NE(plain.out.find("\nCOM1 = /dev/ttyS0 (the default)\nCOM2 = /dev/ttyS1 (the default)\n"),
            std::string::npos)
      << plain.out;
}

// What python3-dbfread, an independent reader, makes of the table: "live" and "deleted" lines.
std::string dbfread(const std::string& path) {
  std::string cmd =
      "/usr/bin/python3 " WB_SOURCE_DIR "/tests/dbase/read_with_dbfread.py '" + path + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line = buf;
    if (line.rfind("live", 0) == 0 || line.rfind("deleted", 0) == 0) out += line;
  }
  pclose(p);
  return out;
}

TEST_F(SubcommandTest, TheLibraryFromTheShell) {
  // Looking in a folder without a library finds nothing and makes no library there.
  Outcome none = run_workbench({"library", "list"}, dir);
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(run_workbench({"library", "show", "x"}, dir).status, 1);
  EXPECT_EQ(run_workbench({"library", "delete", "x"}, dir).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/PROG.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/PROG.NDX"));

  const std::string program = "1XE3 1XD3\r\n1A10 1G 1XT\r\n";
  write("p.txt", program);
  write("q.txt", "1XE4 1XD4\r\n1G 1XT\r\n");
  EXPECT_EQ(run_workbench({"library", "save", "Bench", "p.txt"}, dir).status, 0);
  EXPECT_EQ(run_workbench({"library", "save", "other", "q.txt"}, dir).status, 0);
  Outcome again = run_workbench({"library", "save", "bench", "q.txt"}, dir);
  EXPECT_EQ(again.status, 1);  // a program of that name stays unless --replace
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;

  Outcome list = run_workbench({"library", "list"}, dir);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "BENCH\nOTHER\n");
  Outcome show = run_workbench({"library", "show", "bench"}, dir);
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, program);
  // A backup that cannot be written (a full disk) is a failure, not an empty file and 0.
  if (std::filesystem::exists("/dev/full"))
    for (const char* args : {"library show bench", "library list"}) {
      const std::string cmd =
          "cd '" + dir + "' && '" + WORKBENCH + "' " + args + " > /dev/full 2>/dev/null";
      const int st = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << args << ": " << st;
    }

  // The table as another reader sees it: both programs, each naming a file that holds it.
  const std::string table = dbfread(dir + "/PROG.DBF");
  EXPECT_NE(table.find("live BENCH"), std::string::npos) << table;
  EXPECT_NE(table.find("live OTHER"), std::string::npos) << table;

  EXPECT_EQ(run_workbench({"library", "save", "other", "p.txt", "--replace"}, dir).status, 0);
  EXPECT_EQ(run_workbench({"library", "show", "OTHER"}, dir).out, program);
  EXPECT_EQ(run_workbench({"library", "delete", "bench"}, dir).status, 0);
  EXPECT_EQ(run_workbench({"library", "list"}, dir).out, "OTHER\n");
  EXPECT_EQ(run_workbench({"library", "show", "bench"}, dir).status, 1);
  EXPECT_EQ(run_workbench({"library", "delete", "bench"}, dir).status, 1);
  const std::string after = dbfread(dir + "/PROG.DBF");
  EXPECT_NE(after.find("deleted BENCH"), std::string::npos) << after;
  EXPECT_EQ(after.find("live BENCH"), std::string::npos) << after;
  EXPECT_EQ(run_workbench({"library", "save", "a-name-far-too-long", "p.txt"}, dir).status, 2);
  // Names in the code page, as the Save form stores what is typed there; shown as UTF-8.
  EXPECT_EQ(run_workbench({"library", "save", "\xc3\x84rger", "p.txt"}, dir).status, 0);
  EXPECT_NE(slurp(dir + "/PROG.DBF").find("\x8eRGER"), std::string::npos)
      << "the table holds the code page's A-umlaut, 0x8E";
  EXPECT_EQ(run_workbench({"library", "list"}, dir).out, "OTHER\n\xc3\x84RGER\n");
  EXPECT_EQ(run_workbench({"library", "show", "\xc3\x84rger"}, dir).out, program);
  for (const char* bad : {"   ", "tab\there",
                          "\xe2\x82\xac"
                          "1",
                          "\xff"})
    EXPECT_EQ(run_workbench({"library", "save", bad, "p.txt"}, dir).status, 2) << bad;
  EXPECT_EQ(run_workbench({"library", "show"}, dir).status, 2);
}

TEST_F(SubcommandTest, CtrlCStopsAnUploadWithTheControllersStop) {
  CtlsimOptions o;
  o.quiet = true;
  o.rate = 960;
  ASSERT_TRUE(sim.start(o));
  // A program whose listing takes a few seconds at 9600 baud.
  std::string program;
  for (int n = 1; n <= 3; n++) {
    program += "1XE" + std::to_string(n) + " 1XD" + std::to_string(n) + "\r\n";
    for (int line = 0; line < 8; line++)
      program += "1A1000 1A1000 1A1000 1A1000 1A1000 1A1000 1A1000 1A1000 1A1000 1A1000\r\n";
    program += "1XT\r\n";
  }
  write("big.txt", program);
  ASSERT_EQ(run_workbench({"download", "big.txt", "--com1", sim.path}, dir).status, 0);
  Outcome r = run_workbench({"upload", "1LIST", "--com1", sim.path}, dir, 1300);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped; what arrived is kept"), std::string::npos) << r.err;
  EXPECT_GT(r.out.size(), 200u);
  EXPECT_LT(r.out.size(), program.size() - 500);
  // The controller got the stop: the line is quiet again, so the next check passes.
  Outcome check = run_workbench({"check", "--com1", sim.path}, dir);
  EXPECT_EQ(check.status, 0) << check.err;
}

TEST_F(SubcommandTest, TheTerminalAndADownloadFromStandardInput) {
  CtlsimOptions o;
  o.quiet = true;
  o.rate = 960;
  ASSERT_TRUE(sim.start(o));
  write("in.txt", "1XE5 1XD5\r\n1A10 1G\r\n1XT\r\n");
  Outcome d = run_workbench({"download", "-", "--com1", sim.path}, dir, -1, dir + "/in.txt");
  EXPECT_EQ(d.status, 0) << d.err;
  // The terminal: what is typed goes out, the controller's echo and answer come back.
  write("keys.txt", "1XDIR ");
  Outcome t = run_workbench({"terminal", "--com1", sim.path}, dir, -1, dir + "/keys.txt");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, "1XDIR \r\n*SEQ 005 SIZE 00012\r\n>");
  // Ctrl-] leaves at once; what follows it is not sent.
  write("keys.txt",
        "1XU5 \x1d"
        "1XE5 ");
  t = run_workbench({"terminal", "--com1", sim.path}, dir, -1, dir + "/keys.txt");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out.find("1XE5"), std::string::npos) << t.out;
  Outcome dir_list =
      run_workbench({"upload", "--directory", "--product", "wt", "--com1", sim.path}, dir);
  EXPECT_EQ(dir_list.out, "5 12\n");  // the erase after Ctrl-] never went out
}

TEST_F(SubcommandTest, TheEditorsLimitIsOnTheTextNotOnTheFile) {
  // A CR LF file a full editor saved is larger than the editor but its text fits; a text that
  // does not fit is refused with a message for a script (no key to press).
  std::string fits, too_big;
  while (fits.size() < size_t(editor_capacity) + 1000) fits += "1A5 1V5 1D2000 1G\r\n";
  while (too_big.size() < size_t(editor_capacity) + 1000) too_big += "1A5 1V5 1D2000 1G\n";
  write("fits.txt", fits);
  write("big.txt", too_big);
  // Taken: the download goes on to the port (which is not there).
  Outcome d = run_workbench({"download", "fits.txt", "--com1", "/dev/no-such-port"}, dir);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err.find("larger than"), std::string::npos) << d.err;
  EXPECT_NE(d.err.find("/dev/no-such-port"), std::string::npos) << d.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"download", "big.txt", "--com1", "/dev/no-such-port"},
        std::vector<std::string>{"library", "save", "BIG", "big.txt"}}) {
    Outcome r = run_workbench(args, dir);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("big.txt: larger than the editor holds"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Press any key"), std::string::npos) << r.err;
  }
  EXPECT_EQ(run_workbench({"library", "save", "FITS", "fits.txt"}, dir).status, 0);
  // Bytes the editor cannot hold would become "?", as Import says: a script's save is refused
  // rather than store other bytes than it was given.
  write("odd.txt", std::string("1A1\0 1G\x1a\r\n", 10));
  Outcome odd = run_workbench({"library", "save", "ODD", "odd.txt"}, dir);
  EXPECT_EQ(odd.status, 1) << odd.err;
  EXPECT_NE(odd.err.find("odd.txt: 2 bytes the editor cannot hold became \"?\""), std::string::npos)
      << odd.err;
  EXPECT_NE(odd.err.find("odd.txt: nothing stored"), std::string::npos) << odd.err;
  EXPECT_EQ(run_workbench({"library", "show", "ODD"}, dir).status, 1);
  // Sent to the controller, the marks would be inside its commands: refused.
  Outcome sent = run_workbench({"download", "odd.txt", "--com1", "/dev/no-such-port"}, dir);
  EXPECT_EQ(sent.status, 1);
  EXPECT_NE(sent.err.find("odd.txt: not sent"), std::string::npos) << sent.err;
}

TEST_F(SubcommandTest, AReaderThatEndsEarlyEndsTheTerminalQuietly) {
  // `| head`: the closed pipe ends the session with 0, not the program by SIGPIPE.
  CtlsimOptions o;
  o.quiet = true;
  ASSERT_TRUE(sim.start(o));
  const std::string cmd = "bash -c \"printf '1DUMP 100000 ' | '" + WORKBENCH +
                          "' terminal --com1 '" + sim.path +
                          "' 2>/dev/null | head -c 10 >/dev/null; exit \\${PIPESTATUS[1]}\"";
  const int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(SubcommandTest, ATerminalWhoseLineHangsUpFails) {
  // The adapter pulled while the terminal runs: a script must tell that from Ctrl-].
  FakeLine line;
  ASSERT_TRUE(line.open());
  line.hangup_after = 2 + 6;  // the port check's two blanks, then the keys
  write("keys.txt", "1XDIR ");
  Outcome t = run_workbench({"terminal", "--com1", line.slave_path}, dir, -1, dir + "/keys.txt");
  EXPECT_EQ(t.status, 1) << t.err;
  EXPECT_NE(t.err.find("the line to the controller was lost"), std::string::npos) << t.err;
}

// Every received line's text after its time stamp ("" for a line without one).
std::vector<std::string> after_stamps(const std::string& text, const std::string& line_end) {
  static const std::regex stamp("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} ");
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(line_end, at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    lines.push_back(std::regex_search(line, stamp) ? line.substr(13) : "no stamp: " + line);
    at = end + line_end.size();
  }
  return lines;
}

TEST_F(SubcommandTest, TheTerminalsTimeStampsHexViewAndLog) {
  CtlsimOptions o;
  o.quiet = true;
  o.sample = true;
  o.rate = 960;
  ASSERT_TRUE(sim.start(o));
  write("keys.txt", "1XDIR ");
  Outcome t =
      run_workbench({"terminal", "--timestamps", "--com1", sim.path}, dir, -1, dir + "/keys.txt");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(after_stamps(t.out, "\r\n"),
            (std::vector<std::string>{"1XDIR ", "*SEQ 001 SIZE 00044", "*SEQ 002 SIZE 00050",
                                      "*SEQ 007 SIZE 00027", ">"}))
      << t.out;
  t = run_workbench({"terminal", "--hex", "--com1", sim.path}, dir, -1, dir + "/keys.txt");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out,
            "31 58 44 49 52 20 0D 0A \n"
            "2A 53 45 51 20 30 30 31 20 53 49 5A 45 20 30 30 \n"
            "30 34 34 0D 0A \n"
            "2A 53 45 51 20 30 30 32 20 53 49 5A 45 20 30 30 \n"
            "30 35 30 0D 0A \n"
            "2A 53 45 51 20 30 30 37 20 53 49 5A 45 20 30 30 \n"
            "30 32 37 0D 0A \n"
            "3E ");
  t = run_workbench(
      {"terminal", "--hex", "--timestamps", "--log", "session.log", "--com1", sim.path}, dir, -1,
      dir + "/keys.txt");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(after_stamps(t.out, "\n").front(), "31 58 44 49 52 20 0D 0A ") << t.out;
  const std::string log = slurp(dir + "/session.log");
  const std::string header = "# workbench session log, COM1 (" + sim.path + "), ";
  ASSERT_EQ(log.rfind(header, 0), 0u) << log;
  const size_t body = log.find("typed\n") + 6;
  EXPECT_EQ(after_stamps(log.substr(body), "\n"),
            (std::vector<std::string>{"< 1XDIR ", "< *SEQ 001 SIZE 00044", "< *SEQ 002 SIZE 00050",
                                      "< *SEQ 007 SIZE 00027", "< >", "> 1XDIR ", "no stamp: "}))
      << log;
  // A log that cannot be written is said before anything is sent; a --log without a name is
  // a wrong command line.
  std::filesystem::create_directory(dir + "/folder");
  t = run_workbench({"terminal", "--log", "folder", "--com1", sim.path}, dir, -1,
                    dir + "/keys.txt");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err, "workbench: cannot write the log: folder is a folder.\n");
  EXPECT_EQ(run_workbench({"terminal", "--log"}, dir).status, 2);

  // A log whose disk fills (a file size limit stands in for it) stops, said at once; the
  // session goes on to its end on standard output, and ends as a failure.
  std::string many;
  for (int i = 0; i < 20; i++) many += "1XDIR ";
  write("many.txt", many);
  const ProgramRun full =
      run_program({"/bin/sh", "-c", "ulimit -f 1 && trap '' XFSZ && exec \"$0\" \"$@\"", WORKBENCH,
                   "terminal", "--log", "full.log", "--com1", sim.path},
                  dir, dir + "/many.txt");
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_EQ(full.err,
            "workbench: the log full.log stopped: File too large; what comes after is not in it\n");
  const std::string cut = slurp(dir + "/full.log");
  EXPECT_EQ(cut.rfind(header, 0), 0u) << cut;
  EXPECT_LE(cut.size(), 1024u);
  const auto listings = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find("*SEQ 007", at)) != std::string::npos; at++) n++;
    return n;
  };
  EXPECT_GT(listings(full.out), listings(cut) + 1) << "the session went on past the log";
}

// --reconnect: a device that is not there yet is waited for, and so is one that goes away; the
// session goes on each time it is back, and keys typed meanwhile are not sent.
TEST_F(SubcommandTest, TheTerminalWaitsForALostLineWithReconnect) {
  const std::string link = dir + "/ctl", fifo = dir + "/keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int keys = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(keys, 0);
  CtlsimOptions o;
  o.quiet = true;
  o.rate = 960;
  o.link = link;
  o.sample = true;
  int step = 0;
  int64_t step_at = clock_now_us();
  auto during = [&] {
    const std::string err = slurp(dir + "/.err"), out = slurp(dir + "/.out");
    const int64_t now = clock_now_us();
    auto next = [&] {
      step++;
      step_at = now;
    };
    if (step == 0 && err.find("waiting for COM1 (" + link + ")") != std::string::npos) {
      ASSERT_TRUE(sim.start(o));
      next();
    } else if (step == 1 && err.find("the line is back") != std::string::npos) {
      ASSERT_EQ(::write(keys, "1XDIR ", 6), 6);
      next();
    } else if (step == 2 && out.find("SEQ 007") != std::string::npos) {
      sim.stop();  // the controller goes away
      next();
    } else if (step == 3 && err.find("waiting for it") != std::string::npos) {
      ASSERT_EQ(::write(keys, "1XE5 ", 5), 5);  // not sent: the line is lost
      next();
    } else if (step == 4 && err.find("are not sent") != std::string::npos) {
      ASSERT_TRUE(sim.start(o));  // again, on the same link path
      next();
    } else if (step == 5 && err.rfind("the line is back") > err.find("waiting for it")) {
      ASSERT_EQ(::write(keys, "1XDIR ", 6), 6);
      next();
    } else if (step == 6 && out.rfind("SEQ 007") > out.find("SEQ 007")) {
      ASSERT_EQ(::write(keys, "\x1d", 1), 1);  // Ctrl-]
      next();
    } else if (now - step_at > 10000000) {
      ADD_FAILURE() << "stuck at step " << step << "\n" << err;
      if (::write(keys, "\x1d", 1) != 1) step = 99;
      step_at = now;
    }
  };
  Outcome t = run_workbench({"terminal", "--reconnect", "--com1", link}, dir, -1, fifo, during);
  ::close(keys);
  EXPECT_EQ(step, 7) << t.err;
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out.find("1XE5"), std::string::npos) << "sent while the line was lost: " << t.out;
  EXPECT_NE(t.err.find("keys typed while the line is lost are not sent"), std::string::npos);
}

// A line that hangs up in the middle of each command (ctlsim --hangup-after): each ends at once
// with the message of the screens, the device's reason, and what was kept; exit 1.
TEST_F(SubcommandTest, AHangUpEndsEveryCommandAtOnceSayingWhatWasKept) {
  std::string program;
  for (int i = 0; i < 50; i++) program += "1A10 1V5 1G\r\n";  // 12 bytes a line as sent
  write("prog.txt", program);
  struct Case {
    std::vector<std::string> args;
    long hangup_after;  // the port check's two blanks, then more
    std::string kept;   // the line after the message
  } cases[] = {
      {{"check"}, 1, ""},
      {{"download", "prog.txt"}, 2 + 8 * 12 + 6, kept_lines(8, 50)},
      {{"upload"}, 2 + 3, "Nothing arrived."},
      {{"upload", "--directory", "--product", "730"}, 2 + 3, "Nothing arrived."},
      {{"upload", "--variables", "--product", "730"},
       2 + 3 * 6 + 3,
       "bytes that arrived: it is partial."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    CtlsimOptions o;
    o.quiet = true;
    o.sample = true;
    o.rate = 960;
    o.hangup_after = c.hangup_after;
    ASSERT_TRUE(sim.start(o));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--com1", sim.path});
    const int64_t started = clock_now_us();
    Outcome r = run_workbench(args, dir);
    // Fifty variables waited for one by one after the hang-up took 48 s.
    EXPECT_LT(clock_now_us() - started, 5000000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(
        r.err.rfind("workbench: the line to the controller was lost: COM1 (" + sim.path + ") ", 0),
        0u)
        << r.err;
    if (!c.kept.empty()) {
      EXPECT_NE(r.err.find(c.kept), std::string::npos) << r.err;
    }
    // A partial text still goes out: it is what arrived.
    if (c.args.back() == "--variables") {
      EXPECT_EQ(r.out.rfind("1VAR1=+12.500\r\n1VAR2=-3.000\r\n", 0), 0u) << r.out;
    }
    sim.stop();
  }
}

// The terminal with its input open (a person at the keyboard, a pipe that stays open): keys typed
// in one burst go out and their answer comes back at once, and a hang-up ends the session
// without waiting for the input to end.
TEST_F(SubcommandTest, TheTerminalSendsABurstAtOnceAndNoticesAHangUpWhileItsInputIsOpen) {
  const std::string fifo = dir + "/keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int keys = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // open for the whole run
  ASSERT_GE(keys, 0);
  CtlsimOptions o;
  o.quiet = true;
  o.sample = true;
  o.rate = 960;
  o.hangup_after = 2 + 6 + 20 + 5;  // a burst, twenty keys, then five more
  ASSERT_TRUE(sim.start(o));
  const std::string twenty = "abcdefghijklmnopqrst";
  const std::string answer =
      "1XDIR \r\n*SEQ 001 SIZE 00044\r\n*SEQ 002 SIZE 00050\r\n"
      "*SEQ 007 SIZE 00027\r\n>";
  int step = 0;
  int64_t answered_at = 0, hung_up_at = 0;
  auto during = [&] {
    const std::string out = slurp(dir + "/.out");
    if (step == 0) {
      ASSERT_EQ(::write(keys, "1XDIR ", 6), 6);
      step = 1;
    } else if (step == 1 && out == answer) {
      answered_at = clock_now_us();
      ASSERT_EQ(::write(keys, twenty.data(), twenty.size()), ssize_t(twenty.size()));
      step = 2;
    } else if (step == 2 && out == answer + twenty) {
      ASSERT_EQ(::write(keys, "12345", 5), 5);  // the last one hangs the line up
      hung_up_at = clock_now_us();
      step = 3;
    }
  };
  const int64_t started = clock_now_us();
  Outcome t = run_workbench({"terminal", "--com1", sim.path}, dir, 20000, fifo, during);
  ::close(keys);
  EXPECT_EQ(step, 3) << "what came back: " << t.out;
  EXPECT_GT(answered_at, 0);
  EXPECT_LT(answered_at - started, 3000000) << "the burst waited for another key";
  EXPECT_EQ(t.status, 1) << t.err;
  EXPECT_NE(t.err.find("the line to the controller was lost: COM1 ("), std::string::npos) << t.err;
  EXPECT_LT(clock_now_us() - hung_up_at, 5000000) << "the hang-up waited for the input's end";
}

// A check that fails says first what is wrong, names the device and gives the advice in
// brackets: a controller that is silent or garbled, a missing device, one held by another
// program, one this user may not open, and the default port nobody named.
TEST_F(SubcommandTest, ACheckThatFailsSaysWhatIsWrongFirstAndNamesTheDevice) {
  Ctlsim garbled;
  CtlsimOptions o;
  o.quiet = true;
  o.silent = true;
  ASSERT_TRUE(sim.start(o));
  o.silent = false;
  o.garble = true;
  ASSERT_TRUE(garbled.start(o));
  Ctlsim held;
  o.garble = false;
  ASSERT_TRUE(held.start(o));
  serial_set_port_path(1, held.path.c_str());
  ASSERT_EQ(xc_link(1, 0), 0) << xc_last_error();  // another program has it
  const struct {
    std::string prefix;  // how it is run ("" this user, else runuser as nobody)
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"",
       {"--com1", sim.path},
       "The controller does not answer on COM1 (" + sim.path +
           ") (check the cable, the baud rate and the device address)"},
      {"",
       {"--com1", garbled.path},
       "The controller's reply is garbled on COM1 (" + garbled.path +
           ") (check the baud rate, data bits, parity and stop bits)"},
      {"",
       {"--com1", "/dev/no-such-port"},
       "COM1 (/dev/no-such-port) does not exist (is the adapter plugged in?)"},
      {"", {"--com1", held.path}, "COM1 (" + held.path + ") is in use by another program"},
      {"runuser -u nobody -- ",
       {"--com1", sim.path},
       "No permission for COM1 (" + sim.path + ") ("},
      {"env -u WORKBENCH_COM1 ", {}, "COM1 (/dev/ttyS0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    if (!c.prefix.empty() && c.prefix.rfind("runuser", 0) == 0 && ::geteuid() != 0) continue;
    std::string cmd = "cd / && " + c.prefix + "'" + WORKBENCH + "' check";
    for (const std::string& a : c.args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    std::string said;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    const int st = pclose(p);
    EXPECT_EQ(WEXITSTATUS(st), 1) << said;
    if (c.args.empty())  // whatever the default port does here, it is named
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    else
      EXPECT_EQ(said.rfind("workbench: " + c.says, 0), 0u) << said;
  }
  xc_exit();
  xc_entr(16);
  serial_set_port_path(1, nullptr);
}

// The same fact gives the same status whichever upload meets it: a controller without
// sequences has an empty directory and an empty set of sequences (0); a sequence asked for by
// number is not there (1). And the default command is the shipped one at the device address.
TEST_F(SubcommandTest, UploadsAgreeOnWhatAControllerHoldsAndUseItsAddress) {
  CtlsimOptions o;
  o.quiet = true;
  ASSERT_TRUE(sim.start(o));  // no sequences
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--directory"}, 0},
      {{"--all-sequences"}, 0},
      {{"--all-sequences", "-o", "all.txt"}, 0},
      {{"--sequence", "3"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"upload", "--product", "730", "--com1", sim.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run_workbench(args, dir);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err.rfind("workbench: no sequences defined\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/all.txt"));
  EXPECT_EQ(slurp(dir + "/all.txt"), "");

  sim.stop();
  o.address = 5;
  o.sample = true;
  ASSERT_TRUE(sim.start(o));
  Outcome listing = run_workbench({"upload", "--address", "5", "--com1", sim.path}, dir);
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_EQ(listing.out.rfind("5XE1 5XD1\r\n", 0), 0u) << listing.out;
}

}  // namespace
