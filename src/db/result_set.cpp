// A result's values read by column name or position, converted and saturated as asked.
#include "db/result_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace jade {

namespace {

int64_t SaturatedFromDouble(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// name is lower case already.
bool SameName(const std::string& name, std::string_view column) {
  if (name.size() != column.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != AsciiLower(column[i])) return false;
  }
  return true;
}

uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
  return h;
}

}  // namespace

ResultSet::ResultSet(std::vector<std::string> column_names, std::vector<std::vector<DbValue>> rows)
    : names_(std::move(column_names)), rows_(std::move(rows)) {
  for (auto& name : names_) {
    for (char& c : name) c = AsciiLower(c);
  }
}

bool ResultSet::HasColumn(std::string_view name) const {
  for (auto& n : names_) {
    if (SameName(n, name)) return true;
  }
  return false;
}

size_t ResultSet::Position(std::string_view column) const {
  // A small open-addressing index of the names, made at the first lookup: pages read many
  // columns of wide rows.
  constexpr size_t kSlots = sizeof(index_) / sizeof(index_[0]);
  if (!indexed_ && names_.size() < kSlots / 2) {
    std::fill(std::begin(index_), std::end(index_), static_cast<uint16_t>(0xFFFF));
    for (size_t i = 0; i < names_.size(); ++i) {
      size_t slot = NameHash(names_[i]) % kSlots;
      while (index_[slot] != 0xFFFF) slot = (slot + 1) % kSlots;
      index_[slot] = static_cast<uint16_t>(i);
    }
    indexed_ = true;
  }
  if (indexed_) {
    for (size_t slot = NameHash(column) % kSlots; index_[slot] != 0xFFFF; slot = (slot + 1) % kSlots) {
      if (SameName(names_[index_[slot]], column)) return index_[slot];
    }
  } else {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (SameName(names_[i], column)) return i;
    }
  }
  throw DbError("no column " + std::string(column) + " in the result");
}

const DbValue& ResultSet::At(size_t position) const {
  if (current_ >= rows_.size()) throw DbError("read past the last row of a result");
  if (position >= rows_[current_].size()) throw DbError("no such column position in the result");
  return rows_[current_][position];
}

std::string ResultSet::Text(size_t position) const {
  const DbValue& v = At(position);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15) return std::to_string(static_cast<long long>(*d));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return "";
}

void ResultSet::AppendText(std::string& out, std::string_view column) const {
  const DbValue& v = At(Position(column));
  if (auto* text = std::get_if<std::string>(&v)) {
    out += *text;
  } else if (auto* i = std::get_if<long long>(&v)) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *i);
    out.append(buf, end);
  } else {
    out += Text(Position(column));
  }
}

int64_t ResultSet::Int64(size_t position) const {
  const DbValue& v = At(position);
  if (auto* i = std::get_if<long long>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return SaturatedFromDouble(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
    if (ec == std::errc() && ptr == s->data() + s->size()) return value;
    return SaturatedFromDouble(std::strtod(s->c_str(), nullptr));
  }
  return 0;
}

int32_t ResultSet::Int(size_t position) const {
  int64_t v = Int64(position);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double ResultSet::Double(size_t position) const {
  const DbValue& v = At(position);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0.0;
}

}  // namespace jade
