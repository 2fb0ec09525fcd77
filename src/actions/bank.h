// The bank: deposit (Save.xsl), withdrawal (Load.xsl), transfer (ZZ.xsl) and loans
// (DaiKuan.xsl), the shared Deposit and Withdraw that the room commands 存钱 and 取钱 use
// too, and those two commands. Amounts are reckoned in 64 bits; a result that would not
// fit a 32-bit column is refused, never written.
#pragma once

#include <string>

#include "chat/commands.h"
#include "game/page_dispatch.h"
#include "game/session.h"

namespace jade {

class Game;

// The columns Deposit and Withdraw need from a session check.
inline constexpr const char* kBankColumns = "N6,N8,T";

// The sentence to show, after the caller's session check (of the page's cookies or of a
// room visitor's slot) with kBankColumns.
std::string Deposit(Game& game, const SessionCheck& session, int amount);
std::string Withdraw(Game& game, const SessionCheck& session, int amount);

PageAnswer SavePage(PageCall& call);
PageAnswer LoadPage(PageCall& call);
PageAnswer TransferPage(PageCall& call);
PageAnswer LoanPage(PageCall& call);

Outcome DepositCommand(const CommandLine& line);
Outcome WithdrawCommand(const CommandLine& line);

}  // namespace jade
