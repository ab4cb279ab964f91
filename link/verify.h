// Verify: whether the controller holds the program of a text, the text left as it is. The
// controller's program is fetched as the product's upload fetches it (the plain upload's
// command; for the 730, VT and WT every sequence of the directory) and taken as it was received,
// before the upload's conversions, so that an underscore stays one (IF(IN1_1)). The text is
// taken as the download sends it. The two are compared command by command: blanks and line
// ends separate commands, a remark (';' to the end of its line) is none, and two commands are
// the same only when their bytes are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct EditBuffer;

struct ProgramCommand {
  long line;  // the text's line it is on, from 1
  std::string text;
};

// The commands of bytes whose line ends are CR, LF or the text's own (0x8A, 0xA0), remarks left
// out as the download leaves them out; each on line_of[i] of its first byte when given, else on
// the line counted from 1 at each CR or LF.
std::vector<ProgramCommand> commands_of(const uint8_t* bytes, size_t n,
                                        const long* line_of = nullptr);

// The text's commands as the download sends them, each on its line: as the editor numbers
// lines (every line end, those made for the screen too), or as a file's lines (hard line ends
// only) for a text read from one.
enum class LineNumbering { editor, file };
std::vector<ProgramCommand> text_commands(const EditBuffer* eb, LineNumbering numbering);

// Where the two lists differ, in order: runs of our commands (the text's) that stand where the
// controller has its own run; either may be empty. The runs are as few commands as the
// comparison finds (past MAX_COMPARED_DIFFERENCES, everything between the common start and the
// common end is one run).
struct CommandRun {
  size_t ours, ours_count;
  size_t theirs, theirs_count;
};
constexpr long MAX_COMPARED_DIFFERENCES = 1000;
std::vector<CommandRun> compare_commands(const std::vector<ProgramCommand>& ours,
                                         const std::vector<ProgramCommand>& theirs);

// The differences a row each: a command of ours beside the controller's that stands in its
// place, or alone (the controller lacks it), or the controller's alone ("" for ours; line is
// then that of our command before it, 0 at the start).
struct DifferenceRow {
  long line;
  std::string ours, theirs;
};
std::vector<DifferenceRow> difference_rows(const std::vector<ProgramCommand>& ours,
                                           const std::vector<ProgramCommand>& theirs,
                                           const std::vector<CommandRun>& runs);

// The differences as a unified diff of commands, one a line: a hunk for each line of the text
// that has differences, its header numbered by that line ("@@ -12,2 +12,1 @@"; for commands
// only the controller has, by the line before them).
std::string unified_command_diff(const std::vector<ProgramCommand>& ours,
                                 const std::vector<ProgramCommand>& theirs,
                                 const std::vector<CommandRun>& runs, const std::string& ours_name,
                                 const std::string& theirs_name);

// The controller's program, fetched on current_port as the product's upload fetches it. The
// port check is the caller's. Esc stops it (the controller is told to stop, as the upload
// tells it).
enum class ControllerFetch {
  done,
  no_reply,      // nothing came back
  stopped,       // Esc
  lost,          // the line went away (line_lost.h)
  full,          // more than the editor holds
  no_directory,  // 730, VT, WT: no directory (a wrong address, or no such product)
  cut_short,     // a sequence's listing stopped before its end
};
struct ControllerProgram {
  ControllerFetch end = ControllerFetch::done;
  std::vector<ProgramCommand> commands;  // numbered by the controller's own lines
  std::string cut;                       // the first listing cut short ("Sequence 7")
};
using ControllerProgress = void (*)(long bytes);
ControllerProgram fetch_controller_program(ControllerProgress progress);
