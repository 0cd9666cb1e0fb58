// SPDX-License-Identifier: MIT
// The terminal layer on Windows: the standard handles, the console's modes,
// its code pages and its input events.

#include "terminal/terminal_windows.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"

// The C runtime's split of the UTF-16 command line, as msvcrt.dll makes it
// for a wmain; no header of the toolchain declares it. The arrays stay the
// runtime's.
struct CrtStartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                              int expandWildcards, CrtStartupInfo* startup);

namespace konto {

namespace {

// Code pages whose ö is known without asking the system.
constexpr unsigned kCodePageUs = 437;
constexpr unsigned kCodePageWesternEurope = 850;
constexpr unsigned kCodePageLatin1 = 1252;
constexpr std::string_view kOemOe = "\x94";
constexpr std::string_view kSpelledOutOe = "oe";
constexpr wchar_t kLetterOe = L'\u00F6';
// What a name shows for a character that the console's code page lacks.
constexpr const char* kUnknownCharacter = "?";

// Most bytes asked of the console in one read: older consoles refuse
// large reads, and a typed line is far shorter anyway.
constexpr DWORD kConsoleReadSize = 4096;
// ReadFile takes a 32-bit count.
constexpr DWORD kLargestRead = DWORD{1} << 30;

// Ctrl-Z: at the start of a line typed into the console it ends the input.
constexpr char kEndOfInput = 0x1A;

// What the control handler needs while the key mode is on. `keyModeOn`
// tells it whether the input mode is changed at all; it runs on a thread
// of its own, hence the interlocked exchange.
HANDLE keyInput = nullptr;
DWORD savedInputMode = 0;
volatile LONG keyModeOn = 0;

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool writeAllTo(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

std::string letterOeInCodePage(unsigned codePage) {
  switch (codePage) {
    case kCodePageUs:
    case kCodePageWesternEurope:
      return std::string(kOemOe);
    case kCodePageLatin1:
      return std::string(kLatin1Oe);
    case CP_UTF8:
      return std::string(kUtf8Oe);
    default:
      break;
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int count = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &kLetterOe, 1, bytes,
                                        sizeof bytes, nullptr, &usedDefault);
  if (count <= 0 || usedDefault) {
    return std::string(kSpelledOutOe);
  }
  return std::string(bytes, static_cast<std::size_t>(count));
}

std::size_t inputBeforeCtrlZ(const char* bytes, std::size_t count) {
  const void* end = std::memchr(bytes, kEndOfInput, count);
  return end == nullptr ? count : static_cast<std::size_t>(static_cast<const char*>(end) - bytes);
}

bool endsKeyWait(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) {
    return false;
  }
  switch (event.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:  // Alt; AltGr comes as Ctrl and Alt
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

BOOL WINAPI restoreConsoleOnControl(DWORD) {
  if (InterlockedExchange(&keyModeOn, 0) != 0) {
    SetConsoleMode(keyInput, savedInputMode);
  }
  return FALSE;
}

Terminal Terminal::ofThisProcess() {
  const bool inputIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  const bool outputIsConsole = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  const unsigned codePage = outputIsConsole ? GetConsoleOutputCP() : GetACP();
  return Terminal(outputIsConsole, inputIsConsole, letterOeInCodePage(codePage), outputIsConsole);
}

void Terminal::clearScreen() const {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) {
    return;
  }
  // The sequences where the console takes them, with its mode as it was
  // afterwards; the console's own calls where it does not, as cls does.
  if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    writeAllTo(output, kClearSequence.data(), kClearSequence.size());
    SetConsoleMode(output, mode);
  } else {
    clearConsoleByCalls(output);
  }
}

void clearConsoleByCalls(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) {
    return;
  }
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
  const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left);
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top);
  const SMALL_RECT top{0, 0, width, height};
  SetConsoleWindowInfo(output, TRUE, &top);
  SetConsoleCursorPosition(output, home);
}

KeyMode::KeyMode() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) {
    return;
  }
  keyInput = input;
  savedInputMode = mode;
  // No line input and no echo: a single key is delivered at once and leaves
  // no trace on the screen. Processed input stays as it was, so Ctrl-C ends
  // the program as anywhere else.
  const DWORD keys = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  SetConsoleCtrlHandler(restoreConsoleOnControl, TRUE);
  InterlockedExchange(&keyModeOn, 1);
  // The input buffer is not flushed: a key typed before the prompt appeared
  // ends the wait.
  if (!SetConsoleMode(input, keys)) {
    InterlockedExchange(&keyModeOn, 0);
    SetConsoleCtrlHandler(restoreConsoleOnControl, FALSE);
    return;
  }
  switched = true;
}

KeyMode::~KeyMode() {
  if (!switched) {
    return;
  }
  if (InterlockedExchange(&keyModeOn, 0) != 0) {
    SetConsoleMode(keyInput, savedInputMode);
  }
  SetConsoleCtrlHandler(restoreConsoleOnControl, FALSE);
}

// A key press is one input event, so a key already begun in the console's
// read-ahead has ended the wait.
void KeyMode::readKeyPress(KeyPress& key) {
  if (!key.isEmpty()) {
    return;
  }
  for (;;) {
    INPUT_RECORD event;
    DWORD count = 0;
    if (!ReadConsoleInputW(keyInput, &event, 1, &count) || count == 0) {
      return;
    }
    if (endsKeyWait(event)) {
      return;
    }
  }
}

namespace {

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
  }
  return wide;
}

std::string codePageFromWide(std::wstring_view text, unsigned codePage) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int count =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  if (count > 0) {
    WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), count, nullptr, nullptr);
  }
  return bytes;
}

}  // namespace

// The narrow `argv` holds the arguments in the ANSI code page, which cannot
// hold every file name; the UTF-16 command line can. The C runtime splits
// it by the same rules as the narrow one: CommandLineToArgvW would do
// that too, but it lives in shell32.dll, which every start of the program
// would then load with the libraries it pulls in.
std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  CrtStartupInfo startup{};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) {
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    arguments.push_back(codePageFromWide(wide[i], CP_UTF8));
  }
  return arguments;
}

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// UTF-16 from `text` in `codePage`, false where `text` is no text of it.
bool wideFromCodePage(std::string_view text, unsigned codePage, std::wstring& wide) {
  const int size = static_cast<int>(text.size());
  const int count =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count <= 0) {
    return false;
  }
  wide.assign(static_cast<std::size_t>(count), L'\0');
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                             count) == count;
}

// The code pages that names come in and go out in: the console's where
// the stream is a console, otherwise the ANSI code page, as for the ö.
unsigned namesCodePage(DWORD stream) {
  static const unsigned input =
      isConsole(GetStdHandle(STD_INPUT_HANDLE)) && GetConsoleCP() != 0 ? GetConsoleCP() : GetACP();
  static const unsigned output =
      isConsole(GetStdHandle(STD_OUTPUT_HANDLE)) && GetConsoleOutputCP() != 0 ? GetConsoleOutputCP()
                                                                              : GetACP();
  return stream == STD_INPUT_HANDLE ? input : output;
}

}  // namespace

std::string utf8FromCodePage(std::string_view text, unsigned codePage) {
  std::wstring wide;
  if (codePage == CP_UTF8 || isAscii(text) || !wideFromCodePage(text, codePage, wide)) {
    return std::string(text);
  }
  return codePageFromWide(wide, CP_UTF8);
}

std::string codePageFromUtf8(std::string_view text, unsigned codePage) {
  std::wstring wide;
  if (codePage == CP_UTF8 || isAscii(text) || !wideFromCodePage(text, CP_UTF8, wide)) {
    return std::string(text);
  }
  const int size = static_cast<int>(wide.size());
  // Without a best fit: a character the code page lacks is shown as '?',
  // not as a look-alike.
  const DWORD flags = codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int count = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0,
                                        kUnknownCharacter, nullptr);
  if (count <= 0) {
    return std::string(text);
  }
  std::string bytes(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), count, kUnknownCharacter,
                      nullptr);
  return bytes;
}

std::string storedName(std::string_view typed) {
  return utf8FromCodePage(typed, namesCodePage(STD_INPUT_HANDLE));
}

std::string shownName(std::string_view stored) {
  return codePageFromUtf8(stored, namesCodePage(STD_OUTPUT_HANDLE));
}

bool namesSystemDevice(std::string_view path) {
  return isWindowsDeviceName(path);
}

void writeStandardError(std::string_view text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  const std::wstring wide = wideFromUtf8(text);
  if (isConsole(error)) {
    DWORD written = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string bytes = codePageFromWide(wide, GetACP());
  writeAllTo(error, bytes.data(), bytes.size());
}

// Read as bytes, without the C runtime's text mode: "\r\n" stays for the
// console's reading rules, and 0x1A from a pipe or file is an ordinary byte.
// Typed into a console, Ctrl-Z ends the input (see inputBeforeCtrlZ).
std::size_t DescriptorInput::readSome(char* to, std::size_t most) {
  const HANDLE handle = handleOf(fd);
  const bool console = isConsole(handle);
  DWORD size = most > kLargestRead ? kLargestRead : static_cast<DWORD>(most);
  if (console && size > kConsoleReadSize) {
    size = kConsoleReadSize;
  }
  DWORD count = 0;
  if (!ReadFile(handle, to, size, &count, nullptr) || count == 0) {
    return 0;
  }
  if (console) {
    return inputBeforeCtrlZ(to, count);
  }
  return count;
}

// A pipe's size is fixed when it is made.
void DescriptorOutput::widenPipe() {}

// Written as bytes: "\n" stays "\n" on every system.
bool DescriptorOutput::writeAll(const char* data, std::size_t size) {
  if (!broken && !writeAllTo(handleOf(fd), data, size)) {
    broken = true;
  }
  return !broken;
}

}  // namespace konto
