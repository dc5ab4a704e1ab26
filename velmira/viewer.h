// The text viewer: one text file and the process environment in a text area
// of an HTML page, written to standard output without the CGI web-module
// framework (no request, response or application object); of cgi/ it uses
// the string list, the escaping and the small shared routines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cgi/string_list.h"
#include "platform/system.h"

// The bytes of the header block: the page starts after one more CR LF.
inline const std::string ViewerHeader =
    std::string("Content-Type: ") + platform::UnframedPageContentType + "\n\n\r\n";

inline constexpr std::int32_t DefaultFontSize = 16;

// The value of the first name=value part of the query string (parts cut at
// "&" and at line breaks) whose name equals `name` without regard to letter
// case; nothing is decoded. Empty when no part matches.
std::string QueryParam(const std::string& queryString, const std::string& name);

// The font size of the query string: `size` as a whole number, else 16.
std::int32_t FontSize(const std::string& queryString);

// An environment entry as the page shows it: as stored, except that the
// value of HTTP_COOKIE and HTTP_AUTHORIZATION is "(hidden)".
std::string ShownEntry(const std::string& entry);

// Appends one line per environment entry (ShownEntry), in the block's order.
void AddEnvironment(TStringList& lines, const std::vector<std::string>& entries);

// Where the answer goes, piece by piece.
using TPageWriter = std::function<void(std::string_view piece)>;

// Writes the whole answer (header block and page) for the file `filePath`,
// the query string and the environment entries. The file is read and its
// lines written as they come, so that a large file needs little memory.
void WriteViewerPage(const std::string& filePath, const std::string& queryString,
                     const std::vector<std::string>& environment, const TPageWriter& write);

// Reads QUERY_STRING and the process environment, writes the answer to
// standard output; the exit code, always 0.
int ViewerMain(const std::string& filePath);
