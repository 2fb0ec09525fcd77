// The desktop dialect translated (top N, Now(), #date# literals, placeholders) and the statement-text tests.
#include "db/dialect.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/clock.h"

namespace jade {

namespace {

bool StartsWithWordAt(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  }
  size_t end = i + word.size();
  return end == s.size() || !(std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_');
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Turns "select top N rest" into "select rest LIMIT N"; other texts are returned as they are.
std::string TranslateTop(const std::string& sql) {
  size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos || !StartsWithWordAt(sql, i, "select")) return sql;
  size_t j = sql.find_first_not_of(" \t\r\n", i + 6);
  if (j == std::string::npos || !StartsWithWordAt(sql, j, "top")) return sql;
  size_t k = sql.find_first_not_of(" \t\r\n", j + 3);
  size_t digits_end = k;
  while (digits_end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits_end]))) ++digits_end;
  if (k == std::string::npos || digits_end == k) return sql;
  std::string count = sql.substr(k, digits_end - k);
  std::string rest = sql.substr(digits_end);
  size_t end = rest.find_last_not_of(" \t\r\n;");
  rest = end == std::string::npos ? "" : rest.substr(0, end + 1);
  return sql.substr(0, i + 6) + rest + " LIMIT " + count;
}

}  // namespace

std::string TranslateDialect(std::string_view sql, const Clock& clock, bool has_params, bool* used_now,
                             std::string_view placeholder) {
  if (used_now) *used_now = false;
  std::string text = TranslateTop(std::string(sql));
  std::string out;
  out.reserve(text.size() + 16);
  int number = 0;
  bool in_quote = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      in_quote = !in_quote;  // a doubled quote toggles twice and stays inside
      out += c;
      continue;
    }
    if (in_quote) {
      out += c;
      continue;
    }
    if (has_params && c == '?') {
      out += placeholder;
      out += std::to_string(++number);
      continue;
    }
    if (c == '#') {
      // A date literal, #2026-12-14 22:10#, as the day number it stands for.
      size_t close = text.find('#', i + 1);
      std::optional<double> day;
      if (close != std::string::npos && close - i > 1 && close - i <= 21) {
        day = DayNumberFromText(std::string_view(text).substr(i + 1, close - i - 1));
      }
      if (day) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "(%.17g)", *day);
        out += buf;
        i = close;
        continue;
      }
    }
    if ((c == 'n' || c == 'N') && (i == 0 || !IsWordChar(text[i - 1])) && StartsWithWordAt(text, i, "now")) {
      size_t j = text.find_first_not_of(" \t", i + 3);
      if (j != std::string::npos && text[j] == '(') {
        size_t k = text.find_first_not_of(" \t", j + 1);
        if (k != std::string::npos && text[k] == ')') {
          char buf[48];
          std::snprintf(buf, sizeof buf, "(%.17g)", clock.NowDayNumber());  // exact: compares equal to now
          out += buf;
          if (used_now) *used_now = true;
          i = k;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

bool IsSelect(std::string_view sql) {
  size_t start = sql.find_first_not_of(" \t\r\n(");
  return start != std::string_view::npos && StartsWithWordAt(sql, start, "select");
}

bool SeveralStatements(std::string_view sql) {
  bool in_quote = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '\'') in_quote = !in_quote;
    if (in_quote || sql[i] != ';') continue;
    if (sql.find_first_not_of(" \t\r\n;", i) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace jade
