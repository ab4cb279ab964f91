// Verify's comparison alone: the commands of a text as the download sends them and their lines,
// the runs where two programs differ, and the rows and the unified diff made of them.
#include "link/verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/edit_buffer.h"

namespace {

std::vector<ProgramCommand> of(const std::string& text) {
  return commands_of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<std::string> texts(const std::vector<ProgramCommand>& commands) {
  std::vector<std::string> out;
  for (const ProgramCommand& c : commands) out.push_back(c.text);
  return out;
}

std::vector<long> lines(const std::vector<ProgramCommand>& commands) {
  std::vector<long> out;
  for (const ProgramCommand& c : commands) out.push_back(c.line);
  return out;
}

TEST(VerifyCommands, BlanksAndLineEndsSeparateAndRemarksAreNone) {
  const auto c = of("1A10  1V5;a remark 1G\r1IF(IN1_1) 1G\n\n 1XT\r\n; only a remark\r1XR1");
  EXPECT_EQ(texts(c), (std::vector<std::string>{"1A10", "1V5", "1IF(IN1_1)", "1G", "1XT", "1XR1"}));
  EXPECT_EQ(lines(c), (std::vector<long>{1, 1, 2, 2, 4, 7}));
  // A tab is part of a command, as the controller reads it; case counts.
  EXPECT_EQ(texts(of("1A\t10 1a10")), (std::vector<std::string>{"1A\t10", "1a10"}));
}

TEST(VerifyCommands, TheTextsLinesAreTheEditorsOrTheFilesAndScreenBreaksSplitNothing) {
  // A line wider than the window is broken at a blank (a soft line end), and a word wider than
  // it is broken for the screen only: the file has two lines, the editor four.
  const EditBufferPtr text_buffer = make_edit_buffer(4096);
  EditBuffer* eb = text_buffer.get();
  eb->window_area.width = 20;
  const std::string text =
      "1A1 " + std::string(12, 'B') + " 1C1 ;x y z\r" + std::string(30, 'W') + " 1G\r";
  for (char ch : text) edit_buffer_append(eb, uint8_t(ch));
  const auto file = text_commands(eb, LineNumbering::file);
  const auto editor = text_commands(eb, LineNumbering::editor);
  const std::vector<std::string> want = {"1A1", std::string(12, 'B'), "1C1", std::string(30, 'W'),
                                         "1G"};
  EXPECT_EQ(texts(file), want);
  EXPECT_EQ(texts(editor), want);
  EXPECT_EQ(lines(file), (std::vector<long>{1, 1, 1, 2, 2}));
  EXPECT_EQ(lines(editor).front(), 1);
  EXPECT_GT(lines(editor)[2], 1) << "the soft break is a line of the editor";
  EXPECT_GT(lines(editor)[4], lines(editor)[3]) << "so is the break for the screen";
}

struct Compared {
  std::vector<ProgramCommand> ours, theirs;
  std::vector<CommandRun> runs;
};
Compared compare(const std::string& ours, const std::string& theirs) {
  Compared c{of(ours), of(theirs), {}};
  c.runs = compare_commands(c.ours, c.theirs);
  return c;
}

TEST(VerifyCompare, EachKindOfDifferenceIsOneRowAtItsLine) {
  struct Case {
    const char* what;
    const char* theirs;
    std::vector<std::string> rows;  // "line|ours|theirs"
  };
  const char* ours = "1XE1 1XD1\r1A10 1V5 1G\r1XT\r";
  const Case cases[] = {
      {"the same", "1XE1 1XD1 1A10\r1V5 1G 1XT", {}},
      {"one changed", "1XE1 1XD1 1A10 1V6 1G 1XT", {"2|1V5|1V6"}},
      {"one missing", "1XE1 1XD1 1A10 1G 1XT", {"2|1V5|"}},
      {"one added", "1XE1 1XD1 1A10 1V5 1D20 1G 1XT", {"2||1D20"}},
      {"one added at the start", "1K 1XE1 1XD1 1A10 1V5 1G 1XT", {"0||1K"}},
      {"the end missing", "1XE1 1XD1 1A10", {"2|1V5|", "2|1G|", "3|1XT|"}},
      {"nothing there", "", {"1|1XE1|", "1|1XD1|", "2|1A10|", "2|1V5|", "2|1G|", "3|1XT|"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Compared c = compare(ours, k.theirs);
    std::vector<std::string> rows;
    for (const DifferenceRow& r : difference_rows(c.ours, c.theirs, c.runs))
      rows.push_back(std::to_string(r.line) + "|" + r.ours + "|" + r.theirs);
    EXPECT_EQ(rows, k.rows);
  }
}

TEST(VerifyCompare, TheUnifiedDiffHasAHunkForEachLineNumberedByIt) {
  const Compared c =
      compare("1XE1 1XD1\r1A10 1V5 1G\r1XT\r1XE2 1XD2 1G 1XT\r", "1XE1 1XD1 1A11 1V6 1G 1XT 1XR1");
  EXPECT_EQ(unified_command_diff(c.ours, c.theirs, c.runs, "prog.txt", "controller"),
            "--- prog.txt\n+++ controller\n"
            "@@ -2,2 +2,2 @@\n-1A10\n-1V5\n+1A11\n+1V6\n"
            "@@ -4,4 +4,1 @@\n-1XE2\n-1XD2\n-1G\n-1XT\n+1XR1\n");
  // A run over two lines: each line its own hunk, the controller's commands in order.
  const Compared d = compare("1A1 1B1\r1C1\r", "1X 1Y 1Z 1W");
  EXPECT_EQ(
      unified_command_diff(d.ours, d.theirs, d.runs, "a", "b"),
      "--- a\n+++ b\n@@ -1,2 +1,2 @@\n-1A1\n-1B1\n+1X\n+1Y\n@@ -2,1 +2,2 @@\n-1C1\n+1Z\n+1W\n");
  EXPECT_EQ(unified_command_diff(d.ours, d.ours, {}, "a", "b"), "");
}

TEST(VerifyCompare, ManyDifferencesAreOneRunBetweenTheCommonStartAndEnd) {
  // Every other command changed, past the limit of the comparison: still a true account of
  // the difference, as one run, and quickly.
  std::string ours = "1START ", theirs = "1START ";
  for (int i = 0; i < 2 * MAX_COMPARED_DIFFERENCES; i++) {
    ours += "1A" + std::to_string(i) + " ";
    theirs += "1B" + std::to_string(i) + " ";
  }
  ours += "1END";
  theirs += "1END";
  const Compared c = compare(ours, theirs);
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].ours, 1u);
  EXPECT_EQ(c.runs[0].ours_count, size_t(2 * MAX_COMPARED_DIFFERENCES));
  EXPECT_EQ(c.runs[0].theirs_count, size_t(2 * MAX_COMPARED_DIFFERENCES));
  // Within the limit the runs are as short as they can be.
  const Compared d = compare("1A 1B 1C 1D 1E 1F", "1A 1C 1D 1X 1E 1F 1G");
  std::vector<std::string> rows;
  for (const DifferenceRow& r : difference_rows(d.ours, d.theirs, d.runs))
    rows.push_back(r.ours + "|" + r.theirs);
  EXPECT_EQ(rows, (std::vector<std::string>{"1B|", "|1X", "|1G"}));
}

}  // namespace
