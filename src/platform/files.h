// Small file helpers: whole-file and line reading, small writes, appending lines.
// Names are taken as given (UTF-8 or ASCII paths); contents are bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jade {

bool FileExists(const std::string& path);        // a file or a directory
bool IsRegularFile(const std::string& path);
// Last-write time in seconds since 1970, if the path exists.
std::optional<int64_t> LastWriteTime(const std::string& path);

// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Splits text into lines at LF or CR LF; a final line without an end is kept, a
// final line end does not make an empty last line.
std::vector<std::string> SplitLines(const std::string& text);

// Replaces the file's content; false when it cannot be written.
bool WriteSmallFile(const std::string& path, const std::string& content);
// Appends text to the file, creating it when missing; false when it cannot be opened.
bool AppendToFile(const std::string& path, const std::string& text);

}  // namespace jade
