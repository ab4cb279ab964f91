// What the status line keeps of a text wider than its 80 columns.
#include <gtest/gtest.h>

#include <string>

#include "services/status_line.h"

namespace {

const std::string LONG_URL_REFUSED =
    "COM1 (rfc2217://serial-server-17.plant-hall-b.example.com:4001): the connection was "
    "refused (is the server running?)";

TEST(StatusFit, ALongPathGivesWayToTheReasonAndItsHint) {
  // A few columns too many: the middle of the path goes.
  EXPECT_EQ(fit_status_text("COM1 (socket://serial-server-17.plant-hall-b.example.com:4001): the "
                            "server closed the connection",
                            80),
            "COM1 (socket://serial-se...b.example.com:4001): the server closed the connection");
  // Too many for a useful part of it to stay: the path goes, the hint stays.
  EXPECT_EQ(fit_status_text(LONG_URL_REFUSED, 80),
            "COM1: the connection was refused (is the server running?)");
}

TEST(StatusFit, WhatFitsOrHasNoPathToShortenIsKeptOrCutAtTheEnd) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"COM1 (/dev/ttyUSB0): the server closed the connection",
       "COM1 (/dev/ttyUSB0): the server closed the connection"},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(90, 'x'), std::string(80, 'x')},
      // A bracket without a path (a hint) is never shortened.
      {"COM1: " + std::string(70, 'y') + " (is the adapter plugged in?)",
       ("COM1: " + std::string(70, 'y') + " (is the adapter plugged in?)").substr(0, 80)},
      // A path too short to give up the excess goes whole; then the end is cut.
      {"COM1 (/dev/x): " + std::string(80, 'z'), "COM1: " + std::string(74, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_status_text(c.text, 80), c.expected) << c.text;
}

}  // namespace
