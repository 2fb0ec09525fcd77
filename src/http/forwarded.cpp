#include "http/forwarded.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "http/request.h"

namespace jade {

namespace {

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The address part of "[v6]:port", "v6", "v4:port" or "v4".
std::string_view WithoutPort(std::string_view text) {
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    return close == std::string_view::npos ? std::string_view() : text.substr(1, close - 1);
  }
  size_t colon = text.find(':');
  if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    return text.substr(0, colon);  // one colon: IPv4 with a port
  }
  return text;
}

// "a.b.c.*" gives "a.b.c."; "" when the entry is no such prefix.
std::string PrefixOf(std::string_view entry) {
  if (!entry.ends_with(".*")) return "";
  std::string_view head = entry.substr(0, entry.size() - 1);  // keeps its last dot
  std::vector<std::string_view> parts = ListEntries(head, ".");
  if (parts.empty() || parts.size() > 3 || std::count(head.begin(), head.end(), '.') != static_cast<long>(parts.size())) {
    return "";
  }
  for (std::string_view part : parts) {
    if (part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        std::stoi(std::string(part)) > 255) {
      return "";
    }
  }
  return std::string(head);
}

}  // namespace

std::vector<std::string_view> ListEntries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> entries;
  while (!list.empty()) {
    size_t end = list.find_first_of(separators);
    std::string_view entry = Trimmed(list.substr(0, end));
    if (!entry.empty()) entries.push_back(entry);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  return entries;
}

std::string CanonicalAddress(std::string_view text) {
  std::string address(WithoutPort(Trimmed(text)));
  char out[INET6_ADDRSTRLEN] = {};
  unsigned char bytes[16];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return "";
  static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) return inet_ntop(AF_INET, bytes + 12, out, sizeof out);
  return inet_ntop(AF_INET6, bytes, out, sizeof out);
}

ProxyList ProxyList::Parse(std::string_view text) {
  ProxyList list;
  for (std::string_view entry : ListEntries(text, ";,")) {
    if (std::string prefix = PrefixOf(entry); !prefix.empty()) {
      list.prefixes_.push_back(std::move(prefix));
    } else if (std::string address = CanonicalAddress(entry); !address.empty()) {
      list.addresses_.push_back(std::move(address));
    }
  }
  return list;
}

bool ProxyList::Trusts(std::string_view address) const {
  if (Empty()) return false;
  std::string canonical = CanonicalAddress(address);
  if (canonical.empty()) return false;
  if (std::find(addresses_.begin(), addresses_.end(), canonical) != addresses_.end()) return true;
  bool v4 = canonical.find(':') == std::string::npos;
  return v4 && std::any_of(prefixes_.begin(), prefixes_.end(),
                           [&](const std::string& prefix) { return canonical.starts_with(prefix); });
}

RequestOrigin ResolveOrigin(const ProxyList& proxies, const std::string& peer, std::string_view forwarded_for,
                            std::string_view forwarded_proto) {
  if (!proxies.Trusts(peer)) return {peer, false};
  RequestOrigin origin{peer, false, true};
  std::vector<std::string_view> hops = ListEntries(forwarded_for, ",");
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
    std::string address = CanonicalAddress(*hop);
    if (address.empty()) break;
    origin.client_address = std::move(address);
    if (!proxies.Trusts(origin.client_address)) break;
  }
  std::vector<std::string_view> schemes = ListEntries(forwarded_proto, ",");
  origin.secure = !schemes.empty() && EqualsIgnoringCase(schemes.front(), "https");
  return origin;
}

}  // namespace jade
