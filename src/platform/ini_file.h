// Reading of sectioned key=value settings files with the private-profile rules: section
// and key names match without regard to case, the first occurrence counts, a value is
// trimmed and loses one pair of enclosing quotes; an integer that is missing or not a
// number gives its default; texts are cut to 255 bytes.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace jade {

class IniFile {
 public:
  IniFile() = default;  // an empty file: every read gives its default
  // Parses the file (GB2312, or UTF-8 which is converted); nullopt when it is missing.
  static std::optional<IniFile> Load(const std::string& path);
  static IniFile Parse(const std::string& wire_text);

  int ReadInteger(const std::string& section, const std::string& key, int default_value) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) const;

  static constexpr size_t kMaxTextBytes = 255;

 private:
  const std::string* Find(const std::string& section, const std::string& key) const;
  std::map<std::string, std::string> values_;  // "section\nkey" in lower case -> value
};

// A text as a whole decimal integer within 32 bits (optional sign, no blanks).
std::optional<int> ParseInt32(const std::string& text);

}  // namespace jade
