// `workbench download FILE|-`: a program text file sent as F3 sends the editor's text.
#include <cstdio>
#include <string>
#include <vector>

#include "link/download.h"
#include "link/line_lost.h"
#include "services/settings.h"
#include "shell/command_entry.h"
#include "shell/command_messages.h"
#include "shell/command_port.h"
#include "shell/program_input.h"

namespace {

void show_download(long sent, int percent) {
  if (!progress_shown()) return;
  char bar[41];
  for (int i = 0; i < 40; i++) bar[i] = i < percent * 40 / 100 ? '#' : '.';
  bar[40] = 0;
  std::fprintf(stderr, "\r[%s] %3d%% %7ld bytes sent", bar, percent, sent);
}

std::string check_download_words(const CommandArgs& args) {
  if (args.words.empty()) return "download wants a file name (or - for standard input)";
  return "";
}

int run_download(const CommandArgs& args) {
  const std::string& name = args.words[0];
  // Into a text as the editor holds it, so the bytes sent are those F3 sends. A "?" in place
  // of a byte would reach the controller inside a command the file does not hold: such a file
  // is not sent from a script (the editor shows the marks before F3).
  const EditBufferPtr eb = read_program_text(name, "not sent");
  if (!eb) return 1;
  if (!check_line()) return 1;
  std::vector<uint8_t> work(size_t(editor_capacity) + 1);
  const size_t length = download_prepare(eb.get(), work.data(), work.size());
  const DownloadResult r = download_send(work.data(), length, show_download, nullptr);
  end_progress();
  if (r.line_failed) return fail_lost(kept_lines(r.lines_sent, r.lines));
  if (r.stopped) {
    std::fprintf(stderr,
                 "workbench: stopped at the end of a line: the controller holds %ld of %ld "
                 "lines\n",
                 r.lines_sent, r.lines);
    return 1;
  }
  return 0;
}

}  // namespace

const CommandEntry DOWNLOAD_COMMAND = {
    .name = "download",
    .overview =
        "  download FILE|-         send a program text file as F3 sends the editor's text\n",
    .help =
        "Usage: workbench download FILE|- [options]\n"
        "Sends a program text file (- : standard input) as F3 sends the editor's text:\n"
        "line ends as CR, comments left out, pauses after XE, XT and XD, a final CR.\n"
        "Ctrl-C stops it at the end of a line (exit 1).\n",
    .options = {},
    .most_words = 1,
    .check_words = check_download_words,
    .run = run_download,
};
