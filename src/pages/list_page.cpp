#include "pages/list_page.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "db/game_data.h"
#include "platform/ini_file.h"

namespace jade {

const std::string& TablePiece(const Game& game, TableLine line) {
  const auto& lines = game.definitions.WorkList;
  size_t n = static_cast<size_t>(line);
  if (n >= lines.size()) throw std::runtime_error("table.txt has no line " + std::to_string(n));
  return lines[n];
}

const std::string& TablePieceOrEmpty(const Game& game, TableLine line) {
  static const std::string kEmpty;
  const auto& lines = game.definitions.WorkList;
  size_t n = static_cast<size_t>(line);
  return n < lines.size() ? lines[n] : kEmpty;
}

ListPage PageOfList(size_t count, int requested_page, int page_size) {
  if (page_size < 1) throw std::runtime_error("PageSize is below 1");
  size_t size = static_cast<size_t>(page_size);
  ListPage p;
  // With 45 rows and a size of 20, last is 2; a request for page 7 is clamped to 2 and skips 40
  // rows, leaving 5. A negative request gives page 0.
  p.last = static_cast<int>(std::min<size_t>(count / size, INT32_MAX));
  p.page = std::clamp(requested_page, 0, p.last);
  p.skip = static_cast<size_t>(p.page) * size;
  p.limit = size;
  return p;
}

namespace {

constexpr std::string_view kGap = "　";  // a full-width blank after each part

// query_start goes into the unquoted attribute as it stands, so it must already be encoded and end
// in "?" or "&".
std::string Link(std::string_view query_start, int page, std::string_view label) {
  return "<A HREF=" + std::string(query_start) + "Page=" + std::to_string(page) + ">" + std::string(label) + "</A>";
}

// A link when the page is there to go to, else the bare label; followed by the gap.
std::string Step(bool offered, std::string_view query_start, int page, std::string_view label) {
  return (offered ? Link(query_start, page, label) : std::string(label)) + std::string(kGap);
}

}  // namespace

std::string BuildPager(std::string_view query_start, int page, int last_page, std::string_view count_phrase) {
  bool back = page >= 1, forward = page < last_page;
  return Step(back, query_start, 0, "第一页") + Step(back, query_start, page - 1, "上一页") +
         Step(forward, query_start, page + 1, "下一页") + Step(forward, query_start, last_page, "最后一页") + "第" +
         std::to_string(page + 1) + "页/共" + std::to_string(last_page + 1) + "页 " + std::string(count_phrase);
}

std::string ListOpening(const Game& game, std::string_view heading) {
  return TablePiece(game, TableLine::kTable) + TablePiece(game, TableLine::kHeadingRow) + std::string(heading);
}

ResultSet RowsOfIdList(Game& game, std::string_view select_from, std::string_view list) {
  std::vector<DbParam> ids;
  for (const std::string& item : ListItems(list)) {
    if (auto id = ParseInt32(item)) ids.emplace_back(*id);
  }
  // Without this return, the length below would wrap around for zero ids.
  if (ids.empty()) return {};
  // Three ids give five characters, and every even position becomes a mark: "?,?,?".
  std::string marks(ids.size() * 2 - 1, ',');
  for (size_t i = 0; i < marks.size(); i += 2) marks[i] = '?';
  return game.Db().Query(std::string(select_from) + " where ID in(" + marks + ") order by ID", ids);
}


}  // namespace jade
