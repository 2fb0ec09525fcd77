/*
 * Compares the text sent to the browser (message pages, chat lines, script strings) with whole
 * expected strings, then checks how cookies are matched against a row of table Y. The text tests
 * are plain calls, with a fixed clock where the time of day shows; the session tests run on a
 * SQLite database that SetUp fills anew. The Chinese literals must compile to GBK bytes, since the
 * page is compared with literals and with raw bytes.
 */
#include "http/page_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/settings.h"
#include "test_support.h"

namespace jade {
namespace {

// The text has to end in a newline, as the literal below does, because the loop steps on to one
// past the newline it finds.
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
  // The expected text is itself a literal, so a build in another encoding could still satisfy the
  // equality above; the raw bytes pin the page to the gb2312 that its meta tag announces.
  EXPECT_NE(page.find("\xA1\xE8\xB4\xED\xCE\xF3"), std::string::npos);       // ¤ then 错误
  EXPECT_NE(page.find("value=\"\xA1\xA1\xB7\xB5 \xBB\xD8\xA1\xA1\""), std::string::npos);  // full-width blanks

  settings.MsgBoxType = 1;
  EXPECT_EQ(BuildMessagePage(settings, "L", "错误", "程序内部出错！"),
            "<script>this.location.href='/MsgBox.htm?L错误=程序内部出错！'</script>");
}

TEST(PageFrame, SayLinesScriptTextAndReplaceAll) {
  FixedClock clock(test::kTestNow + 5 * 3600 + 7);  // 17:00:07
  // The time goes in just before the last argument, which comes out as '' when left off.
  EXPECT_EQ(FormatSay(clock, "Green", "广告", "", "", "", "欢迎"),
            "<script>parent.ShowSay('Green','广告','','','','欢迎','17:00:07','')</script>\r\n");
  EXPECT_EQ(FormatSay(clock, "red", "", "甲", "笑着", "乙", "%1对%2说", "pic"),
            "<script>parent.ShowSay('red','','甲','笑着','乙','%1对%2说','17:00:07','pic')</script>\r\n");

  // The slash of </script> is escaped because a browser ends the script element at that tag even
  // inside a string; <b> can stay as it is.
  EXPECT_EQ(ScriptText("a'b\"c\\d\r\ne</script>f<b>"), "a\\'b\\\"c\\\\d\\r\\ne<\\/script>f<b>");
  EXPECT_EQ(ScriptText("\x95\x5C'"), "\x95\x5C\\'");  // the GBK trail 0x5C is left alone

  // The search goes on behind the inserted text, so the ab inside abx is not replaced again. The
  // text aaa is read from the left, giving b and a left-over a, and an empty pattern changes
  // nothing.
  EXPECT_EQ(ReplaceAll("abab", "ab", "abx"), "abxabx");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(kNotLoggedInScript, "<script>alert('你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。');</script>");
}

class CheckSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    holder_ = test::TestDatabase::Create("sqlite", clock_, &reason);
    test::LoadSchema(holder_->Db());
    Db().Execute("insert into Y(C3,C7,N6) values('甲乙','123456789',50)");  // ID 1
    Db().Execute("insert into Y(C3,C7) values('丙丁','释放')");            // ID 2: jailed
    Db().Execute("insert into Y(C3,C7) values('戊己','0123')");            // ID 3: no valid token
  }
  Database& Db() { return holder_->Db(); }
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<test::TestDatabase> holder_;
};

TEST_F(CheckSessionTest, OutcomesAndTokenShape) {
  using O = SessionCheck::Outcome;
  // Without a usable ID above zero the visitor counts as not logged in. With one, the row must
  // exist, and its C7 must equal Rnd and also have the shape of a token, which is why Rnd=释放 fails
  // on row 2 although C7 holds that very text.
  struct Case {
    const char* cookies;
    O outcome;
  } cases[] = {
      {"", O::kNotLoggedIn},
      {" ID=abc;", O::kNotLoggedIn},
      {" ID=0; Rnd=1;", O::kNotLoggedIn},
      {" ID=1; Rnd=123456789;", O::kValid},
      {" ID=1; Rnd=12345678;", O::kUnknownSession},
      {" ID=1;", O::kUnknownSession},
      {" ID=9; Rnd=123456789;", O::kUnknownSession},  // no such row
      {" ID=2; Rnd=释放;", O::kUnknownSession},        // a reason text is no token
      {" ID=3; Rnd=0123;", O::kUnknownSession},       // nor one with a leading zero
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSession(Db(), c.cookies, "N6").outcome, c.outcome) << c.cookies;
  auto valid = CheckSession(Db(), " ID=1; Rnd=123456789;", "N6,C3");
  EXPECT_EQ(valid.id, 1);
  EXPECT_EQ(valid.row.Int("N6"), 50);
  EXPECT_EQ(valid.row.Text("C3"), "甲乙");
  Settings settings = DefaultSettings();
  EXPECT_EQ(SessionCheck{}.Refusal(settings), kNotLoggedInScript);
  EXPECT_NE(CheckSession(Db(), " ID=2; Rnd=1;", "N6").Refusal(settings).find("你是否未登录？"), std::string::npos);
}

TEST(SessionToken, Shape) {
  // A token is one to nine digits without a leading zero, so its value fits a 32-bit int.
  for (const char* good : {"1", "999999999", "120"}) EXPECT_TRUE(IsValidSessionToken(good)) << good;
  for (const char* bad : {"", "0", "01", "1234567890", "12a", "无", " 1"}) EXPECT_FALSE(IsValidSessionToken(bad)) << bad;
}

}  // namespace
}  // namespace jade
