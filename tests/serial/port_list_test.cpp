// The port list read from a made-up /sys and /dev: a USB adapter with its by-id name and its
// maker and product, an ACM device, a legacy port with a UART and one without, a console and a
// pseudo-terminal that are no serial devices, in the order a person counts them.
#include "platform/serial/port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class PortList : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/wb-port-list-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root = name;
    sys = root / "sys";
    dev = root / "dev";
    fs::create_directories(sys / "class/tty");
    fs::create_directories(dev / "serial/by-id");
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }
  // A tty under /sys/class/tty whose device is the sysfs folder `device` (or none), and its
  // node under /dev.
  void tty(const std::string& name, const std::string& device) {
    fs::create_directories(sys / "class/tty" / name);
    if (!device.empty()) {
      fs::create_directories(sys / device);
      fs::create_directory_symlink(sys / device, sys / "class/tty" / name / "device");
    }
    write(dev / name, "");
  }

  fs::path root, sys, dev;
};

TEST_F(PortList, DevicesWithTheirNamesAndMakersInCountingOrder) {
  const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  write(sys / usb / "idVendor", "0403");
  write(sys / usb / "idProduct", "6001");
  write(sys / usb / "manufacturer", "FTDI");
  write(sys / usb / "product", "FT232R USB UART");
  tty("ttyUSB10", usb + "/1-2:1.0/ttyUSB10");
  tty("ttyUSB2", usb + "/1-2:1.1/ttyUSB2");
  fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if01-port0");
  const std::string acm = "devices/pci0000:00/usb2/2-1";
  write(sys / acm / "idVendor", "2341");
  write(sys / acm / "idProduct", "0043");
  tty("ttyACM0", acm + "/2-1:1.0");
  tty("ttyS0", "devices/platform/serial8250/tty/ttyS0");
  write(sys / "class/tty/ttyS0/type", "4");
  tty("ttyS1", "devices/platform/serial8250/tty/ttyS1");
  write(sys / "class/tty/ttyS1/type", "0");  // no UART there
  tty("tty1", "");                           // a console
  tty("ptmx", "");

  const std::vector<SerialDevice> list = serial_devices(sys.string(), dev.string());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].path, (dev / "ttyACM0").string());
  EXPECT_EQ(list[0].usb_id, "2341:0043");
  EXPECT_EQ(list[0].maker, "");
  EXPECT_EQ(list[1].path, (dev / "ttyS0").string());
  EXPECT_EQ(list[1].usb_id, "") << "a legacy port is no USB device";
  EXPECT_EQ(list[2].path, (dev / "ttyUSB2").string());
  EXPECT_EQ(list[2].by_id, (dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if01-port0").string());
  EXPECT_EQ(list[2].maker, "FTDI");
  EXPECT_EQ(list[2].product, "FT232R USB UART");
  EXPECT_EQ(list[2].usb_id, "0403:6001");
  EXPECT_EQ(list[3].path, (dev / "ttyUSB10").string()) << "ttyUSB2 before ttyUSB10";
  EXPECT_EQ(list[3].by_id, "");
  EXPECT_EQ(list[3].maker, "FTDI");
}

TEST_F(PortList, NoDevicesIsAnEmptyList) {
  tty("tty0", "");
  EXPECT_TRUE(serial_devices(sys.string(), dev.string()).empty());
  EXPECT_TRUE(serial_devices((root / "nothing").string(), dev.string()).empty());
}

}  // namespace
