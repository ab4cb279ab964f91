// A scripted PanelIo: controller bytes and operator keys in one timeline. Items come one at a
// time, each once the program has taken everything that came before it, except that the bytes
// given in one call come together, as a line delivers what was sent at once; a wait for a byte
// lets keys come meanwhile (they stay queued, in order), and the other way round. A key comes
// only while the program waits, as an operator answers what the display shows. When the
// script has run out, every wait answers IO_ENDED, so a run always ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panelsim/panel_io.h"

struct ScriptItem {
  bool is_key;
  int value;
  int chunk;  // bytes: the call that gave them
};

struct ScriptIo {
  std::vector<ScriptItem> items;
  std::vector<bool> taken;
  size_t released = 0;
  // Where the searches for an item not taken begin, for bytes, for keys and for either: every
  // item of that kind before it is taken, and an item once taken stays so, so that a long
  // script is not read from its start for every byte.
  size_t open_from[2] = {0, 0};
  size_t all_from = 0;
  int chunks = 0;
  std::string sent;
  std::vector<int> pauses;  // ticks after each sent byte
  int flushes = 0;
  std::function<void()> on_wait;  // called whenever the program waits (to look at the screen)
  std::function<void()> on_send;  // called for every byte sent

  ScriptIo& bytes(const std::string& b);
  ScriptIo& key(int k);
  ScriptIo& keys(const std::string& k);  // printable keys, one each
  PanelIo io();
};
