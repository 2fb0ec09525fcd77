#include "game/page_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/settings.h"
#include "test_support.h"

namespace jade {
namespace {

std::string CrLfLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out += text.substr(start, end - start) + "\r\n";
    start = end + 1;
  }
  return out;
}

TEST(BuildMessagePage, TheWholePageByteForByte) {
  Settings settings = DefaultSettings();
  std::string expected = CrLfLines(R"page(<html>
<head>
<title>提示信息</title>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<link rel='stylesheet' type='text/css' href='style.css'>
</head>
<body bgcolor=#FFf4C4 leftmargin=0 topmargin=0>
<table width="100%" border="0" height="100%">
<tr align="center">
<td>
<table border="1" bordercolorlight="000000" bordercolordark="FFFFFF" cellspacing="0" bgcolor="E0E0E0">
<tr>
<td>
<table border="0" bgcolor="#0099FF" cellspacing="0" cellpadding="2" width="350">
<tr>
<td width="342"><font color="FFFFFF">¤错误</font></td>
<td width="18">
<table border="1" bordercolorlight="666666" bordercolordark="FFFFFF" cellpadding="0" bgcolor="E0E0E0" cellspacing="0" width="18">
<tr>
<td width="16"><b><a href="javascript:window.close()" title="关闭"><font color="000000">×</font></a></b></td>
</tr>
</table>
</td>
</tr>
</table>
<table border="0" width="350" cellpadding="4">
<tr>
<td width="59" align="center" valign="top"><font face="Wingdings" color="#0099FF" style="font-size:32pt">L</font></td>
<td width="269"><p>程序内部出错！</p></td>
</tr>
<tr>
<td colspan="2" align="center" valign="top">
<input type="button" value="　返 回　" onclick=javascript:history.go(-1)>
<input type="button" value="　关 闭　" onclick=javascript:window.close()>
</td>
</tr>
</table>
</td>
</tr>
</table>
</td>
</tr>
</table>
</body>
</html>
)page");
  std::string page = BuildMessagePage(settings, "L", "错误", "程序内部出错！");
  EXPECT_EQ(page, expected);
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 45);
  EXPECT_NE(page.find("\xA1\xE8\xB4\xED\xCE\xF3"), std::string::npos);       // ¤ then 错误
  EXPECT_NE(page.find("value=\"\xA1\xA1\xB7\xB5 \xBB\xD8\xA1\xA1\""), std::string::npos);  // full-width blanks

  settings.MsgBoxType = 1;
  EXPECT_EQ(BuildMessagePage(settings, "L", "错", "a'-alert(1)-'"),
            "<script>this.location.href='/MsgBox.htm?L%B4%ED=a%27-alert%281%29-%27'</script>");
}

TEST(PageFrame, SayLinesScriptTextAndReplaceAll) {
  FixedClock clock(test::kTestNow + 5 * 3600 + 7);  // 17:00:07
  EXPECT_EQ(FormatSay(clock, "Green", "广告", "", "", "", "欢迎"),
            "<script>parent.ShowSay('Green','广告','','','','欢迎','17:00:07','')</script>\r\n");
  EXPECT_EQ(FormatSay(clock, "red", "", "甲", "笑着", "乙", "%1对%2说", "pic"),
            "<script>parent.ShowSay('red','','甲','笑着','乙','%1对%2说','17:00:07','pic')</script>\r\n");

  EXPECT_EQ(ScriptText("a'b\"c\\d\r\ne</script>f<b>"), "a\\'b\\\"c\\\\d\\r\\ne<\\/script>f<b>");
  EXPECT_EQ(ReplaceAll("abab", "ab", "abx"), "abxabx");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(kNotLoggedInScript, "<script>alert('你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。');</script>");
}

// Hostile bytes around the escapes: whatever comes before, a GBK reader (which pairs a lead
// byte with the next byte of 0x40..0xFE) never sees a quote that ends the string.
TEST(PageFrame, ScriptTextSurvivesLoneLeadBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x95'", "\\'"},                   // lead byte before a quote
      {"\x95\"", "\\\""},                // before a double quote
      {"\x95\\'", "\x95\\\\'"},           // with a backslash it is a whole character
      {"a\x95", "a"},                       // at the end
      {"\x95\n", "\\n"},                  // before a line break
      {"\x95\r", "\\r"},
      {"\xFE\x81'", "\xFE\x81\\'"},     // a whole character is kept
      {"\x95\x5C'", "\x95\x5C\\'"},     // ... also with the trail byte 0x5C
      {"\x81\x30\x81\x30'", "\x81\x30\x81\x30\\'"},  // a four-byte character
      {"\x81\x30\x81'", "\x30\\'"},     // a broken four-byte one loses its lead bytes
      {"\x80'\xFF", "\\'"},                // bytes that start no character
      {"\x95</script>", "<\\/script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptText(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

TEST(SessionToken, Shape) {
  for (const char* good : {"1", "999999999", "120", "123456789012345678"}) EXPECT_TRUE(IsValidSessionToken(good)) << good;
  for (const char* bad : {"", "0", "01", "1234567890123456789", "12a", "无", " 1"}) {
    EXPECT_FALSE(IsValidSessionToken(bad)) << bad;
  }
}

}  // namespace
}  // namespace jade
