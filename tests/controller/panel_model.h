// What an operator panel would show for the bytes the controller sends it: two display lines
// of 41 positions, the light mask, the key enables and the input requests (numeric entry,
// soft key). Used to check the demonstration as the panel sees it.
#pragma once
#include <cstdint>
#include <string>

struct PanelModel {
  std::string line[2] = {std::string(41, ' '), std::string(41, ' ')};
  int row = 0, pos = 0;
  int lights = 0xFF;  // as sent: a 0 bit is a lit light
  bool stop_enabled = false, pause_enabled = false;
  int number_requests = 0, key_requests = 0;
  int bad_commands = 0;  // a command cut short at the end of the bytes
};

void panel_feed(PanelModel& p, const std::string& bytes);
std::string panel_line(const PanelModel& p, int row);  // without trailing blanks
