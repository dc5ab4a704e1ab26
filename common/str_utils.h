// Shared text, date and environment routines.
#pragma once

#include <string>

#include "cgi/http_app.h"

std::string ReplaceAll(const std::string& S, const std::string& Find,
                       const std::string& Replacement);

// "Jan" .. "Dec", indexed 1 to 12 (index 0 unused).
extern const char* const MonthNames[13];

// "dd-Mon-yyyy hh:mm:ss" of a date-time value.
std::string FormatRequestDate(TDateTime Value);

// One variable of the module's own environment through a 4096-byte buffer:
// empty when absent or 4096 characters or longer.
std::string GetEnv(const std::string& Name);
