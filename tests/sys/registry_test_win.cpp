/*
 * Exercises RegistryKey against a real tree under HKEY_LOCAL_MACHINE. The fixture writes values
 * and subkeys with raw Windows calls, so the code under test is checked against data it did not
 * produce, and each test then opens the tree afresh through OpenLocalMachine. Creating the tree
 * needs write access to that hive, which normally means administrator rights. Without it the
 * assertion in SetUp fails and the test body does not run.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sys/registry.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

constexpr char kTestRoot[] = "SOFTWARE\\VxUpdateTest";

// Creates HKLM\SOFTWARE\VxUpdateTest with known values and removes the whole
// tree afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  // The first delete clears what an aborted run may have left. Its result is ignored because the
  // tree is normally absent.
  void SetUp() override {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestRoot);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTestRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    root_.Reset(key);
    // The count 17 covers 15 characters, the written \0 and the literal's own terminator, so two
    // NULs are stored. The reader must return neither.
    SetValue("Home", REG_SZ, std::string("C:\\oracle\\ora92\0", 17));
    SetValue("Expanded", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 16));
    // SetValue passes the exact size, here 6 bytes with no terminator, so a reader must not rely
    // on finding one.
    SetValue("Unterminated", REG_SZ, "no nul");
    SetValue("Empty", REG_SZ, std::string("\0", 1));
    SetValue("Korean", REG_SZ, std::string("\xc6\xc4\xc0\xcf\0", 5));
    // REG_DWORD is little-endian: these four bytes are the number 42.
    SetValue("Number", REG_DWORD, std::string("\x2a\0\0\0", 4));
    SetValue("Blob", REG_BINARY, "ab");
    SetValue("Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    // 5001 bytes with the terminator, to catch a reader that stops at a small fixed buffer.
    SetValue("Long", REG_SZ, std::string(5000, 'L') + '\0');

    // Creating "Sub\Deeper" also creates "Sub" on the way, which is left without values of its
    // own.
    HKEY sub = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExA(root_.Get(), "Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_SUCCESS);
    ScopedRegistryKey owned(sub);
    // The size 5 is "down" plus its terminator.
    ASSERT_EQ(::RegSetValueExA(sub, "Deep", 0, REG_SZ, reinterpret_cast<const BYTE*>("down"), 5),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // Close the handle before deleting: Windows keeps a deleted key until its last handle is
    // closed.
    root_.Reset();
    EXPECT_EQ(::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestRoot), ERROR_SUCCESS);
  }
  void SetValue(const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(::RegSetValueExA(root_.Get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }
  ScopedRegistryKey root_;
};

TEST_F(RegistryTest, MissingKeysAreNullopt) {
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("SOFTWARE\\VxUpdateTest\\Missing").has_value());
  const auto root = RegistryKey::OpenLocalMachine(kTestRoot);
  ASSERT_TRUE(root.has_value());
  EXPECT_FALSE(root->OpenSubKey("Missing").has_value());
  // Opening never creates the key.
  HKEY probe = nullptr;
  EXPECT_NE(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VxUpdateTest\\Missing", 0, KEY_READ, &probe),
            ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReadsOnlyTextValues) {
  const auto key = RegistryKey::OpenLocalMachine(kTestRoot);
  ASSERT_TRUE(key.has_value());
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // Text comes back without terminators. Another type gives nullopt, just as a missing name does,
  // while an empty text stays distinct as "".
  const Case cases[] = {
      {"Home", "C:\\oracle\\ora92"},   {"home", "C:\\oracle\\ora92"},  // value names ignore case
      {"Expanded", "%SystemRoot%\\x"},                                 // read as stored, not expanded
      {"Unterminated", "no nul"},      {"Empty", ""},
      {"Korean", "\xc6\xc4\xc0\xcf"},  {"Long", std::string(5000, 'L')},
      {"Number", std::nullopt},        {"Blob", std::nullopt},
      {"Multi", std::nullopt},         {"Missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key->ReadText(c.name), c.expected);
  }
}

TEST_F(RegistryTest, ValueNamesListEveryValue) {
  const auto key = RegistryKey::OpenLocalMachine(kTestRoot);
  ASSERT_TRUE(key.has_value());
  auto names = key->ValueNames();
  // The registry promises no order of enumeration, so sort before comparing.
  std::sort(names.begin(), names.end());
  // Names of all types are listed, including those ReadText refuses. The subkey "Sub" is not a
  // value and is absent.
  const std::vector<std::string> expected = {"Blob", "Empty", "Expanded", "Home",        "Korean",
                                             "Long", "Multi", "Number",   "Unterminated"};
  EXPECT_EQ(names, expected);
}

TEST_F(RegistryTest, SubKeysOpenThroughTheParent) {
  const auto key = RegistryKey::OpenLocalMachine(kTestRoot);
  ASSERT_TRUE(key.has_value());
  auto deeper = key->OpenSubKey("Sub\\Deeper");
  ASSERT_TRUE(deeper.has_value());
  EXPECT_EQ(deeper->ReadText("Deep"), std::optional<std::string>("down"));
  EXPECT_TRUE(deeper->ValueNames() == std::vector<std::string>{"Deep"});

  const auto sub = key->OpenSubKey("Sub");
  ASSERT_TRUE(sub.has_value());
  EXPECT_TRUE(sub->ValueNames().empty());

  // A moved key keeps working; the moved-from one reads nothing.
  RegistryKey moved = std::move(*deeper);
  EXPECT_EQ(moved.ReadText("Deep"), std::optional<std::string>("down"));
  // The optional still holds a key object after the move, so dereferencing it remains valid.
  EXPECT_FALSE(deeper->ReadText("Deep").has_value());
}

}  // namespace
}  // namespace vx
