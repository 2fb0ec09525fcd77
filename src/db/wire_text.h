// Database text (UTF-8) as wire text, with the conversions of short recurring texts (state
// words, "无", names) kept. The loop thread only.
#pragma once

#include <string>
#include <string_view>

namespace jade {

std::string CachedWireText(std::string_view utf8);

}  // namespace jade
