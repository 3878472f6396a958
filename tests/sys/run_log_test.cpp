// The run log on real files: line format, levels, blocks, rotation at the
// limit, batching, several threads, and a log that cannot be written.
#include "sys/run_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_log.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/last_error.h"
#include "sys/utf8.h"

namespace vx {
namespace {

using test::ParseLogLine;
using test::SplitLogFile;

// The placeholder turns an unreadable file into a plain mismatch in the comparison instead of an
// access to an empty optional.
std::string ReadLog(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

// Everything of a line but the time, which differs from run to run.
std::vector<std::string> WithoutTimes(const std::string& bytes) {
  std::vector<std::string> out;
  // The time takes 30 characters, as in "2026-12-15 10:20:31.123 +09:00", and one space follows.
  // Shorter lines, such as the empty one between two runs, are kept whole.
  for (const std::string& line : SplitLogFile(bytes))
    out.push_back(line.size() > 31 ? line.substr(31) : line);
  return out;
}

// Gives each test its own temporary folder, so tests can reuse the name VxUpdate.log without
// seeing each other's files.
class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
  std::string At(const std::string& relative) const { return dir_ / relative; }
  test::TempFolder dir_;
};

// The offset is not passed in: it must come from the difference between the UTC time and the local
// time. In the third case 02:00:59 against 22:30:59 on the previous day gives -03:30, across a
// year boundary; in the fourth, 23:59 against 05:44 on the next day gives +05:45.
TEST(RunLogTime, LocalTimeWithMillisecondsAndOffset) {
  struct Case {
    CivilTime utc;
    int ms;
    CivilTime local;
    const char* expected;
  };
  const Case cases[] = {
      {{2026, 12, 15, 1, 20, 31}, 123, {2026, 12, 15, 10, 20, 31}, "2026-12-15 10:20:31.123 +09:00"},
      {{2026, 12, 15, 1, 20, 31}, 0, {2026, 12, 15, 1, 20, 31}, "2026-12-15 01:20:31.000 +00:00"},
      {{2026, 1, 1, 2, 0, 59}, 999, {2025, 12, 31, 22, 30, 59}, "2025-12-31 22:30:59.999 -03:30"},
      {{2026, 6, 30, 23, 59, 0}, 5, {2026, 7, 1, 5, 44, 0}, "2026-07-01 05:44:00.005 +05:45"},
  };
  for (const Case& c : cases) {
    // A FileTime tick is 100 ns, so a millisecond has 10,000 ticks. The extra 9,999 is the largest
    // remainder that still belongs to the same millisecond; rounding up would turn .123 into .124.
    const FileTime utc = CivilToFileTime(c.utc) + c.ms * 10'000 + 9'999;  // sub-millisecond ticks are cut
    EXPECT_EQ(FormatLogTime(utc, c.local), c.expected);
  }
}

// Case and surrounding blanks are ignored, but the whole word must match: "debugging" is not
// Debug. Unknown and empty settings fall back to Normal, so a mistyped setting does not switch
// logging off.
TEST(RunLogLevel, SettingWordsInAnyCase) {
  const std::pair<const char*, LogLevel> cases[] = {
      {"off", LogLevel::Off},       {"OFF", LogLevel::Off},          {" Debug\t", LogLevel::Debug},
      {"normal", LogLevel::Normal}, {"", LogLevel::Normal},          {"verbose", LogLevel::Normal},
      {"0", LogLevel::Normal},      {"debugging", LogLevel::Normal},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(ParseLogLevel(text), level) << "'" << text << "'";
}

// The level is padded to five columns and the area to seven, each followed by a space. To keep one
// event on one line, \n, \r\n and a lone \r each become "; " and a tab becomes a space.
TEST_F(RunLogTest, OneLinePerEventWithTimeLevelAreaAndMessage) {
  RunLog log;
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal));
  log.Write(LogSeverity::Info, "run", "started");
  log.Write(LogSeverity::Warn, "install", "a.dll: failed");
  log.Write(LogSeverity::Error, "check", "stops");
  log.Write(LogSeverity::Info, "net", "Socket Error # 10061\nConnection refused.\r\nnext\rlast\ttab");
  // Lines may still be waiting in memory, so the log is closed before the file is read.
  log.Close();

  const std::string bytes = ReadLog(At("VxUpdate.log"));
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a new log starts with a byte-order mark";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d)");
  const auto lines = SplitLogFile(bytes);
  ASSERT_EQ(lines.size(), 4u);
  // The first line matches from its first character too, so SplitLogFile must have left out the
  // byte-order mark.
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line.substr(0, 30), time)) << line;
  EXPECT_EQ(WithoutTimes(bytes),
            (std::vector<std::string>{
                "INFO  run     started",
                "WARN  install a.dll: failed",
                "ERROR check   stops",
                "INFO  net     Socket Error # 10061; Connection refused.; next; last tab",
            }));
}

TEST_F(RunLogTest, LevelsDecideWhichLinesAreKept) {
  struct Case {
    LogLevel level;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {LogLevel::Normal, {"INFO  a       info", "WARN  a       warn", "ERROR a       error"}},
      {LogLevel::Debug,
       {"DEBUG a       debug", "INFO  a       info", "WARN  a       warn", "ERROR a       error"}},
  };
  for (const Case& c : cases) {
    // The level's number goes into the file name, so the second case does not append to the first
    // one's log.
    const std::string path = At("level" + std::to_string(static_cast<int>(c.level)) + ".log");
    RunLog log;
    ASSERT_TRUE(log.Open(path, c.level));
    EXPECT_EQ(log.Enabled(LogSeverity::Debug), c.level == LogLevel::Debug);
    EXPECT_TRUE(log.Enabled(LogSeverity::Info));
    for (const auto& [severity, word] : {std::pair{LogSeverity::Debug, "debug"},
                                         {LogSeverity::Info, "info"},
                                         {LogSeverity::Warn, "warn"},
                                         {LogSeverity::Error, "error"}}) {
      log.Write(severity, "a", word);
    }
    log.Close();
    EXPECT_EQ(WithoutTimes(ReadLog(path)), c.kept);
  }

  // With level Off, Open reports false, and the calls after it must still be harmless: callers
  // need not check the result before writing.
  RunLog off;
  EXPECT_FALSE(off.Open(At("off.log"), LogLevel::Off));
  EXPECT_FALSE(off.Enabled(LogSeverity::Error));
  off.Write(LogSeverity::Error, "a", "dropped");
  off.Close();
  EXPECT_FALSE(FileExists(At("off.log"))) << "level off creates no file";
}

// There is no explicit Close here: each log leaves scope at the end of its round, and its
// destructor must write the waiting lines before the next round opens the file. The empty line
// separates blocks, so none stands before the first run or after the last.
TEST_F(RunLogTest, EachRunAppendsItsOwnBlock) {
  for (const char* run : {"first", "second", "third"}) {
    RunLog log;
    ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal));
    log.Write(LogSeverity::Info, "run", std::string(run) + " run");
    log.Write(LogSeverity::Info, "run", "ended");
  }
  EXPECT_EQ(WithoutTimes(ReadLog(At("VxUpdate.log"))),
            (std::vector<std::string>{"INFO  run     first run", "INFO  run     ended", "",
                                      "INFO  run     second run", "INFO  run     ended", "",
                                      "INFO  run     third run", "INFO  run     ended"}));
}

// Rotation is decided in Open, by the size the file has before the new run, and the limit itself
// still counts as small enough.
TEST_F(RunLogTest, AboveTheLimitTheLogMovesAsideAndReplacesTheOlderOne) {
  struct Case {
    const char* what;
    std::int64_t size;
    bool rotated;
  };
  const Case cases[] = {
      {"exactly at the limit: kept", kRunLogRotateBytes, false},
      {"one byte above: moved to .1", kRunLogRotateBytes + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = At("VxUpdate.log");
    const std::string earlier(static_cast<std::size_t>(c.size), 'x');
    // Both files are written anew in each round, so the second case does not depend on what the
    // first left behind.
    ASSERT_TRUE(WriteWholeFile(path, earlier));
    ASSERT_TRUE(WriteWholeFile(path + ".1", "the older log"));

    RunLog log;
    ASSERT_TRUE(log.Open(path, LogLevel::Normal));
    log.Write(LogSeverity::Info, "run", "new run");
    log.Close();

    const std::string now = ReadLog(path);
    if (c.rotated) {
      EXPECT_EQ(ReadLog(path + ".1"), earlier);
      EXPECT_EQ(WithoutTimes(now), std::vector<std::string>{"INFO  run     new run"});
      // After the move the run starts a new file, which needs its own byte-order mark.
      EXPECT_EQ(now.substr(0, 3), "\xEF\xBB\xBF");
    } else {
      EXPECT_EQ(ReadLog(path + ".1"), "the older log");
      // Stops a shorter file here, since substr below throws when its start lies past the end.
      ASSERT_EQ(now.size() > earlier.size(), true);
      EXPECT_EQ(now.substr(0, earlier.size()), earlier);
      // Cutting at the old size leaves the line break that opens a new block, seen here as an
      // empty first line.
      EXPECT_EQ(WithoutTimes(now.substr(earlier.size())),
                (std::vector<std::string>{"", "INFO  run     new run"}));
    }
  }
}

// Counts the lines in the file after each step to see what triggers a write. The age limit of one
// hour keeps time out of it, leaving size, severity and Flush.
TEST_F(RunLogTest, LinesWaitForABatchAnErrorOrAFlush) {
  RunLogOptions options;
  options.BatchBytes = 300;
  options.BatchAge = std::chrono::hours(1);
  RunLog log;
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal, options));
  log.Write(LogSeverity::Info, "run", "waits");
  EXPECT_EQ(SplitLogFile(ReadLog(At("VxUpdate.log"))).size(), 0u);
  // The error takes the waiting line with it, so order is kept and the file holds two lines.
  log.Write(LogSeverity::Error, "run", "an error goes out at once");
  EXPECT_EQ(SplitLogFile(ReadLog(At("VxUpdate.log"))).size(), 2u);
  // Each line has 31 characters of time and space, 6 of level, 8 of area, 60 of message and 2 of
  // line end: 107 bytes. Two make 214 and wait; the third makes 321, passes 300 and sends all
  // three. The file then has 2 + 3 = 5 lines, with two still waiting.
  for (int i = 0; i < 5; ++i) log.Write(LogSeverity::Info, "run", std::string(60, 'a' + i));
  EXPECT_EQ(SplitLogFile(ReadLog(At("VxUpdate.log"))).size(), 5u) << "a full batch is written";
  log.Write(LogSeverity::Info, "run", "last");
  // The two waiting lines and "last" go out: 5 + 3 = 8.
  log.Flush();
  EXPECT_EQ(SplitLogFile(ReadLog(At("VxUpdate.log"))).size(), 8u);
}

TEST_F(RunLogTest, NamesAndKoreanTextsBecomeUtf8) {
  // "가나.txt" in code page 949 (the ANSI code page of the tests), and the
  // fixed text "완료" in code page 949.
  const std::string ansiName = "\xB0\xA1\xB3\xAA.txt";
  const std::string korean = "\xBF\xCF\xB7\xE1";
  RunLog log;
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal));
  // Write takes ANSI text and converts it, while WriteUtf8 expects UTF-8 already. Passing text to
  // the wrong one would garble the Korean characters.
  log.Write(LogSeverity::Info, "check", ansiName + ": current");
  log.WriteUtf8(LogSeverity::Info, "window", "status " + Utf8FromKorean(korean));
  // Covers a character beyond 16 bits, which becomes four UTF-8 bytes, and a lone surrogate, which
  // has no valid encoding and becomes U+FFFD (EF BF BD).
  log.WriteUtf8(LogSeverity::Info, "window", Utf8FromWide(L"\uC644\uB8CC \U0001F600 \xD800!"));
  log.Close();
  EXPECT_EQ(
      WithoutTimes(ReadLog(At("VxUpdate.log"))),
      (std::vector<std::string>{"INFO  check   \xEA\xB0\x80\xEB\x82\x98.txt: current",
                                "INFO  window  status \xEC\x99\x84\xEB\xA3\x8C",
                                "INFO  window  \xEC\x99\x84\xEB\xA3\x8C \xF0\x9F\x98\x80 \xEF\xBF\xBD!"}));
}

// Each thread marks its lines with its own area, its own letter and a rising number, so a torn,
// lost or reordered line shows up in the comparison.
TEST_F(RunLogTest, ThreadsNeverMixTheirLines) {
  RunLogOptions options;
  options.BatchBytes = 512;  // many batches while the threads run
  RunLog log;
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal, options));
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The log is shared by reference, but t is copied because the loop changes it while the
    // threads run.
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log.Write(LogSeverity::Info, "t" + std::to_string(t), std::to_string(i) + std::string(40, 'a' + t));
      }
    });
  }
  // All writers must be finished before the log is closed, or late lines would be missing from the
  // count.
  for (auto& thread : threads) thread.join();
  log.Close();

  // Holds the next number expected from each thread. Order is required within a thread, while
  // lines of different threads may interleave freely.
  std::vector<int> next(kThreads, 0);
  const auto lines = SplitLogFile(ReadLog(At("VxUpdate.log")));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const std::string& line : lines) {
    const auto parsed = ParseLogLine(line);
    ASSERT_EQ(parsed.Area.size(), 2u) << line;
    const int t = parsed.Area[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(parsed.Message, std::to_string(next[t]++) + std::string(40, 'a' + t)) << line;
  }
}

// A failed Open leaves the log disabled, and writing, flushing and closing it are then without
// effect. The missing folder is not created either.
TEST_F(RunLogTest, ALogThatCannotBeOpenedIsSkipped) {
  RunLog log;
  EXPECT_FALSE(log.Open(At("no such folder\\VxUpdate.log"), LogLevel::Normal));
  EXPECT_FALSE(log.Enabled(LogSeverity::Error));
  log.Write(LogSeverity::Error, "run", "dropped");
  log.Flush();
  log.Close();
  EXPECT_FALSE(FolderExists(At("no such folder")));
}

// Callers may log a failure first and ask for its error code afterwards, so the log's own file
// calls must not change that code. Opening, writing, flushing and closing are all covered.
TEST_F(RunLogTest, LoggingKeepsTheLastErrorOfTheFailedCall) {
  RunLog log;
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal));
  ASSERT_FALSE(DeleteFileAt(At("missing.dll")));
  // Read at once, before any other system call can replace it.
  const unsigned long failed = LastErrorCode();
  ASSERT_NE(failed, 0u);
  log.Write(LogSeverity::Warn, "install", std::string(5000, 'x'));  // a batch goes to the file
  log.Flush();
  log.Close();
  ASSERT_TRUE(log.Open(At("VxUpdate.log"), LogLevel::Normal));
  log.Close();
  EXPECT_EQ(LastErrorCode(), failed);
  EXPECT_NE(DescribeErrorCode(failed).find("error " + std::to_string(failed)), std::string::npos);
}

// Uses the process-wide Log and LogUtf8 functions rather than a RunLog object, with CapturedLog
// receiving their lines.
TEST(ProcessLog, CapturedLinesComeBackParsed) {
  test::CapturedLog captured(LogLevel::Debug);
  Log(LogSeverity::Debug, "net", "reply HTTP/1.1 200 OK");
  LogUtf8(LogSeverity::Info, "install", "a.dll: done");
  const auto lines = captured.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Severity, "DEBUG");
  EXPECT_EQ(lines[0].Area, "net");
  EXPECT_EQ(lines[0].Message, "reply HTTP/1.1 200 OK");
  EXPECT_EQ(lines[1].Area, "install");
  EXPECT_EQ(lines[1].Message, "a.dll: done");
  EXPECT_FALSE(LogEnabled(LogSeverity::Error)) << "reading the capture closes the log";
}

}  // namespace
}  // namespace vx
