// The Windows side of the whole-program tests. The harness runs it under the
// same Wine server as the updater:
//
//   vxe2e_helper watch LOG STOPFILE
//     Until STOPFILE exists: answers every message box (dialog class #32770)
//     with OK after writing its caption, texts, buttons and owner to LOG, and
//     writes a snapshot of the update window (captions, bars, list rows)
//     whenever it changes. One JSON object per line, UTF-8.
//   vxe2e_helper lock FILE READYFILE STOPFILE
//     Holds FILE open without delete or write sharing, so it cannot be
//     renamed, deleted or replaced, until STOPFILE exists.
//   vxe2e_helper gone LOCKFILE
//     Waits until no process holds the updater's single-instance lock file
//     (Update\vxupdate.lock), up to 20 s; exit code 0 once it is released,
//     1 when it stayed held.
//   vxe2e_helper squat READYFILE STOPFILE NAME...
//     Makes each named mutex, with an access list that denies everyone,
//     and holds them until STOPFILE exists: a user squatting on names.
//   vxe2e_helper key WINDOWCLASS VIRTUALKEY [GOFILE]
//     Brings the top-level window of that class to the front and types the
//     key through the system's input queue, as a user would; with GOFILE,
//     only once that file exists.
//   vxe2e_helper machine-proxy [PROXY [BYPASS]]
//     Sets the machine's WinHTTP proxy through WinHttpSetDefaultProxyConfiguration
//     (what "netsh winhttp set proxy" does); with no PROXY, none.
//   vxe2e_helper credential TARGET USER PASSWORD
//     Stores a generic credential in the Windows Credential Manager (what
//     "cmdkey /generic:TARGET /user:USER /pass:PASSWORD" does); with
//     PASSWORD "-", deletes TARGET's instead.
//
// Every loop is bounded: a helper that the harness forgot ends by itself.
#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>
#include <sddl.h>
#include <wincred.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 25;
constexpr DWORD kMaxLifeMs = 15 * 60 * 1000;
constexpr UINT kMessageTimeoutMs = 250;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

std::wstring Wide(const char* text) {
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size);
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Json(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Json(const std::wstring& text) { return Json(Utf8(text)); }

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One write per line, file opened and closed each time: the harness may read
// the log while the helper still runs.
void AppendLine(const std::wstring& path, const std::string& line) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string data = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

// Set when a read of another program's window timed out or failed: a
// snapshot with such a gap is not written, so the log never shows a control
// as empty only because its thread was busy.
bool g_readFailed = false;

// WM_GETTEXT with a time limit, so a busy or dying window cannot hold the
// watcher.
std::wstring TextOf(HWND window) {
  if (g_readFailed) return {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kMessageTimeoutMs, &length)) {
    g_readFailed = true;
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_NORMAL, kMessageTimeoutMs, &copied)) {
    g_readFailed = true;
    return {};
  }
  text.resize(copied);
  return text;
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  // After one timed-out read the snapshot is dropped anyway: asking the other
  // controls would only keep the watcher from the next message box.
  if (g_readFailed) return -1;
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kMessageTimeoutMs, &result)) {
    g_readFailed = true;
    return -1;
  }
  return static_cast<LRESULT>(result);
}

// A named CALLBACK function, not a lambda: on 32-bit Windows the callback
// must be __stdcall, which a captureless lambda does not convert to.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  ::EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&out));
  return out;
}

// List-view items live in the updater's address space: the request and the
// text buffer are placed there, the way accessibility tools read other
// programs' lists.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND owner, size_t size) : size_(size) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(owner, &pid);
    process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_ != nullptr)
      address_ = ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_ != nullptr) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_ != nullptr) ::CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool Ok() const { return address_ != nullptr; }
  char* Address() const { return static_cast<char*>(address_); }
  bool Write(size_t offset, const void* data, size_t size) {
    SIZE_T done = 0;
    return ::WriteProcessMemory(process_, Address() + offset, data, size, &done) && done == size;
  }
  bool Read(size_t offset, void* data, size_t size) {
    SIZE_T done = 0;
    return ::ReadProcessMemory(process_, Address() + offset, data, size, &done) && done == size;
  }

 private:
  size_t size_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

constexpr size_t kTextChars = 512;
constexpr size_t kTextOffset = 1024;

std::wstring RemoteItemText(RemoteBuffer& buffer, HWND list, int row, int column) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.cchTextMax = kTextChars;
  item.pszText = reinterpret_cast<LPWSTR>(buffer.Address() + kTextOffset);
  wchar_t empty[1] = {};
  buffer.Write(kTextOffset, empty, sizeof empty);
  if (!buffer.Write(0, &item, sizeof item)) return {};
  if (Ask(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(buffer.Address())) < 0) return {};
  wchar_t text[kTextChars + 1] = {};
  buffer.Read(kTextOffset, text, kTextChars * sizeof(wchar_t));
  return text;
}

int RemoteItemImage(RemoteBuffer& buffer, HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iImage = -1;
  if (!buffer.Write(0, &item, sizeof item)) return -1;
  if (!Ask(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(buffer.Address()))) return -1;
  buffer.Read(0, &item, sizeof item);
  return item.iImage;
}

std::wstring RemoteColumnText(RemoteBuffer& buffer, HWND list, int column, bool* exists) {
  LVCOLUMNW info = {};
  info.mask = LVCF_TEXT;
  info.cchTextMax = kTextChars;
  info.pszText = reinterpret_cast<LPWSTR>(buffer.Address() + kTextOffset);
  *exists = false;
  if (!buffer.Write(0, &info, sizeof info)) return {};
  if (Ask(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(buffer.Address())) <= 0) return {};
  *exists = true;
  wchar_t text[kTextChars + 1] = {};
  buffer.Read(kTextOffset, text, kTextChars * sizeof(wchar_t));
  return text;
}

std::string ListViewJson(HWND list) {
  RemoteBuffer buffer(list, 4096);
  if (!buffer.Ok()) return "\"columns\":[],\"rows\":[],\"selected\":-1,\"remote\":false";
  std::string columns;
  for (int c = 0; c < 16; ++c) {
    bool exists = false;
    const std::wstring text = RemoteColumnText(buffer, list, c, &exists);
    if (!exists) break;
    columns += (c ? "," : "") + Json(text);
  }
  const int count = static_cast<int>(Ask(list, LVM_GETITEMCOUNT));
  std::string rows;
  for (int r = 0; r < count; ++r) {
    std::string cells;
    for (int c = 0; c < 4; ++c) cells += (c ? "," : "") + Json(RemoteItemText(buffer, list, r, c));
    rows += (r ? "," : "") + std::string("{\"cells\":[") + cells +
            "],\"image\":" + std::to_string(RemoteItemImage(buffer, list, r)) + "}";
  }
  const int selected = static_cast<int>(Ask(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return "\"columns\":[" + columns + "],\"rows\":[" + rows + "],\"selected\":" + std::to_string(selected) +
         ",\"remote\":true";
}

std::string ControlJson(HWND control) {
  const std::wstring cls = ClassOf(control);
  std::string out = "{\"class\":" + Json(cls) + ",\"id\":" + std::to_string(::GetDlgCtrlID(control)) +
                    ",\"visible\":" + (::IsWindowVisible(control) ? "true" : "false");
  RECT rect = {};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  out += ",\"rect\":[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right - rect.left) + "," + std::to_string(rect.bottom - rect.top) + "]";
  if (_wcsicmp(cls.c_str(), PROGRESS_CLASSW) == 0) {
    out += ",\"pos\":" + std::to_string(Ask(control, PBM_GETPOS)) +
           ",\"min\":" + std::to_string(Ask(control, PBM_GETRANGE, TRUE)) +
           ",\"max\":" + std::to_string(Ask(control, PBM_GETRANGE, FALSE));
  } else if (_wcsicmp(cls.c_str(), WC_LISTVIEWW) == 0) {
    out += "," + ListViewJson(control);
  } else {
    out += ",\"text\":" + Json(TextOf(control));
  }
  return out + "}";
}

std::string WindowSnapshotJson(HWND window) {
  RECT client = {};
  ::GetClientRect(window, &client);
  std::string controls;
  for (HWND child : Children(window)) controls += (controls.empty() ? "" : ",") + ControlJson(child);
  return "\"caption\":" + Json(TextOf(window)) +
         ",\"visible\":" + (::IsWindowVisible(window) ? "true" : "false") + ",\"client\":[" +
         std::to_string(client.right) + "," + std::to_string(client.bottom) + "],\"controls\":[" + controls +
         "]";
}

std::string BoxJson(HWND box) {
  std::string texts;
  std::string buttons;
  for (HWND child : Children(box)) {
    const std::wstring cls = ClassOf(child);
    const std::wstring text = TextOf(child);
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
      buttons += (buttons.empty() ? "" : ",") + Json(text);
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"Edit") == 0) {
      if (!text.empty()) texts += (texts.empty() ? "" : ",") + Json(text);
    }
  }
  HWND owner = ::GetWindow(box, GW_OWNER);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(box, &pid);
  return "\"title\":" + Json(TextOf(box)) + ",\"texts\":[" + texts + "],\"buttons\":[" + buttons +
         "],\"owner_class\":" + Json(owner ? ClassOf(owner) : std::wstring()) +
         ",\"pid\":" + std::to_string(pid);
}

bool HasLabelledButton(HWND box) {
  for (HWND child : Children(box)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && !TextOf(child).empty()) return true;
  }
  return false;
}

// A message box can be visible before its dialog procedure has set the
// caption and texts, and its thread may be too busy to answer at first (for
// longer in a slow, emulated process): read it once it has a caption and a
// labelled button and every read was answered, or as it is after five seconds.
std::string SettledBoxJson(HWND box) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    ::Sleep(100);
    g_readFailed = false;
    const bool settled = !TextOf(box).empty() && HasLabelledButton(box);
    if (settled || ::GetTickCount() - start > 5000 || !::IsWindow(box)) break;
  }
  g_readFailed = false;
  return BoxJson(box);
}

// Presses the box's OK button the way its keyboard handling would: the box
// receives the command of its default button.
void PressOk(HWND box) {
  HWND ok = ::GetDlgItem(box, IDOK);
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

int Watch(const std::wstring& log, const std::wstring& stopFile) {
  std::map<HWND, DWORD> boxesPressedAt;
  std::map<HWND, std::string> lastSnapshot;
  const DWORD start = ::GetTickCount();
  AppendLine(log, "{\"event\":\"start\",\"t\":0}");
  while (!Exists(stopFile) && ::GetTickCount() - start < kMaxLifeMs) {
    const std::string t = std::to_string(::GetTickCount() - start);
    std::set<HWND> present;
    // The update window first: a box pressed in this round may be the last
    // moment its owner is there to be read (a window made for that box alone).
    std::vector<HWND> windows = TopLevelWindows();
    std::stable_partition(windows.begin(), windows.end(),
                          [](HWND window) { return ClassOf(window) == L"TVxUpdateMainForm"; });
    for (HWND window : windows) {
      const std::wstring cls = ClassOf(window);
      if (cls == L"#32770" && ::IsWindowVisible(window)) {
        present.insert(window);
        auto pressed = boxesPressedAt.find(window);
        if (pressed == boxesPressedAt.end()) {
          // A read cut short (a busy thread) would log an empty box: the box
          // stays until pressed, so it is read again next round instead.
          const std::string box = SettledBoxJson(window);
          if (g_readFailed) continue;
          AppendLine(log, "{\"event\":\"box\",\"t\":" + t + "," + box + "}");
          PressOk(window);
          boxesPressedAt[window] = ::GetTickCount();
        } else if (::GetTickCount() - pressed->second > 2000) {
          AppendLine(log, "{\"event\":\"press_again\",\"t\":" + t + "}");
          PressOk(window);
          pressed->second = ::GetTickCount();
        }
      } else if (cls == L"TVxUpdateMainForm") {
        present.insert(window);
        g_readFailed = false;
        const std::string snapshot = WindowSnapshotJson(window);
        if (!g_readFailed && lastSnapshot[window] != snapshot) {
          AppendLine(log, "{\"event\":\"window\",\"t\":" + t + "," + snapshot + "}");
          lastSnapshot[window] = snapshot;
        }
      }
    }
    for (auto it = boxesPressedAt.begin(); it != boxesPressedAt.end();) {
      if (present.count(it->first)) {
        ++it;
      } else {
        AppendLine(log, "{\"event\":\"box_gone\",\"t\":" + t + "}");
        it = boxesPressedAt.erase(it);
      }
    }
    for (auto it = lastSnapshot.begin(); it != lastSnapshot.end();) {
      if (present.count(it->first)) {
        ++it;
      } else {
        AppendLine(log, "{\"event\":\"window_gone\",\"t\":" + t + "}");
        it = lastSnapshot.erase(it);
      }
    }
    ::Sleep(kPollMs);
  }
  AppendLine(log, "{\"event\":\"stop\",\"t\":" + std::to_string(::GetTickCount() - start) + "}");
  return 0;
}

int Lock(const std::wstring& path, const std::wstring& readyFile, const std::wstring& stopFile) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  AppendLine(readyFile, "locked");
  const DWORD start = ::GetTickCount();
  while (!Exists(stopFile) && ::GetTickCount() - start < kMaxLifeMs) ::Sleep(kPollMs);
  ::CloseHandle(file);
  return 0;
}

// A killed process's handles are closed by Wine's server once it has seen
// the process die, which can come after the process is gone from the
// system's process list.
// The updater's lock file shares nothing while held and is deleted as its
// handle closes: it is released once it is gone or opens for reading.
int Gone(const char* lockFile) {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < 20000) {
    HANDLE file =
        ::CreateFileA(lockFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      return 0;
    }
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return 0;
    ::Sleep(kPollMs);
  }
  return 1;
}

int Squat(const char* readyFile, const char* stopFile, int count, char** names) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;GA;;;WD)", SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr)) {
    return 2;
  }
  std::vector<HANDLE> held;
  for (int i = 0; i < count; ++i) {
    HANDLE mutex = ::CreateMutexA(&attributes, TRUE, names[i]);
    // Already made by this helper under another namespace's name (Wine
    // keeps one namespace for Global\ and Local\), which denies everyone.
    if (mutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) continue;
    if (mutex == nullptr) return 3;
    held.push_back(mutex);
  }
  AppendLine(Wide(readyFile), "held");
  const DWORD start = ::GetTickCount();
  while (!Exists(Wide(stopFile)) && ::GetTickCount() - start < kMaxLifeMs) ::Sleep(kPollMs);
  for (HANDLE mutex : held) ::CloseHandle(mutex);
  return 0;
}

// With `goFile`, started ahead and waiting until that file exists: the key
// then reaches the window at a chosen moment, without the seconds a start
// can take (an emulated 32-bit helper on a busy machine).
int Key(const std::wstring& windowClass, WORD key, const std::wstring& goFile) {
  const DWORD start = ::GetTickCount();
  while (!goFile.empty() && !Exists(goFile)) {
    if (::GetTickCount() - start > kMaxLifeMs) return 4;
    ::Sleep(kPollMs);
  }
  HWND window = nullptr;
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = ::FindWindowW(windowClass.c_str(), nullptr);
    if (window == nullptr) ::Sleep(kPollMs);
  }
  if (window == nullptr) return 2;
  ::SetForegroundWindow(window);
  ::Sleep(100);
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return ::SendInput(2, input, sizeof(INPUT)) == 2 ? 0 : 3;
}

int MachineProxy(const std::wstring& proxy, const std::wstring& bypass) {
  WINHTTP_PROXY_INFO info = {};
  info.dwAccessType = proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = proxy.empty() ? nullptr : const_cast<wchar_t*>(proxy.c_str());
  info.lpszProxyBypass = bypass.empty() ? nullptr : const_cast<wchar_t*>(bypass.c_str());
  return ::WinHttpSetDefaultProxyConfiguration(&info) ? 0 : 1;
}

}  // namespace

// The password as cmdkey keeps it: UTF-16 without a terminator.
int Credential(const std::wstring& target, const std::wstring& user, const std::wstring& password) {
  if (password == L"-") return ::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) ? 0 : 1;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(target.c_str());
  credential.UserName = const_cast<wchar_t*>(user.c_str());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()));
  credential.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (::CredWriteW(&credential, 0)) return 0;
  std::fprintf(stderr, "CredWriteW failed with error %lu\n", ::GetLastError());
  return 1;
}

int main(int argc, char** argv) {
  if (argc >= 2 && argc <= 4 && std::strcmp(argv[1], "machine-proxy") == 0)
    return MachineProxy(argc > 2 ? Wide(argv[2]) : std::wstring(), argc > 3 ? Wide(argv[3]) : std::wstring());
  if (argc == 5 && std::strcmp(argv[1], "credential") == 0)
    return Credential(Wide(argv[2]), Wide(argv[3]), Wide(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "watch") == 0) return Watch(Wide(argv[2]), Wide(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "lock") == 0)
    return Lock(Wide(argv[2]), Wide(argv[3]), Wide(argv[4]));
  if (argc == 3 && std::strcmp(argv[1], "gone") == 0) return Gone(argv[2]);
  if (argc >= 5 && std::strcmp(argv[1], "squat") == 0) return Squat(argv[2], argv[3], argc - 4, argv + 4);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "key") == 0)
    return Key(Wide(argv[2]), static_cast<WORD>(std::strtoul(argv[3], nullptr, 0)),
               argc == 5 ? Wide(argv[4]) : std::wstring());
  std::fprintf(stderr,
               "usage: vxe2e_helper watch LOG STOPFILE | lock FILE READY STOP | gone LOCKFILE | squat READY "
               "STOP NAME... | key CLASS VK [GOFILE]\n");
  return 1;
}
