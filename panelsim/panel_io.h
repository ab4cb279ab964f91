// What Rsterm talks through: the controller's bytes, the operator's keys, the sending with
// its pauses, and the wait when nothing is to be done. The program serves it with the serial
// driver and the window; the tests and the fuzz target with scripted bytes and keys.
#pragma once
#include <cstdint>

constexpr int IO_ENDED = -1;    // no byte or key can come any more (the script ran out)
constexpr int IO_END_KEY = -2;  // F10 or the window's close button came while a byte was awaited

struct PanelIo {
  void* ctx = nullptr;
  // Every byte that has come, up to max, without waiting: how many (0 when none).
  int (*take_bytes)(void* ctx, uint8_t* out, int max) = nullptr;
  // The same, waiting for at least one: how many, IO_ENDED or IO_END_KEY; keys stay queued.
  int (*wait_bytes)(void* ctx, uint8_t* out, int max) = nullptr;
  bool (*key_waiting)(void* ctx) = nullptr;
  int (*wait_key)(void* ctx) = nullptr;  // the key, or IO_ENDED; bytes stay queued
  bool (*idle)(void* ctx) = nullptr;     // block until a byte, a key or an event; false: IO_ENDED
  void (*send)(void* ctx, uint8_t byte) = nullptr;  // the byte has left when this returns
  void (*pause_ticks)(void* ctx, int ticks) = nullptr;
  void (*flush_received)(void* ctx) = nullptr;
};
