// Printer ports: a file or device taking the raw bytes, and the print spooler
// driven through a stand-in lp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/machine.h"
#include "platform/printer/printer_ports.h"
#include "runtime/error.h"
#include "scripted_machine.h"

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
  // A pipe nobody reads from is no printer either.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  for (const std::string& path : {(dir / "no/such/dir/lp").string(), std::string(), fifo.string()}) {
    platform::FilePrinter printer(path);
    EXPECT_EQ(ErrorOf([&] { printer.Open(); }), runtime::kDeviceUnavailable) << path;
  }
  // A device that is not there is never created. The name is checked first and
  // anything a fault made is removed, so no run leaves a file in /dev.
  const std::string device = "/dev/kavelin-no-printer-" + std::to_string(getpid());
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(device, ignored))) {
    testing::internal::GetCapturedStderr();
    GTEST_SKIP() << device << " is there already, and not this test's to remove";
  }
  platform::FilePrinter printer(device);
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), runtime::kDeviceUnavailable);
  printer.Close();
  const bool made = fs::exists(fs::symlink_status(device, ignored));
  if (made) fs::remove(device, ignored);
  EXPECT_FALSE(made) << device << " was created";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;  // a line for each
}

TEST_F(FilePrinterTest, NoSpaceIsOutOfPaper) {
  platform::FilePrinter printer("/dev/full");
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n"); }), runtime::kOutOfPaper);
}

TEST_F(FilePrinterTest, AnIOErrorIsADeviceFault) {
  // The far side of a terminal that has gone away answers every write with EIO.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr ||
      access(ptsname(master), W_OK) != 0) {
    const std::string why = std::strerror(errno);
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?): " << why;
  }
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
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorOf([&] { printer.Write(std::string(1 << 20, 'x')); }), runtime::kDeviceTimeout);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavelin: the chart was not printed: " + fifo.string() + ": it took nothing for 100 ms\n");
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

// A folder keeps each chart in a new file named by the time; a name that is
// taken gets -2, -3, and the file there is left as it was. Each file holds what
// a file printer would have appended for that page, its form feed's line end
// included, however the writes fall.
TEST_F(FilePrinterTest, AFolderKeepsEachChartInANewFile) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string first = "kavelin-chart-20240305-060708";
  WriteFile(dir / (first + ".txt"), "an older chart");
  platform::DirectoryPrinter printer(dir.string() + "/", [] { return std::time_t{1709618828}; });
  printer.Open();
  for (const char* piece : {"A\r\n\f", "\r", "\nB\r\n", "\f\r\n", "C\r\n"}) printer.Write(piece);
  printer.Close();
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(ReadFile(dir / (first + ".txt")), "an older chart");
  EXPECT_EQ(ReadFile(dir / (first + "-2.txt")), "A\r\n\f\r\n");
  EXPECT_EQ(ReadFile(dir / (first + "-3.txt")), "B\r\n\f\r\n");
  EXPECT_EQ(ReadFile(dir / (first + "-4.txt")), "C\r\n");  // a page cut short at the end
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST_F(FilePrinterTest, APrinterPathEndingInASlashOrNamingAFolderIsAFolder) {
  fs::create_directory(dir / "charts");
  const struct {
    std::string path;
    bool folder;
    int openError;
  } cases[] = {
      {(dir / "charts").string(), true, 0},
      {(dir / "charts").string() + "/", true, 0},
      {(dir / "missing").string() + "/", true, runtime::kDeviceUnavailable},  // no file "missing" is made
      {(dir / "paper.txt").string(), false, 0},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const auto port = platform::PrinterAt(c.path);
    EXPECT_EQ(dynamic_cast<platform::DirectoryPrinter*>(port.get()) != nullptr, c.folder) << c.path;
    EXPECT_EQ(ErrorOf([&] { port->Open(); }), c.openError) << c.path;
    if (c.openError == 0) {
      port->Write("chart\r\n\f\r\n");
      port->Close();
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Both folders' charts are in the folder, however it was named.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "charts"), fs::directory_iterator()), 2);
  // A file where the folder should be is no printer.
  platform::DirectoryPrinter notAFolder((dir / "paper.txt").string());
  EXPECT_EQ(ErrorOf([&] { notAFolder.Open(); }), runtime::kDeviceUnavailable);
}

// A stand-in spooler: lpstat reports the default destination given, lp keeps
// each job and its arguments and exits with the status in the file "exit".
class SpoolerTest : public TempDir {
 protected:
  void Install(const std::string& lpstatOutput, const std::string& lpBody = "") {
    WriteFile(dir / "lpstat", "#!/bin/sh\necho '" + lpstatOutput + "'\n");
    WriteFile(dir / "lp",
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n" +
                  lpBody +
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
  printer.Close();                                              // nothing pending: no third job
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
  testmachine::ScriptedMachine host;
  int calls = 0;
  host.onKeepAlive = [&] { ++calls; };
  Install("system default destination: desk", "sleep 0.3\n");
  platform::SetHost(&host);
  platform::SpoolerPrinter printer(dir.string());
  printer.Open();
  printer.Write("chart\r\n\f");
  platform::SetHost(nullptr);
  EXPECT_EQ(ReadFile(dir / "job0"), "chart\r\n");
  EXPECT_GE(calls, 10);  // 300 ms in slices of 15 ms or less
}

// A process has gone once it is no more, or a zombie nobody has reaped yet.
bool Ends(pid_t pid) {
  if (pid <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// A spooler that hangs, with a child of its own: "lppid" and "childpid" say who.
const char kHangingLp[] =
    "echo $$ > \"$d/lppid\"\n"
    "sleep 60 &\n"
    "echo $! > \"$d/childpid.new\"\n"
    "mv \"$d/childpid.new\" \"$d/childpid\"\n"
    "wait\n";

pid_t PidIn(const fs::path& file) {
  const std::string text = ReadFile(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// On a time-out the spooler goes with every process it started.
TEST_F(SpoolerTest, ASpoolerThatDoesNotAnswerTimesOutAndEndsWithItsChildren) {
  Install("system default destination: desk", kHangingLp);
  platform::SpoolerPrinter printer(dir.string(), milliseconds(3000));
  printer.Open();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorOf([&] { printer.Write("chart\r\n\f"); }), runtime::kDeviceTimeout);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("did not take it within 3 s"), std::string::npos);
  ASSERT_GT(PidIn(dir / "childpid"), 0);
  EXPECT_TRUE(Ends(PidIn(dir / "lppid")));
  EXPECT_TRUE(Ends(PidIn(dir / "childpid")));
}

// When the frontend is asked to end (its keep-alive ends the program), the
// wait for the spooler ends at once, and the spooler with it.
TEST_F(SpoolerTest, AStopEndsTheSpoolerAtOnce) {
  testmachine::ScriptedMachine host;
  const fs::path childpid = dir / "childpid";
  host.onKeepAlive = [&] {
    if (fs::exists(childpid)) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
  };
  Install("system default destination: desk", kHangingLp);
  platform::SpoolerPrinter printer(dir.string());  // a time-out of 30 s
  printer.Open();
  platform::SetHost(&host);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(printer.Write("chart\r\n\f"), runtime::ProgramEnd);
  const auto took = std::chrono::steady_clock::now() - start;
  platform::SetHost(nullptr);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_TRUE(Ends(PidIn(dir / "lppid")));
  EXPECT_TRUE(Ends(PidIn(dir / "childpid")));
}

// A chart that does not reach the spooler shows only "not ready" on the screen;
// standard error says why, in one line, and how to keep the charts.
TEST_F(SpoolerTest, AChartThatIsNotPrintedSaysWhy) {
  const struct {
    const char* defaultDestination;  // what lpstat -d says; null: no spooler installed
    const char* scheduler;           // what lpstat -r says
    const char* exitStatus;          // lp's
    const char* says;
  } cases[] = {
      {nullptr, "", "0", "there is no print spooler (lp and lpstat are not installed)"},
      {"no system default destination", "scheduler is not running", "0", "no print server is running"},
      {"no system default destination", "scheduler is running", "0", "the print spooler has no default destination"},
      {"system default destination: desk", "scheduler is running", "3",
       "the print spooler refused it (lp exited with 3)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (c.defaultDestination) {
      Install("");
      WriteFile(dir / "lpstat", std::string("#!/bin/sh\nif [ \"$1\" = -d ]; then echo '") + c.defaultDestination +
                                    "'; else echo '" + c.scheduler + "'; fi\n");
      WriteFile(dir / "exit", c.exitStatus);
    }
    platform::SpoolerPrinter printer(dir.string());
    testing::internal::CaptureStderr();
    const int error = ErrorOf([&] {
      printer.Open();
      printer.Write("chart\r\n\f");
    });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(error, 0) << c.says;
    EXPECT_EQ(said.rfind(std::string("kavelin: the chart was not printed: ") + c.says, 0), 0u) << said;
    EXPECT_NE(said.find("use --printer chart.txt"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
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
