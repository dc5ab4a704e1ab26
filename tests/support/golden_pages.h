// The page frame of the module pages written out, for the tests that
// compare whole pages: a fault in the page routines fails them.
#pragma once

#include <string>

namespace golden {

// The lines up to and with "<body>" of a page with the title `title`, each
// ended by CR LF, declaring the platform's character set (utf-8 on POSIX,
// iso-8859-1 on Windows).
std::string PageStart(const std::string& title);

// PageStart(msg) and the heading "Error code: msg".
std::string ErrorPageStart(const std::string& msg, int code);

// The lines that end every page, each ended by CR LF.
std::string PageEnd();

}  // namespace golden
