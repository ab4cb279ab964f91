// Telnet option negotiation, IAC handling and the Com Port Control sub-negotiations.
#include "platform/serial/telnet.h"

namespace {

constexpr const char* SIGNATURE = "workbench";

// Options this side will do, and options it lets the server do.
bool we_may(uint8_t option) {
  return option == TN_BINARY || option == TN_SGA || option == TN_COM_PORT;
}
bool they_may(uint8_t option) { return option == TN_BINARY || option == TN_SGA; }

void put_command(std::string* out, uint8_t verb, uint8_t option) {
  out->push_back(char(TN_IAC));
  out->push_back(char(verb));
  out->push_back(char(option));
}

// A request of our own; the answer to it is not answered again.
void ask(TelnetOption& o, uint8_t verb, uint8_t option, std::string* out) {
  if (o.on || o.asked) return;
  o.asked = true;
  put_command(out, verb, option);
}

// DO or DONT from the server, about something this side does.
void server_asks_us(Telnet& t, bool enable, uint8_t option, std::string* reply) {
  TelnetOption& o = t.ours[option];
  const bool was_asked = o.asked;
  o.asked = false;
  if (enable) {
    if (o.on) return;
    if (!we_may(option)) {
      put_command(reply, TN_WONT, option);
      return;
    }
    o.on = true;
    if (!was_asked) put_command(reply, TN_WILL, option);
  } else {
    if (!o.on) return;  // already off, or our request refused
    o.on = false;
    if (!was_asked) put_command(reply, TN_WONT, option);
  }
}

// WILL or WONT from the server, about something it does.
void server_offers(Telnet& t, bool enable, uint8_t option, std::string* reply) {
  TelnetOption& o = t.theirs[option];
  const bool was_asked = o.asked;
  o.asked = false;
  if (enable) {
    if (o.on) return;
    if (!they_may(option)) {
      put_command(reply, TN_DONT, option);
      return;
    }
    o.on = true;
    if (!was_asked) put_command(reply, TN_DO, option);
  } else {
    if (!o.on) return;
    o.on = false;
    if (!was_asked) put_command(reply, TN_DONT, option);
  }
}

void put_sb_byte(std::string* out, uint8_t b) {
  out->push_back(char(b));
  if (b == TN_IAC) out->push_back(char(TN_IAC));
}

void put_com_port(std::string* out, uint8_t command, const uint8_t* value, size_t n) {
  out->push_back(char(TN_IAC));
  out->push_back(char(TN_SB));
  out->push_back(char(TN_COM_PORT));
  out->push_back(char(command));
  for (size_t i = 0; i < n; i++) put_sb_byte(out, value[i]);
  out->push_back(char(TN_IAC));
  out->push_back(char(TN_SE));
}

void put_com_port(std::string* out, uint8_t command, uint8_t value) {
  put_com_port(out, command, &value, 1);
}

// A whole sub-negotiation from the server: the option, then its bytes.
void take_sb(Telnet& t, std::string* reply) {
  if (t.sb_cut || t.sb.size() < 2 || uint8_t(t.sb[0]) != TN_COM_PORT) return;
  const uint8_t command = uint8_t(t.sb[1]);
  const uint8_t* value = reinterpret_cast<const uint8_t*>(t.sb.data()) + 2;
  const size_t n = t.sb.size() - 2;
  if (command < CPC_SERVER) return;  // only answers and notices come this way
  ComPortAnswers& a = t.answers;
  a.answers++;
  switch (command - CPC_SERVER) {
    case CPC_SIGNATURE:
      // Asked for ours (an empty one); a text is the server's own, kept by nobody.
      if (n == 0 && t.ours[TN_COM_PORT].on)
        put_com_port(reply, CPC_SIGNATURE, reinterpret_cast<const uint8_t*>(SIGNATURE),
                     sizeof("workbench") - 1);
      break;
    case CPC_SET_BAUDRATE:
      if (n == 4)
        a.baud = int64_t(value[0]) << 24 | int64_t(value[1]) << 16 | int64_t(value[2]) << 8 |
                 int64_t(value[3]);
      break;
    case CPC_SET_DATASIZE:
      if (n == 1) a.data_size = value[0];
      break;
    case CPC_SET_PARITY:
      if (n == 1) a.parity = value[0];
      break;
    case CPC_SET_STOPSIZE:
      if (n == 1) a.stop_size = value[0];
      break;
    case CPC_FLOWCONTROL_SUSPEND:
      t.suspended = true;
      break;
    case CPC_FLOWCONTROL_RESUME:
      t.suspended = false;
      break;
    default:  // line and modem state, control answers: nothing here depends on them
      break;
  }
}

}  // namespace

void telnet_start(Telnet& t, std::string* out) {
  ask(t.ours[TN_BINARY], TN_WILL, TN_BINARY, out);
  ask(t.theirs[TN_BINARY], TN_DO, TN_BINARY, out);
  ask(t.ours[TN_SGA], TN_WILL, TN_SGA, out);
  ask(t.theirs[TN_SGA], TN_DO, TN_SGA, out);
  ask(t.ours[TN_COM_PORT], TN_WILL, TN_COM_PORT, out);
}

size_t telnet_receive(Telnet& t, const uint8_t* in, size_t n, uint8_t* data, std::string* reply) {
  size_t got = 0;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = in[i];
    switch (t.state) {
      case Telnet::State::data:
      case Telnet::State::cr:
        if (b == TN_IAC) {
          t.state = Telnet::State::iac;
          break;
        }
        // Outside binary, CR comes as CR NUL or CR LF: the NUL is no data.
        if (t.state == Telnet::State::cr && b == 0) {
          t.state = Telnet::State::data;
          break;
        }
        data[got++] = b;
        t.state = (b == '\r' && !t.theirs[TN_BINARY].on) ? Telnet::State::cr : Telnet::State::data;
        break;
      case Telnet::State::iac:
        t.state = Telnet::State::data;
        if (b == TN_IAC) {
          data[got++] = b;
        } else if (b >= TN_WILL) {
          t.verb = b;
          t.state = Telnet::State::option;
        } else if (b == TN_SB) {
          t.sb.clear();
          t.sb_cut = false;
          t.state = Telnet::State::sb;
        }  // NOP, GA, DM, AYT and the rest: nothing to do
        break;
      case Telnet::State::option:
        if (t.verb == TN_DO || t.verb == TN_DONT)
          server_asks_us(t, t.verb == TN_DO, b, reply);
        else
          server_offers(t, t.verb == TN_WILL, b, reply);
        t.state = Telnet::State::data;
        break;
      case Telnet::State::sb:
        if (b == TN_IAC) {
          t.state = Telnet::State::sb_iac;
        } else if (t.sb.size() < TELNET_SB_LIMIT) {
          t.sb.push_back(char(b));
        } else {
          t.sb_cut = true;
        }
        break;
      case Telnet::State::sb_iac:
        if (b == TN_IAC) {
          if (t.sb.size() < TELNET_SB_LIMIT)
            t.sb.push_back(char(b));
          else
            t.sb_cut = true;
          t.state = Telnet::State::sb;
        } else {
          // IAC SE ends it; any other command there ends it too (a server's mistake).
          take_sb(t, reply);
          t.sb.clear();
          t.state = Telnet::State::data;
        }
        break;
    }
  }
  return got;
}

void telnet_escape(const Telnet& t, const uint8_t* in, size_t n, std::string* out) {
  const bool binary = t.ours[TN_BINARY].on;
  for (size_t i = 0; i < n; i++) {
    out->push_back(char(in[i]));
    if (in[i] == TN_IAC)
      out->push_back(char(TN_IAC));
    else if (in[i] == '\r' && !binary)
      out->push_back('\0');
  }
}

void telnet_com_port_settings(const LineCodes& codes, std::string* out) {
  const uint32_t bps = uint32_t(line_baud(codes.baud) > 0 ? line_baud(codes.baud) : 9600);
  const uint8_t baud[4] = {uint8_t(bps >> 24), uint8_t(bps >> 16), uint8_t(bps >> 8), uint8_t(bps)};
  put_com_port(out, CPC_SET_BAUDRATE, baud, 4);
  put_com_port(out, CPC_SET_DATASIZE, codes.data == 0 ? 7 : 8);
  put_com_port(out, CPC_SET_PARITY, uint8_t(codes.parity == 1 ? 2 : codes.parity == 2 ? 3 : 1));
  put_com_port(out, CPC_SET_STOPSIZE, codes.stop == 1 ? 2 : 1);
  put_com_port(out, CPC_SET_CONTROL, 1);   // no flow control
  put_com_port(out, CPC_SET_CONTROL, 8);   // DTR on
  put_com_port(out, CPC_SET_CONTROL, 11);  // RTS on
}

bool telnet_com_port_agreed(const Telnet& t) { return t.ours[TN_COM_PORT].on; }

bool telnet_com_port_refused(const Telnet& t) {
  return !t.ours[TN_COM_PORT].on && !t.ours[TN_COM_PORT].asked;
}
