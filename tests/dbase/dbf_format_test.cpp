// The bytes of the tables we write, and reading them back through the layer.
#include <ctime>

#include "tests/dbase/dbase_fixture.h"

namespace {

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

class DbfFormat : public DbaseTest {};

TEST_F(DbfFormat, WrittenTableHasTheDbaseThreeLayout) {
  const DbFieldDef fields[] = {
      {"name", 'C', 10, 0}, {"QTY", 'N', 6, 2}, {"OK", 'L', 1, 0}, {"WHEN", 'D', 8, 0}};
  ASSERT_GE(db_create(path("T.DBF").c_str(), fields, 4), 0);
  ASSERT_EQ(db_replace(db_field("NAME"), 0, "ab"), 0);
  ASSERT_EQ(db_replace(db_field("QTY"), db_recno(), "-1.50"), 0);
  ASSERT_EQ(db_replace(db_field("OK"), db_recno(), "T"), 0);
  ASSERT_EQ(db_replace(db_field("WHEN"), db_recno(), "20240229"), 0);
  ASSERT_EQ(db_replace(db_field("NAME"), 0, "second"), 0);
  ASSERT_EQ(db_delete(2), 0);
  db_close();

  std::vector<uint8_t> b = read_bytes("T.DBF");
  const uint32_t hlen = 32 * 4 + 33, rlen = 1 + 10 + 6 + 1 + 8;
  ASSERT_EQ(b.size(), hlen + 2 * rlen + 1);
  EXPECT_EQ(b[0], 0x03);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(b[1], tm.tm_year);
  EXPECT_EQ(b[2], tm.tm_mon + 1);
  EXPECT_EQ(u32(b, 4), 2u);
  EXPECT_EQ(u16(b, 8), hlen);
  EXPECT_EQ(u16(b, 10), rlen);
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << "reserved byte " << i;
  // Descriptors: upper-case NUL-filled names, types, widths, decimals.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[32]), 11),
            std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[32 + 16], 10);
  EXPECT_EQ(b[64 + 11], 'N');
  EXPECT_EQ(b[64 + 16], 6);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(b[96 + 11], 'L');
  EXPECT_EQ(b[128 + 11], 'D');
  EXPECT_EQ(b[128 + 16], 8);
  EXPECT_EQ(b[hlen - 1], 0x0D);
  // Record 1: live flag, C left-aligned, N right-aligned, L, D; record 2 deleted.
  std::string r1(reinterpret_cast<char*>(&b[hlen]), rlen);
  EXPECT_EQ(r1, " ab" + std::string(8, ' ') + " -1.50" + "T" + "20240229");
  std::string r2(reinterpret_cast<char*>(&b[hlen + rlen]), rlen);
  EXPECT_EQ(r2, "*second" + std::string(rlen - 7, ' '));
  EXPECT_EQ(b.back(), 0x1A);
}

TEST_F(DbfFormat, EmptyTableIsHeaderAndEndByte) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}};
  ASSERT_GE(db_create(path("E").c_str(), fields, 1), 0);  // ".DBF" is added
  db_close();
  std::vector<uint8_t> b = read_bytes("E.DBF");
  ASSERT_EQ(b.size(), 32u + 32 + 1 + 1);
  EXPECT_EQ(u32(b, 4), 0u);
  EXPECT_EQ(b.back(), 0x1A);
}

TEST_F(DbfFormat, ReplaceFitsTextToTheField) {
  const DbFieldDef fields[] = {{"C", 'C', 5, 0}, {"N", 'N', 4, 0}, {"L", 'L', 1, 0}};
  ASSERT_GE(db_create(path("F.DBF").c_str(), fields, 3), 0);
  struct Case {
    const char* field;
    const char* text;
    const char* stored;
  } cases[] = {
      {"C", "ABCDEFG", "ABCDE"}, {"C", "x", "x    "},    {"C", "", "     "},
      {"N", "7", "   7"},        {"N", " -12 ", " -12"}, {"L", "F", "F"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(db_replace(db_field(c.field), 0, c.text), 0) << c.field << " " << c.text;
    EXPECT_STREQ(db_field_str(db_field(c.field)), c.stored) << c.field << " " << c.text;
  }
  long before = db_count();
  EXPECT_EQ(db_replace(db_field("N"), 1, "12345"), -1);  // does not fit: refused
  EXPECT_EQ(db_count(), before);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.back().rfind("Error Number: ", 0), 0u);
  EXPECT_EQ(db_replace(db_field("NOSUCH"), 1, "x"), -1);
  // Replacing an existing record leaves the others and the count alone.
  ASSERT_EQ(db_replace(db_field("C"), 2, "two"), 0);
  EXPECT_EQ(db_count(), before);
  EXPECT_EQ(db_recno(), 2);
  ASSERT_EQ(db_go(1), 0);
  EXPECT_STREQ(db_field_str(db_field("C")), "ABCDE");
}

TEST_F(DbfFormat, FieldTruthAndNames) {
  const DbFieldDef fields[] = {
      {"C_QV", 'L', 1, 0}, {"NUM", 'N', 5, 1}, {"TXT", 'C', 4, 0}, {"DAY", 'D', 8, 0}};
  ASSERT_GE(db_create(path("L.DBF").c_str(), fields, 4), 0);
  struct Case {
    const char* field;
    const char* value;
    int truth;
  } cases[] = {
      {"C_QV", "T", 1},        {"C_QV", "t", 1},  {"C_QV", "Y", 1}, {"C_QV", "y", 1},
      {"C_QV", "1", 1},        {"C_QV", "F", 0},  {"C_QV", "N", 0}, {"C_QV", "?", 0},
      {"C_QV", " ", 0},        {"NUM", "0.0", 0}, {"NUM", "", 0},   {"NUM", "-0.5", 1},
      {"NUM", "3", 1},         {"TXT", "0", 0},   {"TXT", "12", 1}, {"TXT", "AB", 0},
      {"DAY", "20240101", -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(db_replace(db_field(c.field), 0, c.value), 0);
    EXPECT_EQ(db_field_true(db_field(c.field)), c.truth) << c.field << "=" << c.value;
  }
  EXPECT_EQ(db_field_true(-1), -1);
  EXPECT_EQ(db_field("c_qv"), 0);          // names compare in upper case
  EXPECT_EQ(db_field("NUMBERWIDEX"), -1);  // cut to 10 characters: "NUMBERWIDE"
  EXPECT_EQ(db_field("MISSING"), -1);
  EXPECT_STREQ(db_field_str(-1), "");
}

TEST_F(DbfFormat, ReopenedTableReadsBackAndAppendsAfterItsRecords) {
  make_programs("P.DBF", {"ONE", "TWO", "THREE"});
  db_close();
  ASSERT_GE(db_open(path("P").c_str()), 0);
  EXPECT_EQ(db_count(), 3);
  EXPECT_EQ(db_recno(), 1);  // opening goes to the first record
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
  ASSERT_EQ(db_replace(db_field("ITEM"), 0, "FOUR"), 0);
  EXPECT_EQ(db_recno(), 4);
  db_close();
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));
}

TEST_F(DbfFormat, OlderHeaderWithExtraByteAndNoEndByteIsRead) {
  make_programs("P.DBF", {"A", "B"});
  db_close();
  std::vector<uint8_t> b = read_bytes("P.DBF");
  const size_t hlen = b[8] | (b[9] << 8);
  // Insert the 0x00 dBASE III wrote after 0x0D, and drop the 0x1A.
  b.insert(b.begin() + static_cast<long>(hlen), 0x00);
  b[8] = static_cast<uint8_t>(hlen + 1);
  b.pop_back();
  write_bytes("P.DBF", b);
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(db_replace(db_field("ITEM"), 0, "C"), 0);
  db_close();
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(read_bytes("P.DBF").back(), 0x1A);  // put back by the append
}

// A crash between an append's records and its count leaves whole records past the count:
// they are counted in when the table opens (and said so), and a pack keeps them. A piece
// shorter than a record is left out of the table, and only the pack's new file drops it.
TEST_F(DbfFormat, WholeRecordsPastTheCountAreCountedInAndKeptByAPack) {
  std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  make_programs("P.DBF", names);
  db_close();
  std::vector<uint8_t> b = read_bytes("P.DBF");
  const uint32_t hlen = u16(b, 8), rlen = u16(b, 10);
  b[4] = 5;      // the count of five, the other five uncounted
  b.pop_back();  // no end byte: the crash came before it
  const std::string piece = " PIECE";
  b.insert(b.end(), piece.begin(), piece.end());
  write_bytes("P.DBF", b);

  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(db_count(), 10);
  EXPECT_EQ(visible_items(), names);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "Record Count Repaired: 10, was 5 " + path("P.DBF"));
  ASSERT_EQ(db_delete(1), 0);
  ASSERT_EQ(db_set_filter(hide_deleted), 0);
  ASSERT_EQ(db_pack(), 0);
  db_close();

  b = read_bytes("P.DBF");
  EXPECT_EQ(u32(b, 4), 9u);
  EXPECT_EQ(b.size(), hlen + 9 * rlen + 1);  // the piece is gone, the end byte back
  EXPECT_EQ(b.back(), 0x1A);
  g_reports.clear();
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(visible_items(), std::vector<std::string>(names.begin() + 1, names.end()));
  EXPECT_TRUE(g_reports.empty());
}

// A file cut short (a copy that stopped, a disk that filled) keeps the records before the
// cut: the count is repaired down, said so, and the next append goes where the cut was.
// A table that holds less than its header says, or a record its fields cannot hold, was
// damaged by something other than us: it is refused and never written, opened as it is only
// for a check, and its sound records can be salvaged into a new table.
TEST_F(DbfFormat, ADamagedTableIsRefusedUntouchedAndItsSoundRecordsSalvaged) {
  const std::vector<std::string> names = {"A", "B", "C", "D"};
  struct Damage {
    const char* what;
    int cut_into_record;  // -1: not cut, else bytes kept of the third record
    int flipped_record;   // 0: none, else the record whose byte is flipped
    size_t flipped_at;    // byte within that record
    std::string report;   // after the file's path
    std::vector<std::string> salvaged;
  };
  const Damage cases[] = {
      {"cut at a record's boundary", 0, 0, 0, " holds 2 of 4 records", {"A", "B"}},
      {"cut inside a record", 7, 0, 0, " holds 2 of 4 records", {"A", "B"}},
      {"a deletion flag flipped", -1, 2, 0, " record 2", {"A", "C", "D"}},
      {"a blank of a name turned into NUL", -1, 3, 5, " record 3", {"A", "B", "D"}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    make_programs("P.DBF", names);
    db_close();
    std::vector<uint8_t> b = read_bytes("P.DBF");
    const uint32_t hlen = u16(b, 8), rlen = u16(b, 10);
    if (d.cut_into_record >= 0) b.resize(hlen + 2 * rlen + size_t(d.cut_into_record));
    if (d.flipped_record > 0) b[hlen + (d.flipped_record - 1) * rlen + d.flipped_at] ^= 0x20;
    write_bytes("P.DBF", b);
    const std::string table = path("P.DBF");
    g_reports.clear();
    EXPECT_LT(db_open(table.c_str()), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0],
              std::string("Error Number: ") +
                  (d.cut_into_record >= 0 ? "13 Table Cut Short: " : "14 Record Damaged: ") +
                  table + d.report);
    EXPECT_LT(db_open_read_only(table.c_str()), 0);
    EXPECT_EQ(read_bytes("P.DBF"), b);

    DbDamage damage;
    ASSERT_GE(db_open_damaged(table.c_str(), &damage), 0);
    EXPECT_EQ(damage.counted, 4u);
    EXPECT_EQ(damage.held, d.cut_into_record >= 0 ? 2u : 4u);
    EXPECT_EQ(damage.unsound, d.flipped_record ? std::vector<uint32_t>{uint32_t(d.flipped_record)}
                                               : std::vector<uint32_t>{});
    EXPECT_LT(db_replace(db_field("ITEM"), 0, "E"), 0) << "a damaged table takes no change";
    EXPECT_EQ(db_salvage(path("NEW.DBF").c_str()), long(d.salvaged.size()));
    db_close();
    EXPECT_EQ(read_bytes("P.DBF"), b);
    g_reports.clear();
    ASSERT_GE(db_open(path("NEW.DBF").c_str()), 0);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(visible_items(), d.salvaged);
    db_close();
    ::unlink(path("P.DBF").c_str());
    ::unlink(path("NEW.DBF").c_str());
  }
}

TEST_F(DbfFormat, APieceShorterThanARecordIsLeftOutAndWrittenOver) {
  make_programs("P.DBF", {"A", "B"});
  db_close();
  std::vector<uint8_t> b = read_bytes("P.DBF");
  b.pop_back();
  std::string lost = " LOST        X.PR";
  b.insert(b.end(), lost.begin(), lost.end());
  write_bytes("P.DBF", b);
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(db_count(), 2);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(db_replace(db_field("ITEM"), 0, "C"), 0);
  EXPECT_EQ(db_recno(), 3);
  EXPECT_EQ(field_text("FILE"), "");  // a fresh blank record, not the piece's bytes
  db_close();
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(DbfFormat, TenTablesAndTenIndexesOpenAtOnce) {
  for (int i = 0; i < 10; ++i) {
    std::string name = "T" + std::to_string(i);
    make_programs(name + ".DBF", {name});
    ASSERT_EQ(db_index_create(path(name + ".NDX").c_str(), "ITEM", 0, 0), 0);
  }
  // Each table keeps its own records and index; select walks between them.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(db_select(i), 0);
    EXPECT_EQ(db_seek(("T" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(field_text("ITEM"), "T" + std::to_string(i));
  }
  EXPECT_EQ(db_select(10), -1);
  db_close_all();
  EXPECT_EQ(db_select(0), -1);
  EXPECT_EQ(db_top(), -1);  // no table open: reported, not a crash
}

}  // namespace
