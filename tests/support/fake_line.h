// A controller end of a pseudo-terminal served inside the program's one wait, so that code
// under test that blocks on the serial line can be answered without threads: it records every
// byte the program sent and answers as told (echo everything, one blank of two, garbage,
// nothing). COM1 of the serial library is pointed at it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/wait.h"

struct FakeLine {
  enum Mode { ECHOES, ONE_BLANK, GARBLES, SILENT };
  Mode mode = ECHOES;
  std::string received;              // every byte the program sent
  std::vector<int64_t> received_at;  // when each of them arrived (µs, program clock)
  std::string replies;               // extra bytes sent back once after the next CR received
  // Scripted answers: whenever the bytes received end with .first, .second is sent back.
  std::vector<std::pair<std::string, std::string>> answers;
  size_t hangup_after = 0;  // > 0: the line is closed once this many bytes came

  bool open(int port = 0);  // opens the pty and points the port at it
  void close();
  void send(const std::string& bytes);  // bytes from the controller, now
  ~FakeLine() { close(); }

  int master = -1;
  int slave_fd = -1;
  WaitId wait_id = WaitId::NONE;
  std::string slave_path;
  int blanks_seen = 0;
  std::string unsent;  // waits for room in the pty
  void flush_unsent();
};
