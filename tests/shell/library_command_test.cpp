// `workbench library` as scripts use it, run as the real program: several at once on one
// library, on tables that something else damaged, on files that are no program files, and in
// folders that refuse a change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The command line that runs workbench with these arguments in dir, its output in files named
// after tag.
// Root writes into any folder: runs that must meet a folder's refusal run as nobody.
bool as_nobody = false;

std::string command(const std::vector<std::string>& args, const std::string& dir,
                    const std::string& tag) {
  std::string cmd = "cd " + quoted(dir) + " && " +
                    (as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                    quoted(WORKBENCH);
  for (const std::string& a : args) cmd += " " + quoted(a);
  return cmd + " </dev/null >" + quoted(dir + "/.out" + tag) + " 2>" + quoted(dir + "/.err" + tag);
}

Outcome run(const std::vector<std::string>& args, const std::string& dir) {
  Outcome r;
  const int st = std::system(command(args, dir, "").c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir + "/.out");
  r.err = slurp(dir + "/.err");
  return r;
}

// Every file of the folder (the runs' own output files aside) and its bytes.
std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (name.rfind(".out", 0) != 0 && name.rfind(".err", 0) != 0) files[name] = slurp(e.path());
  }
  return files;
}

class LibraryCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wb-library-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    as_nobody = false;
    ::chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // Saves programs A, B, C, D (texts "1A<n>\r\n") from the shell.
  void four_programs() {
    for (const char* name : {"A", "B", "C", "D"}) {
      write("p.txt", std::string("1A") + name + "\r\n");
      ASSERT_EQ(run({"library", "save", name, "p.txt"}, dir).status, 0);
    }
    std::filesystem::remove(dir + "/p.txt");
  }
  std::string dir;
};

TEST_F(LibraryCommandTest, ScriptsSavingAndListingAtOnceAllGetTheirTurn) {
  // Two scripts store 25 programs each while a third lists; none fails, nothing is lost.
  constexpr int PER_SCRIPT = 25;
  for (int s = 0; s < 2; s++)
    for (int i = 0; i < PER_SCRIPT; i++)
      write("s" + std::to_string(s) + "-" + std::to_string(i) + ".txt",
            "1A" + std::to_string(s * 100 + i) + " 1G\r\n");
  // And a full screen that keeps opening the library for a moment, so that the scripts meet
  // a held lock again and again.
  write("seed.txt", "1A0\r\n");
  ASSERT_EQ(run({"library", "save", "SEED", "seed.txt"}, dir).status, 0);
  const pid_t screen = fork();
  if (screen == 0) {
    while (!std::filesystem::exists(dir + "/stop")) {
      const int fd = ::open((dir + "/PROG.DBF").c_str(), O_RDONLY);
      if (fd >= 0 && ::flock(fd, LOCK_EX) == 0) usleep(20000);
      if (fd >= 0) ::close(fd);
      usleep(5000);
    }
    _exit(0);
  }
  std::vector<pid_t> scripts;
  for (int s = 0; s < 3; s++) {
    const pid_t pid = fork();
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < PER_SCRIPT; i++) {
        const std::string tag = std::to_string(s) + "-" + std::to_string(i);
        const std::vector<std::string> args =
            s < 2 ? std::vector<std::string>{"library", "save", "S" + tag, "s" + tag + ".txt"}
                  : std::vector<std::string>{"library", "list"};
        const int st = std::system(command(args, dir, tag).c_str());
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) failed++;
      }
      _exit(failed);
    }
    scripts.push_back(pid);
  }
  for (pid_t pid : scripts) {
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "runs that failed: " << WEXITSTATUS(st);
  }
  std::ofstream(dir + "/stop") << "stop";
  int st = 0;
  waitpid(screen, &st, 0);
  const Outcome list = run({"library", "list"}, dir);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2 * PER_SCRIPT + 1) << list.out;
  for (int s = 0; s < 2; s++)
    for (int i = 0; i < PER_SCRIPT; i += 6) {
      const std::string tag = std::to_string(s) + "-" + std::to_string(i);
      EXPECT_EQ(run({"library", "show", "S" + tag}, dir).out, slurp(dir + "/s" + tag + ".txt"));
    }
}

TEST_F(LibraryCommandTest, AHeldLibraryIsWaitedForOrRefusedAtOnceWithWaitZero) {
  four_programs();
  // Another run holds the library for a second and a half.
  const pid_t other = fork();
  if (other == 0) {
    const int fd = ::open((dir + "/PROG.DBF").c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    std::ofstream(dir + "/held") << "held";
    usleep(1500000);
    _exit(0);
  }
  while (!std::filesystem::exists(dir + "/held")) usleep(10000);
  std::filesystem::remove(dir + "/held");
  const auto started = std::chrono::steady_clock::now();
  const Outcome at_once = run({"library", "list", "--wait", "0"}, dir);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(at_once.status, 1);
  EXPECT_NE(at_once.err.find("Program Library In Use"), std::string::npos) << at_once.err;
  EXPECT_EQ(at_once.err.find("ress any key"), std::string::npos) << at_once.err;
  // A run with the default wait waits on and gets its turn.
  const Outcome waited = run({"library", "list"}, dir);
  EXPECT_EQ(waited.status, 0) << waited.err;
  int st = 0;
  ASSERT_EQ(waitpid(other, &st, 0), other);
  EXPECT_EQ(waited.out, "A\nB\nC\nD\n");
}

TEST_F(LibraryCommandTest, ADamagedTableIsRefusedByEveryCommandAndNothingIsWritten) {
  four_programs();
  const std::string good = slurp(dir + "/PROG.DBF");
  const uint32_t hlen = uint8_t(good[8]) | uint8_t(good[9]) << 8;
  const uint32_t rlen = uint8_t(good[10]) | uint8_t(good[11]) << 8;
  struct Damage {
    const char* what;
    std::string bytes;
    const char* said;
  };
  std::string flipped = good;
  flipped[hlen + rlen] ^= 0x01;  // record 2's deletion flag
  const Damage damages[] = {
      {"cut short", good.substr(0, hlen + 2 * rlen),
       "Table Cut Short: PROG.DBF holds 2 of 4 records"},
      {"a record flipped", flipped, "Record Damaged: PROG.DBF record 2"},
  };
  write("new.txt", "1A9\r\n");
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    write("PROG.DBF", d.bytes);
    std::filesystem::remove(dir + "/PROG.NDX");
    const auto before = folder(dir);
    const std::vector<std::vector<std::string>> commands = {
        {"library", "list"},
        {"library", "show", "A"},
        {"library", "save", "E", "new.txt"},
        {"library", "save", "A", "new.txt", "--replace"},
        {"library", "delete", "A"},
        {"library", "pack"}};
    for (const auto& args : commands) {
      const Outcome r = run(args, dir);
      EXPECT_EQ(r.status, 1) << args[1];
      EXPECT_NE(r.err.find(d.said), std::string::npos) << args[1] << ": " << r.err;
      EXPECT_EQ(r.err.find("ress any key"), std::string::npos) << r.err;
      EXPECT_EQ(folder(dir), before) << args[1] << " wrote into the folder";
    }
    const Outcome check = run({"library", "check"}, dir);
    EXPECT_EQ(check.status, 1);
    EXPECT_FALSE(check.out.empty());
    EXPECT_EQ(folder(dir), before) << "the check wrote into the folder";
  }
  // The repair keeps the damaged table, writes the sound records as they are, and takes in
  // the program files no record names: every program's text is in the library again.
  const Outcome repair = run({"library", "check", "--repair"}, dir);
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_EQ(slurp(dir + "/PROG.DBF.DAMAGED-1"), flipped);
  const Outcome list = run({"library", "list"}, dir);
  EXPECT_EQ(list.status, 0) << list.err;
  std::vector<std::string> names;
  std::istringstream lines(list.out);
  for (std::string l; std::getline(lines, l);) names.push_back(l);
  ASSERT_EQ(names.size(), 4u) << list.out;
  EXPECT_EQ(names[0].size(), 8u) << "B's file comes back under its own name";
  EXPECT_EQ(run({"library", "show", names[0]}, dir).out, "1AB\r\n");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
            (std::vector<std::string>{"A", "C", "D"}));
  const Outcome check = run({"library", "check"}, dir);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "The library is sound: 4 programs.\n");
}

TEST_F(LibraryCommandTest, WhatCannotBeDoneSafelyIsRefusedAndKeepsThePrograms) {
  four_programs();
  const Outcome listed = run({"library", "list"}, dir);
  // A program whose file became a FIFO or a link to a device is refused at once.
  std::string file_of_a;
  for (const auto& [name, bytes] : folder(dir))
    if (bytes == "1AA\r\n") file_of_a = name;
  ASSERT_FALSE(file_of_a.empty());
  std::filesystem::remove(dir + "/" + file_of_a);
  ASSERT_EQ(::mkfifo((dir + "/" + file_of_a).c_str(), 0644), 0);
  const auto started = std::chrono::steady_clock::now();
  Outcome r = run({"library", "show", "a"}, dir);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  std::filesystem::remove(dir + "/" + file_of_a);
  std::filesystem::create_symlink("/dev/zero", dir + "/" + file_of_a);
  r = run({"library", "show", "a"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::filesystem::remove(dir + "/" + file_of_a);
  write(file_of_a, "1AA\r\n");

  // A folder that takes no new file: a replace is refused rather than written in place, and a
  // delete that cannot remove the file keeps the program.
  write("new.txt", "1A9\r\n");
  if (::geteuid() == 0) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    as_nobody = true;
  }
  const auto before = folder(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  r = run({"library", "save", "B", "new.txt", "--replace"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Could Not Save Program"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("folder takes no new file"), std::string::npos) << r.err;
  r = run({"library", "delete", "C"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the program stays"), std::string::npos) << r.err;
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(folder(dir), before);
  EXPECT_EQ(run({"library", "list"}, dir).out, listed.out);
}

TEST_F(LibraryCommandTest, NamesAreMatchedAsTheScreenShowsThemAndPackRemovesDeletedOnes) {
  four_programs();
  // Another dBASE tool stored a name in lower case: the screen shows it, and so do the commands.
  std::string table = slurp(dir + "/PROG.DBF");
  const size_t at = table.find("D           ");
  ASSERT_NE(at, std::string::npos);
  table.replace(at, 11, "alpha lower");
  write("PROG.DBF", table);
  std::filesystem::remove(dir + "/PROG.NDX");
  EXPECT_EQ(run({"library", "show", "Alpha Lower"}, dir).out, "1AD\r\n");
  write("new.txt", "1A9\r\n");
  EXPECT_EQ(run({"library", "save", "ALPHA LOWER", "new.txt"}, dir).status, 1);
  EXPECT_EQ(run({"library", "save", "alpha LOWER", "new.txt", "--replace"}, dir).status, 0);
  EXPECT_EQ(run({"library", "show", "alpha lower"}, dir).out, "1A9\r\n");
  EXPECT_EQ(run({"library", "delete", "ALPHA lower"}, dir).status, 0);
  EXPECT_EQ(run({"library", "delete", "b"}, dir).status, 0);
  const std::string before_pack = slurp(dir + "/PROG.DBF");
  const Outcome pack = run({"library", "pack"}, dir);
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.out, "2 deleted programs removed\n");
  EXPECT_LT(slurp(dir + "/PROG.DBF").size(), before_pack.size());
  EXPECT_EQ(run({"library", "list"}, dir).out, "A\nC\n");
  EXPECT_EQ(run({"library", "check"}, dir).status, 0);
}

TEST_F(LibraryCommandTest, ATextTheEditorCannotHoldWholeIsNotStored) {
  // No blank to break at: the editor's screen breaks take room, so 32,768 bytes do not fit
  // the 32K editor. Nothing is stored, and the message says how much would.
  write("c32.txt", std::string(32768, 'A'));
  const Outcome r = run({"library", "save", "C32", "c32.txt"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing stored: the editor holds "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" of its 32768 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ress any key"), std::string::npos) << r.err;
  EXPECT_EQ(run({"library", "list"}, dir).out, "");
  // What fits is stored byte for byte as it comes back.
  write("c32.txt", std::string(30000, 'A') + "\r\n");
  ASSERT_EQ(run({"library", "save", "C32", "c32.txt"}, dir).status, 0);
  EXPECT_EQ(run({"library", "show", "C32"}, dir).out, std::string(30000, 'A') + "\r\n");
}

TEST_F(LibraryCommandTest, ALibraryGoesToAFolderAndBackIntoAnotherOneLineAProgram) {
  write("a.txt", "1A1 1G\r\n");
  write("e.txt", "caf\x82 \x14\n");  // é and ¶ in the code page, as files hold them
  ASSERT_EQ(run({"library", "save", "A B_C", "a.txt"}, dir).status, 0);
  ASSERT_EQ(run({"library", "save", ".CAF\xC3\x89", "a.txt"}, dir).status, 0);
  ASSERT_EQ(run({"library", "save", "E", "e.txt", "--wait", "0"}, dir).status, 0);
  Outcome r = run({"library", "export", "out"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ".CAF\xC3\x89 -> out/%2ECAF%90.txt\nA B_C -> out/A_B%5FC.txt\nE -> out/E.txt\n");
  EXPECT_EQ(slurp(dir + "/out/E.txt"), "caf\x82 \x14\r\n");  // the code page, as stored
  r = run({"library", "export", "out8", "--utf8", "--lf"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir + "/out8/E.txt"), "caf\xC3\xA9 \x14\n");

  // Into an empty folder, and again into the same one: the taken names are passed over.
  const std::string other = dir + "/other";
  std::filesystem::create_directory(other);
  r = run({"library", "import", dir + "/out8", "--utf8"}, other);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "%2ECAF%90.txt -> .CAF\xC3\x89\nA_B%5FC.txt -> A B_C\nE.txt -> E\n");
  for (const char* name : {".CAF\xC3\x89", "A B_C", "E"})
    EXPECT_EQ(run({"library", "show", name}, other).out, run({"library", "show", name}, dir).out)
        << name;
  write("out8/NEW.txt", "1A\xE2\x82\xAC\r\n");  // € is not in the code page
  r = run({"library", "import", dir + "/out8", "--utf8"}, other);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "workbench: %2ECAF%90.txt -> .CAF\xC3\x89: passed over: a program of that name is "
            "there already (--replace replaces it)\n"
            "workbench: A_B%5FC.txt -> A B_C: passed over: a program of that name is there "
            "already (--replace replaces it)\n"
            "workbench: E.txt -> E: passed over: a program of that name is there already "
            "(--replace replaces it)\n"
            "workbench: NEW.txt -> NEW: not done: line 1: the character \xE2\x82\xAC (U+20AC) "
            "is not in the code page\n");
  r = run({"library", "import", dir + "/out", "--replace"}, other);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "%2ECAF%90.txt -> .CAF\xC3\x89 (replaced)\nA_B%5FC.txt -> A B_C (replaced)\n"
            "E.txt -> E (replaced)\n");
  EXPECT_EQ(run({"library", "check"}, other).status, 0);

  // Wrong command lines.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"library", "import"},
                                               {"library", "import", "out", "--lf"},
                                               {"library", "export", "out", "--replace"},
                                               {"library", "list", "--utf8"},
                                               {"library", "export", "a", "b"}}) {
    r = run(args, dir);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args) << r.err;
  }
  // A folder that is no folder.
  r = run({"library", "export", "a.txt"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "workbench: cannot export the library (a.txt: not a folder)\n");
}

}  // namespace
