// libFuzzer target: a settings file of arbitrary bytes, read back through IniFile. The
// sections and keys asked for are the names the file itself seems to hold (and their
// changes of case), so that found and missing keys both come up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Flip(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string wire = jade::FileTextToWire(bytes);
  jade::IniFile ini = jade::IniFile::Parse(wire);

  std::vector<std::string> sections{""}, keys;
  for (const std::string& line : jade::SplitLines(wire)) {
    if (keys.size() > 24) break;
    size_t at = line.find_first_of("[=");
    if (at == std::string::npos) continue;
    if (line[at] == '[') sections.push_back(line.substr(at + 1, line.find(']', at) - at - 1));
    else keys.push_back(line.substr(0, at));
  }
  keys.push_back("");
  if (sections.size() > 8) sections.resize(8);
  for (const std::string& section : sections) {
    for (const std::string& key : keys) {
      std::string text = ini.ReadString(section, key, "\xd6\xd0");
      // Texts keep within the limit and never end inside a double-byte character.
      Check(text.size() <= jade::IniFile::kMaxTextBytes);
      Check(jade::TruncateWire(text, text.size()).size() == text.size());
      Check(ini.ReadString(Flip(section), Flip(key), "\xd6\xd0") == text);
      int n = ini.ReadInteger(section, key, -7);
      Check(n == ini.ReadInteger(Flip(section), Flip(key), -7));
      if (n != -7) Check(jade::ParseInt32(std::to_string(n)) == n);
    }
  }
  jade::IniFile::Parse(bytes);  // bytes that were never converted
  return 0;
}
