// The Windows console layer's decisions, run under wine.

#include "console/terminal_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using konto::endsKeyWait;
using konto::letterOeInCodePage;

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

}  // namespace
