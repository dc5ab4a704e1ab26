// Shared text and environment routines (the date of the child environment
// is the framework's, cgi/date_time.h).
#pragma once

#include <string>

std::string ReplaceAll(const std::string& s, const std::string& find,
                       const std::string& replacement);

// One variable of the module's own environment through a 4096-byte buffer:
// empty when absent or 4096 characters or longer.
std::string GetEnv(const std::string& name);
