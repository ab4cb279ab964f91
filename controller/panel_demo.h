// The operator-panel demonstration: after the panel's reset sequence (SSA1, SSI1, then Z)
// the controller drives the panel's display and lights, asks for a number and for a soft
// key, and answers what the operator chose; the panel's Stop, Pause and Continue keys stop,
// hold and resume it. The panel commands are '*' and a letter: M blank the display, P move
// to line and position, V text up to CR, A the light mask (a 0 bit lights a light), D/E and
// F/G enable and disable the Stop and the Pause/Continue keys, X numeric entry, Y soft key.
#pragma once
#include <cstdint>
#include <string>

struct Controller;

enum class DemoState : uint8_t {
  off,
  lights,      // the opening: the lights run down the panel
  ask_number,  // waiting for "!<number>"
  show_number,
  ask_key,  // waiting for "!<0-6>"
  show_key,
};

struct PanelDemo {
  DemoState state = DemoState::off;
  int step = 0;
  int64_t next_us = -1;  // when the next timed step runs
  bool paused = false;
  int64_t held_us = 0;  // time left on the step when it was paused
};

void demo_start(Controller& c, int64_t now_us);
void demo_stop(Controller& c, bool say_stopped);
void demo_tick(Controller& c, int64_t now_us);
// "!..." from the panel (the text after '!').
void demo_answer(Controller& c, const std::string& text, int64_t now_us);
void demo_pause(Controller& c, int64_t now_us);
void demo_continue(Controller& c, int64_t now_us);
