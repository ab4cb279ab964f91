// The one wait of the program. There are no threads: the keyboard and the serial port are
// event sources registered here, and every wait of the program (key waits, tick waits, the
// serial driver's own short waits) goes through wait_serve, which serves every source, shows
// the screen, and blocks in a single poll() until a source is ready or the nearest deadline.
#pragma once
#include <cstdint>

using WaitReady = void (*)(void* ctx, short revents);  // the fd is ready
using WaitDeadline = int64_t (*)(void* ctx);           // absolute µs when it must run, -1 none
using WaitService = void (*)(void* ctx);               // called on every pass
using WaitPending = bool (*)(void* ctx);               // work is waiting: do not block

struct WaitSource {
  int fd = -1;       // -1: no descriptor (service and deadline only)
  short events = 0;  // poll() events wanted
  WaitReady ready = nullptr;
  WaitDeadline deadline = nullptr;
  WaitService service = nullptr;
  WaitPending pending = nullptr;  // e.g. keys already queued
  void* ctx = nullptr;
};

// A source's id, for wait_update / wait_remove: a type of its own, so that it is never taken
// for a descriptor or a count. NONE: no source (the table was full, or none was added).
enum class WaitId : int { NONE = -1 };

// WaitId::NONE when the table is full.
WaitId wait_add(const WaitSource& source);
void wait_update(WaitId id, int fd, short events);
void wait_remove(WaitId id);  // NONE, or an id removed before: nothing happens

// Called just before the wait blocks (the screen is shown there).
void wait_set_before_block(WaitService fn, void* ctx);

// One pass: service every source, then poll until a source is ready or deadline_us passes
// (absolute µs; -1 no deadline of the caller's own; 0 or a time past means do not block).
// Returns true when a descriptor was ready or a source has pending work (then the poll does
// not block). With the fake clock the poll never blocks; when
// nothing is ready the clock jumps to the nearest deadline instead. Returns false at once
// when there is nothing to wait for (no descriptor, no deadline, nothing pending).
bool wait_serve(int64_t deadline_us);
