#include "host/serve_list.h"

#include <charconv>

namespace jade {

std::optional<ServeList> ServeList::Parse(std::string_view text, std::string* error) {
  ServeList out{false, false, false, {}};
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view word = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int room = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), room);
    if (word == "game") {
      out.game = true;
    } else if (word == "admin") {
      out.admin = true;
    } else if (ec == std::errc() && end == word.data() + word.size() && room >= 1) {
      out.rooms.insert(room);
    } else {
      *error = "--serve takes game, admin and room numbers separated by commas, not \"" + std::string(word) + "\"";
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace jade
