// Rotated logs are gzip (one member, or several as `cat a.gz b.gz` leaves
// them); a cut one still yields the lines before the cut and is named.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "census/log_input.h"
#include "support/temp_folder.h"

namespace vx::publish::census {
namespace {

std::string Gzip(const std::string& text) {
  z_stream stream{};
  // 15 is the window size and + 16 asks zlib for a gzip header and trailer instead of its own
  // wrapper. The zeroed stream selects zlib's default allocators.
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // One call is enough: out is at least deflateBound long, so Z_FINISH reaches the end of the
  // stream.
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// Lines reads it; trunc lets one path serve several cases.
bool Put(const std::string& path, const std::string& bytes) {
  return static_cast<bool>(std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes);
}

// Returns the lines even when ok comes back false, so a test can check what was read before a
// failure.
std::vector<std::string> Lines(const std::string& path, bool& ok, std::string& problem) {
  std::vector<std::string> lines;
  ok = ReadLogLines(
      path, [&](std::string_view line) { lines.emplace_back(line); }, problem);
  return lines;
}

TEST(CensusGzip, MembersFollowOneAnotherAndACutFileIsNamed) {
  test::TempFolder folder;
  std::string big;
  for (int i = 0; i < 50000; ++i) big += "line " + std::to_string(i) + "\n";
  const std::string path = (folder.NativePath() / "access.log.2.gz").string();
  ASSERT_TRUE(Put(path, Gzip(big) + Gzip("last one\nno end")));
  bool ok = false;
  std::string problem;
  std::vector<std::string> lines = Lines(path, ok, problem);
  EXPECT_TRUE(ok) << problem;
  // 50000 numbered lines, then "last one" and "no end" from the second member; the last counts
  // although no newline ends it.
  ASSERT_EQ(lines.size(), 50002u);
  EXPECT_EQ(lines[49999], "line 49999");
  EXPECT_EQ(lines[50000], "last one");
  EXPECT_EQ(lines[50001], "no end");

  const std::string whole = Gzip(big);
  ASSERT_TRUE(Put(path, whole.substr(0, whole.size() / 2)));
  lines = Lines(path, ok, problem);
  EXPECT_FALSE(ok);
  EXPECT_EQ(problem, "the gzip file is cut short");
  EXPECT_FALSE(lines.empty());

  // The two gzip magic bytes are right, but the next one, 'n', is not the deflate method 8, so
  // this is a damaged file and not a cut one.
  ASSERT_TRUE(Put(path, "\x1f\x8bnot gzip at all"));
  lines = Lines(path, ok, problem);
  EXPECT_FALSE(ok);
  EXPECT_NE(problem.find("not a sound gzip file"), std::string::npos) << problem;
}

}  // namespace
}  // namespace vx::publish::census
