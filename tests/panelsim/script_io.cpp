// The scripted io.
#include "tests/panelsim/script_io.h"

namespace {
// Plays one list of bytes and keys through the PanelIo callbacks. Items below released have come,
// and taken marks those already consumed. Polls release an item only when nothing earlier is open,
// while blocking waits and idle release the next one whatever its kind.
ScriptIo& self(void* ctx) { return *static_cast<ScriptIo*>(ctx); }

// The oldest item of the kind that has come and is not taken, or -1.
long first_open(ScriptIo& s, bool key) {
  size_t& i = s.open_from[key ? 1 : 0];
  while (i < s.released && (s.taken[i] || s.items[i].is_key != key)) i++;
  return i < s.released ? long(i) : -1;
}

bool all_taken(ScriptIo& s) {
  while (s.all_from < s.released && s.taken[s.all_from]) s.all_from++;
  return s.all_from >= s.released;
}

// The next item comes; a byte comes with the rest of its chunk.
bool release_next(ScriptIo& s) {
  if (s.released >= s.items.size()) return false;
  const ScriptItem& first = s.items[s.released++];
  while (!first.is_key && s.released < s.items.size() && !s.items[s.released].is_key &&
         s.items[s.released].chunk == first.chunk)
    s.released++;
  return true;
}

// The bytes that have come, and the next chunk of bytes when everything that came before it
// has been taken.
int take_bytes(ScriptIo& s, uint8_t* out, int max) {
  int n = 0;
  while (n < max) {
    long i = first_open(s, false);
    if (i < 0) {
      if (all_taken(s) && s.released < s.items.size() && !s.items[s.released].is_key) {
        release_next(s);
        continue;
      }
      break;
    }
    s.taken[size_t(i)] = true;
    out[n++] = uint8_t(s.items[size_t(i)].value);
  }
  return n;
}

int wait_for(ScriptIo& s, bool key) {
  for (;;) {
    long i = first_open(s, key);
    if (i >= 0) {
      s.taken[size_t(i)] = true;
      return s.items[size_t(i)].value;
    }
    // Reached only when no byte is open, so bytes that came before F10 are read first.
    if (!key) {
      // F10 typed while a byte is awaited ends the run, as the window's keys do.
      for (size_t k = 0; k < s.released; k++)
        if (!s.taken[k] && s.items[k].is_key && s.items[k].value == 324) {
          s.taken[k] = true;
          return IO_END_KEY;
        }
    }
    // Runs before the next release, so the callback sees the screen as the items so far left it.
    if (s.on_wait) s.on_wait();
    if (!release_next(s)) return IO_ENDED;
  }
}
}  // namespace

ScriptIo& ScriptIo::bytes(const std::string& b) {
  chunks++;
  for (unsigned char c : b) items.push_back({false, c, chunks});
  taken.resize(items.size(), false);
  return *this;
}

ScriptIo& ScriptIo::key(int k) {
  items.push_back({true, k, 0});
  taken.resize(items.size(), false);
  return *this;
}

ScriptIo& ScriptIo::keys(const std::string& k) {
  for (unsigned char c : k) key(c);
  return *this;
}

PanelIo ScriptIo::io() {
  PanelIo p;
  p.ctx = this;
  p.take_bytes = [](void* c, uint8_t* out, int max) { return take_bytes(self(c), out, max); };
  p.wait_bytes = [](void* c, uint8_t* out, int max) {
    ScriptIo& s = self(c);
    int n = take_bytes(s, out, max);
    if (n > 0) return n;
    int b = wait_for(s, false);
    if (b < 0) return b;
    out[0] = uint8_t(b);
    return 1 + take_bytes(s, out + 1, max - 1);
  };
  // A key is typed while the program waits (in idle or a wait of its own), not while it
  // works through bytes it has taken: keys answer what the display shows.
  p.key_waiting = [](void* c) { return first_open(self(c), true) >= 0; };
  p.wait_key = [](void* c) { return wait_for(self(c), true); };
  p.idle = [](void* c) {
    ScriptIo& s = self(c);
    if (s.on_wait) s.on_wait();
    return release_next(s);
  };
  p.send = [](void* c, uint8_t b) {
    ScriptIo& s = self(c);
    s.sent += char(b);
    if (s.on_send) s.on_send();
  };
  p.pause_ticks = [](void* c, int t) { self(c).pauses.push_back(t); };
  p.flush_received = [](void* c) {
    ScriptIo& s = self(c);
    s.flushes++;
    for (size_t i = 0; i < s.released; i++)
      if (!s.items[i].is_key) s.taken[i] = true;
  };
  return p;
}
