// The printer: a command that takes the bytes on its standard input (`lp` unless
// WORKBENCH_PRINTER names another), or a device or file path that WORKBENCH_PRINTER names.
// Bytes are collected into a job; printer_flush ends the job (the command then prints it).
#pragma once
#include <cstddef>
#include <string>

constexpr int PRINTER_READY = 0x90;      // not busy and selected
constexpr int PRINTER_NOT_READY = 0x08;  // I/O error

// 0x90 when the command can be started or the path opened for writing, else another value.
int printer_status();
// Why the printer is not ready, in words for a message ("No print command lp here
// (WORKBENCH_PRINTER names another)"); "" when it is.
std::string printer_problem();

// Adds bytes to the current job, starting one when none is open. 0, or -1 when the printer
// cannot take them (the job is then abandoned and later bytes start a new one). A printer
// that does not take bytes is waited for through the program's one wait; the abort check is
// asked on every pass and, when it says so, the job is abandoned (its command stopped) and
// PRINTER_ABANDONED returned. A printer that takes nothing for 30 s fails the job.
constexpr int PRINTER_ABANDONED = -2;
int printer_write(const void* bytes, size_t n);
// Ends the current job: 0, or -1 when the printer reported a failure. It waits at most a
// second for the command to exit; one still running then is reaped later without blocking.
int printer_flush();

// The abort check for waits on the printer (nullptr: none); true abandons the job.
using PrinterAbort = bool (*)(void* ctx);
void printer_set_abort(PrinterAbort fn, void* ctx);

// What WORKBENCH_PRINTER (or the default) names, for messages.
std::string printer_description();
