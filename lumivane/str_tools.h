// The listing page's own text routines: its heading's path without its dot
// steps and made fit for HTML, and the swaps of "/" and "\". Every string is
// 8-bit, in the system's text (platform::TextIsUtf8): UTF-8 on POSIX; on
// Windows the bytes 160 to 255 are ISO 8859-1.
#pragma once

#include <string>

// Writes the bytes that HTML text cannot carry as they are as entities; a
// run of blanks keeps its width, a line feed gets a "<BR>" after it. UTF-8
// text keeps its valid characters and has each byte that belongs to none
// written as "&#65533;" (the replacement character); ANSI text has the
// bytes 160 to 255 written as their entity names (EscapeContext::ListingText).
std::string HtmlEscape(const std::string& s);

// Removes the "." and ".." steps of a path with "\" as separator; never
// climbs above the root ("\\server", "C:" or nothing).
std::string NormalizePath(const std::string& path);

std::string ReplaceChar(const std::string& s, char from, char to);
std::string SlashToBackslash(const std::string& s);
std::string BackslashToSlash(const std::string& s);
