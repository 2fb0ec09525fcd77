// Database text as wire text, the short recurring conversions kept.
#include "db/wire_text.h"

#include <functional>
#include <unordered_map>

#include "platform/encoding.h"

namespace jade {

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace

std::string CachedWireText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (utf8.size() > 32) return Utf8ToWire(utf8);
  static std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> cache;  // the loop thread only
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 8192) cache.clear();
  return cache.emplace(std::string(utf8), Utf8ToWire(utf8)).first->second;
}

}  // namespace jade
