// The key decoder: a table of what terminals send and the DOS codes it must become, fed whole
// and byte by byte, and the timing rules of a lone ESC.
#include "platform/textui/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textui/keys.h"

namespace {

// Same unit as the decoder's clock. It is over 300 times the 30000 wait that
// LoneEscWaitsForTheEscWait measures, so a drain at this time finds any held ESC or unfinished
// sequence expired.
constexpr int64_t LATER = 10'000'000;  // long past any ESC wait

// Drains the decoder with the clock held at now. A false return can mean either that no bytes are
// left or that an ESC is still waiting for its successor, so callers that want the held part
// settled drain again at a later time.
std::vector<int> decode_all(KeyDecoder& d, int64_t now) {
  std::vector<int> codes;
  int code;
  while (key_decoder_next(d, now, &code)) codes.push_back(code);
  return codes;
}

// The length goes along explicitly, so a NUL inside s reaches the decoder like any other byte.
// That only works if s was built with its length, as std::string(1, '\0') is in the table below.
void feed(KeyDecoder& d, const std::string& s, int64_t now) {
  key_decoder_feed(d, reinterpret_cast<const uint8_t*>(s.data()), s.size(), now);
}

// Fed at once, then settled after the ESC wait.
std::vector<int> decode_whole(const std::string& bytes,
                              const TerminalCharset& charset = TerminalCharset{}) {
  // A new decoder for each call, so no held ESC, open paste or character set leaks from one row to
  // the next. The set is put in place before the first byte is fed.
  KeyDecoder d;
  d.charset = charset;
  feed(d, bytes, 0);
  // The drain at time 0 takes what is complete on its own, and the one at LATER takes what only a
  // timeout can decide. For "a" followed by ESC, the first gives 'a' and the second gives KEY_ESC.
  std::vector<int> codes = decode_all(d, 0);
  for (int c : decode_all(d, LATER)) codes.push_back(c);
  return codes;
}

// Fed one byte per read, all within the ESC wait.
std::vector<int> decode_bytewise(const std::string& bytes) {
  KeyDecoder d;
  std::vector<int> codes;
  for (size_t i = 0; i < bytes.size(); i++) {
    // The byte's index doubles as its arrival time. The longest row of the table is 204 bytes, so
    // its last byte arrives at 203, far below the wait of 30000, and no pause can split a
    // sequence.
    feed(d, bytes.substr(i, 1), int64_t(i));
    // Draining after every byte also catches a key given too early. For ESC [ A nothing may come
    // out after ESC or after "[", and only the "A" completes KEY_UP.
    for (int c : decode_all(d, int64_t(i))) codes.push_back(c);
  }
  for (int c : decode_all(d, LATER)) codes.push_back(c);
  return codes;
}

// One row of the table: what labels a failure, and codes is the expected result for both ways of
// feeding. bytes is a std::string and not a char pointer because some rows contain a NUL.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> codes;
};

// A std::string, so that ESC + "[A" concatenates. Keeping it out of the literals matters too: in
// "\x1ba" the hex escape would take the "a" as a further digit. It has to stand above CASES, whose
// initialiser uses it, because objects in one source file are initialised in order.
const std::string ESC = "\x1b";

// Modifier parameters are 1 plus a bit mask: Shift 1, Alt 2, Ctrl 4, Caps Lock 64. So 3 is Alt, 5
// is Ctrl, 6 is Ctrl with Shift, and 67 is 1 + 2 + 64, Alt with Caps Lock on. Some literals are
// broken in two after a hex escape because a following letter such as "a", "b", "c" or "d" would
// otherwise be read as part of it.
const std::vector<Case> CASES = {
    // Plain keys.
    {"Enter", "\r", {KEY_ENTER}},
    {"Ctrl-J", "\n", {KEY_CTRL_ENTER}},
    {"Tab", "\t", {KEY_TAB}},
    {"Shift-Tab", ESC + "[Z", {KEY_SHIFT_TAB}},
    {"Backspace DEL", "\x7f", {KEY_BACKSPACE}},
    {"Backspace Ctrl-H", "\x08", {KEY_BACKSPACE}},
    {"Ctrl letters reach the program",
     "\x01\x03\x04\x11\x13\x17\x1a",
     {KEY_CTRL_A, KEY_CTRL_C, KEY_CTRL_D, KEY_CTRL_Q, KEY_CTRL_S, KEY_CTRL_W, KEY_CTRL_Z}},
    {"Ctrl-Space", std::string(1, '\0'), {KEY_CTRL_AT}},
    {"text", "aZ ~", {'a', 'Z', ' ', '~'}},
    // Esc and Alt.
    {"lone Esc", ESC, {KEY_ESC}},
    {"kitty Esc", ESC + "[27u", {KEY_ESC}},
    {"two Esc", ESC + ESC, {KEY_ESC, KEY_ESC}},
    {"Alt letters, either case",
     ESC + "p" + ESC + "P" + ESC + "s" + ESC + "X" + ESC + "c" + ESC + "m",
     {KEY_ALT_P, KEY_ALT_P, KEY_ALT_S, KEY_ALT_X, KEY_ALT_C, KEY_ALT_M}},
    {"Alt row ends",
     ESC + "q" + ESC + "a" + ESC + "l" + ESC + "z",
     {KEY_ALT_Q, KEY_ALT_A, KEY_ALT_L, KEY_ALT_Z}},
    {"Alt digits", ESC + "1" + ESC + "0" + ESC + "!", {KEY_ALT_1, KEY_ALT_0, KEY_ALT_1}},
    {"kitty Alt", ESC + "[112;3u" + ESC + "[120;3u", {KEY_ALT_P, KEY_ALT_X}},
    {"kitty Alt with Caps Lock", ESC + "[115;67u", {KEY_ALT_S}},
    {"kitty Ctrl", ESC + "[99;5u", {KEY_CTRL_C}},
    {"modifyOtherKeys Alt", ESC + "[27;3;109~", {KEY_ALT_M}},
    {"Alt-Backspace", ESC + "\x7f", {KEY_ALT_BACKSPACE}},
    {"Esc then a Ctrl key", ESC + "\x01", {KEY_ESC, KEY_CTRL_A}},
    {"Alt-[ settled", ESC + "[", {KEY_ALT_LEFT_BRACKET}},
    {"Alt-O settled", ESC + "O", {KEY_ALT_O}},
    {"Alt-[ cut short by Esc", ESC + "[" + ESC, {KEY_ALT_LEFT_BRACKET, KEY_ESC}},
    // Function keys.
    {"F1-F4 SS3",
     ESC + "OP" + ESC + "OQ" + ESC + "OR" + ESC + "OS",
     {KEY_F1, KEY_F2, KEY_F3, KEY_F4}},
    {"F1-F4 CSI n~",
     ESC + "[11~" + ESC + "[12~" + ESC + "[13~" + ESC + "[14~",
     {KEY_F1, KEY_F2, KEY_F3, KEY_F4}},
    {"F1-F5 Linux console",
     ESC + "[[A" + ESC + "[[B" + ESC + "[[C" + ESC + "[[D" + ESC + "[[E",
     {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5}},
    {"F5-F10",
     ESC + "[15~" + ESC + "[17~" + ESC + "[18~" + ESC + "[19~" + ESC + "[20~" + ESC + "[21~",
     {KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10}},
    {"F11 F12", ESC + "[23~" + ESC + "[24~", {KEY_F11, KEY_F12}},
    {"Shift, Ctrl, Alt F keys",
     ESC + "[1;2P" + ESC + "[15;5~" + ESC + "[21;3~",
     {KEY_SHIFT_F1, KEY_CTRL_F5, KEY_ALT_F10}},
    // Cursor block.
    {"arrows CSI",
     ESC + "[A" + ESC + "[B" + ESC + "[C" + ESC + "[D",
     {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
    {"arrows SS3",
     ESC + "OA" + ESC + "OB" + ESC + "OC" + ESC + "OD",
     {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
    {"Home End CSI", ESC + "[H" + ESC + "[F", {KEY_HOME, KEY_END}},
    {"Home End SS3", ESC + "OH" + ESC + "OF", {KEY_HOME, KEY_END}},
    {"Home End tmux", ESC + "[1~" + ESC + "[4~", {KEY_HOME, KEY_END}},
    {"Home End rxvt", ESC + "[7~" + ESC + "[8~", {KEY_HOME, KEY_END}},
    {"PgUp PgDn Ins Del",
     ESC + "[5~" + ESC + "[6~" + ESC + "[2~" + ESC + "[3~",
     {KEY_PGUP, KEY_PGDN, KEY_INS, KEY_DEL}},
    {"Ctrl cursor keys",
     ESC + "[1;5D" + ESC + "[1;5C" + ESC + "[1;5H" + ESC + "[1;5F" + ESC + "[5;5~" + ESC + "[6;5~",
     {KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}},
    {"Ctrl cursor keys rxvt",
     ESC + "Od" + ESC + "Oc" + ESC + "[7^" + ESC + "[8^" + ESC + "[5^" + ESC + "[6^",
     {KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}},
    {"Ctrl-Up Ctrl-Down", ESC + "[1;5A" + ESC + "[1;5B", {KEY_CTRL_UP, KEY_CTRL_DOWN}},
    {"Shift leaves cursor keys alone",
     ESC + "[1;2A" + ESC + "[1;2H" + ESC + "[7$" + ESC + "[b",
     {KEY_UP, KEY_HOME, KEY_HOME, KEY_DOWN}},
    {"Alt arrows xterm and rxvt", ESC + "[1;3D" + ESC + ESC + "[A", {KEY_ALT_LEFT, KEY_ALT_UP}},
    {"Ctrl-Shift counts as Ctrl", ESC + "[1;6C", {KEY_CTRL_RIGHT}},
    // UTF-8 to CP437.
    {"accented letters", "\xc3\xa9\xc3\x87\xc3\xbc", {0x82, 0x80, 0x81}},
    {"box and block glyphs", "\xe2\x94\x80\xe2\x96\x88\xc2\xa0", {0xC4, 0xDB, 0xFF}},
    {"not in CP437: a question mark that shows the change",
     "\xe2\x82\xac"
     "a\xf0\x9f\x98\x80"
     "b",
     {'?', 'a', '?', 'b'}},
    {"control glyphs are not typed as control codes",
     "\xc2\xb6\xe2\x8c\x82"
     "c",
     {'?', '?', 'c'}},
    {"invalid UTF-8 said by its first byte, the rest decoded",
     "\xff\xc3(\x80"
     "d\xed\xa0\x80",
     {KEY_UNDECODABLE + 0xFF, KEY_UNDECODABLE + 0xC3, '(', KEY_UNDECODABLE + 0x80, 'd',
      KEY_UNDECODABLE + 0xED}},
    {"a Latin-1 e acute on a UTF-8 terminal", "caf\xe9", {'c', 'a', 'f', KEY_UNDECODABLE + 0xE9}},
    // Swallowed whole.
    {"X10 mouse", ESC + "[M !!" + "a", {'a'}},
    {"X10 mouse with high bytes", ESC + "[M\x20\xff\xfe" + "a", {'a'}},
    {"SGR mouse", ESC + "[<0;10;5M" + ESC + "[<0;10;5m" + "b", {'b'}},
    {"focus reports", ESC + "[I" + ESC + "[O" + "c", {'c'}},
    {"bracketed paste: the marks, then the text typed",
     ESC + "[200~hi\r" + ESC + "[201~",
     {KEY_PASTE_BEGIN, 'h', 'i', KEY_ENTER, KEY_PASTE_END}},
    {"a paste's line ends: CR LF, LF and CR are one Enter each",
     ESC + "[200~a\r\nb\nc\r\rd" + ESC + "[201~",
     {KEY_PASTE_BEGIN, 'a', KEY_ENTER, 'b', KEY_ENTER, 'c', KEY_ENTER, KEY_ENTER, 'd',
      KEY_PASTE_END}},
    {"no key sequences inside a paste; UTF-8 as CP437",
     ESC + "[200~x" + ESC + "[A\xC3\xA9" + ESC + "[201~" + ESC + "[A",
     {KEY_PASTE_BEGIN, 'x', '[', 'A', 0x82, KEY_PASTE_END, KEY_UP}},
    {"NUL and DEL inside a paste are no keys",
     ESC + "[200~a" + std::string(1, '\0') + "\x7f" + "b" + ESC + "[201~",
     {KEY_PASTE_BEGIN, 'a', 'b', KEY_PASTE_END}},
    {"a stray paste end is swallowed", ESC + "[201~q", {'q'}},
    {"unknown CSI", ESC + "[99~" + ESC + "[1;5Y" + ESC + "[?1;2c" + ESC + "[5A" + "z", {'z'}},
    {"cursor report is no F3", ESC + "[12;40R" + "y", {'y'}},
    {"unknown SS3", ESC + "O~" + "x", {'x'}},
    {"unknown kitty functional key", ESC + "[57399u" + "w", {'w'}},
    {"unfinished sequence settled", ESC + "[1;5", {}},
    {"stray byte ends a sequence", ESC + "[1;" + "\r", {KEY_ENTER}},
    {"overlong sequence dropped to its end", ESC + "[" + std::string(200, '1') + "A" + "q", {'q'}},
    // Keys mixed with text.
    {"mixed stream", "a" + ESC + "[Ab" + ESC + "x\r", {'a', KEY_UP, 'b', KEY_ALT_X, KEY_ENTER}},
    {"keypad in application mode", ESC + "Op" + ESC + "Oy" + ESC + "OM", {'0', '9', KEY_ENTER}},
};

// Both feedings are held to the same expected codes. A row that fails only byte by byte points at
// the state kept between reads, not at the mapping of the sequence. EXPECT lets the remaining rows
// run after a failure.
TEST(KeyDecoder, TableFedWholeAndBytewise) {
  for (const Case& c : CASES) {
    EXPECT_EQ(decode_whole(c.bytes), c.codes) << c.what;
    EXPECT_EQ(decode_bytewise(c.bytes), c.codes) << c.what << " (byte by byte)";
  }
}

// A terminal that is not UTF-8: each byte from 0x80 is one character of the locale's set.
TEST(KeyDecoder, SingleByteSetsDecodeEachByte) {
  const TerminalCharset latin1 = latin1_charset(), ascii = ascii_charset();
  TerminalCharset koi8r = ascii;     // a set that fills only some of the bytes
  // The table starts at byte 0x80, so 0xC1 lands in slot 0x41. The neighbouring 0xC2 keeps what
  // the ASCII set has there, which is why the last case expects "?" for the first byte and an
  // undecodable code for the second.
  koi8r.high[0xC1 - 0x80] = 0x0430;  // а: CP437 has no Cyrillic, so it types "?"
  struct SetCase {
    const char* what;
    // Refers to one of the three sets declared above, which outlive the array.
    const TerminalCharset& charset;
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"Latin-1 letters become their CP437 codes",
       latin1,
       "\xe9\xc7\xfc\xdf",
       {0x82, 0x80, 0x81, 0xE1}},
      {"Latin-1 signs CP437 lacks type ?", latin1, "\xa4\xae", {'?', '?'}},
      {"UTF-8 on a Latin-1 terminal is two characters (A tilde, copyright)",
       latin1,
       "\xc3\xa9",
       {'?', '?'}},
      {"Latin-1 Alt and paste",
       latin1,
       ESC + "x" + ESC + "[200~\xe9" + ESC + "[201~",
       {KEY_ALT_X, KEY_PASTE_BEGIN, 0x82, KEY_PASTE_END}},
      {"ASCII: every high byte is said",
       ascii,
       "a\xe9\x80",
       {'a', KEY_UNDECODABLE + 0xE9, KEY_UNDECODABLE + 0x80}},
      {"a set with gaps", koi8r, "\xc1\xc2", {'?', KEY_UNDECODABLE + 0xC2}},
  };
  // Only the whole feeding is used, since decode_bytewise takes no character set.
  for (const SetCase& c : cases) EXPECT_EQ(decode_whole(c.bytes, c.charset), c.codes) << c.what;
}

// Pins both sides of the time limit. The ESC arrives at 1000, so it is still held at 30999 and
// becomes a key at exactly 31000.
TEST(KeyDecoder, LoneEscWaitsForTheEscWait) {
  KeyDecoder d;
  int code = 0;
  feed(d, ESC, 1000);
  EXPECT_FALSE(key_decoder_next(d, 1000, &code));
  // The deadline is an absolute time counted from the arrival of the ESC, not a remaining
  // duration.
  EXPECT_EQ(key_decoder_deadline(d), 1000 + 30000);
  EXPECT_FALSE(key_decoder_next(d, 30999, &code));
  ASSERT_TRUE(key_decoder_next(d, 31000, &code));
  EXPECT_EQ(code, KEY_ESC);
  // With nothing held there is no deadline, and -1 says so.
  EXPECT_EQ(key_decoder_deadline(d), -1);
}

TEST(KeyDecoder, EscThenKeyAfterTheWaitIsTwoKeys) {
  // Even when nobody asked for keys in between: the pause alone separates them.
  KeyDecoder d;
  feed(d, ESC, 0);
  // No drain comes between the two feeds, so the gap of 40000 has to be noticed from the feed
  // times alone.
  feed(d, "x", 40000);
  EXPECT_EQ(decode_all(d, 40000), (std::vector<int>{KEY_ESC, 'x'}));

  // The same bytes without the pause are the rxvt form of Alt-Up in the table above, so here only
  // the timing tells the two readings apart.
  KeyDecoder e;
  feed(e, ESC, 0);
  feed(e, ESC + "[A", 40000);  // Esc, then Up: never Alt-Up
  EXPECT_EQ(decode_all(e, 40000), (std::vector<int>{KEY_ESC, KEY_UP}));
}

// The counterpart of the test above: 29000 is just inside the wait of 30000, so the same two bytes
// join into one key.
TEST(KeyDecoder, EscThenKeyWithinTheWaitIsAlt) {
  KeyDecoder d;
  feed(d, ESC, 0);
  feed(d, "x", 29000);
  EXPECT_EQ(decode_all(d, 29000), (std::vector<int>{KEY_ALT_X}));
}

// A sequence cut in the middle of its parameters gives no key and loses nothing: the second read
// at 10000 is still within the wait and completes ESC [1;5D.
TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  feed(d, ESC + "[1;", 0);
  EXPECT_EQ(decode_all(d, 5000), std::vector<int>{});
  feed(d, "5D", 10000);
  EXPECT_EQ(decode_all(d, 10000), (std::vector<int>{KEY_CTRL_LEFT}));
}

TEST(KeyDecoder, EscWaitIsConfigurable) {
  KeyDecoder d;
  // 60000 lies beyond the default wait but inside this one, so the "s" fed at that time gives
  // Alt-S only if the new value is in force.
  key_decoder_set_esc_wait(d, 100000);
  feed(d, ESC, 0);
  int code;
  EXPECT_FALSE(key_decoder_next(d, 60000, &code));
  feed(d, "s", 60000);
  EXPECT_EQ(decode_all(d, 60000), (std::vector<int>{KEY_ALT_S}));
  feed(d, ESC, 100000);
  // The longer wait also applies to the next ESC: 100000 + 100000.
  EXPECT_EQ(key_decoder_deadline(d), 200000);
  EXPECT_EQ(decode_all(d, 200000), (std::vector<int>{KEY_ESC}));
}

// key_decoder_next passes over a focus report, as the table shows with "c" alone coming out.
// key_decoder_next_event hands it over as KEY_SWALLOWED, along with the bytes it was made of.
TEST(KeyDecoder, EventsCarryTheirBytesAndSwallowedOnesAreReported) {
  KeyDecoder d;
  feed(d, ESC + "[I" + ESC + "[1;5C", 0);
  KeyEvent ev;
  ASSERT_TRUE(key_decoder_next_event(d, 0, &ev));
  EXPECT_EQ(ev.code, KEY_SWALLOWED);
  // Built from pointer and length, so the comparison covers exactly the bytes the event claims.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ev.bytes), ev.length), ESC + "[I");
  ASSERT_TRUE(key_decoder_next_event(d, 0, &ev));
  EXPECT_EQ(ev.code, KEY_CTRL_RIGHT);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ev.bytes), ev.length), ESC + "[1;5C");
  // Asked at LATER so that a leftover held as unfinished would show up as well.
  EXPECT_FALSE(key_decoder_next_event(d, LATER, &ev));
}

// Feeds 5012 bytes in a single call, 5000 letters between two marks of 6 bytes each, and expects
// every letter in order.
TEST(KeyDecoder, LongPasteLosesNothing) {
  std::string text;
  for (int i = 0; i < 5000; i++) text += char('a' + i % 26);
  // The letters are all below 0x80, so widening each char to int gives its key code directly,
  // whether or not char is signed.
  std::vector<int> want(text.begin(), text.end());
  want.insert(want.begin(), KEY_PASTE_BEGIN);
  want.push_back(KEY_PASTE_END);
  EXPECT_EQ(decode_whole(ESC + "[200~" + text + ESC + "[201~"), want);
}

// The end mark lost (or Esc pressed inside a paste): an ESC left alone ends the paste and is
// an Esc, so that the editor, which reads a paste to its end, is never stuck.
TEST(KeyDecoder, AnEscLeftAloneInsideAPasteEndsIt) {
  KeyDecoder d;
  feed(d, ESC + "[200~ab" + ESC, 0);
  std::vector<int> got;
  int code;
  while (key_decoder_next(d, 0, &code)) got.push_back(code);
  // The last ESC could still be the first byte of the end mark, so it is held back and the paste
  // stays open.
  EXPECT_EQ(got, (std::vector<int>{KEY_PASTE_BEGIN, 'a', 'b'}));
  while (key_decoder_next(d, LATER, &code)) got.push_back(code);
  // The end mark has to come before the 27. A reader that collects text until KEY_PASTE_END then
  // sees the Esc as an ordinary key.
  EXPECT_EQ(got, (std::vector<int>{KEY_PASTE_BEGIN, 'a', 'b', KEY_PASTE_END, 27}));
  feed(d, "z", LATER + 1);  // typed again afterwards, not pasted
  ASSERT_TRUE(key_decoder_next(d, LATER + 1, &code));
  EXPECT_EQ(code, 'z');
  EXPECT_FALSE(d.in_paste);
}

// Random streams rich in the bytes that start, continue and end sequences: however the bytes
// are split into reads, the keys are the same and every code is a key code.
TEST(KeyDecoder, RandomStreamsDecodeTheSameHoweverSplit) {
  // Bytes are repeated to make them more likely: three ESC, three "[" and three "O" let a random
  // stream form real sequences often. The second part adds whole and broken UTF-8. A NUL could not
  // be added in this form, because the constructor would stop at it.
  const std::string alphabet =
      "\x1b\x1b\x1b[[[OOO0123456789;;;~~^$@ABCDFHPQRSZMmIuab<?xq \r\x7f"
      "\xc3\xa9\xe2\x94\x80\xf0\x9f\x80\xff";
  // A fixed seed gives the same streams on every run, so the round number in a failure message is
  // enough to reproduce it.
  uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits. The
    // low bits of such a generator repeat after short periods, so bits 16 to 30 are returned, a
    // value from 0 to 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; round++) {
    std::string bytes;
    // From 1 to 40 bytes, so fed singly the last one arrives at time 39 at the latest, and no ESC
    // wait can run out between bytes.
    size_t len = 1 + next() % 40;
    for (size_t i = 0; i < len; i++) bytes += alphabet[next() % alphabet.size()];
    std::vector<int> whole = decode_whole(bytes);
    // There is no table of right answers for random input, so the two feedings are checked against
    // each other. ASSERT stops at the first round that differs.
    ASSERT_EQ(decode_bytewise(bytes), whole) << "round " << round;
    for (int c : whole)
      ASSERT_TRUE((c >= 1 && c < 512) || c == KEY_PASTE_BEGIN || c == KEY_PASTE_END ||
                  is_undecodable_key(c))
          << "code " << c << " in round " << round;
  }
}

// Covers three forms of name: the key's own name for special and Ctrl or Alt keys, a printable
// character in quotes, and the hex value for a code above ASCII such as 0x82.
TEST(KeyDecoder, KeyNames) {
  struct Name {
    int code;
    const char* name;
  };
  const Name names[] = {{KEY_F1, "F1"},
                        {KEY_F10, "F10"},
                        {KEY_CTRL_LEFT, "Ctrl-Left"},
                        {KEY_CTRL_PGUP, "Ctrl-PgUp"},
                        {KEY_ALT_X, "Alt-X"},
                        {KEY_ALT_P, "Alt-P"},
                        {KEY_ENTER, "Enter"},
                        {KEY_ESC, "Esc"},
                        {KEY_SHIFT_TAB, "Shift-Tab"},
                        {KEY_CTRL_C, "Ctrl-C"},
                        {'a', "'a'"},
                        {KEY_DEL, "Del"},
                        {0x82, "char 0x82"}};
  for (const Name& n : names) EXPECT_EQ(key_name(n.code), n.name) << n.code;
}

// The names stand for the DOS codes (256 + the PC scan code for extended keys): a slip in
// keys.h would otherwise pass every table above unseen.
TEST(KeyCodes, NamesAreTheDosCodes) {
  // The second column is the scan code alone, and the loop adds 256. Alt-Q, for example, is 256 +
  // 16 = 272.
  const int alt_rows[][2] = {{KEY_ALT_Q, 16},     {KEY_ALT_P, 25},    {KEY_ALT_A, 30},
                             {KEY_ALT_L, 38},     {KEY_ALT_Z, 44},    {KEY_ALT_M, 50},
                             {KEY_ALT_1, 120},    {KEY_ALT_0, 129},   {KEY_ALT_ESC, 1},
                             {KEY_SHIFT_TAB, 15}, {KEY_ALT_ENTER, 28}};
  for (const auto& k : alt_rows) EXPECT_EQ(k[0], 256 + k[1]);
  // The second column here is the complete code. F1 is 315, which is 256 + 59, while the Ctrl
  // letters stay below 32 without the 256: Ctrl-Z is 26, its place in the alphabet.
  const int codes[][2] = {{KEY_F1, 315},        {KEY_F10, 324},       {KEY_HOME, 327},
                          {KEY_PGDN, 337},      {KEY_DEL, 339},       {KEY_SHIFT_F1, 340},
                          {KEY_CTRL_F1, 350},   {KEY_ALT_F1, 360},    {KEY_CTRL_LEFT, 371},
                          {KEY_CTRL_HOME, 375}, {KEY_CTRL_PGUP, 388}, {KEY_F11, 389},
                          {KEY_ALT_F12, 396},   {KEY_CTRL_UP, 397},   {KEY_ALT_DEL, 419},
                          {KEY_CTRL_Z, 26},     {KEY_CTRL_W, 23},     {KEY_CTRL_D, 4}};
  for (const auto& k : codes) EXPECT_EQ(k[0], k[1]);
}

}  // namespace
