/*
 * Turns settings text into a flat map from section and key to value, and answers typed reads from
 * it. Load brings the file to wire text before Parse sees it; Parse and Find build the lookup key
 * in the same way, so names match without regard to case. Reads never fail: what is missing or
 * unusable gives the caller's default.
 */
#include "platform/ini_file.h"

#include <cctype>
#include <charconv>

#include "platform/encoding.h"
#include "platform/files.h"

namespace jade {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Unquote(const std::string& s) {
  // Both ends must carry the same quote. The caller trims first, so blanks inside the quotes
  // survive.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

}  // namespace

std::optional<IniFile> IniFile::Load(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return Parse(FileTextToWire(*bytes));
}

IniFile IniFile::Parse(const std::string& wire_text) {
  IniFile ini;
  std::string section;
  for (const std::string& raw : SplitLines(wire_text)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // For "[Main]" close is 5, so 4 characters from position 1 are taken; without a "]" the rest
      // of the line is the name.
      section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Lower(Trim(line.substr(0, eq)));
    // emplace leaves an existing entry alone, which makes the first occurrence count. Lines were
    // split at LF, so the "\n" joint cannot occur within a name. Keys ahead of any section go
    // under the empty section name.
    ini.values_.emplace(section + "\n" + key, Unquote(Trim(line.substr(eq + 1))));
  }
  return ini;
}

const std::string* IniFile::Find(const std::string& section, const std::string& key) const {
  auto it = values_.find(Lower(section) + "\n" + Lower(key));
  return it == values_.end() ? nullptr : &it->second;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int default_value) const {
  const std::string* value = Find(section, key);
  if (!value) return default_value;
  return ParseInt32(*value).value_or(default_value);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& default_value) const {
  const std::string* value = Find(section, key);
  // The default is cut to the limit too, and never in the middle of a character.
  return std::string(TruncateWire(value ? *value : default_value, kMaxTextBytes));
}

std::optional<int> ParseInt32(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts "-" but not "+", so a plus is stepped over here; "+-5" must then be
  // refused, or it would read as -5.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return std::nullopt;
  }
  if (first == last) return std::nullopt;
  int value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Overflow sets ec, and trailing text such as the "x" in "12x" leaves ptr short of last.
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

}  // namespace jade
