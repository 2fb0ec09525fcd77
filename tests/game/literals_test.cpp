// Every string literal of the server's sources is sent as GB18030 bytes (they compile with
// -fexec-charset=GB18030); a character outside GBK would go out in a four-byte form that a
// GB2312 page shows as garbage. So each literal must convert to GBK.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace jade {
namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The string literals of a C++ source text, as written (escapes left alone); comments,
// character literals and raw strings' delimiters are passed over.
std::vector<std::string> StringLiterals(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '"' && (i == 0 || !std::isalnum(Byte(text[i - 1])))) {
      size_t open = text.find('(', i + 2);
      std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
      size_t end = text.find(closing, open);
      out.push_back(text.substr(open + 1, end - open - 1));
      i = end + closing.size();
    } else if (text[i] == '\'' && i > 0 && std::isxdigit(Byte(text[i - 1]))) {
      ++i;  // a digit separator: 250'000
    } else if (text[i] == '"' || text[i] == '\'') {
      char quote = text[i];
      size_t j = i + 1;
      while (j < text.size() && text[j] != quote) j += text[j] == '\\' ? 2 : 1;
      if (quote == '"') out.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// A u8"" literal as bytes (the other literals here are compiled to GB18030).
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool ConvertsToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string in = utf8;
  std::vector<char> out(in.size() * 2 + 4);
  char* src = in.data();
  char* dst = out.data();
  size_t left = in.size(), room = out.size();
  bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok;
}

TEST(Literals, TheSimpleCasesAreFound) {
  auto found = StringLiterals("a = \"x\\\"y\"; // \"no\"\n/* \"no\" */ c = '\"'; n = 250'000; d = R\"js(q\"r)js\";");
  EXPECT_EQ(found, (std::vector<std::string>{"x\\\"y", "q\"r"}));
  EXPECT_TRUE(ConvertsToGbk(Utf8(u8"集市·药品倫呯")));
  EXPECT_FALSE(ConvertsToGbk(Utf8(u8"集市・药品")));  // U+30FB
}

TEST(Literals, EveryLiteralOfTheServerIsWithinGbk) {
  namespace fs = std::filesystem;
  fs::path src = fs::path(JADE_SITE_DIR).parent_path() / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    auto text = ReadWholeFile(entry.path().string());
    ASSERT_TRUE(text) << entry.path();
    for (const std::string& literal : StringLiterals(*text)) {
      EXPECT_TRUE(ConvertsToGbk(literal)) << entry.path().string() << ": \"" << literal << "\"";
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace jade
