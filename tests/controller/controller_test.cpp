// The virtual controller as a state machine: echo and its faults, addresses, the stored
// sequences and variables read back through the uploads' reading rules, the program listing,
// K, and the panel demonstration as a panel would show it.
#include "controller/controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "controller/command_table.h"
#include "controller/ctlsim_run.h"
#include "tests/controller/panel_model.h"
#include "tests/controller/upload_reader.h"

namespace {

// All bytes of one call arrive at the same moment `now`, and whatever the controller answers stays
// queued until something takes it. The cast matters for bytes from 0x80 up, which a signed char
// would otherwise hold as negative numbers.
void feed(Controller& c, const std::string& text, int64_t now = 0) {
  for (char ch : text) controller_receive(c, uint8_t(ch), now);
}

// Empties the queue completely, so the next say or reply starts with no old output in front of its
// echo.
std::string drain(Controller& c) {
  std::string s;
  uint8_t b;
  while (controller_take(c, &b)) s.push_back(char(b));
  return s;
}

// Sends text; returns everything the controller sent back, echo included.
std::string say(Controller& c, const std::string& text, int64_t now = 0) {
  feed(c, text, now);
  return drain(c);
}

// The reply after the echo of what was sent.
std::string reply(Controller& c, const std::string& text, int64_t now = 0) {
  std::string all = say(c, text, now);
  // This is an EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(all.substr(0, text.size()), text) << "the echo comes first";
  // substr throws when its start lies past the end, so the start is held to the length of what
  // came back. A controller that sent less than the echo yields an empty reply, and the test goes
  // on to its own check.
  return all.substr(text.size() < all.size() ? text.size() : all.size());
}

Controller make(int address = 1) {
  Controller c;
  ControllerOptions o;
  o.address = address;
  controller_init(c, o);
  return c;
}

TEST(ControllerEcho, EveryByteComesBackAsItWas) {
  Controller c = make();
  std::string all;
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; b++) all.push_back(char(b));
  EXPECT_EQ(say(c, all), all);
}

TEST(ControllerEcho, FaultsLeaveOutTheEchoOrEveryOtherBlank) {
  Controller c;
  ControllerOptions o;
  o.no_echo = true;
  controller_init(c, o);
  EXPECT_EQ(say(c, "  AB "), "");
  o = ControllerOptions{};
  o.one_blank = true;
  controller_init(c, o);
  EXPECT_EQ(say(c, "  "), " ");
  EXPECT_EQ(say(c, "    "), "  ");
  // The fault counts blanks along the stream, not only in a run: the first blank is echoed and the
  // second is dropped, although B stands between them. The sends before it held two and four
  // blanks, so this one starts again with a blank that is echoed.
  EXPECT_EQ(say(c, "A B C"), "A BC");
}

TEST(ControllerAddress, AnswersItsOwnAddressAndUnaddressedCommandsOnly) {
  Controller c = make(3);
  EXPECT_EQ(reply(c, "1XDIR "), "");
  // The digits in front are read as one whole number. 13 must not pass as address 3, and 003 does
  // not count as 3 either. reply still checks the echo in each case, so a command for another unit
  // is echoed but not answered.
  EXPECT_EQ(reply(c, "13XDIR "), "");
  EXPECT_EQ(reply(c, "0XDIR "), "");
  EXPECT_EQ(reply(c, "003XDIR "), "");
  EXPECT_EQ(reply(c, "3XDIR "), "\r\n*NONE\r\n>");
  EXPECT_EQ(reply(c, "XDIR "), "\r\n*NONE\r\n>");
  EXPECT_EQ(reply(c, "3xdir\r"), "\r\n*NONE\r\n>");  // ended by CR, in lower case
}

TEST(ControllerAddress, ThePreambleAndMotionCommandsAreTakenQuietly) {
  Controller c = make();
  EXPECT_EQ(reply(c, "1E 1 "), "");
  EXPECT_EQ(reply(c, "1A10 1V5 1D2000 1G "), "");
  EXPECT_EQ(reply(c, "1XD 1XU 1VAR 1VAR3= "), "") << "arguments missing: not a command";
}

// The word comes without its address. A longer name wins over a shorter one that also begins the
// word: XDIR is not XD with the argument IR, and SSA1 is not S with the argument SA1. The rest
// must also fit the command, so SET5 does not fall back to S and KX does not fall back to K.
TEST(ControllerCommands, TheLongestNameWithAFittingArgumentIsChosen) {
  struct Case {
    const char* word;
    const char* name;  // nullptr: no command
    const char* arg;
  } cases[] = {
      {"XDIR", "XDIR", ""},   {"XD12", "XD", "12"},
      {"XD", "XD", ""},       {"SSA1", "SSA", "1"},  // XD's number may follow as a word
      {"S", "S", ""},         {"SET5", nullptr, ""},
      {"VAR7", "VAR", "7"},   {"var7=-2.5", "VAR", "7=-2.5"},
      {"VAR=3", nullptr, ""}, {"K", "K", ""},
      {"KX", nullptr, ""},    {"XU007", "XU", "007"},
  };
  for (const Case& k : cases) {
    std::string arg;
    const ControllerCommand* cmd = command_match(k.word, &arg);
    if (!k.name) {
      EXPECT_EQ(cmd, nullptr) << k.word;
      continue;
    }
    // ASSERT stops the test here, since the next line reads through the pointer.
    ASSERT_NE(cmd, nullptr) << k.word;
    EXPECT_STREQ(cmd->name, k.name) << k.word;
    EXPECT_EQ(arg, k.arg) << k.word;
  }
}

// Two sequences, 7 and 12, each erased before it is defined, so loading the text again starts both
// afresh. CR ends a command just as a blank does. The directory sizes and listings expected below
// are worked out from this text and change with it.
const char* PROGRAM =
    "1XE7 1XD7\r"
    "1A10 1V5 1D2000\r"
    "1IF(IN1_1) 1DTXT\"GO_ON\" 1G\r"
    "1XT\r"
    "1XE12 1XD12\r"
    "1G 1XT\r";

TEST(ControllerSequences, TheDirectoryReadsBackNumbersAndSizes) {
  Controller c = make();
  say(c, PROGRAM);
  std::vector<DirectoryEntry> dir;
  ASSERT_TRUE(read_directory(reply(c, "1XDIR "), &dir));
  ASSERT_EQ(dir.size(), 2u);
  EXPECT_EQ(dir[0].number, "007");
  // With the blanks, 5 + 4 + 7 + 11 + 13 + 3 + 4 = 47: the closing 1XT is counted, the 1XD7 that
  // opens the definition is not. Sequence 12 is 3 + 4 = 7.
  EXPECT_EQ(dir[0].size, "00047");  // 7 commands, each with its blank
  EXPECT_EQ(dir[1].number, "012");
  EXPECT_EQ(dir[1].size, "00007");
  EXPECT_FALSE(read_directory(reply(c, "2XDIR "), &dir)) << "silence for another address";
}

TEST(ControllerSequences, AListingReadsBackAsTheDownloadedCommands) {
  Controller c = make();
  say(c, PROGRAM);
  // Underscores outside parentheses turn into blanks on the way in; inside they stay.
  EXPECT_EQ(read_listing(reply(c, "1XU7 ")), "1A10 1V5 1D2000 1IF(IN1_1) 1DTXT\"GO ON\" 1G 1XT ");
  EXPECT_EQ(read_listing(reply(c, "1XU12 ")), "1G 1XT ");
  EXPECT_EQ(read_listing(reply(c, "1XU5 ")), "") << "an unknown sequence lists nothing";
}

TEST(ControllerSequences, ANumberMayFollowItsCommandAfterABlank) {
  Controller c = make();
  say(c, "1XE 3 1XD 3\r1A10 1G\r1XT\r");
  EXPECT_EQ(read_listing(reply(c, "1XU 3 ")), "1A10 1G 1XT ");
  // The erase takes its number as a separate word too. It also leaves the memory empty, which the
  // *NONE expected at the end of this test depends on.
  say(c, "1XE 3 ");
  EXPECT_EQ(read_listing(reply(c, "1XU3 ")), "");
  // A word that is no number after the command is a command of its own.
  EXPECT_EQ(reply(c, "1XE 1XDIR "), "\r\n*NONE\r\n>");
}

TEST(ControllerSequences, LongListingsBreakLinesBetweenCommands) {
  Controller c = make();
  std::string text = "1XD3 ";
  for (int i = 0; i < 20; i++) text += "1D" + std::to_string(i) + " ";
  say(c, text + "1XT ");
  std::string r = reply(c, "1XU3 ");
  // The commands 1D0 to 1D7 take 32 characters, four each with the blank, and the break comes
  // after the eighth. It follows a command's blank, so no command is split, and read_listing has
  // to join the lines again without adding anything.
  EXPECT_NE(r.find("1D7 \r\n1D8"), std::string::npos) << r;
  std::string expected;
  for (int i = 0; i < 20; i++) expected += "1D" + std::to_string(i) + " ";
  EXPECT_EQ(read_listing(r), expected + "1XT ");
}

TEST(ControllerSequences, EraseRedefineAndLimits) {
  Controller c = make();
  say(c, PROGRAM);
  say(c, "1XE7 ");
  std::vector<DirectoryEntry> dir;
  ASSERT_TRUE(read_directory(reply(c, "1XDIR "), &dir));
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0].number, "012");
  // There is no 1XE12 first: the new definition alone must discard the old text and not append to
  // it.
  say(c, "1XD12 1V9 1XT ");
  EXPECT_EQ(read_listing(reply(c, "1XU12 ")), "1V9 1XT ") << "a new definition replaces";
  say(c, "1XE12 ");
  EXPECT_EQ(reply(c, "1XDIR "), "\r\n*NONE\r\n>");
  // The return value is false here as it is for plain silence, so false alone does not tell an
  // empty controller from one that did not answer.
  EXPECT_FALSE(read_directory("\r\n*NONE\r\n>", &dir)) << "read as 'no sequences'";

  // While defining, commands are stored, not run; other units' commands are not stored.
  EXPECT_EQ(reply(c, "1XD4 1XDIR 2G 1VAR1 1XT "), "");
  // 2G is left out, while 1XDIR and 1VAR1 are kept as text. Had they been run while being defined,
  // the reply above would have held their answers.
  EXPECT_EQ(read_listing(reply(c, "1XU4 ")), "1XDIR 1VAR1 1XT ");

  // Numbers out of range and the 101st sequence are refused, and their text is not run.
  say(c, "1XE4 1XD0 1G 1XT 1XD1000 1G 1XT ");
  EXPECT_EQ(reply(c, "1XDIR "), "\r\n*NONE\r\n>");
  // Goes one past the limit on purpose, starting from an empty memory, so that the last definition
  // is the one refused.
  for (int n = 1; n <= MAX_SEQUENCES + 1; n++) say(c, "1XD" + std::to_string(n) + " 1G 1XT ");
  ASSERT_TRUE(read_directory(reply(c, "1XDIR "), &dir));
  EXPECT_EQ(int(dir.size()), MAX_SEQUENCES);
  // 1VAR1 would answer with a value if it were run, so the silence shows that it was skipped.
  EXPECT_EQ(reply(c, "1XD101 1VAR1 1XT "), "") << "a refused definition swallows its text";
}

// A reply is a sign, eight digits, a point and three decimals. The reader drops the leading zeros
// but keeps the sign, so +00000000.500 becomes +.500. A variable that was not set reads as zero,
// and 123456789, which needs nine digits, is held at the largest value that fits.
TEST(ControllerVariables, ValuesReadBackSignedWithoutTheirPadding) {
  Controller c = make();
  struct Case {
    const char* set;  // "" leaves the variable unset
    const char* raw;
    const char* read;
  } cases[] = {
      {"12.5", "*+00000012.500", "+12.500"},
      {"-3", "*-00000003.000", "-3.000"},
      {"0.5", "*+00000000.500", "+.500"},
      {"", "*+00000000.000", "+.000"},
      {"123456789", "*+99999999.999", "+99999999.999"},
  };
  int k = 1;
  for (const Case& v : cases) {
    // Each case gets a variable of its own, numbered from 1, so the unset case reads one that
    // nothing has written.
    std::string n = std::to_string(k++);
    if (*v.set) say(c, "1VAR" + n + "=" + v.set + " ");
    std::string r = reply(c, "1VAR" + n + " ");
    EXPECT_EQ(r, std::string("\r\n") + v.raw + "\r\n>") << v.set;
    EXPECT_EQ(read_variable(r), v.read) << v.set;
  }
  // Variable 1 still holds the 12.5 of the first case, which is what a refused value has to leave
  // in place.
  say(c, "1VAR1=abc ");
  EXPECT_EQ(read_variable(reply(c, "1VAR1 ")), "+12.500") << "a bad value changes nothing";
  EXPECT_EQ(reply(c, "1VAR0 1VAR1000 "), "");
}

// The listing carries its own erase and define commands, so sending it to a fresh controller
// rebuilds the sequences. The comparison covers the stored sequences only, not the variables.
TEST(ControllerListing, TheProgramListingDownloadsAgainToTheSameMemory) {
  Controller a = make();
  say(a, PROGRAM);
  std::string listing = reply(a, "1LIST\r");
  EXPECT_EQ(listing.substr(0, 10), "1XE7 1XD7\r");
  EXPECT_EQ(listing.find('\n'), std::string::npos) << "lines end in CR only";
  Controller b = make();
  say(b, listing);
  EXPECT_EQ(b.memory.sequences, a.memory.sequences);
  Controller empty = make();
  // An empty memory still lists one line, which begins with a semicolon.
  EXPECT_EQ(reply(empty, "1LIST\r"), "; NO SEQUENCES DEFINED\r");
}

TEST(ControllerListing, KDropsTheRestOfAListingButNotTheEcho) {
  Controller c = make();
  say(c, PROGRAM);
  feed(c, "1LIST\r");  // echo and listing queued, three bytes of it sent
  uint8_t b;
  std::string got;
  // These three bytes are 1LI. K must leave the ST and CR still queued from the echo and remove
  // only the listing behind them, so the queue has to tell echo from output.
  for (int i = 0; i < 3 && controller_take(c, &b); i++) got.push_back(char(b));
  feed(c, "K ");
  got += drain(c);
  EXPECT_EQ(got, "1LIST\rK ") << "the echoes of the command and of K, none of the listing";

  feed(c, "1DUMP100000 ");
  // Takes the 12 echoed bytes of the command first, so that the next 300 are dump data.
  for (size_t i = 0; i < std::string("1DUMP100000 ").size(); i++)
    ASSERT_TRUE(controller_take(c, &b));
  for (int i = 0; i < 300; i++) ASSERT_TRUE(controller_take(c, &b));
  // Dump byte i, counted from 0, is i modulo 251. The 300th has i = 299, which gives 48.
  EXPECT_EQ(b, 299 % 251);
  // The rest of the 100000 bytes is dropped and only the echo of the K itself comes out, here with
  // an address in front.
  EXPECT_EQ(say(c, "1K "), "1K ");
  EXPECT_FALSE(controller_has_output(c));
}

TEST(ControllerListing, TheSampleProgramLoadsQuietly) {
  Controller c = make();
  // Unlike feed, loading leaves nothing queued, not even an echo.
  controller_load(c, ctlsim_sample_program(1));
  EXPECT_FALSE(controller_has_output(c));
  std::vector<DirectoryEntry> dir;
  ASSERT_TRUE(read_directory(reply(c, "1XDIR "), &dir));
  EXPECT_EQ(dir.size(), 3u);
  EXPECT_EQ(read_variable(reply(c, "1VAR1 ")), "+12.500");
}

// The panel's reset sequence, as the panel sends it; returns what the controller answered.
std::string reset(Controller& c, int64_t now) { return say(c, "1K 1SSA1 1SSI1 Z ", now); }

// Time here is only a number: each step jumps to the controller's next deadline, so nothing waits.
// Replies go through the panel model, and the checks look at its display, lights and request
// counts. The order of the steps matters, as each answer is valid only while the demonstration is
// asking for it.
TEST(ControllerPanelDemo, RunsTheDisplayLightsEntryAndSoftKeyAndAnswersThem) {
  Controller c = make();
  PanelModel p;
  int64_t t = 1000000;
  panel_feed(p, reset(c, t));
  EXPECT_EQ(panel_line(p, 0), "VIRTUAL CONTROLLER");
  // The lights run from the top light to the bottom one, then all go out.
  std::vector<int> masks{p.lights};
  // Stops at the first request for a number; the limit of 40 ends the loop if none comes. A mask
  // is noted only when it changes, and a deadline of -1, meaning nothing is due, leaves the time
  // where it is.
  for (int i = 0; i < 40 && p.number_requests == 0; i++) {
    controller_tick(c, t);
    panel_feed(p, drain(c));
    if (masks.empty() || masks.back() != p.lights) masks.push_back(p.lights);
    t = controller_deadline(c) < 0 ? t : controller_deadline(c);
  }
  EXPECT_EQ(p.bad_commands, 0);
  ASSERT_GE(masks.size(), 9u);
  // A clear bit is a lit light, with bit 7 at the top: 0x7F lights the top one, 0xFE the bottom
  // one, and 0xFF none. The mask from before the run is entry 0, so the eight lights are entries 1
  // to 8.
  EXPECT_EQ(masks[1], 0x7F) << "top light lit";
  EXPECT_EQ(masks[8], 0xFE) << "bottom light lit";
  EXPECT_EQ(p.lights, 0xFF);
  EXPECT_TRUE(p.stop_enabled);
  EXPECT_TRUE(p.pause_enabled);
  ASSERT_EQ(p.number_requests, 1);
  EXPECT_EQ(panel_line(p, 0), "ENTER A DISTANCE, THEN ENTER");

  panel_feed(p, say(c, "!125 ", t));
  EXPECT_EQ(panel_line(p, 0), "DISTANCE 125");
  // The lights show the number in binary: 125 is 0x7D, so the mask is 0x82.
  EXPECT_EQ(p.lights, uint8_t(~125));
  EXPECT_EQ(p.key_requests, 0);
  t = controller_deadline(c);
  ASSERT_GT(t, 0);
  controller_tick(c, t);
  panel_feed(p, drain(c));
  ASSERT_EQ(p.key_requests, 1);
  EXPECT_EQ(panel_line(p, 1), "ESC ENDS THE DEMONSTRATION");

  panel_feed(p, say(c, "!3 ", t));
  EXPECT_EQ(panel_line(p, 0), "SOFT KEY F3 CHOSEN");
  // 0x20 is bit 5, the third light from the top, for F3.
  EXPECT_EQ(p.lights, uint8_t(~0x20));
  controller_tick(c, controller_deadline(c));
  panel_feed(p, drain(c));
  EXPECT_EQ(p.number_requests, 2) << "round again";

  panel_feed(p, say(c, "!-3.5 ", t));
  EXPECT_EQ(panel_line(p, 0), "DISTANCE -3.5");
  // The sign and the fraction are dropped for the lights: -3.5 shows as 3, the two lowest lights.
  EXPECT_EQ(p.lights, uint8_t(~3));
  controller_tick(c, controller_deadline(c));
  panel_feed(p, drain(c));
  EXPECT_EQ(p.key_requests, 2);
  panel_feed(p, say(c, "!7 ", t));
  EXPECT_EQ(panel_line(p, 0), "CHOOSE A SOFT KEY F1-F6") << "no soft key 7";
  panel_feed(p, say(c, "!0 ", t));
  EXPECT_EQ(panel_line(p, 0), "DEMONSTRATION ENDED");
  EXPECT_FALSE(p.stop_enabled);
  EXPECT_EQ(controller_deadline(c), -1);
  EXPECT_EQ(p.bad_commands, 0);
}

TEST(ControllerPanelDemo, PauseHoldsItContinueResumesStopAndSignOffEndIt) {
  Controller c = make();
  PanelModel p;
  panel_feed(p, reset(c, 0));
  controller_tick(c, 0);
  panel_feed(p, drain(c));
  int64_t due = controller_deadline(c);
  ASSERT_GT(due, 0);
  panel_feed(p, say(c, " S ", 100));
  EXPECT_EQ(panel_line(p, 1), "PAUSED: C CONTINUES");
  EXPECT_EQ(controller_deadline(c), -1);
  controller_tick(c, 10000000);
  EXPECT_EQ(drain(c), "") << "nothing happens while paused";
  panel_feed(p, say(c, " C ", 10000000));
  EXPECT_EQ(panel_line(p, 1), "CONTINUING");
  // The pause came at 100 with due - 100 still to wait. That remainder is kept and counted from
  // the moment of C, however long the pause lasted.
  EXPECT_EQ(controller_deadline(c), 10000000 + (due - 100));

  panel_feed(p, say(c, " K ", 10000000));
  EXPECT_EQ(panel_line(p, 0), "STOPPED");
  EXPECT_EQ(controller_deadline(c), -1);

  reset(c, 0);
  // The time is 0 here, so a deadline of 0 is a real one; only a negative value means that nothing
  // is due.
  EXPECT_GE(controller_deadline(c), 0);
  say(c, "1K 1SSA0 1SSI0 ", 0);  // the panel signing off
  EXPECT_EQ(controller_deadline(c), -1);
  say(c, "Z ", 0);
  EXPECT_EQ(controller_deadline(c), -1) << "a reset without the panel is only a reset";
}

// Each form must open a table row, between backquotes. The closing one keeps a short form from
// being found inside a longer one. Rows for commands that do not exist are not noticed.
TEST(ControllerCommandTable, TheReadmeDocumentsEveryCommand) {
  std::ifstream in(std::string(WB_SOURCE_DIR) + "/controller/README.md");
  ASSERT_TRUE(in) << "controller/README.md";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string readme = ss.str();
  size_t n = 0;
  const ControllerCommand* t = command_table(&n);
  for (size_t i = 0; i < n; i++)
    EXPECT_NE(readme.find(std::string("| `") + t[i].form + "`"), std::string::npos)
        << t[i].form << " is missing from the command table of controller/README.md";
}

}  // namespace
