// Printer ports: a file or device taking the raw bytes, and the print spooler
// driven through a stand-in lp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host.h"
#include "platform/printer_ports.h"
#include "runtime/error.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-printer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The error number a call raises, 0 for none.
template <typename F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const runtime::Error& e) {
    return e.number();
  }
  return 0;
}

using FilePrinterTest = TempDir;

TEST_F(FilePrinterTest, AppendsTheRawBytes) {
  const fs::path file = dir / "paper.txt";
  WriteFile(file, "before\n");
  platform::FilePrinter printer(file.string());
  printer.Open();
  printer.Write("AB\r\n");
  printer.Write(std::string("\xfe\f\r\n\0", 5));
  printer.Close();
  EXPECT_EQ(ReadFile(file), std::string("before\nAB\r\n\xfe\f\r\n\0", 16));
}

TEST_F(FilePrinterTest, CannotOpenIsDeviceUnavailable) {
  for (const std::string& path : {(dir / "no/such/dir/lp").string(), std::string(), std::string("/dev/kavelin-no-printer")}) {
    platform::FilePrinter printer(path);
    EXPECT_EQ(ErrorOf([&] { printer.Open(); }), runtime::kDeviceUnavailable) << path;
  }
  EXPECT_FALSE(fs::exists("/dev/kavelin-no-printer"));  // devices are never created
  // A pipe nobody reads from is no printer either.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  platform::FilePrinter printer(fifo.string());
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), runtime::kDeviceUnavailable);
}

TEST_F(FilePrinterTest, NoSpaceIsOutOfPaper) {
  platform::FilePrinter printer("/dev/full");
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n"); }), runtime::kOutOfPaper);
}

TEST_F(FilePrinterTest, AnIOErrorIsADeviceFault) {
  // The far side of a terminal that has gone away answers every write with EIO.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  platform::FilePrinter printer(ptsname(master));
  printer.Open();
  close(master);
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n"); }), runtime::kDeviceFault);
}

TEST_F(FilePrinterTest, ADeviceThatTakesNothingTimesOut) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform::FilePrinter printer(fifo.string(), milliseconds(100));
  printer.Open();
  // The pipe takes its buffer's worth, then nothing more.
  EXPECT_EQ(ErrorOf([&] { printer.Write(std::string(1 << 20, 'x')); }), runtime::kDeviceTimeout);
  close(reader);
}

TEST_F(FilePrinterTest, AnyOtherFailureIsADeviceIOError) {
  // The reader of a pipe goes away: the write fails and the program carries on.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform::FilePrinter printer(fifo.string());
  printer.Open();
  close(reader);
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n"); }), runtime::kDeviceIOError);
}

// A stand-in spooler: lpstat reports the default destination given, lp keeps
// each job and its arguments and exits with the status in the file "exit".
class SpoolerTest : public TempDir {
 protected:
  void Install(const std::string& lpstatOutput, const std::string& lpBody = "") {
    WriteFile(dir / "lpstat", "#!/bin/sh\necho '" + lpstatOutput + "'\n");
    WriteFile(dir / "lp",
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n" + lpBody +
              "n=$(ls \"$d\" | grep -c '^job')\n"
              "printf '%s\\n' \"$@\" > \"$d/args$n\"\n"
              "cat > \"$d/job$n\"\n"
              "[ -f \"$d/exit\" ] && exit $(cat \"$d/exit\")\n"
              "exit 0\n");
    fs::permissions(dir / "lpstat", fs::perms::owner_all);
    fs::permissions(dir / "lp", fs::perms::owner_all);
  }
};

TEST_F(SpoolerTest, EachPageIsOnePlainTextJob) {
  Install("system default destination: desk");
  platform::SpoolerPrinter printer(dir.string());
  printer.Open();
  printer.Write("A\r\nB\xfe\r\n");
  printer.Write("\f\r\nC\r\n\f");
  printer.Write("\r\n");
  printer.Close();  // nothing pending: no third job
  EXPECT_EQ(ReadFile(dir / "job0"), "A\r\nB\xe2\x96\xa0\r\n");  // code page 437 as UTF-8
  EXPECT_EQ(ReadFile(dir / "job1"), "C\r\n");
  EXPECT_FALSE(fs::exists(dir / "job2"));
  EXPECT_EQ(ReadFile(dir / "args0"), "-s\n-t\nKAVELIN sector chart\n-o\ndocument-format=text/plain\n");
}

TEST_F(SpoolerTest, APagePendingAtTheEndIsHandedOver) {
  Install("system default destination: desk");
  platform::SpoolerPrinter printer(dir.string());
  printer.Open();
  printer.Write("half a chart\r\n");
  EXPECT_FALSE(fs::exists(dir / "job0"));
  printer.Close();
  EXPECT_EQ(ReadFile(dir / "job0"), "half a chart\r\n");
}

// A refused job is a printer error; the next chart is then handed over whole,
// its first line end included.
TEST_F(SpoolerTest, ARefusedJobIsAPrinterError) {
  Install("system default destination: desk");
  WriteFile(dir / "exit", "1");
  platform::SpoolerPrinter printer(dir.string());
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n\f\r\n"); }), runtime::kDeviceIOError);
  fs::remove(dir / "exit");
  printer.Write("\r\nchart\r\n\f\r\n");
  EXPECT_EQ(ReadFile(dir / "job1"), "\r\nchart\r\n");
}

// The default destination is read in the C locale, whatever the user's language.
TEST_F(SpoolerTest, TheDestinationIsReadWhateverTheLanguage) {
  Install("");
  WriteFile(dir / "lpstat",
            "#!/bin/sh\n"
            "if [ \"$LC_ALL\" = C ]; then echo 'system default destination: desk';\n"
            "else echo 'systemvoreingestelltes Ziel: desk'; fi\n");
  fs::permissions(dir / "lpstat", fs::perms::owner_all);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  platform::SpoolerPrinter printer(dir.string());
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 0);
  unsetenv("LC_ALL");
}

// While the spooler takes its time, the machine is asked now and then to keep
// its window answering.
TEST_F(SpoolerTest, ASlowSpoolerLetsTheWindowGoOnAnswering) {
  struct Host : platform::Host {
    std::string NextKey() override { return {}; }
    double TimeOfDay() override { return 0; }
    void KeepAlive() override { ++calls; }
    int calls = 0;
  } host;
  Install("system default destination: desk", "sleep 0.3\n");
  platform::SetHost(&host);
  platform::SpoolerPrinter printer(dir.string());
  printer.Open();
  printer.Write("chart\r\n\f");
  platform::SetHost(nullptr);
  EXPECT_EQ(ReadFile(dir / "job0"), "chart\r\n");
  EXPECT_GE(host.calls, 10);  // 300 ms in slices of 15 ms or less
}

TEST_F(SpoolerTest, ASpoolerThatDoesNotAnswerTimesOut) {
  Install("system default destination: desk", "exec sleep 10\n");
  platform::SpoolerPrinter printer(dir.string(), milliseconds(200));
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n\f"); }), runtime::kDeviceTimeout);
}

TEST_F(SpoolerTest, NoDestinationOrNoLpIsDeviceUnavailable) {
  Install("no system default destination");
  platform::SpoolerPrinter noDefault(dir.string());
  EXPECT_EQ(ErrorOf([&] { noDefault.Open(); }), runtime::kDeviceUnavailable);
  EXPECT_EQ(ErrorOf([&] { noDefault.Write("x"); }), runtime::kDeviceUnavailable);

  fs::remove(dir / "lp");
  fs::remove(dir / "lpstat");
  platform::SpoolerPrinter noLp(dir.string());
  EXPECT_EQ(ErrorOf([&] { noLp.Open(); }), runtime::kDeviceUnavailable);
}

}  // namespace
