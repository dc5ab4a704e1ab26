#include "common_proc.h"

#include <unordered_map>

#include "cgi/escape.h"
#include "cgi/sysutils.h"
#include "platform/platform.h"

std::string ModuleName;

std::string ModuleNameFromPath(const std::string& exePath) {
  const std::size_t delim = platform::LastDelimiterPos(exePath);
  std::string name = delim == std::string::npos ? exePath : exePath.substr(delim + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string AdminAddressAttribute(const std::string& moduleName) {
  return Escape("/$" + Escape(moduleName, EscapeContext::AdminAddressSegment),
                EscapeContext::AttributeValue);
}

std::string ExeFolder() {
  const std::string exe = platform::ExecutablePath();
  const std::size_t delim = platform::LastDelimiterPos(exe);
  return delim == std::string::npos ? std::string() : exe.substr(0, delim + 1);
}

std::string ModulesDatPath() { return ExeFolder() + "modules.dat"; }

// ---- modules.dat ------------------------------------------------------------

std::string ReadModuleString(const std::string& section, const std::string& key) {
  TIniFile ini(ModulesDatPath());
  return ini.ReadString(section, key, "");
}

std::int32_t ReadModuleInteger(const std::string& section, const std::string& key,
                               std::int32_t defaultValue) {
  TIniFile ini(ModulesDatPath());
  return ini.ReadInteger(section, key, defaultValue);
}

bool ReadModuleBool(const std::string& section, const std::string& key) {
  const TIniFile ini(ModulesDatPath());
  return ini.ReadBool(section, key, false);
}

void WriteModuleEntries(const std::string& section, const TStringList& fields) {
  // A name posted twice is written with its first value each time: the
  // first values by lower-cased name, gathered in one pass, so that a post
  // of many fields costs little.
  std::unordered_map<std::string, std::string> firstValues;
  for (const std::string& field : fields) {
    const std::size_t eq = field.find('=');
    if (eq == 0 || eq == std::string::npos) continue;
    firstValues.try_emplace(LowerCase(field.substr(0, eq)), field.substr(eq + 1));
  }
  TIniFile ini(ModulesDatPath(), TIniFile::ForUpdate);
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const std::string name = fields.Names(i);
    if (name.empty()) continue;
    const std::string& value = firstValues[LowerCase(name)];
    // A field that would not read back as one entry of the section (a line
    // break in it, or a line that reads as a section header) is left out.
    if (!TIniFile::CanStore(section, name, value)) continue;
    ini.WriteString(section, name, value);
  }
  ini.UpdateFile();
}

void AddModuleEntriesForm(const std::string& section, TStringList& lines) {
  TIniFile ini(ModulesDatPath());
  TStringList keys;
  ini.ReadSection(section, keys);

  // The section is a module's name, its file's name, which may hold mark-up.
  const std::string name = HTMLEncode(section);
  lines.Add("<p class=\"bold\">Module entries</p>");
  lines.Add("<form action=\"" + AdminAddressAttribute(section) + "\" method=\"post\">");
  lines.Add("<table border=1 cellpadding=\"4\">");
  lines.Add("<tr><td colspan=2 class=\"desc\">");
  lines.Add("Module " + name);
  lines.Add("</td></tr>");
  lines.Add("<tr><th>Entry</th><th>Value</th></tr>");
  for (const std::string& key : keys) {
    const char* marker = " **</td><td><input type=text name=\"";
    if (SameText(key, "InfoPath"))
      marker = " *</td><td><input disabled type=text name=\"";
    else if (SameText(key, "Enabled"))
      marker = " [0|1]</td><td><input type=text name=\"";
    // Keys and values as attribute values, so that a shown value comes back
    // unchanged when the form is posted.
    const std::string shown = Escape(key, EscapeContext::AttributeValue);
    lines.Add("<tr><td>" + shown + marker + shown + "\" value=\"" +
              Escape(ini.ReadString(section, key, ""), EscapeContext::AttributeValue) +
              "\"></td></tr>");
  }
  lines.Add(
      "<tr><td>&nbsp;</td><td style=\"text-align: right\"><button "
      "type=submit>Update</button></td></tr>");
  lines.Add("</table>");
  lines.Add("</form>");
  lines.Add("<p><strong>(*)&nbsp;</strong>Field is not editable</p>");
  lines.Add(
      "<p><strong>(**)&nbsp;</strong>Takes effect while modules are <strong><a "
      "href=\"/$reload\">reloaded</a></strong></p>");
}

// ---- aliases.dat ------------------------------------------------------------

std::string ResolveAlias(const std::string& url, const std::string& host,
                         const std::string& aliasesPath) {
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
    for (std::size_t from = 0; from <= rest.size();) {
      std::size_t to = rest.find(platform::PathDelim, from);
      if (to == std::string::npos) to = rest.size();
      if (rest.compare(from, to - from, "..") == 0) climbs = true;
      from = to + 1;
    }
    if (climbs) continue;

    const std::string candidate = folder + rest;
    if (hostMatches && platform::FileExists(candidate)) return candidate;
  }
  return "";
}

// ---- administration posts ---------------------------------------------------

namespace {

// An authority's host in lower case and its port, the scheme's default
// port when it names none, so that "http://Host:80" and "host" on a plain
// HTTP request compare equal and "https://host" and "host" do not.
std::string Comparable(const std::string& authority, const char* defaultPort) {
  std::string a = LowerCase(authority);
  // The port follows the last colon, unless that one lies inside the
  // brackets of an IPv6 address.
  const std::size_t colon = a.rfind(':');
  const std::size_t bracket = a.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) a += ':';
  if (a.back() == ':') a += defaultPort;
  return a;
}

const char* DefaultPort(bool https) { return https ? "443" : "80"; }

// The authority of an "http:" or "https:" address (an Origin, or a Referer
// with its path): what stands between "//" and the first "/", "?" or "#",
// compared with its scheme's default port (Comparable). Empty for any other
// address, "null" included.
std::string WebAuthority(const std::string& address) {
  const std::size_t sep = address.find("://");
  if (sep == std::string::npos) return "";
  const std::string scheme = LowerCase(address.substr(0, sep));
  if (scheme != "http" && scheme != "https") return "";
  const std::size_t from = sep + 3;
  const std::size_t to = address.find_first_of("/?#", from);
  const std::string authority =
      address.substr(from, to == std::string::npos ? std::string::npos : to - from);
  return authority.empty() ? "" : Comparable(authority, DefaultPort(scheme == "https"));
}

}  // namespace

bool PostedFromThisServer(const TWebRequest& request) {
  const std::string host = request.Host();
  std::string sender = request.GetFieldByName("HTTP_ORIGIN");
  if (sender.empty()) sender = request.Referer();
  const std::string authority = WebAuthority(sender);
  // The request's own scheme: the server sets HTTPS to "on" for a TLS
  // connection.
  const bool https = SameText(request.GetFieldByName("HTTPS"), "on");
  return !host.empty() && !authority.empty() && authority == Comparable(host, DefaultPort(https));
}

bool RefuseForeignPost(const TWebRequest& request, TWebResponse& response) {
  if (PostedFromThisServer(request)) return false;
  TStringList lines;
  AddErrorPage(lines, "Forbidden: the form was not posted from this server", 403);
  AddPageFooter(lines);
  response.SetContent(lines.Text());
  response.SetStatusCode(403);
  return true;
}

void SendSettingsPage(const std::string& section, const TWebRequest& request,
                      TWebResponse& response, void (*addPage)(TStringList& lines)) {
  if (!request.ContentFields().Empty()) {
    if (RefuseForeignPost(request, response)) return;
    WriteModuleEntries(section, request.ContentFields());
  }
  TStringList lines;
  addPage(lines);
  response.SetStatusCode(200);
  response.SetContent(lines.Text());
}
