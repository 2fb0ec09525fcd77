// Text encodings. Inside the server every text is wire text: GB2312 bytes, with the
// GBK/GB18030 characters that browsers send kept intact. The database and the terminal
// speak UTF-8; these helpers convert at those edges and step over double-byte
// characters where bytes are scanned or cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jade {

// Bytes taken by the wire character that starts at s[i]: 1, 2 or 4 (never past the end).
size_t WireCharLength(std::string_view s, size_t i);

// The longest prefix of at most max_bytes bytes that does not split a character.
std::string_view TruncateWire(std::string_view s, size_t max_bytes);

bool IsAscii(std::string_view s);
bool IsValidUtf8(std::string_view s);

// GB18030 -> UTF-8. A byte that starts no valid character becomes "?".
std::string WireToUtf8(std::string_view wire);

// UTF-8 -> GB18030. An invalid UTF-8 sequence becomes "?".
std::string Utf8ToWire(std::string_view utf8);

// A text for one log line: its line breaks (a driver's message, a player's text) become
// "; " and tabs blanks.
std::string OneLine(std::string_view text);

// Text read from a configuration or definition file: a UTF-8 byte-order mark is
// dropped, text that is valid UTF-8 (and not plain ASCII) is converted, anything
// else is taken to be GB2312 already.
std::string FileTextToWire(std::string_view bytes);

}  // namespace jade
