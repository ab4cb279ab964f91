// port_check: attaches the port, programs it with the Set-Up values and checks that the
// controller echoes a probe. Every user of the line calls it first.
//
// Errors in link: port_check (1 answered, 0 not) and read_reply_byte (27, 0 or the byte) keep
// the results they are given. The screens' operations (Set-Up, the terminal, download, the
// uploads, verify) show their own failures in a message box and return only what the menu or
// the editor expects of them. Below them a step that works or not returns bool (send_command
// and upload_send_command false: the line was lost on the way, line_lost() says so); a receive
// step the byte or a negative REPLY_* code; a transfer with several ends a record of how it
// ended (DownloadResult, UploadResult, FetchResult, ControllerProgram), each end with its own
// report. The terminal's files return false with the system's reason, in *error from open and
// in error() after a flush. Nothing here ends the program or writes to standard error: the
// shell's commands say it there.
#pragma once

extern int current_port;  // set from com_port by every port_check

enum PortCheckResult {
  PORT_OK = 0,           // the controller echoed two blanks
  PORT_NO_UART = 1,      // the port's device is missing or cannot be held
  PORT_SHORT_REPLY = 2,  // fewer than two bytes came back
  PORT_BAD_REPLY = 3,    // two bytes that are not two blanks
};

// announce: 1 from CHECK OUT (success is shown), 0 from every other caller.
// Returns 1 when the controller answered correctly, else 0; failures are reported here.
int port_check(int announce);

PortCheckResult last_port_check_result();
// True when the last check's result 1 came from the line going away during it (line_lost.h).
bool port_check_lost_line();

// The check alone, with nothing shown but the status line: for callers without the full
// screen (the shell's commands), which tell the user themselves.
PortCheckResult port_check_line();

// The xc_init codes for the Set-Up indices.
int baud_code_for(int baud_rate_index);
