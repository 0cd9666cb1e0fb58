// SPDX-License-Identifier: MIT
// The Windows console layer's decisions, run under wine.

#include "terminal/terminal_windows.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <istream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "terminal/terminal.h"

namespace {

using konto::clearConsoleByCalls;
using konto::DescriptorInput;
using konto::endsKeyWait;
using konto::inputBeforeCtrlZ;
using konto::KeyMode;
using konto::letterOeInCodePage;
using konto::restoreConsoleOnControl;
using konto::Terminal;

TEST(WindowsConsole, LetterOeInTheCodePage) {
  const struct {
    unsigned codePage;
    std::string oe;
  } cases[] = {
      {437, "\x94"},        // cmd's default in the US
      {850, "\x94"},        // cmd's default in Germany
      {1252, "\xF6"},       // the ANSI code page of Western Europe
      {65001, "\xC3\xB6"},  // UTF-8
      {28591, "\xF6"},      // ISO 8859-1, through the system
      {1250, "\xF6"},       // Central Europe has its own ö
      {852, "\x94"},        // and so has its DOS code page
      {10000, "\x9A"},      // Mac Roman
      {1251, "oe"},         // Cyrillic: no ö, and no best fit to o
      {866, "oe"},          // Cyrillic DOS
      {1253, "oe"},         // Greek
      {12345, "oe"},        // no such code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(letterOeInCodePage(c.codePage), c.oe);
  }
}

// Names typed in the usual code pages as UTF-8 and back; what the code
// page lacks shows as '?', and bytes that are no text stay as they are.
TEST(WindowsConsole, NamesBetweenTheCodePageAndUtf8) {
  const struct {
    unsigned codePage;
    std::string typed;
    std::string stored;
  } typedCases[] = {
      {850, "J\x81rgen M\x81ller", "J\xC3\xBCrgen M\xC3\xBCller"},
      {437, "\x94\xE1", "\xC3\xB6\xC3\x9F"},
      {1252, "J\xFCrgen \xD6mer", "J\xC3\xBCrgen \xC3\x96mer"},
      {1252, "Anna Schmidt", "Anna Schmidt"},
      {65001, "J\xC3\xBCrgen", "J\xC3\xBCrgen"},
      {65001, "\xC3\x28\xFF", "\xC3\x28\xFF"},  // no UTF-8: as typed
      {932, "\x82", "\x82"},                    // a lead byte alone is no text
  };
  for (const auto& c : typedCases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(konto::utf8FromCodePage(c.typed, c.codePage), c.stored);
    EXPECT_EQ(konto::codePageFromUtf8(c.stored, c.codePage), c.typed);
  }
  const struct {
    unsigned codePage;
    std::string stored;
    std::string shown;
  } shownCases[] = {
      {1252, "\xC5\x81ukasz", "?ukasz"},     // no L with stroke in 1252
      {850, "\xE2\x82\xAC 5", "? 5"},        // nor a euro sign in 850
      {1250, "\xC5\x81ukasz", "\xA3ukasz"},  // but in 1250
      {1252, "\xF6", "\xF6"},                // a file from before: no UTF-8
  };
  for (const auto& c : shownCases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(konto::codePageFromUtf8(c.stored, c.codePage), c.shown);
  }
}

INPUT_RECORD keyEvent(WORD virtualKey, bool down, wchar_t character = 0) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  return event;
}

INPUT_RECORD otherEvent(WORD type) {
  INPUT_RECORD event{};
  event.EventType = type;
  return event;
}

TEST(WindowsConsole, OnlyAKeyGoingDownEndsTheKeyWait) {
  const struct {
    const char* what;
    INPUT_RECORD event;
    bool ends;
  } cases[] = {
      {"letter", keyEvent('X', true, L'x'), true},
      {"Enter", keyEvent(VK_RETURN, true, L'\r'), true},
      {"Escape", keyEvent(VK_ESCAPE, true, 0x1b), true},
      {"arrow up", keyEvent(VK_UP, true), true},
      {"F1", keyEvent(VK_F1, true), true},
      {"Ctrl-Z", keyEvent('Z', true, 0x1a), true},
      {"letter going up", keyEvent('X', false, L'x'), false},
      {"Enter going up", keyEvent(VK_RETURN, false, L'\r'), false},
      {"Shift", keyEvent(VK_SHIFT, true), false},
      {"Ctrl", keyEvent(VK_CONTROL, true), false},
      {"Alt", keyEvent(VK_MENU, true), false},
      {"right Alt", keyEvent(VK_RMENU, true), false},
      {"Caps Lock", keyEvent(VK_CAPITAL, true), false},
      {"Num Lock", keyEvent(VK_NUMLOCK, true), false},
      {"Scroll Lock", keyEvent(VK_SCROLL, true), false},
      {"left Windows key", keyEvent(VK_LWIN, true), false},
      {"right Windows key", keyEvent(VK_RWIN, true), false},
      {"mouse", otherEvent(MOUSE_EVENT), false},
      {"focus", otherEvent(FOCUS_EVENT), false},
      {"window size", otherEvent(WINDOW_BUFFER_SIZE_EVENT), false},
      {"menu", otherEvent(MENU_EVENT), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(endsKeyWait(c.event), c.ends);
  }
}

TEST(WindowsConsole, CtrlZTypedIntoTheConsoleEndsTheInput) {
  const struct {
    std::string read;
    std::size_t input;
  } cases[] = {
      {"\x1a\r\n", 0},                     // at the start of a line: the end
      {"\x1a", 0},     {"ab\x1a\r\n", 2},  // in the middle: what came before it
      {"12\r\n", 4},                       // none: everything
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(inputBeforeCtrlZ(c.read.data(), c.read.size()), c.input);
  }
}

// Tests that need standard input and output to be a console. Under ctest
// they are skipped; the console tests run them in wine's console.
class InAConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode)) {
      GTEST_SKIP() << "standard input and output are not a console; the console tests run "
                      "these in wine's console";
    }
  }

  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
};

TEST_F(InAConsole, TheDecisionFollowsTheConsoleAndItsOutputCodePage) {
  const UINT original = GetConsoleOutputCP();
  const struct {
    UINT codePage;
    std::string oe;
  } cases[] = {{850, "\x94"}, {65001, "\xC3\xB6"}, {1252, "\xF6"}, {437, "\x94"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(SetConsoleOutputCP(c.codePage));
    const Terminal terminal = Terminal::ofThisProcess();
    EXPECT_TRUE(terminal.clearsScreen());
    EXPECT_TRUE(terminal.waitsForKey());
    EXPECT_EQ(terminal.letterOe(), c.oe);
  }
  SetConsoleOutputCP(original);
}

TEST_F(InAConsole, ClearByCallsEmptiesTheWholeBuffer) {
  for (int line = 0; line < 100; ++line) {
    const std::string text = "line " + std::to_string(line) + " of the text to clear\n";
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  clearConsoleByCalls(output);

  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 0);
  EXPECT_EQ(info.srWindow.Top, 0);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::vector<wchar_t> characters(cells);
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(output, characters.data(), cells, COORD{0, 0}, &read));
  EXPECT_EQ(read, cells);
  EXPECT_EQ(std::wstring(characters.begin(), characters.end()), std::wstring(cells, L' '));
}

// Typed into the console, a line is handed over as it is, "\r\n" and all;
// Ctrl-Z and Enter at the start of the next line end the input. (A terminal
// takes Ctrl-Z for itself, so the keys are put into the console here.)
TEST_F(InAConsole, CtrlZAtTheStartOfALineEndsTheInput) {
  std::vector<INPUT_RECORD> typed;
  for (const auto& [key, character] : std::initializer_list<std::pair<WORD, wchar_t>>{
           {'A', L'a'}, {'B', L'b'}, {VK_RETURN, L'\r'}, {'Z', 0x1a}, {VK_RETURN, L'\r'}}) {
    typed.push_back(keyEvent(key, true, character));
    typed.push_back(keyEvent(key, false, character));
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, typed.data(), static_cast<DWORD>(typed.size()), &written));
  ASSERT_EQ(written, typed.size());

  DescriptorInput buffer(0);
  std::istream in(&buffer);
  const std::string read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(read, "ab\r\n");
}

// Ctrl-C in the key wait ends the whole console's processes under wine, so
// the handler is called here directly: it must be installed for as long as
// the key mode is on, put the input mode back, and leave the ending to the
// default action.
TEST_F(InAConsole, ControlHandlerPutsTheInputModeBack) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    SCOPED_TRACE(event);
    DWORD before = 0;
    ASSERT_TRUE(GetConsoleMode(input, &before));
    {
      KeyMode keys;
      ASSERT_TRUE(keys.active());
      DWORD during = 0;
      GetConsoleMode(input, &during);
      EXPECT_EQ(during & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
      // Removing the handler succeeds only when it is installed.
      EXPECT_TRUE(SetConsoleCtrlHandler(restoreConsoleOnControl, FALSE));
      SetConsoleCtrlHandler(restoreConsoleOnControl, TRUE);

      EXPECT_FALSE(restoreConsoleOnControl(event));
      DWORD after = 0;
      GetConsoleMode(input, &after);
      EXPECT_EQ(after, before);
    }
    DWORD afterwards = 0;
    GetConsoleMode(input, &afterwards);
    EXPECT_EQ(afterwards, before);
    EXPECT_FALSE(SetConsoleCtrlHandler(restoreConsoleOnControl, FALSE)) << "left installed";
  }
}

}  // namespace
