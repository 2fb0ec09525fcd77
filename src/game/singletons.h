// The singletons of a site: the work that one process at a time does for all of them (the
// auction's lapse, the automatic quiz, the discoveries that fill the gathering pools). Their
// state lives in tables, so that any process acts on it and a new owner goes on from where
// the last one stopped; the owner of each is the holder of the lease of its name. Losing one
// is not fatal: the process stops doing that work. Every write the owner makes for its
// singleton first checks, in the write's transaction, that the lease is still the one it
// took (fencing): an owner that lost its connection and came back never writes beside the
// new one. With SQLite there is one process, which owns them all without a lease row.
#pragma once

#include <array>
#include <string_view>

namespace jade {

class Game;

inline constexpr const char* kAuctionLease = "auction";
inline constexpr const char* kQuizLease = "quiz";
inline constexpr const char* kGatherLease = "gather";
inline constexpr std::array<const char*, 3> kSingletonLeases = {kAuctionLease, kQuizLease, kGatherLease};

// Whether this process does the singleton's work now.
bool OwnsSingleton(Game& game, std::string_view name);
// First in the transaction of an owner's write: whether the lease is still this process's
// (its row locked to the commit). False: the caller writes nothing; the process gives the
// singleton up.
bool StillOwnsSingleton(Game& game, std::string_view name);
// The host's lease tick: renews the singletons owned, gives up those passed to another and
// takes those that are free (the quiz only in a process serving the operators' port, whose
// service poses it). A failing database is logged; what is owned stays owned.
void TendSingletonLeases(Game& game);

}  // namespace jade
