// Positioning over visible records: top, skip results at both ends, go, seek.
#include <new>

#include "tests/dbase/dbase_fixture.h"

namespace {

class Navigation : public DbaseTest {
 protected:
  // Records in record order; the index sorts them as ALPHA BRAVO CHARLIE DELTA ECHO.
  void SetUp() override {
    DbaseTest::SetUp();
    make_programs("P.DBF", {"DELTA", "ALPHA", "ECHO", "BRAVO", "CHARLIE"});
  }
  void with_index() { ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0); }
};

TEST_F(Navigation, SkipResultsAtBothEndsInRecordOrder) {
  ASSERT_EQ(db_top(), 0);
  EXPECT_EQ(db_recno(), 1);
  EXPECT_EQ(db_skip(-1), 1);  // ran into the beginning: stays on the first
  EXPECT_EQ(db_recno(), 1);
  EXPECT_EQ(db_skip(4), 0);
  EXPECT_EQ(db_recno(), 5);
  EXPECT_EQ(db_skip(1), 3);  // past the end
  EXPECT_EQ(db_recno(), 0);
  EXPECT_EQ(field_text("ITEM"), "");  // the blank record past the end
  EXPECT_EQ(db_skip(1), 3);
  EXPECT_EQ(db_skip(-1), 0);  // back to the last record
  EXPECT_EQ(db_recno(), 5);
  EXPECT_EQ(db_skip(-10), 1);
  EXPECT_EQ(db_recno(), 1);
  EXPECT_EQ(db_skip(0), 0);
  EXPECT_EQ(db_recno(), 1);
}

TEST_F(Navigation, IndexOrderAndFiltersTogether) {
  with_index();
  EXPECT_EQ(visible_items(),
            (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
  ASSERT_EQ(db_delete(2), 0);  // ALPHA
  ASSERT_EQ(db_delete(3), 0);  // ECHO
  EXPECT_EQ(db_recno(), 3);
  EXPECT_EQ(db_deleted(), 1);
  ASSERT_EQ(db_set_filter(hide_deleted), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"BRAVO", "CHARLIE", "DELTA"}));
  ASSERT_EQ(db_top(), 0);
  EXPECT_EQ(field_text("ITEM"), "BRAVO");
  EXPECT_EQ(db_skip(-1), 1);  // ALPHA before it is hidden
  EXPECT_EQ(field_text("ITEM"), "BRAVO");
  EXPECT_EQ(db_skip(2), 0);
  EXPECT_EQ(field_text("ITEM"), "DELTA");
  EXPECT_EQ(db_skip(1), 3);  // ECHO after it is hidden
  EXPECT_EQ(db_skip(-1), 0);
  EXPECT_EQ(field_text("ITEM"), "DELTA");
  // From a hidden record (the one just deleted), skips move to its visible neighbours.
  ASSERT_EQ(db_go(3), 0);  // ECHO
  EXPECT_EQ(db_skip(-1), 0);
  EXPECT_EQ(field_text("ITEM"), "DELTA");
  ASSERT_EQ(db_go(2), 0);  // ALPHA
  EXPECT_EQ(db_skip(1), 0);
  EXPECT_EQ(field_text("ITEM"), "BRAVO");
  ASSERT_EQ(db_go(2), 0);
  EXPECT_EQ(db_skip(-1), 1);  // nothing visible before it: the first visible record
  EXPECT_EQ(field_text("ITEM"), "BRAVO");
}

TEST_F(Navigation, EverythingHiddenOrEmpty) {
  for (long r = 1; r <= 5; ++r) ASSERT_EQ(db_delete(r), 0);
  ASSERT_EQ(db_set_filter(hide_deleted), 0);
  for (bool indexed : {false, true}) {
    if (indexed) with_index();
    EXPECT_EQ(db_top(), 3);
    EXPECT_EQ(db_recno(), 0);
    EXPECT_EQ(field_text("ITEM"), "");
    EXPECT_EQ(db_skip(1), 3);
    EXPECT_EQ(db_skip(-1), 1);
    EXPECT_EQ(db_recno(), 0);
    if (indexed) {
      EXPECT_EQ(db_seek("ALPHA"), 3);
    }
  }
  EXPECT_EQ(db_delete(0), 1);  // no record: nothing to delete, nothing reported
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Navigation, GoAndRecordNumbers) {
  with_index();
  ASSERT_EQ(db_go(3), 0);
  EXPECT_EQ(field_text("ITEM"), "ECHO");
  EXPECT_EQ(db_skip(-1), 0);
  EXPECT_EQ(field_text("ITEM"), "DELTA");  // index order from where go put us
  ASSERT_EQ(db_go(0), 0);                  // past the end
  EXPECT_EQ(db_recno(), 0);
  EXPECT_EQ(db_skip(-1), 0);
  EXPECT_EQ(field_text("ITEM"), "ECHO");
  EXPECT_EQ(db_go(6), -1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].rfind("Error Number: ", 0), 0u);
  EXPECT_EQ(db_go(-1), -1);
}

TEST_F(Navigation, SeekComparesOverTheKeyLength) {
  with_index();
  struct Case {
    const char* text;
    int result;
    const char* at;  // ITEM afterwards; "" past the end
  } cases[] = {
      {"CHARLIE", 0, "CHARLIE"},
      {"CHARLIE     and more", 0, "CHARLIE"},  // longer than the key: first 12 compared
      {"CHARLIE     ", 0, "CHARLIE"},
      {"CH", 0, "CHARLIE"},      // shorter: a prefix
      {"CHARLIEX", 2, "DELTA"},  // not there: on the next record
      {"AAA", 2, "ALPHA"},
      {"ZULU", 3, ""},
      {"alpha", 3, ""},  // bytewise: lower case sorts after
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_seek(c.text), c.result) << c.text;
    EXPECT_EQ(field_text("ITEM"), c.at) << c.text;
  }
}

TEST_F(Navigation, SeekNeverFindsADeletedRecordUnderTheFilter) {
  // Two programs saved under one name: the first deleted, the second live.
  ASSERT_EQ(db_replace(db_field("ITEM"), 0, "BRAVO"), 0);  // record 6
  with_index();
  ASSERT_EQ(db_delete(4), 0);  // the first BRAVO
  ASSERT_EQ(db_set_filter(hide_deleted), 0);
  ASSERT_EQ(db_seek("BRAVO"), 0);
  EXPECT_EQ(db_recno(), 6);
  ASSERT_EQ(db_delete(6), 0);
  EXPECT_EQ(db_seek("BRAVO"), 2);
  EXPECT_EQ(field_text("ITEM"), "CHARLIE");
  EXPECT_EQ(db_deleted(), 0);
  ASSERT_EQ(db_delete(1), 0);  // DELTA
  ASSERT_EQ(db_delete(3), 0);  // ECHO
  EXPECT_EQ(db_seek("DELTA"), 3);
}

TEST_F(Navigation, SeekWithoutAnIndexIsAnError) {
  EXPECT_EQ(db_seek("ALPHA"), -1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].rfind("Error Number: ", 0), 0u);
}

// A filter that reads the record it judges, as the command reference's product filter does.
int hide_names_after_c() { return db_field_str(db_field("ITEM"))[0] > 'C' ? 1 : 0; }

TEST_F(Navigation, FilterSeesTheCandidateRecord) {
  ASSERT_EQ(db_set_filter(hide_names_after_c), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
  ASSERT_EQ(db_set_filter(hide_deleted), 0);  // filters add up
  ASSERT_EQ(db_delete(4), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ALPHA", "CHARLIE"}));
}

}  // namespace

namespace {

int filter_out_of_memory() { throw std::bad_alloc(); }

class NavigationDeath : public DbaseTest {};

TEST_F(NavigationDeath, RunningOutOfMemoryEndsTheProgramWithItsReport) {
  make_programs("P.DBF", {"A"});
  ASSERT_EQ(db_set_filter(filter_out_of_memory), 0);
  EXPECT_EXIT(
      {
        db_set_report_sink(nullptr);  // the default: stderr
        db_top();
      },
      ::testing::ExitedWithCode(1), "Error Number: 12 Out of Memory");
}

}  // namespace
