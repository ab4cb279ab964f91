// SETUP.DBF and MSG.DBF reading and writing, and the display set-up rule.
#include "services/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/display_setup.h"
#include "services/messages.h"
#include "services/status_line.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"

namespace {

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "/" + std::to_string(::getpid()) + "_" + name;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Settings{};
    compute_derived_values();
  }
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  EXPECT_EQ(read_settings_file(temp_path("missing.dbf").c_str()), 0);
  compute_derived_values();
  EXPECT_EQ(editor_capacity, 32768);
  EXPECT_EQ(editor_line_width, 80);
  EXPECT_EQ(device_address, 1);
}

TEST_F(SettingsTest, ReadsTheThirteenFields) {
  std::string path = temp_path("setup1.dbf");
  write_file(path, "2 6 0 2 1 1 15 0 1 0 0 0 0");
  EXPECT_EQ(read_settings_file(path.c_str()), 13);
  compute_derived_values();
  EXPECT_EQ(editor_capacity, 49152);
  EXPECT_EQ(settings.baud_rate, 6);
  EXPECT_EQ(settings.data_bits, 0);
  EXPECT_EQ(settings.parity, 2);
  EXPECT_EQ(settings.stop_bits, 1);
  EXPECT_EQ(settings.com_port, 1);
  EXPECT_EQ(device_address, 16);
  EXPECT_EQ(settings.product_flags[PRODUCT_730], 1);
  EXPECT_EQ(editor_line_width, 80);
  std::remove(path.c_str());
}

TEST_F(SettingsTest, WritesTheFileFormatAndReplacesTheOldFile) {
  std::string path = temp_path("setup2.dbf");
  write_file(path, "old contents that are longer than the new ones will be, surely");
  settings.product_flags[PRODUCT_TANDEM] = 1;
  settings.com_port = 1;
  ASSERT_EQ(write_settings_file(path.c_str()), 0);
  EXPECT_EQ(file_contents(path), "1 4 1 0 0 1 0 0 0 1 0 0 0");
  EXPECT_FALSE(std::ifstream(path + ".new").good());  // no leftover
  std::remove(path.c_str());
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFileWhole) {
  std::string dir = temp_path("ro_dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/SETUP.DBF";
  write_file(path, "3 3 1 0 0 0 0 0 0 0 0 0 0");
  ::chmod(dir.c_str(), 0555);  // no new file can be made beside it
  settings.editor_size = 0;
  int result = write_settings_file(path.c_str());
  ::chmod(dir.c_str(), 0755);
  if (::geteuid() != 0) {  // root ignores directory permissions
    EXPECT_EQ(result, -1);
    EXPECT_EQ(file_contents(path), "3 3 1 0 0 0 0 0 0 0 0 0 0");
  }
  std::remove(path.c_str());
  ::rmdir(dir.c_str());
}

TEST_F(SettingsTest, OutOfRangeAndGarbageFieldsKeepTheirDefaults) {
  struct Case {
    const char* text;
    int editor_size, baud, address, com;
    uint16_t capacity;
    int32_t device;
  } cases[] = {
      {"9 -1 1 0 0 7 99 0 0 0 0 0 0", 1, 4, 0, 0, 32768, 1},  // every bad field defaulted
      {"0 3 x 1", 0, 3, 0, 0, 16384, 1},                      // garbage ends the reading
      {"", 1, 4, 0, 0, 32768, 1},
      {"3\n5\t\t0 0 0 1 15", 3, 5, 15, 1, 64512, 16},  // any white space separates
      {"70000 2", 1, 2, 0, 0, 32768, 1},
  };
  for (const Case& c : cases) {
    settings = Settings{};
    std::string path = temp_path("setup3.dbf");
    write_file(path, c.text);
    read_settings_file(path.c_str());
    compute_derived_values();
    EXPECT_EQ(settings.editor_size, c.editor_size) << c.text;
    EXPECT_EQ(settings.baud_rate, c.baud) << c.text;
    EXPECT_EQ(settings.address, c.address) << c.text;
    EXPECT_EQ(settings.com_port, c.com) << c.text;
    EXPECT_EQ(editor_capacity, c.capacity) << c.text;
    EXPECT_EQ(device_address, c.device) << c.text;
    std::remove(path.c_str());
  }
}

TEST_F(SettingsTest, SeveralProductsChosenByHandMeansNone) {
  std::string path = temp_path("setup4.dbf");
  write_file(path, "1 4 1 0 0 0 0 1 0 1 0 0 0");
  read_settings_file(path.c_str());
  compute_derived_values();
  for (int f : settings.product_flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(editor_line_width, 80);
  std::remove(path.c_str());
}

TEST(MessageLines, LongLinesAreCutAndExtraLinesIgnored) {
  std::string path = temp_path("msg.dbf");
  std::string text = std::string(100, 'a') + "\nsecond\r\n\nfourth";
  for (int i = 4; i < 70; i++) text += "\nline" + std::to_string(i);
  write_file(path, text);
  load_message_lines(path.c_str());
  EXPECT_EQ(std::string(message_lines[0]), std::string(80, 'a'));
  EXPECT_STREQ(message_lines[1], "second");
  EXPECT_STREQ(message_lines[2], "");
  EXPECT_STREQ(message_lines[3], "fourth");
  EXPECT_STREQ(message_lines[63], "line63");
  load_message_lines(temp_path("none.dbf").c_str());
  EXPECT_STREQ(message_lines[1], "");
  std::remove(path.c_str());
}

TEST(DisplaySetup, TheSwitchRule) {
  struct Case {
    std::vector<const char*> args;
    bool mono_adapter;
    DisplaySetup expected;
  } cases[] = {
      {{"/mono"}, false, DISPLAY_MONO},       {{"/mono", "/cga"}, false, DISPLAY_AS_DETECTED},
      {{"-c"}, false, DISPLAY_CGA},           {{"/CGA"}, true, DISPLAY_MONO},
      {{"/B"}, false, DISPLAY_MONO},          {{"mono"}, false, DISPLAY_MONO},
      {{}, false, DISPLAY_AS_DETECTED},       {{}, true, DISPLAY_MONO},
      {{"/vga"}, false, DISPLAY_AS_DETECTED}, {{"-C"}, false, DISPLAY_CGA},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_setup_for(int(c.args.size()), c.args.data(), c.mono_adapter), c.expected)
        << (c.args.empty() ? "(none)" : c.args[0]);
}

TEST(DisplaySetup, MonochromeRemapsTheColourNames) {
  reset_toolkit();
  colour_display = 1;
  apply_display_setup(DISPLAY_MONO);
  EXPECT_EQ(colour_display, 0);
  EXPECT_EQ(colour.cyan, 7);
  EXPECT_EQ(colour.blue, 0);
  EXPECT_EQ(colour.red, 0);
  EXPECT_EQ(colour.white, 7);
  EXPECT_EQ(video.segment, 0xB000u);
  EXPECT_TRUE(textui_mono_sets());
  reset_toolkit();
  colour_display = 1;
  apply_display_setup(DISPLAY_CGA);
  EXPECT_EQ(video.io_mode, 2);
  EXPECT_EQ(video.cell_height, 8);
  EXPECT_EQ(colour_display, 1);
  reset_toolkit();
}

}  // namespace
