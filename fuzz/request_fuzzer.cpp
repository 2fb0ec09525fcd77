// libFuzzer target: request framing and the form helpers, fed arbitrary bytes.
// The first input byte chooses where the rest is split into two arrivals.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/request.h"
#include "platform/encoding.h"

namespace {

// No quote, backslash or "<" may survive DecodeFormText outside a double-byte character.
void CheckNeutralised(const std::string& text) {
  std::string decoded = jade::DecodeFormText(text);
  for (size_t i = 0; i < decoded.size();) {
    size_t n = jade::WireCharLength(decoded, i);
    if (n == 1 && (decoded[i] == '\'' || decoded[i] == '\\' || decoded[i] == '<')) std::abort();
    i += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = input.empty() ? 0 : data[0] % (input.size() + 1);

  jade::RequestLimits limits;
  limits.max_head_bytes = 512;
  limits.max_body_bytes = 256;
  limits.max_say_body_bytes = 64;
  jade::RequestReader reader(limits);
  std::vector<jade::HttpRequest> requests;
  auto status = reader.Feed(input.substr(0, split), requests);
  if (status == jade::RequestReader::Status::kNeedMore) status = reader.Feed(input.substr(split), requests);
  // "Bad" always says why, and "need more" never carries a refusal.
  bool refused = reader.RefusalReason() != jade::Refusal::kNone;
  if (refused != (status == jade::RequestReader::Status::kBad)) std::abort();
  for (const auto& r : requests) {
    if (r.method == jade::HttpMethod::kPost && (r.body.size() < 2 || r.body.front() != '&' || r.body.back() != '&')) {
      std::abort();
    }
    for (const char* name : {"ID", "Rnd", "Name", "Pwd", "cID"}) {
      CheckNeutralised(jade::GetFormValue(r.Form(), name));
      jade::FormNumber(jade::GetCookieValue(r.cookies, name));
    }
  }
  CheckNeutralised(input);
  jade::TruncateWire(input, split);
  return 0;
}
