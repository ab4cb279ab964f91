// The panel protocol driven by scripted bytes and keys on the framebuffer: what the display
// and the lights show, and the bytes sent back with their pauses.
#include "panelsim/rsterm.h"

#include <gtest/gtest.h>

#include <random>

#include "controller/controller.h"
#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "platform/textui/keys.h"
#include "tests/panelsim/script_io.h"

namespace {

// Every test here builds a Panel, which draws the operator panel on an in-memory framebuffer and
// joins it to a scripted timeline of controller bytes and keys. The test loads the script, calls
// run, and the protocol loop works through it until the script is used up or F10 ends it. Results
// are then read from two places: display_line and light look at the pixels, while the ScriptIo
// holds the bytes sent and the pauses. The framebuffer and the display position live on between
// runs of one Panel, so a test may add to the script and run again.
struct Panel {
  Gfx g;
  Rsterm t;
  ScriptIo s;
  RstermEnd end = RstermEnd::INPUT_ENDED;

  // The palette calls take no Panel, so their choice outlasts it. Both branches set one, or a
  // colour test would inherit the monochrome palette of an earlier test.
  explicit Panel(int height = 480, bool mono = false) {
    if (mono)
      panel_colours_mono();
    else
      panel_colours_colour();
    panel_graphics_start(g, 640, height);
    PanelLayout L = Term(g);
    rsterm_setup(t, g, L, s.io());
  }
  RstermEnd run() {
    // The io holds a pointer to s, so it is made afresh from this Panel's own script before each
    // run.
    t.io = s.io();
    return end = rsterm_run(t);
  }
};

// Reads what a display line shows: each of the 41 positions matched against every character
// drawn on an empty cell, at the places text can stand there.
std::string display_line(const Panel& p, int line) {
  const Rsterm& t = p.t;
  const Rect& d = t.L.display;
  int y = line == 1 ? t.ypos1 : t.ypos2;
  int h = t.ch + 6;  // room for descenders
  // Packs each text-coloured pixel of a cell into one number, row 2 column 3 giving 131. The
  // numbers stay distinct as long as a cell is under 64 pixels wide.
  auto ink = [&](const Gfx& g, int ox, int oy, int x0) {
    std::vector<int> v;
    for (int yy = 0; yy < h; yy++)
      for (int xx = 0; xx < t.cw; xx++)
        if (gfx_pixel_at(g, ox + x0 + xx, oy + yy) == t.text_colour) v.push_back(yy * 64 + xx);
    return v;
  };
  std::string out;
  for (int pos = 0; pos <= 40; pos++) {
    char found = ' ';
    // The two candidate places drift apart along the line: with dw 424 and cw 10, position 20
    // gives x 210 and x 212. A cell blank at both stays a space.
    for (int x : {(pos + 1) * t.cw, ((pos + 1) * t.dw) / 42}) {
      std::vector<int> have = ink(p.g, d.x1, d.y1 + y, x);
      if (have.empty()) continue;
      // Ink that matches no character reads as "?", so a smeared or misplaced glyph fails the
      // comparison instead of passing for a blank.
      found = '?';
      for (int c = 33; c < 127; c++) {
        Gfx cell;
        gfx_init(cell, t.cw + 4, h);
        // Flipping all four colour bits gives a background that differs from the text colour, so
        // only the glyph counts as ink.
        gfx_set_bk_colour(cell, t.text_colour ^ 15);
        gfx_clear_device(cell);
        gfx_set_text_style(cell, DISPLAY_FONT, 6);
        gfx_set_colour(cell, t.text_colour);
        std::string s(1, char(c));
        gfx_out_text_xy(cell, (t.cw - gfx_text_width(cell, s)) / 2, 0, s);
        if (ink(cell, 0, 0, 0) == have) {
          found = char(c);
          break;
        }
      }
      if (found != '?') break;
    }
    out += found;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Samples one pixel a little inside the light's corner; the tests expect 4 for a lit light and 9
// for a dark one.
int light(const Panel& p, int i) {
  const Rect& r = p.t.L.light[i];
  return gfx_pixel_at(p.g, r.x1 + 3, r.y1 + 5);
}

// One pause of 2 ticks belongs to each byte sent, so "!3 " needs three. A failed size check leaves
// this helper only, and the calling test goes on.
void expect_paced(const ScriptIo& s) {
  ASSERT_EQ(s.pauses.size(), s.sent.size());
  for (int t : s.pauses) EXPECT_EQ(t, 2);
}
}  // namespace

TEST(Rsterm, DisplayGeometry) {
  Panel p;
  EXPECT_EQ(p.t.dw, 424);
  EXPECT_EQ(p.t.dh, 59);
  EXPECT_EQ(p.t.cw, 10);
  EXPECT_EQ(p.t.rowspace, (59 - 2 * p.t.ch) / 3);
  EXPECT_EQ(p.t.ypos1, 59 - 2 * p.t.rowspace - 2 * p.t.ch);
  EXPECT_EQ(p.t.ypos2, 59 - p.t.rowspace - p.t.ch);
  EXPECT_LT(p.t.ypos1 + p.t.ch, p.t.ypos2) << "two lines that do not touch";
  Panel e(350);
  EXPECT_EQ(e.t.dh, 43);
  EXPECT_GT(e.t.rowspace, 0);
  for (const Panel* q : {&p, &e}) {
    // Blanking a line takes every row its characters ink, none of the other line's, and
    // stays inside the outline.
    const Rsterm& t = q->t;
    EXPECT_LT(t.ink_top, 0) << "brackets reach above the text's top";
    EXPECT_GT(t.ink_bottom, t.ch) << "descenders reach below its foot";
    EXPECT_EQ(t.line.h, t.cursor.h);
    EXPECT_GE(t.line.h, t.ink_bottom - t.ink_top + 1);
    EXPECT_LT(t.ypos1 + t.ink_top + t.line.h - 1, t.ypos2 + t.ink_top);
    EXPECT_GT(t.ypos1 + t.ink_top, 0);
    EXPECT_LT(t.ypos2 + t.ink_top + t.line.h - 1, t.dh);
    EXPECT_EQ(t.line.w, t.dw - 1);
  }
}

TEST(Rsterm, TextAtAPositionWrapsToTheOtherLine) {
  struct Case {
    const char* bytes;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"*P105*VAB\r", "     AB", ""},
      {"*P240*VXYZ\r", "YZ", "                                        X"},
      {"*VOK_GO\r", "OK GO", ""},
      {"**VHI\r", "HI", ""},     // two "*" work as one
      {"xy*Q*VHI\r", "HI", ""},  // stray bytes and letters that do nothing
      {"*P200*VAB\r*P340*VC\r", "", "AB                                      C"},  // "3": same line
      {"*VAB\r*M*VC\r*P200*VD\r*R", "", "D"},  // blanking keeps the position: C at 2
      {"*VAB\r*M*VC\r", "  C", ""},
      {"*P201*VLINE TWO\r*S*VX\r", "", "         X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Panel p;
    p.s.bytes(c.bytes);
    EXPECT_EQ(p.run(), RstermEnd::INPUT_ENDED);
    EXPECT_EQ(display_line(p, 1), c.line1);
    EXPECT_EQ(display_line(p, 2), c.line2);
    EXPECT_EQ(p.s.sent, "");
  }
}

TEST(Rsterm, WritingOverACharacterReplacesIt) {
  Panel p;
  p.s.bytes("*VWWW\r*P100*VI\r*P102*V_\r");
  p.run();
  EXPECT_EQ(display_line(p, 1), "IW");
}

TEST(Rsterm, LightMasks) {
  Panel p;
  // A 0 bit lights its lamp, counted from bit 7 at the top: 0x7F is 01111111, so only light 0 is
  // lit.
  p.s.bytes("*A\x7F");
  p.run();
  EXPECT_EQ(light(p, 0), 4) << "bit 7 is 0: the top light is lit";
  for (int i = 1; i < 8; i++) EXPECT_EQ(light(p, i), 9) << i;
  p.s.bytes("*A\xFF*VOK\r");
  p.run();
  for (int i = 0; i < 8; i++) EXPECT_EQ(light(p, i), 9) << i;
  EXPECT_EQ(display_line(p, 1), "OK") << "the position survives the light command";
  // The length is given because the mask itself is a zero byte, at which a plain C string would
  // end.
  p.s.bytes(std::string("*A\0", 3));
  p.run();
  for (int i = 0; i < 8; i++) EXPECT_EQ(light(p, i), 4) << i;
}

TEST(Rsterm, PauseContinueAndStopKeysFollowTheirEnables) {
  Panel p;
  // No enable has come yet, so these six keys send nothing. After *F, P and c send " S " and " C "
  // until *G; after *D, s sends " K " until *E.
  p.s.keys("PpCcSs");
  p.s.bytes("*F").keys("Pc").bytes("*G").keys("pC");
  p.s.bytes("*D").keys("s").bytes("*E").keys("S");
  p.run();
  EXPECT_EQ(p.s.sent, " S  C  K ");
  expect_paced(p.s);
}

TEST(Rsterm, SoftKeyRequest) {
  Panel p;
  // 5, Enter and F7 leave the request open; F3 answers it with its own number.
  p.s.bytes("*Y").keys("5").key(KEY_ENTER).key(KEY_F7).key(KEY_F3).bytes("*VOK\r");
  EXPECT_EQ(p.run(), RstermEnd::INPUT_ENDED);
  EXPECT_EQ(p.s.sent, "!3 ");
  EXPECT_EQ(display_line(p, 1), "OK") << "the loop goes on";
  expect_paced(p.s);

  Panel esc;
  esc.s.bytes("*Y").key(KEY_ESC).key(KEY_F3);
  esc.run();
  EXPECT_EQ(esc.s.sent, "!0 ") << "F3 after the request is an ordinary key";
}

TEST(Rsterm, NumericEntry) {
  struct Case {
    std::vector<int> keys;
    const char* sent;
  } cases[] = {
      {{KEY_ENTER, '1', '2', '5', KEY_ENTER}, "!125 "},  // a first Enter does nothing
      {{'-', '3', '.', '5', KEY_ENTER}, "!-3.5 "},
      {{'4', 'E', '7', KEY_ENTER}, "!7 "},
      {{'4', 'e', '.', '5', KEY_ENTER}, "!.5 "},
      {{'1', '-', '.', '.', '5', KEY_ENTER}, "!1.5 "},  // a late "-" and a second "." are ignored
      {{'.', 'E', '.', '2', KEY_ENTER}, "!.2 "},        // C/E allows "." again
      {{'x', 'A', KEY_F2, '9', KEY_ENTER}, "!9 "},
      {{'-', KEY_ENTER}, "! "},  // a lone sign is dropped; the blank stays (below)
      {{'.', KEY_ENTER}, "! "},
  };
  for (const Case& c : cases) {
    Panel p;
    p.s.bytes("*X");
    for (int k : c.keys) p.s.key(k);
    p.run();
    EXPECT_EQ(p.s.sent, c.sent);
    expect_paced(p.s);
  }
}

TEST(Rsterm, ALoneSignsAnswerEndsWithABlankForTheController) {
  // The controller reads words ended by a blank: "!" alone would stay open and join what the
  // panel sends next, so that F9's stop arrived as the answer "!1K" and was never carried out.
  Panel p;
  p.s.bytes("*X").keys("-").key(KEY_ENTER).key(KEY_F9);
  p.run();
  Controller c;
  controller_init(c, ControllerOptions{});
  c.demo.state = DemoState::ask_number;
  std::string answer;
  for (unsigned char b : p.s.sent) {
    controller_receive(c, b, 0);
    for (const OutByte& o : c.out)
      if (o.kind != OutKind::echo) answer += char(o.byte);
    c.out.clear();
    if (b == ' ' && answer.find("DISTANCE") != std::string::npos) break;
  }
  EXPECT_NE(answer.find("DISTANCE NOTHING"), std::string::npos) << answer;
}

TEST(Rsterm, NumericEntryShowsTheDigitsAndMovesOn) {
  Panel p;
  // Entry starts at column 10, two digits bring the cursor to 12, and the next text starts at 13.
  p.s.bytes("*P110*X").keys("42").key(KEY_ENTER).bytes("*VZ\r");
  p.run();
  EXPECT_EQ(p.s.sent, "!42 ");
  std::string l1 = display_line(p, 1);
  // substr throws when the line is shorter than its start, so the length is checked first.
  ASSERT_GE(l1.size(), 14u);
  EXPECT_EQ(l1.substr(13), "Z") << "one cell right of the entry cursor: " << l1;
}

TEST(Rsterm, NumericEntryStopsAt37Characters) {
  Panel p;
  p.s.bytes("*P100*X");
  // Of 45 digits the last eight are dropped, and Enter still sends the first 37.
  for (int i = 0; i < 45; i++) p.s.key('0' + i % 10);
  p.s.key(KEY_ENTER);
  p.run();
  std::string expect = "!";
  for (int i = 0; i < 37; i++) expect += char('0' + i % 10);
  EXPECT_EQ(p.s.sent, expect + " ");
}

TEST(Rsterm, ResetAndEndSequences) {
  Panel p;
  p.s.bytes("*VA\r").key(KEY_F9).key(KEY_F10).bytes("*VB\r");
  EXPECT_EQ(p.run(), RstermEnd::F10);
  // F9 sends the part up to "Z ", F10 the rest; each also flushes the received bytes once.
  EXPECT_EQ(p.s.sent, "1K 1SSA1 1SSI1 Z 1K 1SSA0 1SSI0 ");
  EXPECT_EQ(p.s.flushes, 2);
  expect_paced(p.s);
  EXPECT_EQ(display_line(p, 1), "A") << "nothing is read after F10";

  Panel entry;
  entry.s.bytes("*X").keys("7").key(KEY_F9).keys("1").key(KEY_ENTER);
  entry.run();
  EXPECT_EQ(entry.s.sent, "1K 1SSA1 1SSI1 Z !71 ") << "the entry goes on after F9";

  Panel in_entry;
  // F10 abandons the entry: the 7 is never sent, only the end sequence.
  in_entry.s.bytes("*X").keys("7").key(KEY_F10).keys("1");
  EXPECT_EQ(in_entry.run(), RstermEnd::F10);
  EXPECT_EQ(in_entry.s.sent, "1K 1SSA0 1SSI0 ");

  Panel soft;
  soft.s.bytes("*Y").key(KEY_F10);
  EXPECT_EQ(soft.run(), RstermEnd::F10);
  EXPECT_EQ(soft.s.sent, "1K 1SSA0 1SSI0 ");
}

TEST(Rsterm, MissingBytesOfACommandStillLetF10End) {
  // The controller announces text and never sends its end: keys typed meanwhile stay queued
  // in order, and F10 still ends the run with the end sequence.
  for (const char* bytes : {"*", "*VAB", "*P1", "*A"}) {
    SCOPED_TRACE(bytes);
    Panel p;
    // P comes ahead of F10, so F10 must be noticed behind a key that nobody has taken.
    p.s.bytes(bytes).keys("P").key(KEY_F10);
    EXPECT_EQ(p.run(), RstermEnd::F10);
    EXPECT_EQ(p.s.sent, "1K 1SSA0 1SSI0 ");
  }
  Panel q;
  q.s.bytes("*F*VA").keys("PC").bytes("B\r");
  q.run();
  EXPECT_EQ(q.s.sent, " S  C ") << "keys typed during the text are handled afterwards, in order";
  EXPECT_EQ(display_line(q, 1), "AB");
}

TEST(Rsterm, AboutAndHelpBoxesStayUntilAKeyAndPutThePanelBack) {
  for (int key : {int('a'), int('A'), int(KEY_F8)}) {
    Panel p;
    // *VB arrives while the box is open and waits unread until F3 closes it; F3 itself sends
    // nothing.
    p.s.bytes("*P105*VA\r").key(key).bytes("*VB\r").key(KEY_F3).bytes("*VC\r");
    const Rect& h = p.t.L.help;
    std::vector<uint8_t> before;
    bool shown = false;
    // Looks for the box's colour during the waits. Without this check the comparison below would
    // also pass if no box ever opened.
    p.s.on_wait = [&] {
      if (gfx_pixel_at(p.g, h.x1 + 2, h.y1 + 2) == 4) shown = true;
    };
    Gfx start = p.g;
    p.run();
    EXPECT_TRUE(shown);
    for (int y = h.y1; y <= h.y2; y++)
      for (int x = h.x1; x <= h.x2; x++)
        ASSERT_EQ(gfx_pixel_at(p.g, x, y), gfx_pixel_at(start, x, y)) << x << "," << y;
    EXPECT_EQ(display_line(p, 1), "     ABC") << "the position survives the box";
    EXPECT_EQ(p.s.sent, "");
  }
}

TEST(Rsterm, MonochromeWritesInBlack) {
  Panel p(350, true);
  // With text colour 0, display_line draws its comparison cells on background 15.
  EXPECT_EQ(p.t.text_colour, 0);
  p.s.bytes("*VOK\r");
  p.run();
  EXPECT_EQ(display_line(p, 1), "OK");
}

namespace {
// Pixels of the rectangle (absolute, inclusive) that differ between two pictures.
int differing(const Gfx& a, const Gfx& b, const Rect& r) {
  int n = 0;
  for (int y = r.y1; y <= r.y2; y++)
    for (int x = r.x1; x <= r.x2; x++) n += gfx_pixel_at(a, x, y) != gfx_pixel_at(b, x, y);
  return n;
}

// The display as the given bytes and keys leave it, against the display that other bytes
// and keys leave.
struct Pair {
  Panel a, b;
  Pair(int height, bool mono) : a(height, mono), b(height, mono) {}
  int display_differs() {
    a.run();
    b.run();
    return differing(a.g, b.g, a.t.L.display);
  }
};
}  // namespace

TEST(Rsterm, ClearEntryTakesTheEntryCursorAway) {
  for (int height : {480, 350}) {
    SCOPED_TRACE(height);
    Pair p(height, false);
    p.a.s.bytes("*P110*X").keys("45E7").key(KEY_ENTER);
    p.b.s.bytes("*P110*X").keys("7").key(KEY_ENTER);
    EXPECT_EQ(p.display_differs(), 0) << "C/E leaves what typing 7 alone leaves";
    EXPECT_EQ(p.a.s.sent, "!7 ");
  }
}

TEST(Rsterm, AnEntryRunningOffTheDisplayLeavesItsOutline) {
  for (int height : {480, 350}) {
    SCOPED_TRACE(height);
    Panel fresh(height), p(height);
    p.s.bytes("*P136*X").keys("1234567890").key(KEY_ENTER);
    p.s.bytes("*P238*X").keys("1234").key('E').keys("5678").key(KEY_ENTER);
    p.run();
    EXPECT_EQ(p.s.sent, "!1234567890 !5678 ");
    const Rect& d = p.t.L.display;
    // The 3-D bar's outline and faces: every pixel outside the display's inside.
    int changed = 0;
    for (int y = d.y1 - 6; y <= d.y2 + 1; y++)
      for (int x = d.x1 - 1; x <= d.x2 + 6; x++) {
        bool inside = x > d.x1 && x < d.x2 && y > d.y1 && y < d.y2;
        if (!inside) changed += gfx_pixel_at(p.g, x, y) != gfx_pixel_at(fresh.g, x, y);
      }
    EXPECT_EQ(changed, 0);
  }
}

TEST(Rsterm, WritingOverACharacterTakesAllOfIt) {
  // Brackets and bars reach above the text's top, "_" and descenders below its foot.
  for (const char* first : {"(", "[", "|", "$", "_", "g", "W"}) {
    SCOPED_TRACE(first);
    Pair p(480, false);
    p.a.s.bytes(std::string("*P105*V") + first + "\r*P105*VA\r");
    p.b.s.bytes("*P105*VA\r");
    EXPECT_EQ(p.display_differs(), 0);
  }
}

TEST(Rsterm, BlankingLeavesTheDisplayAsItWasDrawn) {
  const std::string tall = "([{|}])$#/\\_gjpqy^";
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"*P100*V" + tall + "\r*P200*V" + tall + tall + tall + "\r*M", {}},
      {"*P100*V" + tall + "\r*R*P200*V" + tall + "\r*S", {}},
      {"*P135*X", {'1', '2', '3', '4', '5', '6', '7', '8', 'E', '9', KEY_ENTER}},  // then *M
      {"*P2\x7f\x7f*V" + tall + "\r*P1--*VAB\r*P1  *X", {'5', '5', KEY_ENTER}},    // odd positions
  };
  for (int height : {480, 350})
    for (bool mono : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << height << (mono ? " mono " : " colour ") << c.bytes);
        Panel fresh(height, mono), p(height, mono);
        p.s.bytes(c.bytes);
        for (int k : c.keys) p.s.key(k);
        p.s.bytes("*M");
        p.run();
        Rect whole{0, 0, p.g.width - 1, p.g.height - 1};
        EXPECT_EQ(differing(p.g, fresh.g, whole), 0);
      }
}

TEST(Rsterm, BlankingAfterAnyStreamLeavesAFreshDisplay) {
  // Random streams of commands, odd bytes and keys; then "*M" and the lights put out: the
  // panel is the one first drawn, whatever came before.
  std::mt19937 rng(610);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto odd_byte = [&] { return char(pick(4) ? 32 + pick(95) : pick(256)); };
  const int keys[] = {'0', '5', '9', '-', '.', 'E', KEY_ENTER, KEY_ESC, KEY_F3, 'x', KEY_F9};
  for (int height : {480, 350})
    for (bool mono : {false, true}) {
      Panel fresh(height, mono);
      for (int round = 0; round < 60; round++) {
        Panel p(height, mono);
        std::string trace;
        for (int n = 0; n < 12; n++) {
          std::string b;
          switch (pick(8)) {
            case 0:
              b = std::string("*P") + "12x"[pick(3)] + char('0' + pick(5)) + odd_byte();
              break;
            case 1:
              b = "*V";
              for (int i = pick(60); i > 0; i--) {
                char c = odd_byte();
                b += c == '\r' ? '_' : c;
              }
              b += '\r';
              break;
            case 2:
            case 3:
              b = pick(2) ? "*X" : "*Y";
              p.s.bytes(b);
              trace += b;
              for (int i = pick(45); i > 0; i--) p.s.key(keys[pick(11)]);
              p.s.key(KEY_ENTER).key(KEY_ESC);
              continue;
            case 4:
              b = std::string("*") + "MRSDEFG"[pick(7)];
              break;
            case 5:
              b = std::string("*A") + odd_byte();
              break;
            default:
              b = std::string(1, odd_byte());
              break;
          }
          p.s.bytes(b);
          trace += b;
        }
        p.run();
        rsterm_command(p.t, 'M');
        Newlights(p.g, p.t.L, 0xFF);
        Rect whole{0, 0, p.g.width - 1, p.g.height - 1};
        ASSERT_EQ(differing(p.g, fresh.g, whole), 0) << height << " " << mono << " " << trace;
      }
    }
}

TEST(Rsterm, KeysAreLookedAtBetweenCommandsOfABatch) {
  // P is typed while a text waits for its end; the end comes with two more texts in one
  // batch. The key is handled after the first text's end, before the others are drawn.
  Panel p;
  std::string shown_at_send;
  p.s.on_send = [&] {
    if (shown_at_send.empty()) shown_at_send = display_line(p, 1);
  };
  p.s.bytes("*F*VA").keys("P").bytes("B\r*VC\r*VD\r");
  p.run();
  EXPECT_EQ(p.s.sent, " S ");
  EXPECT_EQ(shown_at_send, "AB");
  EXPECT_EQ(display_line(p, 1), "ABCD");
}

TEST(Rsterm, ResetForgetsBytesAlreadyTaken) {
  // F9 empties the receive buffer: bytes taken with the batch before it are dropped too.
  Panel p;
  p.s.bytes("*VA").key(KEY_F9).bytes("B\r*VC\r");
  p.run();
  EXPECT_EQ(p.s.sent, "1K 1SSA1 1SSI1 Z ");
  EXPECT_EQ(p.s.flushes, 2);
  EXPECT_EQ(display_line(p, 1), "AB");
}
