/*
 * Reads the definition files into a Definitions and looks up leader identities in it. Each file
 * passes through LoadLines, which turns its bytes into wire text, checks that text and splits it
 * into lines. Fields are filled as the files are read, so when one fails the earlier fields are
 * already changed; a caller that wants all or nothing passes a copy.
 */
#include "game/definitions.h"

#include <algorithm>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

// Text is UTF-8 or GB18030 without NUL bytes; anything else is a damaged or wrong file.
bool IsGb18030Text(std::string_view s) {
  // The cast matters where char is signed: 0x81 would compare as -127 and no lead byte would
  // match.
  auto in = [&s](size_t k, int low, int high) {
    auto c = static_cast<unsigned char>(s[k]);
    return c >= low && c <= high;
  };
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\0') return false;
    if (in(i, 0x01, 0x7F)) {
      i += 1;
    } else if (i + 1 < s.size() && in(i, 0x81, 0xFE) && (in(i + 1, 0x40, 0x7E) || in(i + 1, 0x80, 0xFE))) {
      // The second byte decides the length: 0x30 to 0x39 is outside both two-byte ranges, so such
      // a pair falls through to the four-byte form.
      i += 2;
    } else if (i + 3 < s.size() && in(i, 0x81, 0xFE) && in(i + 1, 0x30, 0x39) && in(i + 2, 0x81, 0xFE) &&
               in(i + 3, 0x30, 0x39)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> LoadLines(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) throw DefinitionFileError(path);
  std::string wire = FileTextToWire(*bytes);
  if (!IsGb18030Text(wire)) throw DefinitionFileError(path, "the definition file " + path + " is not text");
  return SplitLines(wire);
}

std::string JoinWithCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

void LoadDefinitionFiles(const std::string& inc_dir, Definitions& defs,
                         const std::function<void(const std::string&)>& log) {
  auto sell = LoadLines(inc_dir + "sell.txt");
  for (size_t i = 1; i <= 6 && i < sell.size(); ++i) {
    std::string line = sell[i];
    // On a blank line the search gives npos and the whole line goes; the next erase then starts at
    // npos + 1, which is 0, and is harmless.
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t") + 1);
    defs.MaterialPrices[i] = ParseInt32(line).value_or(100);
  }

  auto header = LoadLines(inc_dir + "Html_H.txt");
  defs.PageHeader = JoinWithCrLf(header);
  defs.PageFooter = JoinWithCrLf(LoadLines(inc_dir + "Html_B.txt"));
  log(" 读入HTML页面定义。");

  defs.WorkList = LoadLines(inc_dir + "table.txt");
  log(" 读入表格HTML定义。");

  defs.LeaderIdentityList = LoadLines(inc_dir + "boss.txt");
  log(" 读入掌门身份定义。");

  defs.EffectList = LoadLines(inc_dir + "style.txt");
  log(" 读入特效定义。");

  defs.FishList = LoadLines(inc_dir + "fish.txt");
  log(" 读入鱼类定义。");
}

bool IsLeaderIdentity(const Definitions& defs, std::string_view identity) {
  return std::find(defs.LeaderIdentityList.begin(), defs.LeaderIdentityList.end(), identity) !=
         defs.LeaderIdentityList.end();
}

}  // namespace jade
