// The game's settings: every key of section System of jade.ini, read by LoadSettings at
// start and again on an operator's reload. Each field has the name of its key; the table
// in settings.cpp gives each key's kind, default and special handling, in reading order.
#pragma once

#include <functional>
#include <string>

#include "http/limits.h"

namespace jade {

class IniFile;

// The limits against hostile clients (HttpLimits) are settings too, keys of our own.
struct Settings : HttpLimits {
  int Witting, Fake, MsgBoxType, PageSize;
  std::string AD;
  int GongJi_TYPE, GongZiDate, Qu_Result, BaseInterval;
  bool DianXueOnlyMember;
  int MaxYield;
  bool TempMember;
  std::string LogDir;
  std::string YaoPinNumber;  // read as an integer, kept as its decimal text
  int Gather_Timer, MakeMoney, ChangeWork;
  bool Register;
  int AutoOnTop;
  std::string Guest_Name;
  bool GuestLogin;
  int WG_Base, WG_Max_Length, WP_Max_Length, GetIP_Length, ChangeRoom, Serai, ReKill, Kill, Repute;
  std::string Scout;  // "," + names + "," when not empty
  std::string Date, Login, Message, PowerAdmin, BaseSM, GetID, WWWDir, INCDir;
  std::string ProtectMP;  // ";" + sects + ";"
  std::string ID_Delete;
  int Pwd_Max_Length, SF_Max_Length, ShouLie, Look, SendTitle, GetIP;
  double Multiple;  // the key's value in tenths: 20 is held as 2.0
  int DianXueNL, DianXueWG, JieXueWG, TouQianDJC, NewUser;
  bool tick, Member;
  int ReName, ShuChu, ReLife, MaxNL, MaxSM, SaveInterval, CreateWG, SetGongZi, GetGongZi, PerGongZi;
  int Sex, Face, Bank, ShowDate;
  std::string DSN, UID, PWD;
  int AdminPort;
  std::string ADMDir;     // the operators' static files; "" = the site directory
  std::string EnabledIP;  // ";"-separated a.b.c.* prefixes admitted to AdminPort; "" = loopback only
  std::string AdminSqlDSN;    // the operators' own SQL connection (a role without rights on admin_audit); "" = DSN on SQLite
  int AdminStatementSeconds;  // time limit of an operator's statement

  // Keys of our own, after the game's keys.
  int Rooms;                     // number of chat rooms, 1 to 20
  int RoomSlots;                 // visitor slots per room (S), 3 to 10000
  std::string SqliteSynchronous;  // FULL (no committed write lost) or NORMAL (faster)
  int MaxSessionFailures;        // failed session checks per address in a minute before it is shut out a minute
  int EntryGrace;                // seconds an entry may go without opening its stream
  int MaxGuestsPerAddress;       // guest visitors per address and room
  int MaxEntriesPerAddress;      // visitors (guests too) per address and room
  int NetBarEntriesPerAddress;   // the same for an address on the net-bar list
  int FaceCount;                 // face pictures offered, numbered 1 to FaceCount
  int BaseSilver;                // silver in hand of a new character
  // Cost of the Argon2id hash of stored passwords.
  int PasswordHashMemory;  // KiB
  int PasswordHashPasses;
  // Password work off the loop.
  int PasswordThreads;           // 0 = the CPUs the loop leaves free (at least two)
  int PasswordQueue;             // checks and hashes waiting at most; more get a "busy" page
  int PasswordWorkPerAddress;    // of those, from one address
  // Flood control of a visitor's posts in a room: FloodBurst at once, then FloodRate a
  // minute (0 = no pacing); a post beyond that waits its turn.
  int FloodBurst;
  int FloodRate;
  int Heartbeat;  // seconds between keep-alives on an idle push stream; 0 = none
  // A broken stream opened again gets the lines it missed: each room keeps its last
  // ResumeLines lines for ResumeSeconds, and a visitor's slot stays his ResumeGrace seconds.
  int ResumeLines;
  int ResumeSeconds;
  int ResumeGrace;
  int AuctionLapse;  // minutes without a bid after which an auction ends; below 1 = never
  // Names (comma- or ";"-separated) by which operators reach AdminPort besides its admitted
  // addresses and localhost: a request naming any other host is refused (DNS rebinding).
  std::string AdminHosts;
  // The address the game's port and the rooms' ports listen on ("127.0.0.1" behind a proxy on
  // the same machine); "" = every address. (TrustedProxies is among the HttpLimits.)
  std::string ListenAddress;

  // The gathering timer's interval in milliseconds at load: (Gather_Timer + BaseInterval) x 1000.
  long long GatherTimerIntervalMs() const { return (static_cast<long long>(Gather_Timer) + BaseInterval) * 1000; }
};

// Every setting at its default, as when jade.ini is missing.
Settings DefaultSettings();

// Reads every key of section System of the file in table order. A missing file gives
// the defaults and calls note_missing (the game logs it).
Settings LoadSettings(const std::string& ini_path, const std::function<void()>& note_missing);
Settings ReadSettings(const IniFile& ini);

inline constexpr int kMaxRooms = 20;

}  // namespace jade
