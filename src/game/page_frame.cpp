/*
 * Builds the text that pages send back and escapes values for the place they go to. There is one
 * escaper for each context: HtmlText for HTML text, ScriptText for quoted script strings,
 * UrlComponent for links. BuildMessagePage and FormatSay do not apply the first two themselves, so
 * a caller has to escape a foreign value before passing it in. The functions share no changing
 * state.
 */
#include "game/page_frame.h"

#include <cctype>

#include "game/settings.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

const std::string kNotLoggedInScript =
    "<script>alert('你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。');</script>";

namespace {

// The message page line by line; "{title}", "{icon}" and "{text}" are filled in.
const char* const kMessagePageLines[] = {
    "<html>",
    "<head>",
    "<title>提示信息</title>",
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
    "<link rel='stylesheet' type='text/css' href='style.css'>",
    "</head>",
    "<body bgcolor=#FFf4C4 leftmargin=0 topmargin=0>",
    "<table width=\"100%\" border=\"0\" height=\"100%\">",
    "<tr align=\"center\">",
    "<td>",
    "<table border=\"1\" bordercolorlight=\"000000\" bordercolordark=\"FFFFFF\" cellspacing=\"0\" bgcolor=\"E0E0E0\">",
    "<tr>",
    "<td>",
    "<table border=\"0\" bgcolor=\"#0099FF\" cellspacing=\"0\" cellpadding=\"2\" width=\"350\">",
    "<tr>",
    "<td width=\"342\"><font color=\"FFFFFF\">¤{title}</font></td>",
    "<td width=\"18\">",
    "<table border=\"1\" bordercolorlight=\"666666\" bordercolordark=\"FFFFFF\" cellpadding=\"0\" bgcolor=\"E0E0E0\" "
    "cellspacing=\"0\" width=\"18\">",
    "<tr>",
    "<td width=\"16\"><b><a href=\"javascript:window.close()\" title=\"关闭\"><font color=\"000000\">×</font></a></b></td>",
    "</tr>",
    "</table>",
    "</td>",
    "</tr>",
    "</table>",
    "<table border=\"0\" width=\"350\" cellpadding=\"4\">",
    "<tr>",
    "<td width=\"59\" align=\"center\" valign=\"top\"><font face=\"Wingdings\" color=\"#0099FF\" "
    "style=\"font-size:32pt\">{icon}</font></td>",
    "<td width=\"269\"><p>{text}</p></td>",
    "</tr>",
    "<tr>",
    "<td colspan=\"2\" align=\"center\" valign=\"top\">",
    "<input type=\"button\" value=\"　返 回　\" onclick=javascript:history.go(-1)>",
    "<input type=\"button\" value=\"　关 闭　\" onclick=javascript:window.close()>",
    "</td>",
    "</tr>",
    "</table>",
    "</td>",
    "</tr>",
    "</table>",
    "</td>",
    "</tr>",
    "</table>",
    "</body>",
    "</html>",
};

}  // namespace

std::string BuildMessagePage(const Settings& settings, std::string_view icon, std::string_view title,
                             std::string_view text) {
  // Percent-encoding leaves no quote or "<" in the address, so icon, title and text cannot end the
  // script string they stand in.
  if (settings.MsgBoxType != 0) {
    // MsgBox.htm splits the decoded query at the first "=": icon and title, then the text.
    return "<script>this.location.href='/MsgBox.htm?" + UrlComponent(std::string(icon) + std::string(title)) + "=" +
           UrlComponent(text) + "'</script>";
  }
  std::string page;
  page.reserve(2200 + text.size());
  for (const char* line : kMessagePageLines) {
    std::string_view l = line;
    // Just the first "{" of a template line is looked at, so a line can hold one placeholder. The
    // filled-in value is not scanned again: braces inside text come out unchanged, and so does any
    // markup in it.
    size_t mark = l.find('{');
    if (mark == std::string_view::npos) {
      page += l;
    } else {
      size_t close = l.find('}', mark);
      std::string_view name = l.substr(mark + 1, close - mark - 1);
      page += l.substr(0, mark);
      // A name other than "title" or "icon" is filled with text, so a misspelt placeholder in the
      // template shows the message instead of failing.
      page += name == "title" ? title : name == "icon" ? icon : text;
      page += l.substr(close + 1);
    }
    page += "\r\n";
  }
  return page;
}

std::string FormatSay(const Clock& clock, std::string_view colour, std::string_view kind, std::string_view speaker,
                      std::string_view qualifier, std::string_view target, std::string_view text,
                      std::string_view extra) {
  std::string line = "<script>parent.ShowSay('";
  // Each of the six parts is followed by "','", which closes its argument and opens the next; the
  // time therefore lands in the seventh argument and extra in the eighth, which is passed even
  // when empty.
  for (std::string_view part : {colour, kind, speaker, qualifier, target, text}) {
    line += part;
    line += "','";
  }
  line += LongTimeText(clock.NowLocal());
  line += "','";
  line += extra;
  line += "')</script>\r\n";
  return line;
}

std::string HtmlText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Each input byte is looked at once, so the "&" of an entity just written is not escaped again:
  // "a<b" gives "a&lt;b".
  for (char ch : value) {  // a GBK trail byte is 0x40 or above: never one of these
    switch (ch) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string ScriptText(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size();) {
    size_t n = WireCharLength(value, i);
    // A whole multi-byte character is copied untouched, because the second byte of a GBK character
    // can be 0x5C, the backslash; escaping that byte alone would break the character.
    if (n > 1) {
      out.append(value, i, n);
      i += n;
      continue;
    }
    char c = value[i++];
    // A high byte that starts no whole character is dropped: a GBK browser would pair a
    // lead byte with the backslash of the escape that follows and let the quote through.
    if (static_cast<unsigned char>(c) >= 0x80) continue;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '<':
        // The "/" itself is copied on the next turn, so "</script>" becomes "<\/script>". The HTML
        // parser no longer sees a closing tag, while the script still reads "</".
        out += (i < value.size() && value[i] == '/') ? "<\\" : "<";
        break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlComponent(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : value) {
    // The value is made unsigned first: isalnum is undefined for negative values, and the shift
    // must give an index from 0 to 15. Byte 0xB0 gives 11 and 0, written as "%B0".
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  // An empty search text would be found at pos again and again without moving forward, so the loop
  // would not end.
  if (search.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(search, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += replacement;
    // The search goes on behind the match and does not look into the replacement: "aaa" with "aa"
    // replaced by "b" gives "ba".
    pos = hit + search.size();
  }
  out.append(text, pos);
  return out;
}

bool IsValidSessionToken(std::string_view token) {
  // The empty test must come before front(), which is undefined on an empty view. Both "0" and
  // "007" fail on the leading zero, and 18 digits still fit a signed 64-bit integer.
  if (token.empty() || token.size() > kSessionTokenDigits || token.front() == '0') return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace jade
