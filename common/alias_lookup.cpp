/*
 * Maps a request URL to a file through the aliases file: each section name is a URL prefix, tried
 * in file order. A matching prefix is cut from the working URL, the rest gets platform delimiters
 * and joins the section's "path" folder. The first candidate that climbs no "..", matches the host
 * and exists is returned.
 */
#include "common/alias_lookup.h"

#include "cgi/string_list.h"
#include "cgi/sysutils.h"
#include "common/ini_file.h"
#include "platform/files.h"
#include "platform/system.h"

std::string ResolveAlias(const std::string& url, const std::string& host,
                         const std::string& aliasesPath) {
  // The host without its port: "site:8080" gives "site".
  const std::string hostName = host.substr(0, host.find(':'));
  TIniFile ini(aliasesPath);
  TStringList sections;
  ini.ReadSections(sections);

  std::string workingUrl = url;
  for (const std::string& prefix : sections) {
    if (prefix.empty() || !StartsWith(workingUrl, prefix)) continue;
    std::string folder = ini.ReadString(prefix, "path", "");
    const std::string aliasHost = ini.ReadString(prefix, "host", "");
    const bool hostMatches =
        aliasHost == "*" || aliasHost == "127.0.0.1" || aliasHost.empty() || aliasHost == hostName;
    if (!folder.empty() && folder.back() != platform::PathDelim) folder += platform::PathDelim;
    // Later prefixes are compared with what this one leaves, match or not.
    workingUrl.erase(0, prefix.size());
    const std::string rest = ReplaceAll(workingUrl, "/", std::string(1, platform::PathDelim));

    // No way out of the alias folder.
    bool climbs = false;
    // Checks each delimiter-separated segment, the last one included: "a\..\b" climbs.
    for (std::size_t from = 0; from <= rest.size();) {
      std::size_t to = rest.find(platform::PathDelim, from);
      if (to == std::string::npos) to = rest.size();
      if (rest.compare(from, to - from, "..") == 0) climbs = true;
      from = to + 1;
    }
    if (climbs) continue;

    const std::string candidate = folder + rest;
    // Sections after the first existing match are never tried.
    if (hostMatches && platform::FileExists(candidate)) return candidate;
  }
  return "";
}
