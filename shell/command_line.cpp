// Long options of workbench.
#include "shell/command_line.h"

#include <cstring>

#include "platform/serial/serial.h"

// Walks the arguments once and sorts them into the fields of CommandLine; nothing is printed or
// acted on here. A word that does not start with "--", such as /MONO, goes to rest in its original
// order, except -h, which asks for help. A bad option does not end the loop: it leaves its
// complaint in error, where a later one replaces it, so the caller must look at error before using
// the other fields.
CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        // Cuts at the first '=' only: "--com1=/dev/ttyUSB0" has it at index 6, so the path starts
        // at 7, and a further '=' stays in the path.
        into = a.substr(eq + 1);
      } else if (i + 1 < argc) {
        // Advancing i here uses up the next argument, so the loop does not read the path again as
        // an option.
        into = argv[++i];
      } else {
        cl.error = a + " needs a device path or a port URL";
        return;
      }
      if (into.empty()) cl.error = a + " needs a device path or a port URL";
      const std::string problem = serial_port_path_problem(into.c_str());
      if (!problem.empty()) cl.error = a + " " + into + ": " + problem;
    };
    // rfind with position 0 tests for a prefix. The '=' belongs to it so that "--com10" is not
    // taken for --com1 and ends as an unknown option.
    if (a == "--com1" || a.rfind("--com1=", 0) == 0)
      value(cl.com1);
    else if (a == "--com2" || a.rfind("--com2=", 0) == 0)
      value(cl.com2);
    else if (a == "--demo")
      cl.demo = true;
    else if (a == "--keys")
      cl.keys = true;
    else if (a == "--help" || a == "-h")
      cl.help = true;
    else if (a == "--version")
      cl.version = true;
    else if (a.rfind("--", 0) == 0)
      cl.error = "unknown option " + a;
    else
      cl.rest.push_back(a);
  }
  return cl;
}

const char* usage_text() {
  return "Usage: workbench [options] [/MONO | /BW | /CGA]\n"
         "\n"
         "A workbench for programming motion controllers over an RS-232 line.\n"
         "\n"
         "Options:\n"
         "  --com1 PATH   COM1 (default /dev/ttyS0, or $WORKBENCH_COM1)\n"
         "  --com2 PATH   COM2 (default /dev/ttyS1, or $WORKBENCH_COM2)\n"
         "                PATH: a device (/dev/ttyUSB0), or a network serial server:\n"
         "                socket://HOST:PORT   raw TCP (the server keeps its line settings)\n"
         "                rfc2217://HOST:PORT  Telnet with RFC 2217: Set-Up sets the far line\n"
         "                HOST: a name, an IPv4 address or an [IPv6] address in brackets\n"
         "  --demo        use built-in virtual controllers as COM1 and COM2 for this run\n"
         "  --keys        key-test screen: shows what each key sends (Esc twice leaves)\n"
         "  --help        this text\n"
         "  --version     the program's version\n"
         "\n"
         "Display switches (one only): /MONO or /BW for monochrome, /CGA for no shadows.\n"
         "Files are kept in the current directory; set the printer with $WORKBENCH_PRINTER.\n";
}
