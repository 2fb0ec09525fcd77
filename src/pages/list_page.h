// What every list page shares: the HTML pieces of table.txt, the paging rule and the
// navigation line under a paged list (BuildPager).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

// The lines of table.txt by what they open. A table.txt without the line is an error, so
// the page answers with its own failure text.
enum class TableLine : size_t { kTable = 0, kHeadingRow = 1, kBodyRow = 2 };
const std::string& TablePiece(const Game& game, TableLine line);
// The same, or "" when table.txt is short: the status sheet and the rankings show without it.
const std::string& TablePieceOrEmpty(const Game& game, TableLine line);

// Which rows a paged list shows. Pages count from 0; the last page is count / PageSize,
// so a list of exactly PageSize rows has a second, empty page.
struct ListPage {
  int page = 0;
  int last = 0;
  size_t skip = 0;   // rows before the page
  size_t limit = 0;  // rows on a page at most
};
// A PageSize below 1 is an error (the page's failure text), never a division by zero.
ListPage PageOfList(size_t count, int requested_page, int page_size);

// The navigation line: first, previous, next and last page, then "第n页/共m页 " and the
// count phrase. query_start begins each link's query ("?L=药品&", or "?").
std::string BuildPager(std::string_view query_start, int page, int last_page, std::string_view count_phrase);

// The opening of a list: table.txt's table and heading row, then the heading cells.
std::string ListOpening(const Game& game, std::string_view heading);
// One cell of a row: "<td>" and the text.
inline std::string Cell(std::string_view text) { return "<td>" + std::string(text); }

// The rows of an id list (Y.C10, Y.C20: "0,12,15") by `select_from` ("select ID,C2 from F"),
// each id once, in the order of ID; the ids are bound one by one and entries that are not
// numbers are passed over.
ResultSet RowsOfIdList(Game& game, std::string_view select_from, std::string_view list);

}  // namespace jade
