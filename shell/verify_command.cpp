// `workbench verify FILE|-`: whether the controller holds the program of a text file, as the
// editor's Alt-V asks it.
#include <cstdio>
#include <string>

#include "link/line_lost.h"
#include "link/verify.h"
#include "shell/command_entry.h"
#include "shell/command_messages.h"
#include "shell/command_port.h"
#include "shell/program_input.h"

namespace {

// The table's most_words sets only the upper limit. The lower one is set here, and run_verify
// relies on it when it takes words[0] without a test.
std::string check_verify_words(const CommandArgs& args) {
  if (args.words.empty()) return "verify wants a file name (or - for standard input)";
  return "";
}

// Why nothing was compared; 1.
int not_compared(const ControllerProgram& p) {
  switch (p.end) {
    case ControllerFetch::no_reply:
      return command_fail("no reply from the controller: nothing to compare");
    case ControllerFetch::stopped:
      return command_fail("stopped: nothing was compared");
    case ControllerFetch::lost:
      return fail_lost("Nothing was compared.");
    case ControllerFetch::full:
      return command_fail("the controller holds more than the editor does: not compared");
    case ControllerFetch::no_directory:
      return command_fail("no directory: a wrong device address, or a product without sequences");
    case ControllerFetch::cut_short:
      return command_fail(p.cut + " was cut short: not compared");
    // Listed to complete the switch; run_verify comes here only for the other ends.
    case ControllerFetch::done:
      break;
  }
  return 1;
}

int run_verify(const CommandArgs& args) {
  const std::string& name = args.words[0];
  // Into a text as the editor holds it, so that the commands are those the download sends.
  const EditBufferPtr eb = read_program_text(name, "not compared");
  // The file is read and split into commands before the line is checked, so a file that cannot be
  // read costs no traffic with the controller.
  if (!eb) return 1;
  const std::vector<ProgramCommand> ours = text_commands(eb.get(), LineNumbering::file);
  if (!check_line()) return 1;
  const ControllerProgram theirs = fetch_controller_program(show_bytes);
  end_progress();
  // A program that came only in part is not compared, since each command that did not arrive would
  // show up as a difference.
  if (theirs.end != ControllerFetch::done) return not_compared(theirs);
  const std::vector<CommandRun> runs = compare_commands(ours, theirs.commands);
  // Each run marks a stretch where the two command lists differ, so no runs means they are equal.
  if (runs.empty()) {
    std::puts("The controller holds this program.");
    return 0;
  }
  const std::string diff = unified_command_diff(
      ours, theirs.commands, runs, name == "-" ? "standard input" : name, "controller");
  // The diff goes to standard output and the count below to standard error, so redirected output
  // holds the diff alone.
  std::fputs(diff.c_str(), stdout);
  const size_t rows = difference_rows(ours, theirs.commands, runs).size();
  // The verb's ending is the reverse of the noun's: "1 command differs", "3 commands differ".
  std::fprintf(stderr, "workbench: %zu command%s differ%s\n", rows, rows == 1 ? "" : "s",
               rows == 1 ? "s" : "");
  // The same status as a failed fetch; a script tells the two apart by the diff on standard
  // output.
  return 1;
}

}  // namespace

const CommandEntry VERIFY_COMMAND = {
    .name = "verify",
    .overview = "  verify FILE|-           whether the controller holds a program text file\n",
    .help =
        "Usage: workbench verify FILE|- [options]\n"
        "Fetches the controller's program as the upload does (the plain upload's command; with\n"
        "--product 730, vt or wt every sequence of the directory) and compares it command by\n"
        "command with the file (- : standard input) as the download sends it: blanks and line\n"
        "ends separate commands, remarks are left out, and the controller's side is taken as\n"
        "received (an underscore stays one). Exit 0 when the controller holds the program;\n"
        "1 when it differs, with the differences on standard output as a unified diff, one\n"
        "command a line, each hunk numbered by the file's line; 1 also when the line fails.\n",
    .options = {},
    .most_words = 1,
    .check_words = check_verify_words,
    .run = run_verify,
};
