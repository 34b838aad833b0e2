#include "host/printer_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

class PrinterDeviceTest : public testing::Test {
 protected:
  bool PrintBlock(PrinterDevice& printer, std::string_view bytes, std::string* error) {
    return printer.Open(error) && printer.Write(bytes, error) && printer.Close(error);
  }
  TempDirectory temp_{"printer"};
  fs::path dir_ = temp_.path;
};

TEST_F(PrinterDeviceTest, AppendsEveryBlockAndNeverEmpties) {
  fs::path spool = dir_ / "LPT1.PRN";
  WriteWholeFile(spool, "earlier\r\n");
  PrinterDevice printer(spool.string());
  std::string error;
  ASSERT_TRUE(PrintBlock(printer, "row 1\r\n", &error)) << error;
  ASSERT_TRUE(PrintBlock(printer, std::string_view("\x1b*\x06\0\xff", 5), &error)) << error;
  EXPECT_EQ(ReadWholeFile(spool), std::string("earlier\r\nrow 1\r\n\x1b*\x06\0\xff", 21));
}

TEST_F(PrinterDeviceTest, NothingPrintedLeavesNoFile) {
  fs::path spool = dir_ / "LPT1.PRN";
  { PrinterDevice printer(spool.string()); }
  EXPECT_FALSE(fs::exists(spool));
}

TEST_F(PrinterDeviceTest, OneCommandTakesEveryBlock) {
  // "cat >" would empty its file if it were started again for the second block.
  fs::path out = dir_ / "piped";
  PrinterDevice printer("|cat > '" + out.string() + "'");
  std::string error;
  ASSERT_TRUE(PrintBlock(printer, "block 1\r\n", &error)) << error;
  ASSERT_TRUE(PrintBlock(printer, "block 2\r\n", &error)) << error;
  ASSERT_TRUE(printer.Finish(&error)) << error;
  EXPECT_EQ(ReadWholeFile(out), "block 1\r\nblock 2\r\n");
}

TEST_F(PrinterDeviceTest, AFailingCommandIsReported) {
  PrinterDevice printer("|cat > /dev/null; exit 3");
  std::string error;
  EXPECT_TRUE(PrintBlock(printer, "x", &error)) << error;
  EXPECT_FALSE(printer.Finish(&error));
  EXPECT_NE(error.find("exit status 3"), std::string::npos) << error;
}

TEST_F(PrinterDeviceTest, ACommandThatStopsReadingGivesAWriteError) {
  PrinterDevice printer("|exit 0");
  std::string error;
  ASSERT_TRUE(printer.Open(&error)) << error;
  usleep(100000);  // let the command end
  std::string block(1 << 16, 'x');
  bool wrote = printer.Write(block, &error) && printer.Close(&error);
  EXPECT_FALSE(wrote && printer.Write(block, &error) && printer.Close(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PrinterDeviceTest, ATargetThatCannotBeOpenedIsReported) {
  PrinterDevice printer(dir_.string());  // a directory
  std::string error;
  EXPECT_FALSE(printer.Open(&error));
  EXPECT_NE(error.find(dir_.string()), std::string::npos) << error;
  EXPECT_FALSE(printer.Write("x", &error));
  EXPECT_TRUE(printer.Close(&error));  // nothing open: nothing to close
}

TEST(ChoosePrinterTarget, OptionThenEnvironmentThenSpoolFile) {
  EXPECT_EQ(ChoosePrinterTarget("/dev/usb/lp0", "|lp"), "/dev/usb/lp0");
  EXPECT_EQ(ChoosePrinterTarget("", "|lp -o raw"), "|lp -o raw");
  EXPECT_EQ(ChoosePrinterTarget(nullptr, ""), "LPT1.PRN");
  EXPECT_EQ(ChoosePrinterTarget(nullptr, nullptr), "LPT1.PRN");
}

}  // namespace

}  // namespace micropinch
