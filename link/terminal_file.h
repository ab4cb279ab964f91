// A file the terminal writes what arrives to (the capture file, the session log), written
// through: what is handed to it waits only until the caller's flush, which the terminal calls
// after every batch it takes from the line, so the file holds each byte within one pass of the
// loop. An end by SIGTERM, SIGHUP (the program's own terminal hung up), SIGINT or SIGQUIT
// writes what is still waiting and closes the file before the program ends as the signal
// says; a signal the program ignores (nohup) stays ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class TerminalFile {
 public:
  TerminalFile() = default;
  TerminalFile(const TerminalFile&) = delete;
  TerminalFile& operator=(const TerminalFile&) = delete;
  ~TerminalFile() { close(); }

  // Creates the file, or empties the one there; false with the system's reason in *error.
  bool open(const char* path, std::string* error);
  bool is_open() const { return slot_ >= 0; }

  void put(uint8_t b);
  void put(const char* text, size_t n);
  void put(const char* text);
  // Everything handed over so far onto the file: false when the system refused it (a full
  // disk, a removed drive), with the reason in error(); the file then stays open.
  bool flush();
  void close();  // flushes and closes; idempotent
  const std::string& error() const { return error_; }
  double written() const { return written_; }  // bytes flushed since open

 private:
  int slot_ = -1;
  std::string error_;
  double written_ = 0;
};

// How many files can be open at once: the capture file and the session log.
constexpr int TERMINAL_FILES = 2;
