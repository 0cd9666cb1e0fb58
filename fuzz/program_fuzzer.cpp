// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes are the clerk's typing for a whole run
// of the program, from the main menu down to every dialog. Each input runs
// twice: handed to the console whole, on a string stream, and through a
// pipe read by the stream buffer that reads the program's standard input,
// in pieces whose sizes the input's own bytes choose, so that values and
// lines are cut wherever the pieces end. After both runs it checks what
// must hold whatever was typed:
// - each run returned the exit status 0, and it ended for one of the two
//   reasons the program has, choice 3 (the farewell is the last text) or
//   the end of the input; a run that never returns is reported by libFuzzer
//   as a timeout;
// - the two runs printed the same bytes;
// - each account list is well formed (see listFault), and the output agrees
//   with it (see outputFault).
// Invalid memory accesses, undefined behaviour and leaks of the run are
// reported by the sanitizers the target is built with.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_list.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/screen.h"
#include "dialogs/account_closing.h"
#include "dialogs/account_creation.h"
#include "dialogs/customer_access.h"
#include "dialogs/customer_dialogs.h"
#include "dialogs/main_menu.h"
#include "list_invariants.h"
#include "terminal/terminal.h"

namespace {

using namespace konto;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "program_fuzzer: %s\n", what.c_str());
  std::abort();
}

// The first place of `part` in `text` at `from` or after it, or npos; with
// `last`, the last place before `from`. Written out instead of find and
// rfind, whose memcmp for every place of the first byte libFuzzer traces
// one by one, and kept out of the coverage: the checks are no path of the
// program.
[[clang::no_sanitize("coverage")]] bool holdsAt(std::string_view text, std::string_view part,
                                                std::size_t at) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (text[at + i] != part[i]) {
      return false;
    }
  }
  return true;
}

[[clang::no_sanitize("coverage")]] std::size_t placeOf(std::string_view text, std::string_view part,
                                                       std::size_t from, bool last = false) {
  if (part.empty() || text.size() < part.size()) {
    return std::string_view::npos;
  }
  if (last) {
    for (std::size_t at = std::min(from, text.size() - part.size() + 1); at-- > 0;) {
      if (holdsAt(text, part, at)) {
        return at;
      }
    }
    return std::string_view::npos;
  }
  const char* const begin = text.data();
  const char* const end = begin + (text.size() - part.size() + 1);
  for (const char* at = begin + std::min(from, text.size()); at < end; ++at) {
    at = static_cast<const char*>(std::memchr(at, part[0], static_cast<std::size_t>(end - at)));
    if (at == nullptr) {
      break;
    }
    if (holdsAt(text, part, static_cast<std::size_t>(at - begin))) {
      return static_cast<std::size_t>(at - begin);
    }
  }
  return std::string_view::npos;
}

std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = placeOf(text, part, 0); at != std::string_view::npos;
       at = placeOf(text, part, at + part.size())) {
    ++count;
  }
  return count;
}

std::string joined(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

std::string amountText(float amount) {
  char text[kLongestAmountText];
  return std::string(text, formatAmount(amount, text));
}

// The amount at `at` in `output` up to `end`, which must follow it; empty
// when it does not.
std::string_view amountBefore(std::string_view output, std::size_t at, std::string_view end) {
  const std::size_t found = placeOf(output, end, at);
  if (found == std::string_view::npos) {
    return {};
  }
  return output.substr(at, found - at);
}

// What the output says that disagrees with the list the run left, or an
// empty text. No typed byte is ever echoed but a name, in a statement,
// which holds no line feed; every text matched here holds one, so that no
// name can fake it.
// - Each account made shows the account-type menu right after its last
//   prompt, each one closed its confirmation: made minus closed accounts
//   are the list's accounts.
// - Within one customer's menu, from the screen clear before it to the main
//   menu after it, a statement or a refused withdrawal shows the balance that the
//   screens before it in the same menu left, and the same credit limit.
// - The last customer's menu, when no account was closed after it, leaves
//   its account with the balance it showed last: the list's oldest account
//   with the statement's number.
std::string outputFault(std::string_view output, const AccountList& list) {
  const std::size_t made = countOf(output, joined(kAccountNumberPrompt, kAccountTypeMenu)) +
                           countOf(output, joined(kCreditLimitPrompt, kAccountTypeMenu));
  const std::size_t closed = countOf(output, kClosingDone);
  if (made < closed || made - closed != testing::accountCount(list)) {
    return std::to_string(made) + " accounts made and " + std::to_string(closed) +
           " closed, but the list holds " + std::to_string(testing::accountCount(list));
  }
  const std::string menuStart = joined(kFormFeed, kCustomerMenu);
  const std::string mainMenu = joined(kFormFeed, kMainMenu);
  const std::string deposit = joined(kDepositHeader, kDepositDone);
  const std::string withdrawal = joined(kWithdrawalHeader, kWithdrawalDone);
  const std::string refusal = joined(kWithdrawalHeader, kWithdrawalRefused);
  std::size_t lastMenu = std::string_view::npos;
  std::string_view lastNumber;
  std::string_view lastBalance;
  for (std::size_t menu = placeOf(output, menuStart, 0); menu != std::string_view::npos;
       menu = placeOf(output, menuStart, menu + 1)) {
    const std::size_t menuEnd = std::min(placeOf(output, mainMenu, menu), output.size());
    const std::string_view screens = output.substr(menu, menuEnd - menu);
    std::string_view balance;
    std::string_view limit;
    std::string_view number;
    const auto agrees = [&](std::string_view shown, std::string_view& known) {
      if (!known.empty() && shown != known) {
        return false;
      }
      known = shown;
      return true;
    };
    // The screens in their order: each search finds the next of its kind.
    for (std::size_t at = 0;;) {
      const std::size_t next[] = {placeOf(screens, kStatementBalance, at),
                                  placeOf(screens, deposit, at), placeOf(screens, withdrawal, at),
                                  placeOf(screens, refusal, at)};
      const std::size_t first = *std::min_element(std::begin(next), std::end(next));
      if (first == std::string_view::npos) {
        break;
      }
      if (first == next[0]) {
        // The number stands between the last number text before the
        // balance, which a name cannot follow with a line break, and it.
        const std::size_t numberText = placeOf(screens, kStatementNumber, first, true);
        const std::size_t numberAt = numberText + kStatementNumber.size();
        const std::size_t balanceAt = first + kStatementBalance.size();
        const std::string_view shownBalance =
            amountBefore(screens, balanceAt, kStatementCreditLimit);
        const std::size_t limitAt = balanceAt + shownBalance.size() + kStatementCreditLimit.size();
        if (numberText == std::string_view::npos || shownBalance.empty() ||
            !agrees(screens.substr(numberAt, first - numberAt), number) ||
            !agrees(shownBalance, balance) ||
            !agrees(amountBefore(screens, limitAt, kEuroLine), limit)) {
          return "a statement disagrees with the screens before it";
        }
        at = limitAt;
      } else if (first == next[3]) {
        const std::size_t balanceAt = first + refusal.size();
        const std::string_view shownBalance =
            amountBefore(screens, balanceAt, kWithdrawalRefusedLimit);
        const std::size_t limitAt =
            balanceAt + shownBalance.size() + kWithdrawalRefusedLimit.size();
        if (shownBalance.empty() || !agrees(shownBalance, balance) ||
            !agrees(amountBefore(screens, limitAt, kEuroLine), limit)) {
          return "a refused withdrawal disagrees with the screens before it";
        }
        at = limitAt;
      } else {
        const bool isDeposit = first == next[1];
        const std::size_t balanceAt = first + (isDeposit ? deposit : withdrawal).size();
        balance = amountBefore(screens, balanceAt, isDeposit ? kDepositDoneEnd : kEuroLine);
        at = balanceAt;
      }
    }
    lastMenu = menu;
    lastNumber = number;
    lastBalance = balance;
  }
  if (lastMenu != std::string_view::npos && !lastNumber.empty() && !lastBalance.empty() &&
      placeOf(output, kClosingDone, lastMenu) == std::string_view::npos) {
    const std::int32_t number =
        static_cast<std::int32_t>(std::strtol(std::string(lastNumber).c_str(), nullptr, 10));
    const Account* const account = const_cast<AccountList&>(list).find(number);
    if (account == nullptr || amountText(account->getBalance()) != lastBalance) {
      return "the last customer's account does not hold the balance shown last";
    }
  }
  return {};
}

// One run of the program on `in`: its output, after the checks of a run;
// with `againstList`, also the output's against the list (see outputFault),
// which the other run of the same input need not repeat, as its output
// must be the same.
std::string runOn(std::istream& in, const char* how, bool againstList) {
  std::ostringstream out;
  AccountList list;
  {
    Console console(in, out);
    if (runMainMenu(console, list) != 0) {
      fault(std::string(how) + ": the exit status is not 0");
    }
    if (!console.inputEnded() && !out.view().ends_with(kFarewell)) {
      fault(std::string(how) +
            ": the run ended neither with the farewell nor at the end of the input");
    }
  }
  const std::string listFault = testing::listFault(list);
  if (!listFault.empty()) {
    fault(std::string(how) + ": " + listFault);
  }
  const std::string fromOutput = againstList ? outputFault(out.view(), list) : std::string();
  if (!fromOutput.empty()) {
    fault(std::string(how) + ": " + fromOutput);
  }
  return std::move(out).str();
}

// A pipe in packet mode: each write is read by one read of its own, as the
// pieces of a clerk's typing arrive from a terminal or a slow writer. Every
// piece is written before the run reads, so the pipe must hold them all:
// a packet takes a page of the pipe, and a write beyond a page takes more.
constexpr std::size_t kPipeBytes = std::size_t{1} << 20;
constexpr std::size_t kPacketBytes = 4096;
constexpr std::size_t kLongestPiece = 64;

// The run on `typed` in pieces through a pipe, or nothing where the system
// gives no such pipe or the input is too long for it.
bool runInPieces(std::string_view typed, std::string& output) {
  int ends[2];
  if (::pipe2(ends, O_DIRECT | O_CLOEXEC) != 0) {
    return false;
  }
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
  const int size = ::fcntl(ends[1], F_GETPIPE_SZ);
  const std::size_t packets = size > 0 ? static_cast<std::size_t>(size) / kPacketBytes : 0;
  // Half the packets at most for the pieces; then the rest of the input.
  std::vector<std::size_t> pieces;
  std::size_t taken = 0;
  while (pieces.size() < packets / 2 && taken < typed.size()) {
    const auto choice = static_cast<unsigned char>(typed[pieces.size() % typed.size()]);
    pieces.push_back(std::min(1 + choice % kLongestPiece, typed.size() - taken));
    taken += pieces.back();
  }
  const std::size_t rest = typed.size() - taken;
  if (rest > 0) {
    pieces.push_back(rest);
  }
  bool written = pieces.size() + rest / kPacketBytes <= packets;
  for (std::size_t piece = 0, at = 0; written && piece < pieces.size(); ++piece) {
    const std::string_view part = typed.substr(at, pieces[piece]);
    written = ::write(ends[1], part.data(), part.size()) == static_cast<ssize_t>(part.size());
    at += part.size();
  }
  ::close(ends[1]);
  if (written) {
    DescriptorInput pipe(ends[0]);
    std::istream in(&pipe);
    output = runOn(in, "in pieces through a pipe", false);
  }
  ::close(ends[0]);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  std::istringstream whole{std::string(typed)};
  const std::string output = runOn(whole, "whole", true);
  std::string inPieces;
  if (runInPieces(typed, inPieces) && inPieces != output) {
    fault("the output in pieces through a pipe differs from the output of the whole input");
  }
  return 0;
}
