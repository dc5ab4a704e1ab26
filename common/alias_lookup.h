// The aliases of scripts that are not at their translated path (aliases.dat:
// one section per URL prefix, with the keys "path" and "host").
#pragma once

#include <string>

// The path of an existing file that an alias of the aliases file (in the
// Perl module, its folder's aliases.dat) yields for the request, or the
// empty string.
std::string ResolveAlias(const std::string& url, const std::string& host,
                         const std::string& aliasesPath);
