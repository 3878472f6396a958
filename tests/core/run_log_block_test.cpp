// Each run's block of the run log: where the file is, the level the settings
// ask for, and the start and end lines an administrator reads first.
#include "core/run_log_block.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/captured_log.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/temp_folder.h"

namespace vx {
namespace {

class RunLogBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Valid());
    state.AppDir = folder.Path() + "\\";
    state.OwnName = "SalesUpd.exe";
    state.ExePath = state.AppDir + state.OwnName;
    state.MainProgram = "Sales.exe";
    state.BaseURL = "http://kim:pa55word@127.0.0.1:8080/sales/";
    state.FileNames = {"Sales.exe", "lib.dll", "SalesUpd.exe", "SalesUpd.ini"};
    // A signed desk: the unsigned desk's warning line has its own test
    // (settings_table_test.cpp).
    state.ManifestMode = true;
  }
  void TearDown() override { ProcessLog().Close(); }

  void Settings(const std::string& text) { ASSERT_TRUE(WriteWholeFile(state.AppDir + "SalesUpd.ini", text)); }
  std::vector<test::LogLine> Lines() {
    std::vector<test::LogLine> lines;
    for (const auto& line : test::SplitLogFile(ReadWholeFile(RunLogPath(state)).value_or(""))) {
      if (!line.empty()) lines.push_back(test::ParseLogLine(line));
    }
    return lines;
  }

  test::TempFolder folder;
  RunSettings state;
  CancelRequest cancel;
};

TEST_F(RunLogBlock, NamedAfterTheExecutableAtTheLevelOfTheSettings) {
  EXPECT_EQ(RunLogPath(state), state.AppDir + "SalesUpd.log");
  const std::pair<const char*, LogLevel> cases[] = {
      {"", LogLevel::Normal},
      {"[LOG]\r\nLEVEL=debug\r\n", LogLevel::Debug},
      {"[log]\r\nlevel=OFF\r\n", LogLevel::Off},
      {"[LOG]\r\nLEVEL=\r\n", LogLevel::Normal},
      {"[LOG]\r\nLEVEL=everything\r\n", LogLevel::Normal},
  };
  for (const auto& [text, level] : cases) {
    Settings(text);
    EXPECT_EQ(RunLogLevel(state), level) << text;
  }
}

TEST_F(RunLogBlock, StartLinesSayWhatThisRunIsWithoutSecrets) {
  Settings("[LOG]\r\nLEVEL=normal\r\n");
  OpenRunLogBlock(state, cancel, {}, "1.2.3.4");
  CloseRunLogBlock();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Area, "run");
  EXPECT_EQ(lines[0].Message, "VxUpdate 1.2.3.4 started: " + state.ExePath);
  EXPECT_EQ(lines[1].Message,
            "settings " + state.AppDir +
                "SalesUpd.ini: URL http://***@127.0.0.1:8080/sales/, 4 files to check (section "
                "LIST and the updater's own), main program \"Sales.exe\", log level normal, sources: default "
                "every other key");
  EXPECT_TRUE(std::regex_match(lines[2].Message, std::regex(R"(run ended after \d+\.\d{3} s)")))
      << lines[2].Message;
  EXPECT_EQ(ReadWholeFile(RunLogPath(state)).value_or("").find("pa55word"), std::string::npos);
}

TEST_F(RunLogBlock, CommandLineRunsAndAbortedRunsSaySo) {
  Settings("[LOG]\r\nLEVEL=debug\r\n");
  state.FileNames = {"Sales.exe"};
  OpenRunLogBlock(state, cancel, {"Sales.exe", "a"}, "1.0.0.0");
  CloseRunLogBlock();
  state.MainProgram.clear();
  cancel.Request();
  OpenRunLogBlock(state, cancel, {"", "ignored"}, "1.0.0.0");
  CloseRunLogBlock();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  const std::string settings =
      "settings " + state.AppDir + "SalesUpd.ini: URL http://***@127.0.0.1:8080/sales/, ";
  EXPECT_EQ(lines[1].Message, settings +
                                  "1 files to check (the file named on the command line), main program "
                                  "\"Sales.exe\", log level debug, sources: default every other key");
  EXPECT_EQ(lines[4].Message, settings +
                                  "1 files to check (section LIST and the updater's own), main program \"\", "
                                  "log level debug, sources: default every other key");
  EXPECT_EQ(lines[5].Severity, "ERROR");
  // Folders that cannot be written have a line of their own now; this one
  // is about the main program alone.
  EXPECT_EQ(lines[5].Message, "no main program to update (MAINPROGRAM empty): nothing is checked");
}

// A run whose folders cannot be written says why, in the user's temporary
// folder when the log cannot be written beside the executable either (here
// a file stands where the application folder would be).
TEST_F(RunLogBlock, AnUnwritableFolderIsLoggedInTheTemporaryFolder) {
  const std::string blocked = state.AppDir + "blocked";
  ASSERT_TRUE(WriteWholeFile(blocked, "a file, not a folder"));
  state.AppDir = blocked + "\\";
  state.ExePath = state.AppDir + state.OwnName;
  state.UnwritableFolder = blocked + "\\Update cannot be made: error 267";
  cancel.Request();
  const std::string temp = UserTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(FallbackRunLogPath(state), temp + "SalesUpd.log");
  const std::string fallback = FallbackRunLogPath(state);
  const std::string kept = ReadWholeFile(fallback).value_or("");
  DeleteFileIfPresent(fallback);

  OpenRunLogBlock(state, cancel, {}, "1.0.0.0");
  CloseRunLogBlock();
  const auto written = ReadWholeFile(fallback);
  DeleteFileIfPresent(fallback);
  if (!kept.empty()) WriteWholeFile(fallback, kept);
  ASSERT_TRUE(written.has_value());
  std::vector<std::string> lines;
  for (const auto& line : test::SplitLogFile(*written)) {
    if (!line.empty()) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u);
  const test::LogLine reason = test::ParseLogLine(lines[2]);
  EXPECT_EQ(reason.Severity, "ERROR");
  EXPECT_EQ(reason.Message,
            state.UnwritableFolder + ": nothing is checked or stored, the main program is started as it is");
}

TEST_F(RunLogBlock, LevelOffWritesNoFile) {
  Settings("[LOG]\r\nLEVEL=off\r\n");
  OpenRunLogBlock(state, cancel, {}, "1.0.0.0");
  Log(LogSeverity::Error, "run", "dropped");
  CloseRunLogBlock();
  EXPECT_FALSE(FileExists(RunLogPath(state)));
}

}  // namespace
}  // namespace vx
