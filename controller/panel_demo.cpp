// The panel demonstration's steps. Every text fits the panel's 41 positions per line.
#include "controller/panel_demo.h"

#include <cstdio>
#include <cstdlib>

#include "controller/controller.h"

namespace {
// Runs the demonstration as a state machine kept in c.demo: demo_tick carries out the timed steps,
// and demo_answer moves on from the two questions. The lights lead to the number question, and
// from there the two questions alternate, each answer being shown for a moment, until the operator
// ends or stops it. While a question is open next_us is -1, so time alone does not move it on.
constexpr int64_t LIGHT_STEP_US = 200000;
constexpr int64_t SHOW_US = 1500000;

void panel(Controller& c, const std::string& text) { controller_send(c, text, OutKind::reply); }

// bits_lit has a 1 for each light wanted: 0x80 is sent as 0x7F, and 0 as 0xFF, all dark.
std::string light_mask(int bits_lit) {
  // A 0 bit lights a light; the top light is bit 7.
  return std::string("*A") + char(uint8_t(~bits_lit));
}

void ask_number(Controller& c) {
  c.demo.state = DemoState::ask_number;
  c.demo.next_us = -1;
  panel(c, "*M*P100*VENTER A DISTANCE, THEN ENTER\r*P200*X");
}

void ask_key(Controller& c) {
  c.demo.state = DemoState::ask_key;
  c.demo.next_us = -1;
  panel(c, "*M*P100*VCHOOSE A SOFT KEY F1-F6\r*P200*VESC ENDS THE DEMONSTRATION\r*Y");
}
}  // namespace

void demo_start(Controller& c, int64_t now_us) {
  c.demo = PanelDemo{};
  c.demo.state = DemoState::lights;
  c.demo.step = 0;
  c.demo.next_us = now_us;
  panel(c, "*E*G*M*P100*VVIRTUAL CONTROLLER\r*P200*VPANEL DEMONSTRATION\r");
}

void demo_stop(Controller& c, bool say_stopped) {
  if (c.demo.state == DemoState::off) return;
  c.demo = PanelDemo{};
  if (say_stopped)
    panel(c, "*M*P100*VSTOPPED\r*P200*VF9 STARTS THE DEMONSTRATION\r" + light_mask(0) + "*E*G");
}

void demo_tick(Controller& c, int64_t now_us) {
  PanelDemo& d = c.demo;
  // A late tick runs one step only, and the next delay counts from that tick.
  if (d.paused || d.next_us < 0 || now_us < d.next_us) return;
  switch (d.state) {
    case DemoState::lights:
      if (d.step < 8) {
        // Steps 0 to 7 give 0x80, 0x40 and so on to 0x01; the ninth tick darkens all and asks.
        panel(c, light_mask(0x80 >> d.step));  // one light runs from top to bottom
        d.step++;
        d.next_us = now_us + LIGHT_STEP_US;
      } else {
        panel(c, light_mask(0) + "*D*F");  // the Stop, Pause and Continue keys now work
        ask_number(c);
      }
      break;
    case DemoState::show_number:
      ask_key(c);
      break;
    case DemoState::show_key:
      ask_number(c);
      break;
    default:
      d.next_us = -1;
      break;
  }
}

void demo_answer(Controller& c, const std::string& text, int64_t now_us) {
  PanelDemo& d = c.demo;
  if (d.state == DemoState::ask_number) {
    // "DISTANCE " takes 9 positions, so 30 more stay within the panel's 41.
    std::string shown = text.empty() ? "NOTHING" : text.substr(0, 30);
    // atoi drops a fraction and gives 0 for text that is no number. Only the low eight bits show:
    // "-300.5" gives 300, shown as 44.
    int whole = std::abs(std::atoi(text.c_str()));
    panel(c, "*M*P100*VDISTANCE " + shown + "\r*P200*VSHOWN ON THE LIGHTS IN BINARY\r" +
                 light_mask(whole & 0xFF));
    d.state = DemoState::show_number;
    d.next_us = now_us + SHOW_US;
  } else if (d.state == DemoState::ask_key) {
    // Any other answer is ignored and the question stays open.
    if (text.size() != 1 || text[0] < '0' || text[0] > '6') return;
    if (text[0] == '0') {
      c.demo = PanelDemo{};
      panel(c,
            "*M*P100*VDEMONSTRATION ENDED\r*P200*VF9 STARTS IT AGAIN\r" + light_mask(0) + "*E*G");
      return;
    }
    int n = text[0] - '0';
    // F1 lights the top light, 0x80, and F6 the sixth, 0x04.
    panel(c, "*M*P100*VSOFT KEY F" + text + " CHOSEN\r" + light_mask(0x80 >> (n - 1)));
    d.state = DemoState::show_key;
    d.next_us = now_us + SHOW_US;
  }
}

void demo_pause(Controller& c, int64_t now_us) {
  PanelDemo& d = c.demo;
  if (d.state == DemoState::off || d.paused) return;
  d.paused = true;
  // An open question keeps -1, and an overdue step holds 0, so it runs on the first tick after
  // resuming.
  d.held_us = d.next_us < 0 ? -1 : (d.next_us > now_us ? d.next_us - now_us : 0);
  panel(c, "*S*P200*VPAUSED: C CONTINUES\r");
}

void demo_continue(Controller& c, int64_t now_us) {
  PanelDemo& d = c.demo;
  if (d.state == DemoState::off || !d.paused) return;
  d.paused = false;
  d.next_us = d.held_us < 0 ? -1 : now_us + d.held_us;
  panel(c, "*S*P200*VCONTINUING\r");
}
