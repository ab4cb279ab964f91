// The shared pieces of the workbench end-to-end tests: MSG.DBF as shipped beside the program,
// the string and file helpers, and the fixture base's fresh folder, made and removed.
#include "tests/e2e/workbench_e2e.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;

std::vector<std::string> shipped_messages(const std::string& program) {
  fs::path file = fs::path(program).parent_path() / ".." / "share" / "workbench" / "MSG.DBF";
  std::ifstream in(file);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, 80));
  }
  lines.resize(64);
  return lines;
}

std::string padded(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool full_screen_window(const std::string& capture) {
  return capture_line(capture, 0).rfind("\xe2\x95\x94", 0) == 0 &&  // ╔
         capture_line(capture, 24).rfind("\xe2\x95\x9a", 0) == 0;   // ╚
}

bool pass_start_screen(TmuxSession& tmux) {
  if (!tmux.wait_for(full_screen_window)) return false;
  tmux.send("Enter");
  return true;
}

bool pass_end_screen(TmuxSession& tmux) { return pass_start_screen(tmux); }

WorkbenchE2e::WorkbenchE2e(std::string program, int message, std::string what, std::string tag)
    : program_(std::move(program)),
      what_(std::move(what)),
      tag_(std::move(tag)),
      message_(message) {}

void WorkbenchE2e::SetUp() {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct stat st;
  ASSERT_EQ(stat(program_.c_str(), &st), 0) << program_ << " was not built";
  messages = shipped_messages(program_);
  ASSERT_FALSE(trimmed(messages[size_t(message_)]).empty())
      << "no " << what_ << " in the shipped MSG.DBF";
  std::string tmpl = "/tmp/wb-" + tag_ + "-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  folder = tmpl;
}

// A program that a failed check left running dies with its tmux server, and may still be
// writing into the folder for a moment.
void WorkbenchE2e::TearDown() {
  std::error_code ec;
  for (int i = 0; i < 100 && !folder.empty() && fs::exists(folder, ec); i++) {
    fs::remove_all(folder, ec);
    if (ec) usleep(20000);
  }
}
