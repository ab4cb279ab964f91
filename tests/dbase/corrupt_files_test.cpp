// Damaged and foreign files are refused with the right report, never read past their end.
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/dbase/dbase_fixture.h"

namespace {

// Overwrites two bytes, low byte first: 60000 (0xEA60) is stored as 60 EA. The vector is not
// grown, so both bytes must already exist.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Each test starts from one good table and its index, kept as bytes in memory. A case damages a
// copy, and open_table or open_index writes that copy to a BAD file and tries to open it. The
// result is the first report line, "" when the open succeeded, or "?" when it was refused without
// a report.
class CorruptFiles : public DbaseTest {
 protected:
  void SetUp() override {
    DbaseTest::SetUp();
    std::vector<std::string> names;
    // N1000 to N1299: enough keys that the index needs a root branch over several leaves, which
    // the index cases rely on and check first.
    for (int i = 0; i < 300; ++i) names.push_back("N" + std::to_string(1000 + i));
    make_programs("GOOD.DBF", names);
    ASSERT_EQ(db_index_create(path("GOOD.NDX").c_str(), "ITEM", 0, 0), 0);
    db_close();
    good_dbf_ = read_bytes("GOOD.DBF");
    good_ndx_ = read_bytes("GOOD.NDX");
    g_reports.clear();
  }
  // The single report line of a refused open, or "" when the open succeeded.
  std::string open_table(const std::vector<uint8_t>& bytes) {
    write_bytes("BAD.DBF", bytes);
    g_reports.clear();
    int r = db_open(path("BAD.DBF").c_str());
    if (r >= 0) {
      db_close();
      return "";
    }
    // A refusal must report once, not once for each check that could have failed.
    EXPECT_EQ(g_reports.size(), 1u);
    return g_reports.empty() ? "?" : g_reports[0];
  }
  std::string open_index(const std::vector<uint8_t>& bytes) {
    write_bytes("BAD.NDX", bytes);
    // The table under the index is the good one, so the damage lies in the index bytes alone.
    EXPECT_GE(db_open(path("GOOD.DBF").c_str()), 0);
    g_reports.clear();
    int r = db_index_open(path("BAD.NDX").c_str());
    std::string line = r >= 0 ? "" : (g_reports.empty() ? "?" : g_reports[0]);
    if (r >= 0) {
      // A successful open must also be silent.
      EXPECT_TRUE(g_reports.empty());
    }
    db_close();
    return line;
  }
  std::vector<uint8_t> good_dbf_, good_ndx_;
};

TEST_F(CorruptFiles, DamagedTableHeadersAreNotADatabase) {
  // Two fields make 2 * 32 + 33 = 97, so the 0x0D that ends the descriptors is at offset 96.
  const size_t hlen = good_dbf_[8] | (good_dbf_[9] << 8);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"shorter than a header", [](auto& b) { b.resize(20); }},
      {"foreign version byte", [](auto& b) { b[0] = 0x30; }},
      {"text file", [](auto& b) { std::memcpy(b.data(), "Hello, this is text", 19); }},
      {"header length too small", [](auto& b) { put16(b, 8, 40); }},
      {"header length past the end", [](auto& b) { put16(b, 8, 60000); }},
      {"no 0x0D after the descriptors", [hlen](auto& b) { b[hlen - 1] = 'X'; }},
      {"widths do not add up", [](auto& b) { b[32 + 16] = 13; }},
      {"record length zero", [](auto& b) { put16(b, 10, 0); }},
      {"field of width zero", [](auto& b) { b[64 + 16] = 0; }},
      {"unknown field type", [](auto& b) { b[32 + 11] = 'Q'; }},
      {"field without a name", [](auto& b) { b[32] = 0; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damages do not add up.
    std::vector<uint8_t> b = good_dbf_;
    c.damage(b);
    std::string line = open_table(b);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("Error Number: 5 File is not a Database: ", 0), 0u)
        << c.what << ": " << line;
  }
  // The undamaged bytes take the same path and must open, which ties the refusals above to the
  // damage.
  EXPECT_EQ(open_table(good_dbf_), "");
}

TEST_F(CorruptFiles, MissingOrUnreadableFilesReportOpening) {
  g_reports.clear();
  EXPECT_EQ(db_open(path("NOSUCH.DBF").c_str()), -1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].rfind("Error Number: 1 Opening File", 0), 0u) << g_reports[0];
  EXPECT_NE(g_reports[0].find("NOSUCH.DBF"), std::string::npos);
  g_reports.clear();
  std::filesystem::create_directory(path("SUB.DBF"));
  EXPECT_EQ(db_open(path("SUB.DBF").c_str()), -1);  // a directory is not a table
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("Opening File"), std::string::npos);
}

TEST_F(CorruptFiles, DamagedIndexesAreNotAnIndexFile) {
  // The good index has a root branch over leaves; find the root and a leaf.
  const uint32_t root = good_ndx_[0] | (good_ndx_[1] << 8);
  // At least the header, the root and two leaves, since one case edits the root's second entry.
  ASSERT_GT(good_ndx_.size(), 3 * 512u);
  auto child = [&](const std::vector<uint8_t>& b, uint32_t block, uint32_t i) {
    // A node starts with four bytes that hold its key count, then entries of 20 bytes: child
    // block, record number, 12-byte key. Entry 1 of block 2 is at 2 * 512 + 4 + 20 = 1048.
    size_t at = block * 512 + 4 + i * 20;
    return uint32_t(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24));
  };
  const uint32_t first_child = child(good_ndx_, root, 0);
  ASSERT_NE(first_child, 0u) << "root must be a branch for these cases";
  // Blocks are numbered from 0 with the header as block 0, so this count is also the first block
  // number past the end.
  const uint32_t blocks = static_cast<uint32_t>(good_ndx_.size() / 512);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"header only", [](auto& b) { b.resize(512); }},
      {"truncated: fewer blocks than counted", [](auto& b) { b.resize(b.size() - 512); }},
      {"root block zero", [](auto& b) { put32(b, 0, 0); }},
      {"root past the end", [blocks](auto& b) { put32(b, 0, blocks + 5); }},
      {"key length zero", [](auto& b) { put16(b, 12, 0); }},
      {"key length over 100", [](auto& b) { put16(b, 12, 101); }},
      {"numeric key type", [](auto& b) { put16(b, 16, 1); }},
      {"group length too small", [](auto& b) { put16(b, 18, 16); }},
      {"an empty index whose nodes hold one key",
       [](auto& b) {
         // A header and one empty root node, built from zeros. The group length of 260 fits once
         // into the 508 bytes after a node's count, so it agrees with one key per node and that
         // limit is what the case tries.
         b.assign(1024, 0);
         put32(b, 0, 1);
         put32(b, 4, 2);
         put16(b, 12, 12);
         put16(b, 14, 1);
         put16(b, 18, 260);
         std::memcpy(b.data() + 24, "ITEM", 5);
       }},
      {"keys per node zero", [](auto& b) { put16(b, 14, 0); }},
      {"expression not ended", [](auto& b) { std::memset(b.data() + 24, 'A', 488); }},
      {"expression names no field", [](auto& b) { std::memcpy(b.data() + 24, "NAME", 5); }},
      {"cycle: a child points back at the root",
       [root](auto& b) { put32(b, root * 512 + 4, root); }},
      {"a child shared by two entries",
       [root, first_child](auto& b) { put32(b, root * 512 + 4 + 20, first_child); }},
      {"child past the end", [root, blocks](auto& b) { put32(b, root * 512 + 4, blocks); }},
      {"node count past the block", [root](auto& b) { put16(b, root * 512, 200); }},
      {"leaf record past the table",
       [first_child](auto& b) { put32(b, first_child * 512 + 4 + 4, 301); }},
      {"leaf record zero", [first_child](auto& b) { put32(b, first_child * 512 + 4 + 4, 0); }},
      {"leaves at different depths",
       [root, first_child, blocks](auto& b) {
         // A new branch block with the root's first leaf as its only child, in its place.
         b.resize(b.size() + 512, 0);
         // The block count grows with the file; otherwise the case could be refused for its size
         // and not for its shape.
         put32(b, 4, blocks + 1);
         // The new block's key count stays zero from the resize: a branch has one child more than
         // it has keys, so entry 0 alone is its only child.
         put32(b, blocks * 512 + 4, first_child);
         // The root's entry 0 now leads to the new branch, which puts the first leaf one level
         // deeper than its siblings.
         put32(b, root * 512 + 4, blocks);
       }},
      {"a leaf with a child pointer",
       [first_child](auto& b) { put32(b, first_child * 512 + 4, first_child + 1); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good_ndx_;
    c.damage(b);
    std::string line = open_index(b);
    EXPECT_EQ(line.rfind("Error Number: 6 File is not an Index File", 0), 0u)
        << c.what << ": " << line;
  }
  EXPECT_EQ(open_index(good_ndx_), "");
}

// Both keys fill the 100-byte field, so no padding takes part in the comparison. Byte 0 is left
// out because the values pass as C strings. The high key is appended first, as record 1, so the
// index order must differ from the record order: db_top finds the low key, and seeking the high
// one returns to record 1.
TEST_F(CorruptFiles, KeysOfAnyByteValueAreStoredAndOrderedBytewise) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 100, 0}};
  ASSERT_GE(db_create(path("B.DBF").c_str(), fields, 1), 0);
  std::string high, low;
  for (int c = 128; c < 228; ++c) high += static_cast<char>(c);
  for (int c = 1; c < 101; ++c) low += static_cast<char>(c);
  ASSERT_EQ(db_replace(0, 0, high.c_str()), 0);
  ASSERT_EQ(db_replace(0, 0, low.c_str()), 0);
  ASSERT_EQ(db_index_create(path("B.NDX").c_str(), "ITEM", 0, 0), 0);
  ASSERT_EQ(db_top(), 0);
  EXPECT_EQ(std::string(db_field_str(0)), low);  // unsigned: 0x01.. before 0x80..
  ASSERT_EQ(db_seek(high.c_str()), 0);
  EXPECT_EQ(db_recno(), 1);
  EXPECT_EQ(std::string(db_field_str(0)), high);
}

}  // namespace
