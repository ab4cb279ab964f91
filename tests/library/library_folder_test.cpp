// The library to and from a folder of text files: the safe file names and their reading back,
// a round trip of 1,000 programs whose names need making safe (as stored, with LF line ends,
// in UTF-8), what an import passes over, and what a kill at any step of an import or an export
// leaves: a sound library that lost no program.
#include "library/library_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "library/library_access.h"
#include "library/library_check.h"
#include "platform/dbase/db.h"
#include "platform/textui/cp437.h"
#include "tests/library/library_fixture.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using Programs = std::map<std::string, std::string>;  // name (code page) -> file bytes

class LibraryFolderTest : public LibraryTest {
 protected:
  // A library holding these programs as Save leaves them: a file each, named the clock's way,
  // and the records that name them.
  void make_library(const Programs& programs) {
    ASSERT_EQ(ensure_program_table(), 0);
    ASSERT_GE(db_open("PROG.DBF"), 0);
    std::vector<std::string> texts;
    unsigned n = 0x60000000;
    for (const auto& [name, bytes] : programs) {
      char file[16];
      std::snprintf(file, sizeof file, "%08X.PRG", n++);
      write_file(file, bytes);
      texts.push_back(name);
      texts.push_back(file);
    }
    std::vector<const char*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    const int fields[2] = {db_field("ITEM"), db_field("FILE")};
    ASSERT_EQ(db_append_many(fields, 2, ptrs.data(), long(programs.size())), 0);
    db_close();
    // And its index, as the first use of the library makes it.
    LibraryHold hold;
    ASSERT_TRUE(open_program_library(hold, nullptr));
    close_program_library(hold);
  }
  // The live programs of the library in the current folder, read record by record.
  Programs stored() {
    Programs p;
    for (const LibraryRow& r : rows())
      if (!r.deleted) p[r.item] = bytes_of(r.file);
    return p;
  }
  bool exported(const std::string& to, const FolderOptions& o = {}) {
    return export_library(to, o, &items, &why);
  }
  bool imported(const std::string& from, const FolderOptions& o = {}) {
    return import_library(from, o, &items, &why);
  }
  // Each item's file and outcome, as "FILE:outcome".
  std::vector<std::string> outcomes() {
    static const char* const words[] = {"done", "replaced", "passed over", "failed"};
    std::vector<std::string> out;
    for (const FolderItem& it : items) out.push_back(it.file + ":" + words[int(it.outcome)]);
    return out;
  }
  // A fresh working folder below the test's own, made current.
  void work_in(const std::string& name) {
    fs::create_directories(dir + "/" + name);
    ASSERT_EQ(chdir((dir + "/" + name).c_str()), 0);
  }
  std::vector<FolderItem> items;
  std::string why;
};

TEST(FolderNames, NamesAreMadeSafeAndReadBackExactly) {
  struct Case {
    const char* name;
    const char* stem;
  };
  const Case cases[] = {
      {"ALPHA", "ALPHA"},
      {"A B", "A_B"},
      {"A_B", "A%5FB"},
      {"1/2", "1%2F2"},
      {"50%", "50%25"},
      {".HIDDEN", "%2EHIDDEN"},
      {"A.B.", "A.B."},
      {" LEAD", "_LEAD"},
      {"CAF\x90", "CAF%90"},  // É in the code page
      {"\xFF\x80~", "%FF%80~"},
      {"", "_"},  // the blank name: one blank, which the library keeps as
                  // no name
      {"TRAIL  ", "TRAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_stem_of_name(c.name), c.stem);
    std::string back, why;
    ASSERT_TRUE(name_of_file_stem(c.stem, 12, &back, &why)) << why;
    EXPECT_EQ(back, without_trailing_blanks(c.name));
  }
  // Lower-case hexadecimal digits are read too; the name is taken as written.
  std::string back, why;
  ASSERT_TRUE(name_of_file_stem("caf%e9", 12, &back, &why));
  EXPECT_EQ(back, "caf\xE9");

  const Case refused[] = {
      {"", "no name before .txt"},
      {"50%", "a % that two hexadecimal digits do not follow"},
      {"A%4", "a % that two hexadecimal digits do not follow"},
      {"A%G1", "a % that two hexadecimal digits do not follow"},
      {"CAF\xC3\x89", "the byte C3, which a name made safe writes as %C3"},
      {"TAB%09", "a control character (%09), which no program's name holds"},
      {"DEL%7F", "a control character (%7F), which no program's name holds"},
      {"THIRTEEN_CHR", ""},  // 12: fits
      {"THIRTEEN_CHRS", "a name longer than the library's 12 characters"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const bool taken = name_of_file_stem(c.name, 12, &back, &why);
    EXPECT_EQ(taken, *c.stem == 0);
    if (!taken) {
      EXPECT_EQ(why, c.stem);
    }
  }
}

// 1,000 programs whose names take every character that needs making safe, and whose texts take
// every byte a program can hold, round the folder and back into an empty library.
Programs thousand_programs() {
  std::mt19937 rng(33);
  std::string name_chars = " _/%.ABCXYZ0189-#";
  for (int b = 0x80; b <= 0xFF; b += 7) name_chars += char(b);
  std::string text_bytes;
  for (int b = 0x20; b <= 0xFF; b++)
    if (b != 0x7F && !is_reserved_byte(uint8_t(b))) text_bytes += char(b);
  Programs p;
  p[""] = "1A1 1G\r\n";  // the blank name
  p[".START"] = "";      // an empty text
  while (p.size() < 1000) {
    std::string name;
    const size_t length = 1 + rng() % 12;
    for (size_t i = 0; i < length; i++) name += name_chars[rng() % name_chars.size()];
    name = without_trailing_blanks(name.c_str());
    if (name.empty() || p.count(name)) continue;
    std::string text;
    const int lines = int(rng() % 20);
    for (int l = 0; l < lines; l++) {
      const int n = int(rng() % 60);
      for (int i = 0; i < n; i++) text += text_bytes[rng() % text_bytes.size()];
      text += "\r\n";
    }
    p[name] = text;
  }
  return p;
}

bool utf8_throughout(const std::string& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const Utf8Char u = utf8_char(p + i, s.size() - i);
    if (u.status != Utf8Status::ok) return false;
    i += u.length;
  }
  return true;
}

TEST_F(LibraryFolderTest, AThousandProgramsRoundTheFolderByteForByte) {
  const Programs programs = thousand_programs();
  work_in("first");
  make_library(programs);
  ASSERT_EQ(stored(), programs);
  struct Way {
    bool lf, utf8;
  };
  for (const Way w : {Way{false, false}, Way{true, false}, Way{false, true}, Way{true, true}}) {
    const std::string tag = std::string(w.lf ? "lf" : "crlf") + (w.utf8 ? "-utf8" : "");
    SCOPED_TRACE(tag);
    FolderOptions o;
    o.lf = w.lf;
    o.utf8 = w.utf8;
    ASSERT_EQ(chdir((dir + "/first").c_str()), 0);
    const std::string out = dir + "/export-" + tag;
    ASSERT_TRUE(exported(out, o)) << why;
    ASSERT_EQ(items.size(), programs.size());
    std::set<std::string> files;
    for (const FolderItem& it : items) {
      EXPECT_EQ(it.outcome, FolderItem::Outcome::done) << it.file << ": " << it.why;
      files.insert(it.file);
    }
    // Every file name is plain printable ASCII, no hidden file and no path.
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
      const std::string f = e.path().filename();
      EXPECT_TRUE(files.count(f)) << f;
      EXPECT_NE(f[0], '.');
      for (char c : f) EXPECT_TRUE(c > 0x20 && c < 0x7F && c != '/') << f;
      const std::string bytes = bytes_of(e.path());
      if (w.lf) {
        EXPECT_EQ(bytes.find('\r'), std::string::npos) << f;
      }
      if (w.utf8) {
        EXPECT_TRUE(utf8_throughout(bytes)) << f;
      }
    }
    EXPECT_EQ(files.size(), programs.size());
    if (!w.lf && !w.utf8) {
      EXPECT_EQ(bytes_of(out + "/" + file_stem_of_name("CAF\x90") + ".txt"), "");
      EXPECT_EQ(bytes_of(out + "/_.txt"), "1A1 1G\r\n");
    }
    work_in("library-" + tag);
    ASSERT_TRUE(imported(out, o)) << why;
    for (const FolderItem& it : items)
      EXPECT_EQ(it.outcome, FolderItem::Outcome::done) << it.file << ": " << it.why;
    EXPECT_EQ(stored(), programs);
    LibraryCheck check;
    ASSERT_EQ(check_program_library(&check), CHECK_DONE);
    EXPECT_TRUE(library_sound(check)) << testing::PrintToString(library_check_lines(check));
    EXPECT_EQ(check.programs, 1000);
  }
}

TEST_F(LibraryFolderTest, WhatAnImportCannotTakeIsPassedOverAndTheRestGoesIn) {
  make_library({{"KEPT", "1A1\r\n"}, {"OTHER", "1A2\r\n"}});
  const std::string in = dir + "/in";
  fs::create_directory(in);
  const auto put = [&](const std::string& name, const std::string& bytes) {
    write_file(in + "/" + name, bytes);
  };
  put("KEPT.txt", "1A9\n");                      // taken: passed over without --replace
  put("kept.txt", "1A8\n");                      // the same name as the screen shows it
  put("NEW_ONE.txt", "1A3\n2A4");                // LF line ends and no last one
  put("50%.txt", "1A5\r\n");                     // no name the export makes
  put("THIRTEEN_CHRS.txt", "1A6\r\n");           // too long for the ITEM field
  put("NUL.txt", std::string("1A\0 7\r\n", 7));  // a byte no program holds
  put("BIG.txt", std::string(70000, 'A'));       // larger than the editor
  put(".hidden.txt", "1A7\r\n");                 // not looked at
  put("notes.md", "1A7\r\n");                    // not looked at
  fs::create_directory(in + "/DIR.txt");         // no regular file
  ASSERT_TRUE(imported(in)) << why;
  EXPECT_EQ(outcomes(),
            (std::vector<std::string>{"50%.txt:passed over", "BIG.txt:failed", "DIR.txt:failed",
                                      "KEPT.txt:passed over", "NEW_ONE.txt:done", "NUL.txt:failed",
                                      "THIRTEEN_CHRS.txt:passed over", "kept.txt:passed over"}));
  EXPECT_EQ(items[3].why, "a program of that name is there already (--replace replaces it)");
  EXPECT_EQ(items[7].why, "an earlier file of the folder gave the same name");
  EXPECT_EQ(items[5].why, "1 byte that a program cannot hold (NUL, 0x1A, 0x8A or 0xA0)");
  EXPECT_EQ(stored(),
            (Programs{{"KEPT", "1A1\r\n"}, {"OTHER", "1A2\r\n"}, {"NEW ONE", "1A3\r\n2A4"}}));

  // With --replace the taken name gets the file's text, under its old file.
  const std::string kept_file = [&] {
    for (const LibraryRow& r : rows())
      if (r.item == "KEPT") return r.file;
    return std::string();
  }();
  FolderOptions o;
  o.replace = true;
  ASSERT_TRUE(imported(in, o)) << why;
  EXPECT_EQ(items[3].outcome, FolderItem::Outcome::replaced);
  EXPECT_EQ(items[4].outcome, FolderItem::Outcome::replaced);
  EXPECT_EQ(bytes_of(kept_file), "1A9\r\n");
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(LibraryFolderTest, AUtf8ImportRefusesACharacterTheCodePageLacksNamingTheLine) {
  const std::string in = dir + "/in";
  fs::create_directory(in);
  write_file(in + "/EURO.txt", "1A1\r\n1A2\n\xE2\x82\xAC\r\n");
  write_file(in + "/BROKEN.txt", "1A1\r1A2 \xC3(\r\n");
  write_file(in + "/GOOD.txt",
             "\xEF\xBB\xBF"
             "CAF\xC3\x89 \xC2\xB6\r\n");  // a BOM, É and ¶
  FolderOptions o;
  o.utf8 = true;
  ASSERT_TRUE(imported(in, o)) << why;
  EXPECT_EQ(outcomes(),
            (std::vector<std::string>{"BROKEN.txt:failed", "EURO.txt:failed", "GOOD.txt:done"}));
  EXPECT_EQ(items[0].why, "line 2: bytes that are no UTF-8");
  EXPECT_EQ(items[1].why, "line 3: the character \xE2\x82\xAC (U+20AC) is not in the code page");
  EXPECT_EQ(stored(), (Programs{{"GOOD", "CAF\x90 \x14\r\n"}}));
}

TEST_F(LibraryFolderTest, AnExportPassesOverWhatItCannotWriteAndSaysWhy) {
  make_library({{"A", "1A1\r\n"}, {"B", "1A2\r\n"}, {"C", "1A3\r\n"}});
  // B's file is gone; C's file in the folder is read-only, its owner's "keep this".
  for (const LibraryRow& r : rows())
    if (r.item == "B") fs::remove(r.file);
  const std::string out = dir + "/out";
  fs::create_directory(out);
  write_file(out + "/C.txt", "old");
  fs::permissions(out + "/C.txt", fs::perms::owner_read);
  write_file(out + "/.A.txt.x1Y2z3", "a fresh file an export killed half way left");
  // Run by an unprivileged user, so that the read-only file binds whoever runs the tests
  // (root may write any file): the export runs in a child that gives up root, in folders it
  // may write, and hands its outcomes and reasons back through a pipe.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    if (!become_unprivileged()) ::_exit(10);
    if (!exported(out)) ::_exit(11);
    std::string said;
    for (const std::string& o : outcomes()) said += o + "\n";
    said += items.size() > 1 ? items[1].why : "";
    ::_exit(::write(report[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 12);
  }
  ::close(report[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(said.substr(0, said.rfind('\n') + 1), "A.txt:done\nB.txt:failed\nC.txt:failed\n");
  EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
  EXPECT_EQ(bytes_of(out + "/A.txt"), "1A1\r\n");
  EXPECT_FALSE(fs::exists(out + "/.A.txt.x1Y2z3"));
  EXPECT_EQ(bytes_of(out + "/C.txt"), "old");
  // A folder that cannot be made is said at once.
  write_file("plain", "");
  EXPECT_FALSE(exported("plain"));
  EXPECT_EQ(why, "plain: not a folder");
}

// An import killed at every step that changes the disk, replacing one program and adding
// three: the library opens sound, or holds whole program files that no record names yet,
// which the repair takes in; no program is lost, and none is cut short.
TEST_F(LibraryFolderTest, AnImportKilledAtAnyStepLeavesASoundLibraryAndLosesNoProgram) {
  const Programs before = {{"KEEP", "1A1\r\n"}, {"SWAP", "1A2\r\n"}};
  const Programs added = {{"NEW 1", "2A1\r\n"}, {"NEW 2", "2A2\r\n"}, {"NEW 3", "2A3\r\n"}};
  const std::string in = dir + "/in";
  fs::create_directory(in);
  write_file(in + "/SWAP.txt", "3A3\r\n");
  for (const auto& [name, bytes] : added)
    write_file(in + "/" + file_stem_of_name(name) + ".txt", bytes);
  struct Kill {
    const char* step;
    int after;
  };
  const Kill kills[] = {{"write", 0},  {"write", 2},  {"write", 3},  {"sync", 0},  {"rename", 0},
                        {"rename", 2}, {"rename", 3}, {"record", 0}, {"count", 0}, {"index", 0}};
  for (const Kill& k : kills) {
    SCOPED_TRACE(std::string("killed at ") + k.step + " #" + std::to_string(k.after + 1));
    fs::remove_all(dir + "/lib");
    work_in("lib");
    make_library(before);
    FolderOptions o;
    o.replace = true;
    EXPECT_TRUE(killed_at(k.step, k.after, [&] {
      std::vector<FolderItem> its;
      std::string w;
      import_library(in, o, &its, &w);
    }));
    LibraryCheck check;
    ASSERT_EQ(check_program_library(&check), CHECK_DONE);
    // Only a kill between the records and the index leaves the index behind the table (the
    // next change builds it anew, as after a save killed there).
    const bool between = std::strcmp(k.step, "record") == 0 || std::strcmp(k.step, "count") == 0;
    EXPECT_TRUE(check.unreadable.empty() && check.unsound.empty() && check.counted <= check.held &&
                check.missing_files.empty() && (between || !check.index_stale))
        << testing::PrintToString(library_check_lines(check));
    Programs now = stored();
    EXPECT_EQ(now["KEEP"], "1A1\r\n");
    EXPECT_TRUE(now["SWAP"] == "1A2\r\n" || now["SWAP"] == "3A3\r\n") << now["SWAP"];
    // A new program is in the library whole, or whole in a file the repair takes in.
    std::set<std::string> orphaned;
    for (const std::string& f : check.orphans) orphaned.insert(bytes_of(f));
    for (const auto& [name, bytes] : added) {
      if (now.count(name)) {
        EXPECT_EQ(now[name], bytes);
      }
    }
    const bool recorded = now.size() == 5;
    EXPECT_TRUE(recorded || now.size() == 2) << "the new records come together";
    if (!recorded) {
      const bool renamed = std::strcmp(k.step, "record") == 0 ||
                           std::strcmp(k.step, "count") == 0 ||
                           (std::strcmp(k.step, "rename") == 0 && k.after == 3);
      // Each new text is whole in an orphan once its rename is done, and nowhere before.
      for (const std::string& f : check.orphans) EXPECT_TRUE(orphaned.count(bytes_of(f)));
      if (renamed) {
        EXPECT_EQ(orphaned, (std::set<std::string>{"2A1\r\n", "2A2\r\n", "2A3\r\n"}));
      }
      for (const std::string& t : orphaned)
        EXPECT_TRUE(t == "2A1\r\n" || t == "2A2\r\n" || t == "2A3\r\n") << t;
    }
    LibraryRepair repair;
    std::string w;
    ASSERT_EQ(repair_program_library(&repair, &w), CHECK_DONE) << w;
    ASSERT_EQ(check_program_library(&check), CHECK_DONE);
    EXPECT_TRUE(library_sound(check)) << testing::PrintToString(library_check_lines(check));
    // The import run again finishes the work.
    ASSERT_TRUE(imported(in, o)) << why;
    now = stored();
    EXPECT_EQ(now["SWAP"], "3A3\r\n");
    for (const auto& [name, bytes] : added) EXPECT_EQ(now[name], bytes);
  }
}

TEST_F(LibraryFolderTest, AnExportKilledAtAnyStepLeavesEachFileOldOrNewAndTheLibraryAsItWas) {
  make_library({{"A", "1A1\r\n"}, {"B", "1A2\r\n"}, {"C", "1A3\r\n"}});
  const Programs library = stored();
  const std::string out = dir + "/out";
  const char* const steps[] = {"write", "sync", "rename"};
  for (const char* step : steps) {
    for (int after : {0, 1}) {
      SCOPED_TRACE(std::string("killed at ") + step + " #" + std::to_string(after + 1));
      fs::remove_all(out);
      fs::create_directory(out);
      for (const char* f : {"A.txt", "B.txt", "C.txt"}) write_file(out + "/" + f, "old");
      const bool killed = killed_at(step, after, [&] {
        std::vector<FolderItem> its;
        std::string w;
        export_library(out, {}, &its, &w);
      });
      EXPECT_EQ(killed, std::strcmp(step, "sync") != 0 || after == 0);
      for (const char* f : {"A.txt", "B.txt", "C.txt"}) {
        const std::string bytes = bytes_of(out + "/" + f);
        EXPECT_TRUE(bytes == "old" || bytes == library.at(std::string(f, 1))) << f << ": " << bytes;
      }
      EXPECT_EQ(stored(), library);
      // The next export tidies what the kill left and writes every file.
      ASSERT_TRUE(exported(out)) << why;
      size_t files = 0;
      for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator(out)) files++;
      EXPECT_EQ(files, 3u);
      EXPECT_EQ(bytes_of(out + "/B.txt"), "1A2\r\n");
    }
  }
}

}  // namespace
