// Commands, reply waits and the fetching of sequences and variables.
#include "link/advanced_upload_fetch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/edit_buffer.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/upload.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/settings.h"

bool abort_key_pending() {
  while (key_waiting())
    if (read_key() == KEY_ESC) return true;
  return false;
}

int wait_reply_byte() {
  // Silence counts from the last byte taken: the caller comes back at once after each one.
  const int64_t deadline = clock_now_us() + REPLY_SILENCE_TICKS * TICK_US;
  for (;;) {
    if (abort_key_pending()) return REPLY_ABORTED;
    if (xc_test(current_port) > 0) {
      int b = xc_getc(current_port);
      if (b >= 0) return b;
    } else if (line_lost()) {
      return REPLY_LOST;  // what arrived before it has been taken
    }
    if (clock_now_us() >= deadline) return REPLY_TIMED_OUT;
    wait_serve(deadline);
  }
}

bool send_command(const char* text) {
  const std::string command = std::to_string(int(device_address)) + text;
  for (const char* c = command.c_str(); *c; c++) {
    if (xc_putc(current_port, uint8_t(*c)) != 0 && line_lost()) return false;
    // Two ticks at most for the echo, but no longer than it takes to come: a fixed wait per
    // character made every variable cost most of a second.
    const int64_t deadline = clock_now_us() + ECHO_WAIT_TICKS * TICK_US;
    while (xc_test(current_port) <= 0 && clock_now_us() < deadline && !line_lost())
      wait_serve(deadline);
    if (xc_test(current_port) > 0) xc_getc(current_port);  // the echo
  }
  return !line_lost();
}

void send_upload_stop() {
  for (int i = 0; i < 10; i++) {
    xc_putc(current_port, 'K');
    xc_putc(current_port, ' ');
  }
}

void send_directory_request() {
  xc_flush(current_port);
  send_command("XDIR ");
}

DirectoryState read_directory(DirectoryReader& r, bool* aborted) {
  directory_start(r);
  *aborted = false;
  for (;;) {
    int b = wait_reply_byte();
    if (b == REPLY_ABORTED || b == KEY_ESC) {
      *aborted = true;
      return r.state;
    }
    if (b == REPLY_LOST) return r.state;
    DirectoryState s = b == REPLY_TIMED_OUT ? directory_silence(r) : directory_feed(r, uint8_t(b));
    if (s != DirectoryState::reading) return s;
  }
}

int variable_count() { return settings.product_flags[PRODUCT_VT] == 1 ? 30 : 50; }

namespace {

struct Fetch {
  EditBuffer* eb;
  FetchProgress progress;
  FetchResult result;
};

// The text is replaced only once the controller has begun to answer.
void reply_began(Fetch& f) {
  if (f.result.text_replaced) return;
  edit_buffer_clear(f.eb);
  f.result.text_replaced = true;
}

bool full(const Fetch& f) { return f.result.end == FetchEnd::full; }

void put(Fetch& f, uint8_t b, bool counted) {
  if (full(f)) return;
  if (edit_buffer_append(f.eb, b) == EDIT_BUFFER_FULL) {
    f.result.end = FetchEnd::full;
    return;
  }
  if (!counted) return;
  f.result.count++;
  if (f.progress) f.progress(f.result.count);
}

void put_text(Fetch& f, const char* text, bool counted) {
  for (const char* c = text; *c && !full(f); c++) put(f, uint8_t(*c), counted);
}

// A reply that fell silent in its middle: the controller may still be busy with it and send
// the rest later, into the next item's reply or the next transfer's port check. It is told to
// stop, as Esc does, and what still comes is dropped.
void note_cut(Fetch& f, const char* what, const char* number, bool reply_began) {
  if (f.result.cut_short++ == 0)
    std::snprintf(f.result.first_cut, sizeof f.result.first_cut, "%s %s", what, number);
  if (reply_began) {
    send_upload_stop();
    drain_reply();
  }
}

enum class ItemEnd { complete, cut, no_reply, aborted, lost };

// Reads one reply through a reader until it ends; the first byte has been waited for.
template <typename Reader, typename Feed>
ItemEnd read_reply(Fetch& f, Reader& reader, Feed feed, int first) {
  int b = first;
  for (;;) {
    uint8_t out = 0;
    switch (feed(reader, uint8_t(b), &out)) {
      case ReplyStep::end:
        return ItemEnd::complete;
      case ReplyStep::append:
        put(f, out, true);
        if (full(f)) return ItemEnd::complete;
        break;
      case ReplyStep::skip:
        break;
    }
    b = wait_reply_byte();
    if (b == REPLY_ABORTED) return ItemEnd::aborted;
    if (b == REPLY_LOST) return ItemEnd::lost;
    if (b == REPLY_TIMED_OUT) return ItemEnd::cut;
  }
}

// Sends the command and waits for the first byte of its reply.
int first_reply_byte(const char* command) {
  xc_flush(current_port);  // what a cut reply left behind is not part of this one
  if (!send_command(command)) return REPLY_LOST;
  return wait_reply_byte();
}

ItemEnd fetch_sequence(Fetch& f, const DirectoryEntry& e, bool as_received) {
  const char* n = directory_number_digits(e);
  char text[48];
  std::snprintf(text, sizeof text, "XU%s ", n);
  int first = first_reply_byte(text);
  if (first == REPLY_ABORTED) return ItemEnd::aborted;
  if (first == REPLY_LOST) return ItemEnd::lost;
  if (first == REPLY_TIMED_OUT) {
    note_cut(f, "Sequence", n, false);
    return ItemEnd::no_reply;
  }
  reply_began(f);
  const int a = int(device_address);
  std::snprintf(text, sizeof text, "%dXE%s %dXD%s", a, n, a, n);
  put_text(f, text, false);
  put_text(f, "\r\r", true);
  ListingReader reader;
  reader.as_received = as_received;
  ItemEnd end = read_reply(f, reader, listing_feed, first);
  if (end == ItemEnd::cut) note_cut(f, "Sequence", n, true);
  if (end != ItemEnd::aborted && end != ItemEnd::lost) put_text(f, "\r\r", true);
  return end;
}

ItemEnd fetch_variable(Fetch& f, int k) {
  char text[48];
  std::snprintf(text, sizeof text, "VAR%d ", k);
  int first = first_reply_byte(text);
  char number[12];
  std::snprintf(number, sizeof number, "%d", k);
  if (first == REPLY_ABORTED) return ItemEnd::aborted;
  if (first == REPLY_LOST) return ItemEnd::lost;
  if (first == REPLY_TIMED_OUT) {
    note_cut(f, "Variable", number, false);
    return ItemEnd::no_reply;
  }
  reply_began(f);
  std::snprintf(text, sizeof text, "%dVAR%d=", int(device_address), k);
  put_text(f, text, true);
  VariableReader reader;
  ItemEnd end = read_reply(f, reader, variable_feed, first);
  if (end == ItemEnd::cut) note_cut(f, "Variable", number, true);
  // Every variable ends its line, so the next one never runs on into it.
  if (end != ItemEnd::aborted && end != ItemEnd::lost) put(f, '\r', true);
  return end;
}

}  // namespace

FetchResult fetch_into(EditBuffer* eb, const FetchPlan& plan, FetchProgress progress) {
  Fetch f{eb, progress, {}};
  bool stopped = false;
  auto check = [&](ItemEnd end) {
    if (end == ItemEnd::aborted) f.result.end = FetchEnd::aborted;
    if (end == ItemEnd::lost) f.result.end = FetchEnd::lost;
    stopped = end == ItemEnd::aborted || end == ItemEnd::lost || full(f);
  };
  if (plan.directory && plan.sequence >= 0 && plan.sequence < plan.directory->count) {
    check(fetch_sequence(f, plan.directory->entries[plan.sequence], plan.as_received));
  } else if (plan.directory && plan.sequence == FETCH_ALL_SEQUENCES) {
    for (int i = 0; i < plan.directory->count && !stopped; i++) {
      if (abort_key_pending()) {
        f.result.end = FetchEnd::aborted;
        stopped = true;
        break;
      }
      check(fetch_sequence(f, plan.directory->entries[i], plan.as_received));
    }
  }
  if (plan.variables)
    for (int k = 1; k <= variable_count() && !stopped; k++) {
      if (abort_key_pending()) {
        f.result.end = FetchEnd::aborted;
        stopped = true;
        break;
      }
      check(fetch_variable(f, k));
    }
  if (f.result.end == FetchEnd::aborted) send_upload_stop();
  return f.result;
}
