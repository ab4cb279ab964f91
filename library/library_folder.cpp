// The library to and from a folder of text files.
#include "library/library_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "editor/editor_screen.h"
#include "library/library_access.h"
#include "library/recall_save.h"
#include "library/text_file.h"
#include "platform/dbase/db.h"
#include "platform/host/disk.h"
#include "platform/host/file_replace.h"
#include "platform/host/regular_file.h"
#include "platform/textui/cp437.h"
#include "services/settings.h"

namespace {

constexpr uint8_t CR = 13, LF = 10;
// The most a program file can be: the largest editor's text, each line end as CR LF; in UTF-8
// each byte of it may take up to three.
constexpr size_t LARGEST_PROGRAM_FILE = 2 * 64512;
constexpr size_t LARGEST_UTF8_FILE = 3 * LARGEST_PROGRAM_FILE;

using Outcome = FolderItem::Outcome;

// '_' is escaped because it stands for a blank, '%' because it opens an escape, and '/' because it
// would split the path. A leading '.' would hide the file, and import_candidate passes hidden
// files by. file_stem_of_name deals with blanks before it asks here.
bool escaped_in_file_name(uint8_t b, size_t at) {
  return b == '_' || b == '/' || b == '%' || (b == '.' && at == 0) || b < 0x21 || b > 0x7E;
}

// Takes lower-case digits too, although hex_byte writes upper-case ones, so a file named by hand
// with %5f reads like %5F.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits even for small values (10 gives "0A"), since name_of_file_stem reads exactly two
// after a '%'.
std::string hex_byte(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// Changes only the ASCII letters, whatever the locale; code page bytes from 0x80 up stay as they
// are. stored_programs and import_library both build their keys with it, so the two must go on
// using the same rule or an import would miss programs already there.
std::string upper_trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

std::string why_errno(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// A folder to write into, made when missing (its parent must be there).
bool folder_ready(const std::string& dir, std::string* why) {
  // stat follows links, so a link to a folder is accepted as the folder.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *why = dir + ": not a folder";
    return false;
  }
  // mkdir is tried only when the path is missing. Either way errno belongs to the call that failed
  // last, which is the one *why should report.
  if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0) {
    *why = why_errno(dir, errno);
    return false;
  }
  return true;
}

// The fresh files an export killed half way left behind: ".NAME.txt.XXXXXX".
bool export_leftover(const std::string& name) {
  const std::string ending = std::string(FOLDER_FILE_ENDING) + ".";
  // At least one character of NAME must stand between the leading dot and the ending. With ".txt."
  // that makes 1 + 5 + 6 + 1 = 13, as in ".A.txt.AbC123", where the ending is then found at 13 - 6
  // - 5 = 2.
  if (name.size() < 1 + ending.size() + 6 + 1 || name[0] != '.') return false;
  const size_t at = name.size() - 6 - ending.size();
  if (name.compare(at, ending.size(), ending) != 0) return false;
  for (size_t i = name.size() - 6; i < name.size(); i++)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The names in a folder: the files an import takes (*.txt, not hidden), sorted, or the
// leftovers of an export.
bool folder_names(const std::string& dir, bool (*wanted)(const std::string&),
                  std::vector<std::string>* names, std::string* why) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    *why = why_errno(dir, errno);
    return false;
  }
  while (const dirent* e = ::readdir(d))
    if (wanted(e->d_name)) names->push_back(e->d_name);
  ::closedir(d);
  // readdir gives no set order. Sorting makes an import repeatable: of "A.txt" and "a.txt", which
  // both give the name A, the first in byte order wins.
  std::sort(names->begin(), names->end());
  return true;
}

// Passing hidden names by loses no exported program, as a name's leading dot is written as %2E,
// and it keeps an export's unfinished files out.
bool import_candidate(const std::string& name) {
  const size_t n = std::strlen(FOLDER_FILE_ENDING);
  return name.size() > n && name[0] != '.' &&
         name.compare(name.size() - n, n, FOLDER_FILE_ENDING) == 0;
}

// Best effort: a folder that cannot be listed or a file that cannot be removed does not stop the
// export. lstat keeps links and folders that merely have such a name from being removed.
void sweep_export_leftovers(const std::string& dir) {
  std::vector<std::string> names;
  std::string why;
  if (!folder_names(dir, export_leftover, &names, &why)) return;
  for (const std::string& n : names) {
    struct stat st {};
    const std::string path = dir + "/" + n;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

// The files written fresh so far, to be flushed once and renamed into place together.
struct Batch {
  // Runs parallel to item: files[i] belongs to items[item[i]]. Both grow together in write_fresh.
  std::vector<FileReplacement> files;
  std::vector<size_t> item;  // the item each file is for
  void abort() {
    for (FileReplacement& r : files) replace_file_abort(r);
  }
};

// Writes bytes fresh beside path, closed and not yet flushed. 0; 1 when the target refuses
// (*why says why; nothing made); -1 when the writing failed (*why; nothing made).
int write_fresh(Batch& batch, size_t item, const std::string& path, const std::string& bytes,
                std::string* why) {
  // Callers pass items->size() as the item before they push it, so exactly that item must be
  // pushed next, whether or not the write worked.
  FileReplacement r;
  if (replace_file_begin(r, path.c_str()) != 0) {
    *why = std::strerror(r.error);
    return 1;
  }
  if (replace_file_write(r, bytes.data(), bytes.size()) != 0 || replace_file_close(r) != 0) {
    *why = why_errno(path, r.error);
    return -1;
  }
  batch.files.push_back(std::move(r));
  batch.item.push_back(item);
  return 0;
}

// Flushes the batch and renames every file into place: false (the batch gone, nothing
// renamed) when the flush failed. A file that cannot be renamed marks its item failed.
bool commit(Batch& batch, const std::string& dir, std::vector<FolderItem>* items,
            std::string* why) {
  if (batch.files.empty()) return true;
  // The data is flushed before the first rename, so that a crash cannot leave a final name on a
  // file whose bytes never reached the disk. Up to here the old files are untouched, which is why
  // the whole batch can still be given up.
  if (replace_files_flush(dir.c_str()) != 0) {
    *why = why_errno(dir, errno);
    batch.abort();
    return false;
  }
  for (size_t i = 0; i < batch.files.size(); i++) {
    // From the first rename on there is no way back for the batch, so one failure is noted on its
    // item and the rest go on.
    if (replace_file_rename(batch.files[i]) == 0) continue;
    FolderItem& it = (*items)[batch.item[i]];
    it.outcome = Outcome::failed;
    it.why = std::strerror(batch.files[i].error);
  }
  // Makes the renames themselves last; the flush above covered only the contents.
  flush_folder(dir.c_str());
  return true;
}

bool read_file(const std::string& path, size_t max, std::string* bytes, std::string* why) {
  // The limit is one byte above max, so a file of exactly max bytes passes while a longer one
  // shows itself by its size, without being read whole.
  if (read_regular_file(path.c_str(), bytes, max + 1) != 0) {
    *why = errno == EINVAL || errno == EISDIR ? "not a regular file" : std::strerror(errno);
    return false;
  }
  if (bytes->size() > max) {
    *why = "larger than any program the editor holds";
    return false;
  }
  return true;
}

struct Stored {
  long recno;
  std::string file;
};

// The library's live programs by name as the screen shows them (letters in upper case,
// trailing blanks cut), the first record of a name as a seek finds it.
std::map<std::string, Stored> stored_programs() {
  // Two scans, one for each field, fill one slot per record; record numbers start at 1, so record
  // r goes to slot r - 1. The deleted flag is kept from the first scan and looked at only in the
  // last loop.
  struct Record {
    std::string item, file;
    bool deleted = false;
  };
  std::vector<Record> records(static_cast<size_t>(db_count()));
  const auto item_of = [](long recno, bool deleted, const char* text, void* ctx) {
    Record& r = (*static_cast<std::vector<Record>*>(ctx))[size_t(recno - 1)];
    r.item = upper_trimmed(text);
    r.deleted = deleted;
  };
  const auto file_of = [](long recno, bool, const char* text, void* ctx) {
    (*static_cast<std::vector<Record>*>(ctx))[size_t(recno - 1)].file =
        without_trailing_blanks(text);
  };
  db_scan(db_field("ITEM"), item_of, &records);
  db_scan(db_field("FILE"), file_of, &records);
  // insert leaves an existing key alone: when records 3 and 7 both hold MAIN, the map keeps record
  // 3.
  std::map<std::string, Stored> programs;
  for (size_t i = 0; i < records.size(); i++)
    if (!records[i].deleted) programs.insert({records[i].item, {long(i + 1), records[i].file}});
  return programs;
}

// One file's program text as the library stores it: "" in *why when it can be stored.
std::string stored_bytes(const std::string& path, const FolderOptions& o, std::string* note,
                         std::string* why) {
  // Runs the text through the one shared editor buffer, so what was in it is lost and
  // editor_buffer_make must have succeeded before. An empty result may also come from an empty
  // file, so callers must test *why, which has to be empty on entry.
  std::string bytes;
  if (!read_file(path, o.utf8 ? LARGEST_UTF8_FILE : LARGEST_PROGRAM_FILE, &bytes, why)) return "";
  if (o.utf8) {
    std::string converted;
    if (!program_bytes_of_utf8(bytes, &converted, why)) return "";
    bytes.swap(converted);
  }
  size_t replaced = 0;
  const std::string text =
      text_from_file_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &replaced);
  if (replaced > 0) {
    *why = std::to_string(replaced) + " byte" + (replaced == 1 ? "" : "s") +
           " that a program cannot hold (NUL, 0x1A, 0x8A or 0xA0)";
    return "";
  }
  // A text above the capacity is not offered to the editor at all. One within it may still not fit
  // whole, which shows when the editor takes fewer bytes than it was given.
  const size_t fitted = text.size() > editor_capacity ? 0 : editor_take_text(text);
  if (text.size() > editor_capacity || fitted < text.size()) {
    *why = "larger than the editor holds (" + std::to_string(editor_capacity) +
           " bytes; EDITOR SIZE in Set-Up)";
    return "";
  }
  size_t broken = 0;
  // Reads back the buffer that editor_take_text has just filled, so nothing may touch the editor
  // between the two calls.
  std::string out = editor_file_bytes(&broken);
  if (broken > 0)
    *note = "stored with " + std::to_string(broken) + " line break" + (broken == 1 ? "" : "s") +
            " at a blank, where lines were longer than " + std::to_string(editor_line_width) +
            " characters";
  return out;
}

}  // namespace

// Example: "A_B C/1" becomes "A%5FB_C%2F1". name_of_file_stem undoes this, so a change to one
// needs the same change in the other. Letters keep their case here.
std::string file_stem_of_name(const std::string& name) {
  const std::string trimmed = without_trailing_blanks(name.c_str());
  if (trimmed.empty()) return "_";  // one blank: the same name, as the library keeps names
  std::string stem;
  for (size_t i = 0; i < trimmed.size(); i++) {
    // Unsigned, because a plain char may be negative from 0x80 up and would then fail the range
    // tests.
    const uint8_t b = uint8_t(trimmed[i]);
    if (b == ' ')
      stem += '_';
    else if (escaped_in_file_name(b, i))
      stem += "%" + hex_byte(b);
    else
      stem += char(b);
  }
  return stem;
}

// Refuses whatever it cannot turn back into a name, with the reason in *why; *name may then hold a
// part of it and must not be used. The stem "_" gives the empty name, the counterpart of what
// file_stem_of_name writes for it.
bool name_of_file_stem(const std::string& stem, size_t width, std::string* name, std::string* why) {
  name->clear();
  if (stem.empty()) {
    *why = "no name before " + std::string(FOLDER_FILE_ENDING);
    return false;
  }
  for (size_t i = 0; i < stem.size(); i++) {
    const uint8_t c = uint8_t(stem[i]);
    uint8_t b = c;
    if (c == '_') {
      b = ' ';
    } else if (c == '%') {
      // Both digits must lie within the stem. A bad first digit makes lo negative too, so the one
      // test of lo covers every case.
      const int hi = i + 2 < stem.size() ? hex_digit(stem[i + 1]) : -1;
      const int lo = hi >= 0 ? hex_digit(stem[i + 2]) : -1;
      if (lo < 0) {
        *why = "a % that two hexadecimal digits do not follow";
        return false;
      }
      // "%2E" gives 2 * 16 + 14 = 46, the dot. The index then skips the two digits, and the loop
      // steps past the '%' itself.
      b = uint8_t(hi * 16 + lo);
      i += 2;
    } else if (c < 0x21 || c > 0x7E) {
      *why = "the byte " + hex_byte(c) + ", which a name made safe writes as %" + hex_byte(c);
      return false;
    }
    // Tested after decoding, so that an escape such as %0A cannot bring in a control character.
    // Escaped bytes from 0x80 up pass.
    if (b < 0x20 || b == 0x7F) {
      *why = "a control character (%" + hex_byte(b) + "), which no program's name holds";
      return false;
    }
    name->push_back(char(b));
  }
  *name = without_trailing_blanks(name->c_str());
  // Measured after the trailing blanks are cut, so a stem that ends in many '_' is not refused for
  // them.
  if (name->size() > width) {
    *why = "a name longer than the library's " + std::to_string(width) + " characters";
    return false;
  }
  return true;
}

std::string folder_file_bytes(const std::string& program_bytes, const FolderOptions& o) {
  std::string out;
  out.reserve(program_bytes.size() + (o.utf8 ? program_bytes.size() / 4 : 0));
  const size_t n = program_bytes.size();
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = uint8_t(program_bytes[i]);
    // Only a CR directly before an LF is dropped: CR LF becomes LF, while a lone CR, also one at
    // the very end, is kept.
    if (o.lf && b == CR && i + 1 < n && uint8_t(program_bytes[i + 1]) == LF) continue;
    // Bytes below 0x80 go out unchanged; only the upper half of the code page needs more than one
    // byte in UTF-8.
    if (o.utf8 && b >= 0x80) {
      char glyph[4];
      out.append(glyph, cp437_to_utf8(b, glyph));
    } else {
      out += char(b);
    }
  }
  return out;
}

// Stops at the first character it cannot convert rather than putting a substitute in its place, as
// that would silently change the program. *out then holds only the part before it.
bool program_bytes_of_utf8(const std::string& utf8, std::string* out, std::string* why) {
  out->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  // Skips a byte order mark, but only at the very start; a shorter text simply compares unequal.
  size_t i = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  long line = 1;
  while (i < n) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      out->push_back(char(b));
      // CR LF counts as one line end, at its LF; a lone CR counts by itself. The number is used
      // only in the messages below.
      if (b == LF || (b == CR && !(i + 1 < n && p[i + 1] == LF))) line++;
      i++;
      continue;
    }
    const Utf8Char u = utf8_char(p + i, n - i);
    if (u.status != Utf8Status::ok) {
      *why = "line " + std::to_string(line) + ": bytes that are no UTF-8";
      return false;
    }
    const int code = cp437_from_unicode(u.cp);
    if (code < 0) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", unsigned(u.cp));
      *why = "line " + std::to_string(line) + ": the character " + utf8.substr(i, u.length) + " (" +
             cp + ") is not in the code page";
      return false;
    }
    out->push_back(char(code));
    i += u.length;
  }
  return true;
}

bool export_library(const std::string& dir, const FolderOptions& o, std::vector<FolderItem>* items,
                    std::string* why) {
  items->clear();
  why->clear();
  struct stat table {};
  // Only a table that is truly absent means an empty library, and the export then succeeds with no
  // items. On other errors the opening below is tried, so that it reports them.
  const bool no_table = ::lstat(PROGRAM_TABLE, &table) != 0 && errno == ENOENT;
  LibraryHold hold;
  // *why stays empty here, because the opening has shown its own message.
  if (!no_table && !open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES, LibraryUse::read))
    return false;
  struct Program {
    std::string name, file;
  };
  std::vector<Program> programs;
  if (!no_table) {
    const int item = db_field("ITEM"), file = db_field("FILE");
    // db_top already stands on the first record, so the body runs before the first skip. An empty
    // table skips the loop.
    if (db_top() == 0) do {
        programs.push_back({without_trailing_blanks(db_field_str(item)),
                            without_trailing_blanks(db_field_str(file))});
      } while (db_skip(1) == 0);
  }
  if (!folder_ready(dir, why)) {
    close_program_library(hold);
    return false;
  }
  sweep_export_leftovers(dir);
  Batch batch;
  std::set<std::string> written;
  for (const Program& p : programs) {
    FolderItem it;
    it.program = p.name;
    it.file = file_stem_of_name(p.name) + FOLDER_FILE_ENDING;
    std::string bytes;
    // The file name is claimed before the program is read, so a later program of the same name is
    // passed over even when the first one fails.
    if (!written.insert(it.file).second) {
      it.outcome = Outcome::passed_over;
      it.why = "a second program of this name";
    } else if (!plain_file_name(p.file)) {
      it.outcome = Outcome::failed;
      it.why = "its record names no file of this folder";
    } else if (!read_file(p.file, LARGEST_PROGRAM_FILE, &bytes, &it.why)) {
      it.outcome = Outcome::failed;
      it.why = p.file + ": " + it.why;
    } else {
      const int w =
          write_fresh(batch, items->size(), dir + "/" + it.file, folder_file_bytes(bytes, o), why);
      // A failed write ends the whole export: nothing has been renamed yet, so the folder's
      // earlier files stay as they were. A target that refuses costs only its own item.
      if (w < 0) {
        batch.abort();
        close_program_library(hold);
        return false;
      }
      if (w > 0) {
        it.outcome = Outcome::failed;
        it.why = *why;
        // *why speaks for the export as a whole, which goes on, so the item's reason must not stay
        // in it.
        why->clear();
      }
    }
    items->push_back(std::move(it));
  }
  // True means that the export ran to its end; single programs may still have failed, which their
  // items tell.
  const bool ok = commit(batch, dir, items, why);
  close_program_library(hold);
  return ok;
}

bool import_library(const std::string& dir, const FolderOptions& o, std::vector<FolderItem>* items,
                    std::string* why) {
  items->clear();
  why->clear();
  std::vector<std::string> files;
  if (!folder_names(dir, import_candidate, &files, why)) return false;
  // stored_bytes needs the buffer; making it before the lock means that a failure here holds
  // nothing.
  if (!editor_buffer_make()) {
    *why = "out of memory";
    return false;
  }
  LibraryHold hold;
  if (!open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES)) return false;
  // Takes the field's text to come padded with blanks to its full width, so its length is the
  // longest name allowed.
  const size_t width = std::strlen(db_field_str(db_field("ITEM")));
  const std::map<std::string, Stored> stored = stored_programs();
  // One name per file is enough for the worst case, as a file uses at most one; a name whose write
  // fails is not used again.
  std::vector<std::string> fresh_names = new_program_file_names(files.size());
  size_t next_fresh = 0;
  const int64_t room = free_space_for_file(PROGRAM_TABLE);
  int64_t needed = SPACE_MARGIN;
  std::set<std::string> taken;
  // The new programs: their items, and the records whose file must be named afresh.
  std::vector<size_t> added;
  std::vector<std::string> added_file;
  // Programs that keep their record but get a new file; only the FILE field is rewritten, after
  // the files are in place.
  struct Renamed {
    size_t item;
    long recno;
    std::string file;
  };
  std::vector<Renamed> renamed;
  Batch batch;
  // For use only before any file is renamed or the table touched, as its callers' "nothing
  // imported" depends on that.
  const auto give_up = [&](const std::string& reason) {
    batch.abort();
    close_program_library(hold);
    *why = reason;
    return false;
  };
  for (const std::string& f : files) {
    FolderItem it;
    it.file = f;
    std::string name, note;
    const std::string stem = f.substr(0, f.size() - std::strlen(FOLDER_FILE_ENDING));
    // Moves the item away, so the loop must go on to the next file right after the call.
    const auto pass_over = [&](const std::string& reason) {
      it.outcome = Outcome::passed_over;
      it.why = reason;
      items->push_back(std::move(it));
    };
    if (!name_of_file_stem(stem, width, &name, &it.why)) {
      pass_over("no program's name: " + it.why);
      continue;
    }
    // The name as Save stores it: letters in upper case.
    const std::string key = upper_trimmed(name);
    it.program = key;
    // The name stays taken even if the earlier file is then passed over or fails, so which file
    // counts never depends on its contents.
    if (!taken.insert(key).second) {
      pass_over("an earlier file of the folder gave the same name");
      continue;
    }
    const auto there = stored.find(key);
    if (there != stored.end() && !o.replace) {
      pass_over("a program of that name is there already (--replace replaces it)");
      continue;
    }
    const std::string bytes = stored_bytes(dir + "/" + f, o, &note, &it.why);
    // Judged by the reason, not by the bytes: an empty result alone is no failure.
    if (!it.why.empty()) {
      it.outcome = Outcome::failed;
      items->push_back(std::move(it));
      continue;
    }
    // Replaced programs count in full, because the old file stays until the rename and both need
    // room for a while. A negative room switches the check off.
    needed += int64_t(bytes.size());
    if (room >= 0 && needed >= room)
      return give_up("too little room on the disk for the programs: nothing imported");
    std::string target;
    if (there == stored.end()) {
      target = fresh_names[next_fresh++];
      added.push_back(items->size());
      added_file.push_back(target);
    } else if (plain_file_name(there->second.file)) {
      // Writing to the name the record already holds replaces the program without any change to
      // the table.
      target = there->second.file;
      it.outcome = Outcome::replaced;
    } else {
      // A record without a usable file name (a table made elsewhere) gets a new file.
      target = fresh_names[next_fresh++];
      renamed.push_back({items->size(), there->second.recno, target});
      it.outcome = Outcome::replaced;
    }
    std::string failure;
    const int w = write_fresh(batch, items->size(), target, bytes, &failure);
    if (w < 0) return give_up(failure + ": nothing imported");
    if (w > 0) {
      // Takes back what was noted for this item, so that no record is made for a file that was
      // never written. The last entry of renamed may belong to an earlier item, hence the
      // comparison.
      if (there == stored.end()) added.pop_back(), added_file.pop_back();
      if (!renamed.empty() && renamed.back().item == items->size()) renamed.pop_back();
      it.outcome = Outcome::failed;
      it.why = target + ": " + failure;
    }
    // A failure's reason goes before the note about broken lines.
    it.why = it.why.empty() ? note : it.why;
    items->push_back(std::move(it));
  }
  if (!commit(batch, ".", items, why)) return give_up(*why + ": nothing imported");
  // The records of the new programs whose files are whole in place, in one batch.
  std::vector<std::string> keys;
  std::vector<const char*> texts;
  std::vector<size_t> recorded;
  for (size_t k = 0; k < added.size(); k++) {
    // A file whose rename failed in commit gets no record. Files go before records throughout, so
    // a crash in between leaves program files without a record, which the library's check finds as
    // orphans, rather than records without a file.
    if ((*items)[added[k]].outcome == Outcome::failed) continue;
    keys.push_back(program_key((*items)[added[k]].program));
    recorded.push_back(k);
  }
  // A loop of its own, because keys must have stopped growing before pointers into its strings are
  // taken. Each record has two texts in the order of fields: ITEM at 2k, FILE at 2k + 1.
  for (size_t k = 0; k < recorded.size(); k++) {
    texts.push_back(keys[k].c_str());
    texts.push_back(added_file[recorded[k]].c_str());
  }
  const int fields[2] = {db_field("ITEM"), db_field("FILE")};
  if (!recorded.empty() && db_append_many(fields, 2, texts.data(), long(recorded.size())) != 0) {
    // The records go in as one batch, so when it fails every new program is marked failed and its
    // file removed, or the files would be left as orphans. Programs replaced in place are not
    // affected.
    for (size_t k : recorded) {
      ::unlink(added_file[k].c_str());
      (*items)[added[k]].outcome = Outcome::failed;
      (*items)[added[k]].why = "the library's table could not be written";
    }
  }
  for (const Renamed& r : renamed) {
    FolderItem& it = (*items)[r.item];
    if (it.outcome == Outcome::failed) continue;
    // The file is already in place when the record starts to name it. If the table cannot be
    // written, the new file is removed again.
    if (db_replace(fields[1], r.recno, r.file.c_str()) != 0) {
      ::unlink(r.file.c_str());
      it.outcome = Outcome::failed;
      it.why = "the library's table could not be written";
    }
  }
  close_program_library(hold);
  return true;
}
