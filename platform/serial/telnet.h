// The Telnet side of an rfc2217:// port: the protocol alone, with no socket, so that it can be
// tested and fuzzed byte by byte.
//
// Received bytes go through telnet_receive, which hands on the line's data (IAC IAC undone, and
// CR NUL undone while the server does not send binary), answers the server's option requests
// and takes in the Com Port Control answers (RFC 2217). What goes out is built by the other
// calls: the opening requests, the line settings, and data with IAC doubled (and CR NUL while
// binary is not agreed). Options: BINARY and SUPPRESS-GO-AHEAD both ways, COM-PORT-OPTION from
// this side; anything else is refused. An option is answered only when its state changes, so
// two ends can never answer each other for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/line_settings.h"

constexpr uint8_t TN_IAC = 255, TN_DONT = 254, TN_DO = 253, TN_WONT = 252, TN_WILL = 251;
constexpr uint8_t TN_SB = 250, TN_SE = 240;
constexpr uint8_t TN_BINARY = 0, TN_ECHO = 1, TN_SGA = 3, TN_COM_PORT = 44;

// Com Port Control commands; the server answers each with the number plus 100.
enum ComPortCommand : uint8_t {
  CPC_SIGNATURE = 0,
  CPC_SET_BAUDRATE = 1,
  CPC_SET_DATASIZE = 2,
  CPC_SET_PARITY = 3,
  CPC_SET_STOPSIZE = 4,
  CPC_SET_CONTROL = 5,
  CPC_NOTIFY_LINESTATE = 6,
  CPC_NOTIFY_MODEMSTATE = 7,
  CPC_FLOWCONTROL_SUSPEND = 8,
  CPC_FLOWCONTROL_RESUME = 9,
};
constexpr uint8_t CPC_SERVER = 100;

// What the server said about the far port (-1: not said).
struct ComPortAnswers {
  int64_t baud = -1;
  int data_size = -1, parity = -1, stop_size = -1;
  int answers = 0;  // Com Port Control answers taken in
};

// One side of an option: on, and whether our request for it is still unanswered.
struct TelnetOption {
  bool on = false;
  bool asked = false;
};

struct Telnet {
  enum class State : uint8_t { data, iac, option, sb, sb_iac, cr };
  State state = State::data;
  uint8_t verb = 0;          // WILL, WONT, DO or DONT, while its option byte is awaited
  std::string sb;            // a sub-negotiation being read (option first), at most SB_LIMIT
  bool sb_cut = false;       // it was longer than that: ignored
  TelnetOption ours[256];    // what this side does (DO / DONT from the server)
  TelnetOption theirs[256];  // what the server does (WILL / WONT from it)
  bool suspended = false;    // the server asked this side to stop sending (FLOWCONTROL-SUSPEND)
  ComPortAnswers answers;
};

constexpr size_t TELNET_SB_LIMIT = 64;

// The requests that open the session: binary and no go-ahead both ways, and port control.
void telnet_start(Telnet& t, std::string* out);

// Feeds n received bytes. The line's data goes to data (room for n bytes is enough); what must
// be sent back goes to the end of reply. Returns the number of data bytes.
size_t telnet_receive(Telnet& t, const uint8_t* in, size_t n, uint8_t* data, std::string* reply);

// n bytes of the line's data as they go on the wire, added to out.
void telnet_escape(const Telnet& t, const uint8_t* in, size_t n, std::string* out);

// The far port's settings for the codes: baud rate, data size, parity, stop size, no flow
// control, DTR and RTS on. Only once the server has agreed to port control.
void telnet_com_port_settings(const LineCodes& codes, std::string* out);

bool telnet_com_port_agreed(const Telnet& t);
// The server said DONT to port control (it is a plain Telnet server).
bool telnet_com_port_refused(const Telnet& t);
