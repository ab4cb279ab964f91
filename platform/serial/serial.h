// The serial library: the operations the programs call on COM1 (port 0) and COM2 (port 1).
//
// There are no threads and no interrupts. A linked port is a source of the program's one wait
// (platform/host/wait.h): every wait and every call here reads what has arrived into the
// port's receive buffer and sends what is queued, so receiving and background sending go on
// while the program waits for a key or a tick. Results follow the library's conventions:
// 0 for success, -1 for failure; after a failure xc_last_error() says what went wrong in
// words the user can be shown.
//
// The ports are /dev/ttyS0 and /dev/ttyS1 unless serial_set_port_path (the command line) or
// WORKBENCH_COM1 / WORKBENCH_COM2 name others: a device path, or a network serial server as
// socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (Telnet with Com Port Control, which
// also sets the far port's line). Every operation behaves the same on each. A linked port is
// held exclusively. A byte handed to xc_putc has left the port when it returns: on a real port
// the output queue is drained; a pseudo-terminal and the network have no line speed here, so
// there the driver paces its sending at the programmed rate, and xc_tcount counts the bytes
// still on their way in the same sense on all. A network port is connected by the probe, with
// a deadline of five seconds and the abort check; a connection that closes is a lost line.
#pragma once
#include <cstdint>
#include <string>

constexpr int XC_PORTS = 2;

// Device path of a port; nullptr or "" returns it to the environment or the default.
void serial_set_port_path(int port, const char* path);
const char* serial_port_path(int port);  // the path the next link or probe uses
// Where that path comes from: "set" (serial_set_port_path), "WORKBENCH_COM1" / "WORKBENCH_COM2",
// or "default".
const char* serial_port_path_origin(int port);
// Why a path given for a port can never work (a port URL that cannot be read), or "".
std::string serial_port_path_problem(const char* path);

// Asked while a wait on the network goes on: true when the user wants it given up (the abort
// key). Without one, such a wait ends only at its deadline.
using SerialAbortCheck = bool (*)();
void serial_set_abort_check(SerialAbortCheck check);

// What the last failed operation went wrong with ("" when nothing has failed).
const char* xc_last_error();

int xc_entr(int buffer_kb);            // receive buffer of buffer_kb KB per port: 0, or -1
int xc_exit();                         // every port released
int xc_link(int port, int handshake);  // open and hold the port (handshake: 0, none)
int xc_init(int port, int baud, int parity, int data, int stop);  // codes of line_settings.h
int32_t xc_test(int port);                                        // received bytes waiting
int xc_getc(int port);  // next byte, or -1 when none comes within a short wait
int xc_uget(int port, void* buffer, int* count);   // 0 all came, -1 fewer (count = got)
int xc_putc(int port, int byte);                   // 0 when the byte has left, -1 failed
int xc_uput(int port, const void* buffer, int n);  // queued for background sending: 0 / -1
int32_t xc_tcount(int port);                       // bytes not yet sent
int xc_flush(int port);                            // discard received bytes
int xc_tflush(int port);                           // discard bytes not yet sent
int xc_probe(int port);                            // 0 when the device is there and can be held
// True when the linked port's device went away (a USB adapter pulled, the line hung up): it
// stays so until the port is linked again, and xc_last_error() then says so.
bool serial_line_lost(int port);

// How long xc_getc waits for a byte that has not arrived.
constexpr int64_t XC_GETC_WAIT_US = 110000;  // two ticks
