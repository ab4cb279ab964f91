// The library commands: list, show, save, delete, check (--repair) and pack.
#include "shell/library_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "library/library_check.h"
#include "library/library_folder.h"
#include "library/maintenance.h"
#include "library/program_library_pack.h"
#include "library/recall_save.h"
#include "library/table_open.h"
#include "library/text_file.h"
#include "platform/dbase/db.h"
#include "platform/host/regular_file.h"
#include "platform/host/unique_fd.h"
#include "platform/textui/cp437.h"
#include "services/settings.h"
#include "shell/command_messages.h"
#include "shell/program_input.h"

namespace {

// Turns the words after `workbench library` into one operation on the program library and its exit
// code. library_command_of checks the words and options and fills a LibraryCommand;
// run_library_command sets the lock wait, settles the case of a folder without a table and hands
// over to the function for the action. The command entry at the end parses twice:
// check_library_words keeps only the message, and run_library only the filled command, so the
// second relies on the first having found nothing wrong. Text from the library is code page bytes
// and is made UTF-8 for messages and lists, but show writes a program's bytes as they are.
constexpr const char* LIBRARY_HELP =
    "Usage: workbench library list | show NAME | save NAME FILE|- [--replace] | delete NAME\n"
    "       workbench library check [--repair] | pack        [--wait SECONDS]\n"
    "       workbench library export DIR [--lf] [--utf8] | import DIR [--replace] [--utf8]\n"
    "The program library of the working folder (PROG.DBF, PROG.NDX, the .PRG files), with\n"
    "the FILE menu's table layer, lock and writer. Names are matched as the screen shows\n"
    "them (letters in any case). Every command waits its turn while another run uses the\n"
    "library (--wait SECONDS, default 10; 0 fails at once). check reports damage, programs\n"
    "whose file is missing and program files no record names (exit 1 when it finds any);\n"
    "--repair keeps the damaged files under new names and makes a sound library of what can\n"
    "be read. pack removes deleted programs for good, as Quit does.\n"
    "export writes every program to DIR (made when missing) as NAME.txt, byte for byte; the\n"
    "name made safe: a blank becomes _, and _, /, %, a leading . and bytes outside printable\n"
    "ASCII become %XX (the code page's byte). --lf writes LF line ends, --utf8 the text in\n"
    "UTF-8. import saves every *.txt of DIR as the program its name gives (the export's naming\n"
    "undone); a name that is no program's, or one the library has (unless --replace), is\n"
    "passed over, and so is a --utf8 file with a character the code page lacks (its line\n"
    "named). One line a program; exit 1 when any was passed over or failed.\n";

// The most a program file can be: the largest editor's text, each line end as CR LF.
constexpr size_t LARGEST_PROGRAM_FILE = 2 * 64512;

// A name from the command line (UTF-8) in the screen's code page, as the Save form stores
// what is typed there, so that a program saved in one place is found by name in the other.
// False for bytes that are no UTF-8, a control character, or one the code page lacks.
bool name_in_code_page(const std::string& utf8, std::string* out) {
  // The result is built one character at a time, so after a false return it can hold the part
  // before the refused character.
  out->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Char u = utf8_char(p + i, utf8.size() - i);
    if (u.status != Utf8Status::ok) return false;
    i += u.length;
    // ASCII keeps its value; the rest is looked up. An é comes in as the two bytes C3 A9 and goes
    // out as the single byte 82, so the length of the result counts characters on the screen.
    const int code = u.cp < 0x80 ? int(u.cp) : cp437_from_unicode(u.cp);
    if (code < 0x20 || code == 0x7F) return false;
    out->push_back(char(code));
  }
  return true;
}

std::string no_program(const LibraryCommand& c) {
  return "no program " + c.name_typed + " in the library";
}

// After the library could not be opened: where to look further when the table is there.
int cannot_open() {
  // lstat does not follow links, so a table that is a dangling link still counts as there and gets
  // the hint. The result is the exit code, for callers to return directly.
  struct stat st {};
  if (::lstat(PROGRAM_TABLE, &st) == 0)
    std::fputs("workbench: 'workbench library check' says what is wrong with the library\n",
               stderr);
  return 1;
}

// The hold is kept from opening to closing, so the whole walk sees the table under one read lock.
// An empty library prints nothing and is a success.
int list_programs() {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES, LibraryUse::read))
    return cannot_open();
  const int item = db_field("ITEM");
  // A successful db_top has already put the walk on the first record, so that one is printed
  // before the first skip.
  if (db_top() == 0) do {
      std::printf("%s\n", cp437_text_to_utf8(without_trailing_blanks(db_field_str(item))).c_str());
    } while (db_skip(1) == 0);
  close_program_library(hold);
  return 0;
}

int show_program(const LibraryCommand& c) {
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES, LibraryUse::read))
    return cannot_open();
  // Finding the program also makes its record the current one, which is where the FILE field is
  // then read. Both ways out from here close the library.
  if (!find_program(c.name)) {
    close_program_library(hold);
    return command_fail(no_program(c));
  }
  const std::string file = without_trailing_blanks(db_field_str(db_field("FILE")));
  // Opened under the lock, read after it: the file read is the one the record named, whole,
  // whatever a save does meanwhile. A FIFO or a device is refused at once, never waited on.
  UniqueFd fd;
  // A record that names a path is not followed: only a plain name in the working folder is opened.
  // Otherwise fd stays empty and the message below tells which case it was.
  if (!file.empty() && file.find('/') == std::string::npos)
    fd = open_regular_file(file.c_str(), O_RDONLY);
  // Kept before the library is closed, since closing can change errno. It means something only
  // when the open was tried, so the message asks about the empty name and the slash first.
  const int error = errno;
  close_program_library(hold);
  if (!fd)
    return command_fail("cannot read the program's file " + file,
                        file.empty()                          ? "the record names none"
                        : file.find('/') != std::string::npos ? "not a file of this folder"
                        : error == EINVAL || error == EISDIR  ? "not a regular file"
                                                              : std::strerror(error));
  struct stat st {};
  // Checked before the buffer is made, so the size in a record's file cannot ask for more than 2 *
  // 64512 = 129024 bytes of memory.
  if (::fstat(fd.get(), &st) != 0 || size_t(st.st_size) > LARGEST_PROGRAM_FILE)
    return command_fail("cannot read the program's file " + file,
                        "larger than any program the editor holds");
  std::string bytes(size_t(st.st_size), '\0');
  size_t done = 0;
  // A read may give less than was asked for or be broken off by a signal, so it goes on until the
  // size is reached. An early end, when the file has shrunk meanwhile, is no error: the buffer is
  // cut to what came.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return command_fail("cannot read the program's file " + file, std::strerror(errno));
    if (n == 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  // Written by length and without conversion, so zero bytes, line ends and code page characters
  // come out as stored.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}

// Everything that can refuse the text comes before save_program_named, the one step here that
// stores: the file is read, checked for replaced bytes, put into the editor's buffer and measured.
// That is why the refusals can say that nothing was stored.
int save_program_file(const LibraryCommand& c) {
  std::string text;
  size_t replaced = 0;
  // A result other than 0 is already the exit code and is passed on as it is.
  if (const int failed = read_program_file(c.file, &text, &replaced)) return failed;
  // A "?" in place of a byte would be stored as the program: nothing less than given is kept.
  if (replaced > 0)
    return command_fail(c.file + ": nothing stored, since it would not be the file given");
  if (!editor_buffer_make()) return command_fail("out of memory");
  // The number of bytes the editor took. The buffer must have been made first, and a count below
  // the text's size means that the end did not fit.
  const size_t fitted = editor_take_text(text);
  if (fitted < text.size())
    return command_fail(c.file + ": nothing stored: the editor holds " + std::to_string(fitted) +
                        " of its " + std::to_string(text.size()) + " bytes (EDITOR SIZE " +
                        std::to_string(editor_capacity / 1024) +
                        "K in Set-Up; the line breaks for the screen take room too)");
  // The text as Save will write it: the lines the editor broke at a blank become two.
  size_t broken = 0;
  // Called for its count only. The count is taken before the save but told only after it has
  // succeeded, as a note on standard error that leaves the exit code at 0.
  editor_file_bytes(&broken);
  const int r = save_program_named(c.name.c_str(), c.replace ? 1 : 0);
  if (r == SAVE_EXISTS)
    return command_fail("a program " + c.name_typed + " is there already (--replace replaces it)");
  // For these outcomes no message is added here; only the exit code tells of them.
  if (r != SAVE_DONE) return 1;
  if (broken > 0)
    std::fprintf(stderr,
                 "workbench: %s: stored with %zu line break%s at a blank, where lines were longer "
                 "than %d characters (as the editor stores them)\n",
                 c.name_typed.c_str(), broken, broken == 1 ? "" : "s", int(editor_line_width));
  return 0;
}

// Result 1 means there is no such program. Any other failure is told with its reason when there is
// one; without a reason it is treated as a library that could not be opened. Success prints
// nothing.
int delete_named(const LibraryCommand& c) {
  std::string why;
  const int r = delete_program_named(c.name.c_str(), &why);
  if (r == 1) return command_fail(no_program(c));
  if (r != 0 && !why.empty())
    return command_fail("cannot delete " + c.name_typed + ": the program stays", why.c_str());
  return r == 0 ? 0 : cannot_open();
}

// The options hold the wait in milliseconds and the message tells it in whole seconds: --wait 5 is
// kept as 5000 and shown as 5 s.
int held(const LibraryCommand& c) {
  return command_fail(std::string(LIBRARY_IN_USE) + ": another run held it for " +
                      std::to_string(c.wait_ms / 1000) + " s (--wait SECONDS waits longer)");
}

int print_check(const LibraryCheck& check) {
  for (const std::string& line : library_check_lines(check))
    std::printf("%s\n", cp437_text_to_utf8(line).c_str());
  // The exit code follows soundness alone, so a script can test it without reading the lines. A
  // folder with no table can count as sound too, but then no number of programs is printed.
  if (library_sound(check)) {
    if (!check.no_table) std::printf("The library is sound: %ld programs.\n", check.programs);
    return 0;
  }
  return 1;
}

// A repair is followed by an ordinary check, so the report and the exit code describe the library
// as it stands afterwards. Either step can find the library held by another run.
int check_library(const LibraryCommand& c) {
  if (c.repair) {
    LibraryRepair repair;
    std::string why;
    const int r = repair_program_library(&repair, &why);
    if (r == CHECK_HELD) return held(c);
    // What was kept and taken in is told before a failure is looked at: when the repair stops
    // halfway, the user still learns the new names of the files already moved.
    if (!repair.kept_table.empty())
      std::printf("The damaged %s is kept as %s%s%s; the new one holds its %ld sound record%s.\n",
                  PROGRAM_TABLE, repair.kept_table.c_str(),
                  repair.kept_index.empty() ? "" : ", its index as ", repair.kept_index.c_str(),
                  repair.records_kept, repair.records_kept == 1 ? "" : "s");
    for (const ProgramFileGap& g : repair.taken_in)
      std::printf("%s taken in as %s\n", g.file.c_str(), cp437_text_to_utf8(g.program).c_str());
    if (r == CHECK_FAILED) return command_fail("the repair stopped", why.c_str());
  }
  LibraryCheck check;
  if (check_program_library(&check) == CHECK_HELD) return held(c);
  return print_check(check);
}

int pack_library(const LibraryCommand& c) {
  long removed = 0;
  const int r = pack_program_library(&removed);
  if (r == PACK_HELD) return held(c);
  if (r == PACK_FAILED) {
    // The result is dropped because cannot_open adds its hint and gives the exit code. Outcomes
    // other than held, failed and done print nothing and end with 0.
    command_fail("cannot pack the library", table_open_problem().c_str());
    return cannot_open();
  }
  if (r == PACK_DONE)
    std::printf("%ld deleted program%s removed\n", removed, removed == 1 ? "" : "s");
  return 0;
}

// One line a program: what was done on standard output, what was not on standard error.
int folder_transfer(const LibraryCommand& c) {
  FolderOptions o;
  o.lf = c.lf;
  o.utf8 = c.utf8;
  o.replace = c.replace;
  std::vector<FolderItem> items;
  std::string why;
  const bool exporting = c.action == "export";
  const bool ran =
      exporting ? export_library(c.dir, o, &items, &why) : import_library(c.dir, o, &items, &why);
  int status = 0;
  // The items are reported before ran is looked at, so a transfer that stopped midway still shows
  // what it did up to then.
  for (const FolderItem& it : items) {
    const std::string name = cp437_text_to_utf8(it.program);
    // The arrow points the way the text went: MY PROG -> out/MY_PROG.txt for an export,
    // MY_PROG.txt -> MY PROG for an import.
    const std::string what =
        exporting ? name + " -> " + c.dir + "/" + it.file : it.file + " -> " + name;
    switch (it.outcome) {
      case FolderItem::Outcome::done:
      case FolderItem::Outcome::replaced:
        std::printf("%s%s\n", what.c_str(),
                    it.outcome == FolderItem::Outcome::replaced ? " (replaced)" : "");
        // A reason on an item that was done is a remark: it goes to standard error and does not
        // change the exit code.
        if (!it.why.empty())
          std::fprintf(stderr, "workbench: %s: %s\n", what.c_str(), it.why.c_str());
        break;
      case FolderItem::Outcome::passed_over:
      case FolderItem::Outcome::failed:
        // An import can pass over a file before it has a program name for it; then the file stands
        // alone, without an arrow to nothing.
        std::fprintf(stderr, "workbench: %s: %s: %s\n",
                     !exporting && it.program.empty() ? it.file.c_str() : what.c_str(),
                     it.outcome == FolderItem::Outcome::failed ? "not done" : "passed over",
                     it.why.c_str());
        status = 1;
        break;
    }
  }
  if (!ran) {
    // No reason given means that the library itself did not open. A stop overrides the status of
    // the items, and both of these ways out give a failure.
    if (why.empty()) return cannot_open();
    return command_fail(std::string("cannot ") + c.action + " the library", why.c_str());
  }
  return status;
}

}  // namespace

std::string library_command_of(const CommandArgs& args, LibraryCommand* c) {
  c->replace = args.has("--replace");
  c->repair = args.has("--repair");
  c->lf = args.has("--lf");
  c->utf8 = args.has("--utf8");
  // atoi reports no errors, so this relies on the option's value having passed seconds() first.
  // Its largest value, 86400, becomes 86400000, which fits an int.
  if (args.has("--wait")) c->wait_ms = std::atoi(args.value("--wait").c_str()) * 1000;
  const std::string* words = args.words.data();
  const size_t count = args.words.size();
  struct Action {
    const char* name;
    size_t words;  // with the action itself
    const char* wants;
  };
  static const Action actions[] = {
      {"list", 1, " takes nothing more"},  {"show", 2, " wants NAME"},
      {"save", 3, " wants NAME FILE"},     {"delete", 2, " wants NAME"},
      {"check", 1, " takes nothing more"}, {"pack", 1, " takes nothing more"},
      {"export", 2, " wants DIR"},         {"import", 2, " wants DIR"}};
  for (const Action& a : actions) {
    if (count == 0 || words[0] != a.name) continue;
    // The count must match exactly, the action included: save needs 3 words, so `save NAME` and
    // `save NAME FILE X` both get " wants NAME FILE".
    if (count != a.words) return std::string("library ") + a.name + a.wants;
    c->action = a.name;
    const bool folder = c->action == "export" || c->action == "import";
    // An option with an action it does not belong to is refused rather than passed over, so that
    // nobody believes it had an effect. --wait is not tested here, as it goes with every action.
    if (c->repair && c->action != "check") return "--repair goes with library check";
    if (c->replace && c->action != "save" && c->action != "import")
      return "--replace goes with library save or import";
    if (c->lf && c->action != "export") return "--lf goes with library export";
    if (c->utf8 && !folder) return "--utf8 goes with library export or import";
    // list, check and pack are complete at this point; the others still have a folder or a name to
    // take.
    if (a.words == 1) return "";
    if (folder) {
      c->dir = words[1];
      return c->dir.empty() ? "library " + c->action + " wants a folder" : "";
    }
    c->name_typed = words[1];
    if (a.words == 3) c->file = words[2];
    if (!name_in_code_page(words[1], &c->name))
      return "a program's name takes the characters the screen shows: " + words[1] +
             " has one that it does not";
    // An empty name and one of blanks alone both give npos. The length is that of the converted
    // name, so an é counts once although it was typed as two bytes.
    if (c->name.find_first_not_of(' ') == std::string::npos ||
        c->name.size() > size_t(SAVE_NAME_LENGTH))
      return "a program's name has 1 to " + std::to_string(SAVE_NAME_LENGTH) + " characters";
    return "";
  }
  return "library wants list, show, save, delete, check, pack, export or import";
}

int run_library_command(const LibraryCommand& c) {
  // Set before the dispatch, so that it holds for whichever action takes the lock.
  set_library_lock_wait_ms(c.wait_ms);
  // Looking, checking and packing change nothing in a folder that has no library: none is
  // made there.
  struct stat table {};
  // Only ENOENT counts as no table. After any other error, such as a folder that may not be
  // searched, the action goes on and meets the problem itself.
  const bool no_table = ::lstat(PROGRAM_TABLE, &table) != 0 && errno == ENOENT;
  // save, check, export and import go ahead without a table and deal with that case themselves, so
  // they come before the tests of no_table.
  if (c.action == "save") return save_program_file(c);
  if (c.action == "check") return check_library(c);
  if (c.action == "export" || c.action == "import") return folder_transfer(c);
  // Nothing to list or pack is a success without output. For show and delete, which fall through
  // to the next line, it means the named program is not there.
  if (no_table && (c.action == "list" || c.action == "pack")) return 0;
  if (no_table) return command_fail(no_program(c) + " (no " + PROGRAM_TABLE + " in this folder)");
  if (c.action == "list") return list_programs();
  if (c.action == "show") return show_program(c);
  if (c.action == "delete") return delete_named(c);
  return pack_library(c);
}

namespace {

std::string check_library_words(const CommandArgs& args) {
  LibraryCommand c;
  return library_command_of(args, &c);
}

int run_library(const CommandArgs& args) {
  LibraryCommand c;
  library_command_of(args, &c);
  return run_library_command(c);
}

// The limits are 0, which fails at once, and one day. The number itself is not kept:
// library_command_of reads the option again.
bool seconds(const std::string& v) {
  long n = 0;
  return command_number(v, 0, 86400, &n);
}

}  // namespace

// The options are listed without regard to the action; which goes with which is decided in
// library_command_of. Three words are the most because save NAME FILE is the longest form.
const CommandEntry LIBRARY_COMMAND = {
    .name = "library",
    .overview =
        "  library list            the programs of the working folder's library\n"
        "  library show NAME       a program's text\n"
        "  library save NAME FILE  store a program text file as NAME (--replace: over one)\n"
        "  library delete NAME     remove a program\n"
        "  library check           report damage (--repair: make a sound library of it)\n"
        "  library pack            remove deleted programs for good, as Quit does\n"
        "  library export DIR      every program to DIR as NAME.txt (--lf, --utf8)\n"
        "  library import DIR      every *.txt of DIR into the library (--replace, --utf8)\n",
    .help = LIBRARY_HELP,
    .options = {{"--replace", nullptr, nullptr},
                {"--repair", nullptr, nullptr},
                {"--lf", nullptr, nullptr},
                {"--utf8", nullptr, nullptr},
                {"--wait", "SECONDS", "how long to wait while another run uses it (default 10)",
                 seconds, "--wait wants a number of seconds"}},
    .most_words = 3,
    .check_words = check_library_words,
    .run = run_library,
};
