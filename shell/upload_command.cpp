// `workbench upload`: the plain upload, and the advanced upload of the 730, VT and WT products
// (the sequence directory, sequences, variables).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/text_file.h"
#include "link/advanced_upload_fetch.h"
#include "link/line_lost.h"
#include "link/upload.h"
#include "platform/host/file_replace.h"
#include "platform/host/path_kind.h"
#include "services/popup.h"
#include "services/settings.h"
#include "shell/command_entry.h"
#include "shell/command_messages.h"
#include "shell/command_port.h"

namespace {

// What the upload was asked for.
struct UploadRequest {
  std::string command;  // the plain upload's command ("" for the default)
  std::string output;   // -o ("" or "-" for standard output)
  bool directory = false, all_sequences = false, variables = false;
  std::string sequence;  // --sequence N
  // One advanced option is enough to leave the plain upload. The sequence is kept as text so that
  // "" can mean not asked for, since 0 is a number the option accepts.
  bool advanced() const { return directory || all_sequences || variables || !sequence.empty(); }
};

UploadRequest request_of(const CommandArgs& args) {
  UploadRequest r;
  if (!args.words.empty()) r.command = args.words[0];
  r.output = args.value("-o");
  r.directory = args.has("--directory");
  r.all_sequences = args.has("--all-sequences");
  r.variables = args.has("--variables");
  // Through a number and back to text, which drops leading zeros: 007 becomes "7". The result is
  // later compared as a string with the directory's digits, so its form matters.
  if (args.has("--sequence"))
    r.sequence = std::to_string(std::atol(args.value("--sequence").c_str()));
  return r;
}

// A -o path that names no file to write (a folder, a device, a link to nothing, one too long
// for the system): the reason, not the writer's errno; 0 when it may be written. Asked before
// the controller is, and again before the write.
int refuse_output(const UploadRequest& o) {
  // Standard output has no path to check.
  if (o.output.empty() || o.output == "-") return 0;
  const std::string problem = path_kind_problem(o.output.c_str(), path_kind(o.output.c_str()));
  return problem.empty() ? 0 : command_fail("cannot write " + o.output, problem.c_str());
}

// The text in the program text file format, to standard output or the -o file.
int write_text(const EditBuffer* eb, const UploadRequest& o) {
  const std::string bytes = text_file_bytes(eb->text(), eb->length);
  if (o.output.empty() || o.output == "-") {
    // The flush belongs to the test: fwrite may only fill the buffer, and a full disk or a closed
    // pipe then shows up when the buffer is written out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout))
      return command_fail("cannot write the standard output", std::strerror(errno));
    return 0;
  }
  // The transfer lies between the first check and this one, and the path may have changed
  // meanwhile.
  if (const int refused = refuse_output(o)) return refused;
  std::string why;
  // Reached only with a text to write, so a run that ends earlier leaves an existing -o file as it
  // was.
  if (replace_file_contents(o.output.c_str(), bytes.data(), bytes.size(), &why) != 0)
    return command_fail("cannot write " + o.output, why.c_str());
  return 0;
}

bool advanced_product() {
  return settings.product_flags[PRODUCT_730] == 1 || settings.product_flags[PRODUCT_VT] == 1 ||
         settings.product_flags[PRODUCT_WT] == 1;
}

// The output path, the line and the memory for the text are settled before the command is sent, so
// that a refusal for one of them does not start a listing with nowhere to go.
int run_plain_upload(const UploadRequest& o) {
  char command[UPLOAD_COMMAND_LENGTH + 1];
  // At most 40 characters of the command are taken, and snprintf also keeps within the array.
  // Whatever upload_command() returns lives to the end of this statement, so the pointer is good
  // while it is read.
  std::snprintf(command, sizeof command, "%.40s",
                o.command.empty() ? upload_command().c_str() : o.command.c_str());
  trim_trailing_blanks(command);
  if (const int refused = refuse_output(o)) return refused;
  if (!check_line()) return 1;
  const EditBufferPtr eb = new_text();
  if (!eb) return command_fail("out of memory");
  if (!upload_send_command(command)) return fail_lost(KEPT_NOTHING_SHELL);
  const UploadResult r = upload_receive(eb.get(), show_bytes);
  end_progress();
  int status = 0;
  // Without a reply nothing is written. A lost line is named ahead of a stop, and silence is
  // blamed only when neither happened.
  if (!r.replied) {
    status = r.lost      ? fail_lost(KEPT_NOTHING_SHELL)
             : r.stopped ? command_fail("stopped; nothing arrived")
                         : command_fail("no reply from the controller");
  } else {
    if (r.full && !r.lost) std::fputs("workbench: the text is full; what fitted is kept\n", stderr);
    if (r.stopped) std::fputs("workbench: stopped; what arrived is kept\n", stderr);
    // Written even after a loss or a stop, so the part that arrived is not thrown away.
    status = write_text(eb.get(), o);
    // The loss replaces the write's status, so a partial text that was written well still ends as
    // a failure.
    if (r.lost) status = fail_lost(kept_bytes(eb->length));
    // An incomplete text gives 1 although the write succeeded, so a script does not take it for
    // the whole listing.
    if (status == 0 && (r.full || r.stopped)) status = 1;
  }
  return status;
}

int run_advanced_upload(const UploadRequest& o) {
  // A wrong product is a command line error, found before the port is touched.
  if (!advanced_product())
    return command_usage_error(
        "the directory, sequences and variables need --product 730, vt or wt");
  if (const int refused = refuse_output(o)) return refused;
  if (!check_line()) return 1;
  static DirectoryReader directory;
  // Variables alone need no directory: none is requested then, and the reader goes into the plan
  // unread.
  const bool needs_directory = o.directory || o.all_sequences || !o.sequence.empty();
  if (needs_directory) {
    send_directory_request();
    bool aborted = false;
    const DirectoryState s = read_directory(directory, &aborted);
    // Asked before the abort and the state are looked at; otherwise a lost line could be reported
    // as a wrong device address.
    if (line_lost()) return fail_lost(KEPT_NOTHING_SHELL);
    if (aborted) return command_fail("stopped");
    if (s == DirectoryState::incorrect)
      return command_fail("no directory: a wrong device address, or a product without sequences");
    // No sequences is an answer, not a failure: the directory is empty, and so is every
    // sequence of it; a sequence asked for by number is not there.
    if (s == DirectoryState::no_sequences) std::fputs("workbench: no sequences defined\n", stderr);
    if (directory.entries_dropped) std::fputs("workbench: only the first 100 are listed\n", stderr);
    if (directory.cut) std::fputs("workbench: a directory line was cut\n", stderr);
  }
  // The listing ends the run, so --directory wins when it is given along with --sequence,
  // --all-sequences or --variables.
  if (o.directory) {
    // The size is held as text; strtol drops leading blanks and zeros, so "00120" is printed as
    // 120.
    for (int i = 0; i < directory.count; i++)
      std::printf("%s %ld\n", directory_number_digits(directory.entries[i]),
                  std::strtol(directory.entries[i].size, nullptr, 10));
    return 0;
  }
  FetchPlan plan;
  plan.directory = &directory;
  plan.variables = o.variables;
  if (o.all_sequences) plan.sequence = FETCH_ALL_SEQUENCES;
  // Comes after --all-sequences, so a single number overrides it when both are given.
  if (!o.sequence.empty()) {
    // Stays negative until an entry matches. The plan takes the entry's index, not the sequence's
    // number: asking for 7 in a directory of 3, 7 and 12 gives 1.
    plan.sequence = -3;
    for (int i = 0; i < directory.count; i++)
      if (o.sequence == directory_number_digits(directory.entries[i])) plan.sequence = i;
    if (plan.sequence < 0) return command_fail("no sequence " + o.sequence + " in the directory");
  }
  const EditBufferPtr eb = new_text();
  if (!eb) return command_fail("out of memory");
  // There is nothing to ask the controller for, so the fetch is skipped, and a successful write
  // gives 0. With --variables the fetch still runs.
  if (plan.sequence == FETCH_ALL_SEQUENCES && directory.count == 0 && !plan.variables)
    return write_text(eb.get(), o);  // the empty text of an empty controller
  const FetchResult r = fetch_into(eb.get(), plan, show_bytes);
  end_progress();
  int status = 0;
  // The fetch put nothing into the text, so nothing is written and a file named by -o is not
  // replaced.
  if (!r.text_replaced) {
    status = r.end == FetchEnd::lost      ? fail_lost(KEPT_NOTHING_SHELL)
             : r.end == FetchEnd::aborted ? command_fail("stopped")
                                          : command_fail("no reply from the controller");
  } else if (r.end == FetchEnd::lost) {
    // The write's own status is dropped: it reports its failure itself, and the loss decides the
    // exit status.
    write_text(eb.get(), o);  // what arrived, then the failure
    status = fail_lost(kept_bytes(r.count));
  } else {
    if (r.end == FetchEnd::full)
      std::fputs("workbench: the text is full; what fitted is kept\n", stderr);
    if (r.end == FetchEnd::aborted)
      std::fputs("workbench: stopped; what arrived is kept\n", stderr);
    // Only the first cut item is named and the rest are counted: with three cut short, the message
    // gives the first "and 2 more".
    if (r.cut_short == 1)
      std::fprintf(stderr, "workbench: %s was cut short; what arrived is kept\n", r.first_cut);
    else if (r.cut_short > 1)
      std::fprintf(stderr, "workbench: %s and %d more were cut short; what arrived is kept\n",
                   r.first_cut, r.cut_short - 1);
    status = write_text(eb.get(), o);
    // As in the plain upload, a partial result is written but does not count as success. A failed
    // write keeps its own status.
    if (status == 0 && (r.end != FetchEnd::done || r.cut_short > 0)) status = 1;
  }
  return status;
}

int run_upload(const CommandArgs& args) {
  const UploadRequest o = request_of(args);
  return o.advanced() ? run_advanced_upload(o) : run_plain_upload(o);
}

// Lets "-" through, which refuse_output and write_text take as standard output.
bool file_name(const std::string& v) { return !v.empty(); }
bool sequence_number(const std::string& v) {
  long n = 0;
  // Only the range is checked here, 0 to 99999; n is thrown away, and request_of converts the text
  // again.
  return command_number(v, 0, 99999, &n);
}

}  // namespace

const CommandEntry UPLOAD_COMMAND = {
    .name = "upload",
    .overview = "  upload [COMMAND]        the plain upload (default: 1LIST at the address)\n",
    .help =
        "Usage: workbench upload [COMMAND] [-o FILE] [options]\n"
        "       workbench upload --directory | --sequence N | --all-sequences | --variables\n"
        "The plain upload sends COMMAND (default: MSG.DBF's upload command, its leading\n"
        "number the device address: 5LIST with --address 5) and writes what comes back\n"
        "as a program text file. The others are the advanced upload of 730, VT and WT\n"
        "(--product): the directory as \"number size\" lines, or sequences under their\n"
        "XE / XD headers and variables as VARk=value lines. A controller without\n"
        "sequences gives an empty directory and no sequences (exit 0).\n",
    .options = {{"-o", "FILE", "write the text to FILE instead of standard output", file_name,
                 "-o wants a file name (or - for standard output)"},
                {"--directory", nullptr, "the sequence directory (730, VT and WT)"},
                {"--sequence", "N", "sequence N, under its XE / XD header", sequence_number,
                 "--sequence wants a number"},
                {"--all-sequences", nullptr, "every sequence in the directory"},
                {"--variables", nullptr, "the variables (30 with VT, else 50)"}},
    .most_words = 1,
    .check_words = nullptr,
    .run = run_upload,
};
