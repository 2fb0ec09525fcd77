// The open connections of every HTTP service of the process (the game port, each room,
// the administration port) counted against one limit, since all of them draw on the
// process's descriptors. At the limit a newcomer takes the place of the connection that
// has been idle longest; push streams and connections in the middle of a request are
// never idle here. Also keeps limit notices to one a minute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/tcp_service.h"

namespace jade {

struct HttpLimits;

class ConnectionRegistry {
 public:
  // Descriptors kept free for files, the database and the listening sockets when
  // MaxConnections is 0.
  static constexpr size_t kDescriptorReserve = 256;

  // A connection's place in the registry; it leaves when this is destroyed.
  class Entry {
   public:
    Entry() = default;
    ~Entry() { Leave(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    // Idle connections may be closed to make room, those idle longest first; an entry
    // set idle again counts as idle from now.
    void SetIdle(bool idle);
    void Leave();

   private:
    friend class ConnectionRegistry;
    ConnectionRegistry* registry_ = nullptr;
    Connection* connection_ = nullptr;
    bool idle_ = false;
    std::list<Entry*>::iterator idle_position_;
  };

  enum class Admission { kAdmitted, kAdmittedInPlaceOfIdle, kRefused };

  // MaxConnections is read at each admission, so an operator's reload changes it at once.
  // The registry must outlive every service it is handed to.
  explicit ConnectionRegistry(const HttpLimits& limits);
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // Counts a new connection in (as idle); at the limit the longest-idle connection is
  // closed first, and without one the newcomer is refused (entry stays outside).
  Admission Admit(Connection& connection, Entry& entry);
  size_t Count() const { return count_; }
  size_t Limit() const;

  // True at most once a minute per key: a limit is logged when it bites, not for each
  // connection it turns away.
  bool NoticeDue(const std::string& key, int64_t now_us);

 private:
  void Release(Entry& entry);

  const HttpLimits& limits_;
  size_t descriptor_limit_;
  size_t count_ = 0;
  std::list<Entry*> idle_;  // longest idle first
  std::unordered_map<std::string, int64_t> last_notice_us_;
};

}  // namespace jade
