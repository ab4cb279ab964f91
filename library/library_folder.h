// The program library to and from a folder of text files, one NAME.txt a program: for keeping
// the programs under version control, or moving them to another library.
//
// A file's name is the program's name made safe for any file system, and read back exactly: a
// blank becomes "_"; "_", "/", "%", a "." at the start and every byte outside printable ASCII
// become "%XX", the code page's byte in upper-case hexadecimal ("CAF%90_%5F1.txt" is the
// program "CAFÉ _1"). The blank name is "_.txt".
//
// Each run holds the library's lock once, from start to end, and neither flushes the disk
// file by file. An export writes every file fresh beside its old one, flushes the folder's
// file system once, then renames them into place. An import writes every program file fresh
// the same way, flushes once and renames, and only then appends the records of the new
// programs in one batch and brings the index in line once. So a crash leaves the library as
// sound as a cut-short save does: no record names a file that is not whole, a replaced program
// is the old text or the new one, and at worst whole program files that no record names yet,
// which `library check` reports and `library check --repair` takes in.
#pragma once
#include <string>
#include <vector>

constexpr const char* FOLDER_FILE_ENDING = ".txt";

// The file name (without its ending) of a program's name: its code-page bytes, trailing
// blanks cut.
std::string file_stem_of_name(const std::string& name);
// The name a file name (without its ending) gives: true with *name set (code-page bytes,
// trailing blanks cut), false with *why when it gives none that the library could hold in a
// field of `width` characters.
bool name_of_file_stem(const std::string& stem, size_t width, std::string* name, std::string* why);

struct FolderOptions {
  bool lf = false;       // export: LF line ends in place of CR LF
  bool utf8 = false;     // the files in UTF-8 (the library holds the code page)
  bool replace = false;  // import: a file whose program is there replaces its text
};

// What became of one program (export) or one file of the folder (import).
struct FolderItem {
  enum class Outcome { done, replaced, passed_over, failed };
  std::string file;     // the file's name in the folder
  std::string program;  // the program's name (code page), "" when the file gives none
  Outcome outcome = Outcome::done;
  std::string why;  // what kept it out; for a program imported, a note ("" when none)
};

// False when the run could not take place (the library could not be opened, the folder not be
// read or written): *why says why, or is empty when a message box said it. True otherwise,
// with *items in order (export: the library's order; import: the files' names in byte order).
bool export_library(const std::string& dir, const FolderOptions& options,
                    std::vector<FolderItem>* items, std::string* why);
bool import_library(const std::string& dir, const FolderOptions& options,
                    std::vector<FolderItem>* items, std::string* why);

// A program file's bytes as an export writes them, and a file's bytes as an import reads them
// back (false with *why naming the line of a character the code page lacks, or of bytes that
// are no UTF-8; a byte-order mark at the start is passed over).
std::string folder_file_bytes(const std::string& program_bytes, const FolderOptions& options);
bool program_bytes_of_utf8(const std::string& utf8, std::string* out, std::string* why);
