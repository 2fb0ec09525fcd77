/*
 * Tests texts against their byte limits and edits id lists on one shared rule: an entry is a comma
 * plus its id, so whatever precedes the first comma is never an entry.
 */
#include "db/game_data.h"

namespace jade {

std::string TooLongText(std::initializer_list<StoredText> texts) {
  for (const StoredText& t : texts) {
    if (t.text.size() > t.limit) {
      return std::string(t.what) + "太长了，最多" + std::to_string(t.limit) + "个字节（" + std::to_string(t.limit / 2) +
             "个汉字）。";
    }
  }
  return "";
}

bool IsAccountEndMarker(std::string_view stored_password) {
  for (const char* marker : kAccountEndMarkers) {
    if (stored_password == marker) return true;
  }
  return false;
}

bool RemoveListItem(std::string& list, std::string_view item) {
  if (item.empty()) return false;
  // The added comma lets the last entry match as well, and commas on both sides keep 5 from
  // matching inside 15.
  std::string haystack = list + ",";
  std::string needle = "," + std::string(item) + ",";
  size_t pos = haystack.find(needle);
  if (pos == std::string::npos) return false;
  // Leaves the closing comma, which starts the next entry: for 15 in "0,12,15,15" the match is at
  // 4 and three characters go.
  list.erase(pos, needle.size() - 1);
  return true;
}

std::vector<std::string> ListItems(std::string_view list) {
  std::vector<std::string> items;
  size_t pos = list.find(',');
  while (pos != std::string_view::npos) {
    size_t next = list.find(',', pos + 1);
    items.emplace_back(list.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    pos = next;
  }
  return items;
}

int CountListItem(std::string_view list, std::string_view item) {
  int count = 0;
  for (const auto& entry : ListItems(list)) count += entry == item;
  return count;
}

std::string AppendListItem(std::string_view list, std::string_view item) {
  return std::string(list) + "," + std::string(item);
}

}  // namespace jade
