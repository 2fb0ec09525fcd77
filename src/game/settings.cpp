#include "game/settings.h"

#include <algorithm>
#include <variant>

#include "platform/ini_file.h"

namespace jade {

namespace {

// The kind decides both the conversion and the member type ReadKey expects: int for kInteger, bool
// for kFlag, double for kTenths and std::string for the others. A new kind needs its own case in
// ReadKey.
enum class Kind {
  kInteger,
  kFlag,
  kText,
  kIntegerAsText,   // YaoPinNumber
  kTenths,          // Multiple
  kCommaWrapped,    // Scout: "," + value + "," unless empty
  kSemicolonWrapped,  // ProtectMP: ";" + value + ";" always
  kDirectory,       // used as a plain prefix, so it ends with "/"
};

using Field = std::variant<int Settings::*, bool Settings::*, std::string Settings::*, double Settings::*>;

// The default is held as text for every kind and goes through the same conversion as a value from
// the file, so it is written in the file's form: "20" for a kTenths key means 2.0.
struct Key {
  const char* name;
  Kind kind;
  const char* default_value;
  Field field;
};

// The name is used twice, as the key's text and as the member, so renaming a Settings member here
// also renames its key in the ini file. JADE_INT(Rooms, 3) becomes Key{"Rooms", Kind::kInteger,
// "3", &Settings::Rooms}.
#define JADE_INT(name, def) Key{#name, Kind::kInteger, #def, &Settings::name}
#define JADE_FLAG(name, def) Key{#name, Kind::kFlag, #def, &Settings::name}
// Here def is not turned into text as in the other two macros, so it must already be a string
// literal.
#define JADE_TEXT(name, def) Key{#name, Kind::kText, def, &Settings::name}

// Section System of jade.ini, in reading order.
const Key kKeys[] = {
    JADE_INT(Witting, 10000),
    JADE_INT(Fake, 10000),
    JADE_INT(MsgBoxType, 0),
    JADE_INT(PageSize, 15),
    JADE_TEXT(AD, ""),
    JADE_INT(GongJi_TYPE, 5),
    JADE_INT(GongZiDate, 6),
    JADE_INT(Qu_Result, 1000),
    JADE_INT(BaseInterval, 60),
    JADE_FLAG(DianXueOnlyMember, 1),
    JADE_INT(MaxYield, 200),
    JADE_FLAG(TempMember, 1),
    Key{"LogDir", Kind::kDirectory, "", &Settings::LogDir},
    Key{"YaoPinNumber", Kind::kIntegerAsText, "10", &Settings::YaoPinNumber},
    JADE_INT(Gather_Timer, 180),
    JADE_INT(MakeMoney, 90),
    JADE_INT(ChangeWork, 0),
    JADE_FLAG(Register, 0),
    JADE_INT(AutoOnTop, 1),
    JADE_TEXT(Guest_Name, "Guest"),
    JADE_FLAG(GuestLogin, 0),
    JADE_INT(WG_Base, 10),
    JADE_INT(WG_Max_Length, 50),
    JADE_INT(WP_Max_Length, 50),
    JADE_INT(GetIP_Length, 3),
    JADE_INT(ChangeRoom, 60),
    JADE_INT(Serai, 100),
    JADE_INT(ReKill, 100),
    JADE_INT(Kill, 200),
    JADE_INT(Repute, 100000),
    Key{"Scout", Kind::kCommaWrapped, "", &Settings::Scout},
    JADE_TEXT(Date, "Now()"),
    JADE_TEXT(Login, "N4=(N1+N2)/2000+N5/50-abs(N12*50)"),
    JADE_TEXT(Message, "请大家保护好自己的帐号，不要随便把密码告诉别人。"),
    JADE_TEXT(PowerAdmin, "高级管理员"),
    JADE_TEXT(BaseSM, "0"),
    JADE_TEXT(GetID, "500"),
    Key{"WWWDir", Kind::kDirectory, "www/", &Settings::WWWDir},
    Key{"INCDir", Kind::kDirectory, "inc/", &Settings::INCDir},
    Key{"ProtectMP", Kind::kSemicolonWrapped, "高级管理员;管理员;六扇门", &Settings::ProtectMP},
    JADE_TEXT(ID_Delete, "3"),
    JADE_INT(Pwd_Max_Length, 10),
    JADE_INT(SF_Max_Length, 10),
    JADE_INT(ShouLie, 1000),
    JADE_INT(Look, 0),
    JADE_INT(SendTitle, 1000),
    JADE_INT(GetIP, 10),
    Key{"Multiple", Kind::kTenths, "20", &Settings::Multiple},
    JADE_INT(DianXueNL, 2000),
    JADE_INT(DianXueWG, 50),
    JADE_INT(JieXueWG, 50),
    JADE_INT(TouQianDJC, 100),
    JADE_INT(NewUser, 10),
    JADE_FLAG(tick, 1),
    JADE_FLAG(Member, 1),
    JADE_INT(ReName, 0),
    JADE_INT(ShuChu, 2000),
    JADE_INT(ReLife, 10000),
    JADE_INT(MaxNL, 1000),
    JADE_INT(MaxSM, 5000),
    JADE_INT(SaveInterval, 60),
    JADE_INT(CreateWG, 1000),
    JADE_INT(SetGongZi, 1),
    JADE_INT(GetGongZi, 500),
    JADE_INT(PerGongZi, 11),
    JADE_INT(Sex, 5000),
    JADE_INT(Face, 2000),
    JADE_INT(Bank, 1),
    JADE_INT(ShowDate, 10),
    JADE_TEXT(DSN, "JADE50"),
    JADE_TEXT(UID, ""),
    JADE_TEXT(PWD, ""),
    JADE_INT(AdminPort, 0),
    Key{"ADMDir", Kind::kDirectory, "", &Settings::ADMDir},
    JADE_TEXT(EnabledIP, ""),
    JADE_TEXT(AdminSqlDSN, ""),
    JADE_INT(AdminStatementSeconds, 10),
    // Our own keys.
    JADE_INT(Rooms, 3),
    JADE_INT(RoomSlots, 200),
    JADE_TEXT(SqliteSynchronous, "FULL"),
    JADE_INT(MaxRequestHead, 8192),
    JADE_INT(RequestHeadTimeout, 20),
    JADE_INT(MaxPostBody, 65536),
    JADE_INT(MaxSayBody, 4096),
    JADE_INT(IdleTimeout, 75),
    JADE_INT(MaxConnectionsPerAddress, 256),
    JADE_INT(NetBarConnectionsPerAddress, 1024),
    JADE_INT(MaxConnections, 0),
    JADE_INT(MaxSessionFailures, 20),
    JADE_INT(EntryGrace, 20),
    JADE_INT(MaxGuestsPerAddress, 3),
    JADE_INT(MaxEntriesPerAddress, 16),
    JADE_INT(NetBarEntriesPerAddress, 200),
    JADE_INT(FaceCount, 16),
    JADE_INT(BaseSilver, 0),
    JADE_INT(MaxSendQueue, 1048576),
    JADE_INT(ReceiveRatePerAddress, 16384),
    JADE_INT(PasswordHashMemory, 19456),
    JADE_INT(PasswordHashPasses, 2),
    JADE_INT(PasswordThreads, 0),
    JADE_INT(PasswordQueue, 64),
    JADE_INT(PasswordWorkPerAddress, 3),
    JADE_INT(FloodBurst, 5),
    JADE_INT(FloodRate, 60),
    JADE_INT(Heartbeat, 20),
    JADE_INT(ResumeLines, 500),
    JADE_INT(ResumeSeconds, 300),
    JADE_INT(ResumeGrace, 60),
    JADE_INT(AuctionLapse, 10),
    JADE_TEXT(AdminHosts, ""),
    JADE_TEXT(TrustedProxies, ""),
    JADE_TEXT(ListenAddress, ""),
};

#undef JADE_INT
#undef JADE_FLAG
#undef JADE_TEXT

constexpr const char* kSection = "System";

// Kind and field must agree: std::get throws bad_variant_access when the variant holds a different
// member type, and the compiler does not catch such a table row.
void ReadKey(const IniFile& ini, const Key& key, Settings& s) {
  // Worked out for every key, but used just by the number kinds; a default that is not a number,
  // such as "www/", gives 0 here without harm.
  int int_default = ParseInt32(key.default_value).value_or(0);
  switch (key.kind) {
    case Kind::kInteger:
      s.*std::get<int Settings::*>(key.field) = ini.ReadInteger(kSection, key.name, int_default);
      break;
    case Kind::kFlag:
      // Any number but 0 switches a flag on, so 2 and -1 count as true.
      s.*std::get<bool Settings::*>(key.field) = ini.ReadInteger(kSection, key.name, int_default) != 0;
      break;
    case Kind::kText:
      s.*std::get<std::string Settings::*>(key.field) = ini.ReadString(kSection, key.name, key.default_value);
      break;
    case Kind::kIntegerAsText:
      // Reading a number and writing it back normalises the text, so the string member holds a
      // plain decimal integer.
      s.*std::get<std::string Settings::*>(key.field) =
          std::to_string(ini.ReadInteger(kSection, key.name, int_default));
      break;
    case Kind::kTenths:
      s.*std::get<double Settings::*>(key.field) = ini.ReadInteger(kSection, key.name, int_default) * 0.1;
      break;
    case Kind::kCommaWrapped: {
      std::string value = ini.ReadString(kSection, key.name, key.default_value);
      // "a,b" becomes ",a,b,", so a search for ",a," matches a whole entry and not part of a
      // longer one. An empty value stays empty rather than becoming ",,".
      s.*std::get<std::string Settings::*>(key.field) = value.empty() ? value : "," + value + ",";
      break;
    }
    case Kind::kSemicolonWrapped:
      // Unlike the comma form, an empty value is wrapped too and gives ";;".
      s.*std::get<std::string Settings::*>(key.field) = ";" + ini.ReadString(kSection, key.name, key.default_value) + ";";
      break;
    case Kind::kDirectory: {
      std::string value = ini.ReadString(kSection, key.name, key.default_value);
      // "www" becomes "www/", while a value that already ends in a slash or backslash is kept. An
      // empty value stays empty, since adding "/" would turn it into the root directory; testing
      // for it first also keeps back() off an empty string.
      if (!value.empty() && value.back() != '/' && value.back() != '\\') value += '/';
      s.*std::get<std::string Settings::*>(key.field) = value;
      break;
    }
  }
}

}  // namespace

Settings ReadSettings(const IniFile& ini) {
  // The braces clear the members first, so one without a row in kKeys does not hold an
  // indeterminate value.
  Settings s{};
  for (const Key& key : kKeys) ReadKey(ini, key, s);
  // The limits come after the whole table has been read, so they hold for defaults and file values
  // alike: Rooms 0 becomes 1, RoomSlots 2 becomes 3 and 20000 becomes 10000. The other numbers are
  // taken as read.
  s.Rooms = std::clamp(s.Rooms, 1, kMaxRooms);
  s.RoomSlots = std::clamp(s.RoomSlots, 3, 10000);
  return s;
}

Settings DefaultSettings() { return ReadSettings(IniFile()); }

Settings LoadSettings(const std::string& ini_path, const std::function<void()>& note_missing) {
  auto ini = IniFile::Load(ini_path);
  if (!ini) {
    // The callback may be left empty; calling an empty std::function would throw
    // bad_function_call. It runs before the defaults are returned, and a missing file is not an
    // error for the caller.
    if (note_missing) note_missing();
    return DefaultSettings();
  }
  return ReadSettings(*ini);
}

}  // namespace jade
