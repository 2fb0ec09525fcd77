/*
 * Converts between GB18030 wire text and UTF-8 through iconv, and measures, cuts and flattens text
 * by its bytes. ASCII is the same in both encodings, so pure ASCII skips conversion; other text
 * goes through a converter kept per thread and direction, which puts "?" where iconv stops and
 * carries on. WireCharLength is the shared measure of a character: truncation uses it to find the
 * cut, and the wire decoder to step past bad input.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace jade {

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// One converter per direction and thread; iconv_open is too dear to call per text.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in whole; each input position that cannot be converted is replaced by "?"
  // and skipped by skip(input, pos) bytes.
  template <typename Skip>
  std::string Convert(std::string_view in, Skip skip) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    // The converter is reused, so any state left by an earlier text is cleared first.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    size_t pos = 0;
    while (pos < in.size()) {
      char* src = const_cast<char*>(in.data() + pos);
      size_t src_left = in.size() - pos;
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      // Saved before append, which may allocate and change errno.
      int err = errno;
      out.append(buffer, dst - buffer);
      // iconv moves src past what it converted even when it stops early, so after a full buffer
      // (E2BIG) the next turn resumes here.
      pos = in.size() - src_left;
      if (rc != static_cast<size_t>(-1)) break;
      if (err == E2BIG) continue;
      // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
      out.push_back('?');
      // skip must return at least 1, or the loop would stand still.
      pos += skip(in, pos);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

size_t Utf8SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

size_t WireCharLength(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  auto c = static_cast<unsigned char>(s[i]);
  if (!IsLeadByte(c) || i + 1 >= s.size()) return 1;
  auto c2 = static_cast<unsigned char>(s[i + 1]);
  if (c2 >= 0x30 && c2 <= 0x39) {  // GB18030 four-byte form: lead, digit, lead, digit
    // A cut-off or broken four-byte form counts its lead byte alone: 81 30 81 30 gives 4, but 81
    // 30 81 gives 1.
    if (i + 3 >= s.size()) return 1;
    auto c3 = static_cast<unsigned char>(s[i + 2]);
    auto c4 = static_cast<unsigned char>(s[i + 3]);
    return IsLeadByte(c3) && c4 >= 0x30 && c4 <= 0x39 ? 4 : 1;
  }
  if (c2 >= 0x40 && c2 <= 0xFE && c2 != 0x7F) return 2;
  return 1;
}

std::string_view TruncateWire(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = WireCharLength(s, i);
    // With two double-byte characters and max_bytes 3, i stays at 2, since the second would end at
    // 4.
    if (i + n > max_bytes) break;
    i += n;
  }
  return s.substr(0, i);
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = Utf8SequenceLength(c);
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    // C1 81 would be a second spelling of "A" (0x41), so C0 and C1 are refused as leads.
    if (n == 2 && c < 0xC2) return false;  // overlong
    i += n;
  }
  return true;
}

std::string WireToUtf8(std::string_view wire) {
  if (IsAscii(wire)) return std::string(wire);
  thread_local Converter converter("UTF-8", "GB18030");
  return converter.Convert(wire, [](std::string_view in, size_t pos) { return WireCharLength(in, pos); });
}

std::string Utf8ToWire(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local Converter converter("GB18030", "UTF-8");
  // Skipping one byte lets decoding pick up again at the next lead byte.
  return converter.Convert(utf8, [](std::string_view, size_t) -> size_t { return 1; });
}

std::string OneLine(std::string_view text) {
  std::string out;
  bool pending_break = false;
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == '\r' || c == '\n') {
      // A break is only noted here and written once more text follows, so leading and trailing
      // breaks vanish and a run gives one: "a", blank, CR LF CR LF, "b" becomes "a; b".
      pending_break = !out.empty();
      continue;
    }
    if (pending_break) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += "; ";
      pending_break = false;
    }
    out += c;
  }
  return out;
}

std::string FileTextToWire(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToWire(bytes.substr(3));
  if (!IsAscii(bytes) && IsValidUtf8(bytes)) return Utf8ToWire(bytes);
  return std::string(bytes);
}

}  // namespace jade
