// Idle rewards, leaving, and moving between rooms.
#include <climits>
#include <cmath>
#include <cstdio>

#include "chat/commands.h"
#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "game/site_figures.h"
#include "pages/page_util.h"

namespace jade {

namespace {

// Seconds times a rate of the room, in single precision as the game reckons it; beyond the
// 32-bit range it is that range's end, so that the store refuses it instead of a wrapped sum.
int64_t RewardOf(int64_t seconds, double rate) {
  // The fraction is cut off on conversion: 90 seconds at a rate of 0.25 give 22.5 and so 22.
  // Single precision also rounds large products.
  double reward = static_cast<double>(static_cast<float>(seconds) * static_cast<float>(rate));
  // Written as a negated comparison because a NaN fails every comparison and so ends up here;
  // converting it to an integer would be undefined.
  if (!(reward > -2147483648.0)) return INT32_MIN;  // also a NaN
  return reward < 2147483647.0 ? static_cast<int64_t>(reward) : INT32_MAX;
}

// A factor as the game shows it: 2, 1.5, 2.3.
std::string FactorText(float factor) {
  char buf[32];
  // %g drops trailing zeros and keeps six significant digits, which hides the float's error: 2.3f
  // is about 2.29999995 as a double but prints as 2.3.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(factor));
  return buf;
}

}  // namespace

Outcome Room::SaveIdlePoints(int slot, bool final, std::string_view word) {
  if (slot < 0 || slot >= SlotCount() || slots_[static_cast<size_t>(slot)].Free()) return {};
  Visitor& u = slots_[static_cast<size_t>(slot)];
  const Settings& s = game_.settings;
  auto failed = [] { return Outcome{.text = "调用保存点数程序时出错。", .colour = "Red", .kind = "错误"}; };
  return RunGuarded(game_, [&] { return GuardSite{"命令 " + std::string(word), u.ID}; }, failed, [&]() -> Outcome {
    int64_t now = Now();
    int64_t secs = now - u.EnterTime;
    int64_t minutes = secs / 60;
    float factor = static_cast<float>(s.Multiple);
    if (u.IsMember && s.Member) secs = static_cast<int64_t>(static_cast<float>(secs) * factor);
    if (secs <= s.SaveInterval && !final) {
      return {.text = "每次存点必须间隔" + std::to_string(s.SaveInterval) + "秒以上的时间。", .colour = "Red"};
    }
    SessionCheck session = CheckVisitorSession(game_, u.ID, u.Token, column::kRoomPort);
    if (!session.Valid() || session.row.Int(column::kRoomPort) != room_port_) {
      return {.text = "你不能保存点数，原因：重新登录江湖或同时进多个聊天室。", .kind = "保存"};
    }
    // The rates are fractions; a product beyond what a column holds is refused, not wrapped.
    int64_t silver = RewardOf(secs, config_.PaoYin) + u.ChatBonus;
    int64_t inner = RewardOf(secs, config_.PaoNei);
    CharacterChange change = Characters(game_.Db()).Change(u.ID);
    change.Add(column::kInnerForce, inner).Add(column::kExperience, minutes).Add(column::kSilver, silver);
    if (final) change.Set(column::kRoomPort, 0);
    if (change.Run() != 1) return {.text = kTooMuchText, .colour = "Red"};
    u.EnterTime = now;
    u.ChatBonus = 0;
    return {.text = "你在聊天室中" + std::to_string(secs) + "秒(会员" + FactorText(factor) + "倍)，得到经验" +
                    std::to_string(minutes) + "点，银两" + std::to_string(silver) + "两，内力" +
                    std::to_string(inner) + "点。",
            .colour = "black",
            .kind = "保存",
            .speaker = u.Name};
  });
}

Outcome Room::LeaveRoom(int slot, std::string_view word) {
  SaveIdlePoints(slot, true, word);
  Visitor& u = slots_.at(static_cast<size_t>(slot));
  if (!u.Hidden) {
    Say(Script("<script>parent.UserLeave('" + ScriptText(u.Name) + "','" + LongTimeText(game_.GetClock().NowLocal()) +
                   "'," + std::to_string(u.Level) + ")</script>",
               Audience::kRoom));
  }
  ReleaseSlot(slot);
  return {.answer = "<script>top.window.close();</script>"};
}

bool Room::PageGone(int slot, uint32_t stream_no) {
  Visitor& u = slots_.at(static_cast<size_t>(slot));
  if (u.StreamNo != stream_no) return false;  // his page is back already (a reload)
  u.LeaveAt = Now() + kPageGoneGrace;
  if (!page_gone_timer_.Enabled()) page_gone_timer_.Start();
  return true;
}

bool Room::LetGoPagesGone() {
  int64_t now = Now();
  bool any = false;
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    const Visitor& u = slots_[static_cast<size_t>(slot)];
    if (u.Free() || u.LeaveAt == 0 || now < u.LeaveAt) continue;
    LeaveRoom(slot, "关窗");  // as 退出: the idle time is paid, the room sees him leave
    any = true;
  }
  return any;
}

void Room::LetGoPageGoneOf(int character_id) {
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    const Visitor& u = slots_[static_cast<size_t>(slot)];
    if (!u.Free() && u.ID == character_id && u.LeaveAt != 0) LeaveRoom(slot, "关窗");
  }
}

void Room::LetGo(int character_id) {
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    if (!slots_[static_cast<size_t>(slot)].Free() && slots_[static_cast<size_t>(slot)].ID == character_id) {
      LeaveRoom(slot, "离开");
      return;
    }
  }
}

void Room::RunErrand(RoomErrand errand, const std::string& argument) {
  switch (errand) {
    case RoomErrand::kSelfKick: return SelfKick(argument);
    case RoomErrand::kLeave: return LetGo(std::atoi(argument.c_str()));
    case RoomErrand::kLetPageGoneGo: return LetGoPageGoneOf(std::atoi(argument.c_str()));
    case RoomErrand::kReloadSettings: return LoadRoomSettings(false);
  }
}

std::string Room::Answer(RoomQuestion question, const std::string& argument) {
  return catalog_.answer(*this, question, argument);
}

PageAnswer Room::MoveToRoom(int slot, const std::string& target_name) {
  Visitor& u = slots_.at(static_cast<size_t>(slot));
  auto refuse = [&](const std::string& text) {
    Say({.text = ScriptText(text), .colour = "Red"}, slot);
    return PageAnswer();
  };
  int change_room = game_.settings.ChangeRoom;
  if (Now() - u.EnterTime < change_room) return refuse("换房需要泡点时间" + std::to_string(change_room) + "秒。");
  if (target_name.empty()) return refuse("命令格式错，正确格式是：/换房 房间的名称。");
  const auto& names = game_.room_names;
  auto found = std::find(names.begin(), names.end(), target_name);
  if (found == names.end()) return refuse("该房间名不存在。");
  int index = static_cast<int>(found - names.begin());
  if (index + 1 == room_number_) return refuse("你要去的就是本室");
  Room* target = FindRoom(game_, index + 1);
  if (!target) return refuse("该房间名不存在。");
  if (!game_.served.ServesRoom(index + 1)) {
    TransferRefusal refusal = SendToOtherProcess(slot, *target);
    if (refusal != TransferRefusal::kNone) return refuse(TransferRefusalText(refusal, target_name));
    SayChangedRoom(slot, target_name);
    ReleaseSlot(slot);
    // The other process admits him at the new room's entry, as a room change; the page
    // keeps its style (chat<style>.htm).
    return {"<script>" + RoomAddressScript(target->RoomPort()) +
            "var s=/\\/chat(\\w*)\\.htm/.exec(top.location.pathname);"
            "top.location.href=o+'/LoginChat.xsl?Move=1&Style='+(s?s[1]:'');</script>"};
  }
  Transfer moved = target->AcceptTransfer(config_.RoomName, u);
  if (moved.refusal != TransferRefusal::kNone) return refuse(TransferRefusalText(moved.refusal, target_name));
  int new_slot = moved.slot;
  slot_states_.CopyTo(target->slot_states_, slot, new_slot);  // what the modules keep goes along
  SayChangedRoom(slot, target_name);
  ReleaseSlot(slot);
  return {"<script>" + RoomAddressScript(target->RoomPort()) +
              "parent.L.location.href=o+'/Connect.xsl';"
              "parent.I.send.action=o+'/Say.xsl';parent.I.cmd.action=o+'/Say.xsl';parent.ConnURL=o+'/Connect.xsl';"
              "</script>",
          SetCookie("cID", std::to_string(new_slot))};
}

std::string Room::RoomAddressScript(int target_port) const {
  // The new room's address from this page's own scheme, host and port (a proxy in front may
  // serve other port numbers than ours): the rooms keep their distance.
  std::string shift = std::to_string(target_port - RoomPort());
  return "var o=location.protocol+'//'+location.hostname+':'+(Number(location.port||"
         "(location.protocol=='https:'?443:80))+" + shift + ");";
}

void Room::SayChangedRoom(int slot, const std::string& target_name) {
  const Visitor& u = slots_.at(static_cast<size_t>(slot));
  std::string fragment = "<script>parent.UserChangeRoom('" + ScriptText(u.Name) + "','" +
                         LongTimeText(game_.GetClock().NowLocal()) + "','" + ScriptText(target_name) + "')</script>";
  Say(Script(fragment, u.Hidden ? Audience::kSpeaker : Audience::kRoom), slot);
}

std::string TransferRefusalText(Room::TransferRefusal refusal, const std::string& target_name) {
  using R = Room::TransferRefusal;
  switch (refusal) {
    case R::kFull: return "换房失败：因为" + target_name + "已经人满为患了。";
    case R::kLevel: return "换房失败：因为你的等级不够。";
    case R::kSameName: return "换房失败：因为该房有一个与你同名的人。";
    case R::kMembersOnly: return "换房失败：因为该房只有会员可进。";
    case R::kAddressFull: return "换房失败：因为从你的地址进入" + target_name + "的人已经太多了。";
    case R::kError: break;
    case R::kNone: return "";
  }
  return "换房失败：发生异常错误。";
}

// ---------------------------------------------------------------------------------------
// A room change to a room of another process: the row of jade_move carries the visit (his
// session token, the room he came from, his unpaid idle time) to the process that serves the
// target, which admits him at its entry (LoginChat.xsl?Move=1) as a room change.

namespace {

constexpr int kMoveSeconds = 60;  // for his browser to come to the new room

}  // namespace

Room::TransferRefusal Room::SendToOtherProcess(int slot, const Room& target) {
  const Visitor& u = slots_.at(static_cast<size_t>(slot));
  const RoomSettings& r = target.Config();
  // What the target's settings say is judged here; its slots and visitors there.
  if (u.Level > r.MaxLevel || u.Level < r.MinLevel || u.Experience < r.JinYan) return TransferRefusal::kLevel;
  if (!u.IsMember && r.ForMember) return TransferRefusal::kMembersOnly;
  return RunGuarded(
      game_, [&] { return GuardSite{"命令 换房", u.ID}; }, [] { return TransferRefusal::kError; },
      [&] {
        Database& db = game_.Db();
        std::string now = DbNowSeconds(db);
        std::string lease = "room " + std::to_string(target.RoomNumber());
        if (db.Query("select Holder from jade_lease where Name=? and Expires>" + now, {lease}).Eof()) {
          return TransferRefusal::kError;  // no process serves it now
        }
        DbTransaction tx(db);
        db.Execute("delete from jade_move where Token=? or Expires<" + now, {u.Token});
        db.Execute("insert into jade_move(Token,ID,Name,FromRoom,ToRoom,EnterTime,ChatBonus,States,Expires) "
                   "values(?,?,?,?,?,?,?,?," + now + "+?)",
                   {u.Token, u.ID, u.Name, room_number_, target.RoomNumber(), u.EnterTime, u.ChatBonus,
                    slot_states_.Pack(slot), kMoveSeconds});
        if (!u.IsGuest()) Characters(db).Set(u.ID, column::kRoomPort, target.RoomPort());
        tx.Commit();
        return TransferRefusal::kNone;
      });
}

std::optional<Room::MoveRecord> Room::TakeMoveFromOtherProcess(const std::string& token, int id) {
  Database& db = game_.Db();
  auto row = db.Query("delete from jade_move where Token=? and ID=? and ToRoom=? and Expires>" + DbNowSeconds(db) +
                          " returning FromRoom,Name,EnterTime,ChatBonus,States",
                      {token, id, room_number_});
  if (row.Eof()) return std::nullopt;
  return MoveRecord{row.Int(size_t{0}), row.Text(size_t{1}), row.Int64(size_t{2}), row.Int(size_t{3}),
                    row.Text(size_t{4})};
}

Room::Transfer Room::AcceptTransfer(const std::string& from_room, const Visitor& record) {
  if (in_use_bound_ >= SlotCount()) return {TransferRefusal::kFull};
  if (record.Level > config_.MaxLevel || record.Level < config_.MinLevel || record.Experience < config_.JinYan) {
    return {TransferRefusal::kLevel};
  }
  if (!record.IsMember && config_.ForMember) return {TransferRefusal::kMembersOnly};
  if (AddressAtEntryCap(record.Address)) return {TransferRefusal::kAddressFull};
  for (int i = 0; i < in_use_bound_; ++i) {
    if (slots_[static_cast<size_t>(i)].Name == record.Name) return {TransferRefusal::kSameName};
  }
  std::optional<int> slot = FreeSlot(SlotCount() - 1);
  if (!slot) return {TransferRefusal::kFull};
  bool entered = RunGuarded(
      game_, [&] { return GuardSite{"命令 换房", record.ID}; }, [] { return false; },
      [&] {
        Characters(game_.Db()).Set(record.ID, column::kRoomPort, room_port_);
        return true;
      });
  if (!entered) return {TransferRefusal::kError};
  Visitor& u = slots_[static_cast<size_t>(*slot)];
  u = record;
  AdmitToSlot(*slot);  // the new room's stream must come within the grace too
  u.EnterTime = record.EnterTime + game_.settings.ChangeRoom;  // a move costs unpaid idle time
  u.LastActive = Now() + 100;
  u.Socket.reset();
  if (!u.Hidden) Say(Script(ArrivalFragment(u, from_room), Audience::kRoom));
  return {TransferRefusal::kNone, *slot};
}

}  // namespace jade
