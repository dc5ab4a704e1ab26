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

std::string ExeFolder() {
  const std::string exe = platform::ExecutablePath();
  const std::size_t delim = platform::LastDelimiterPos(exe);
  return delim == std::string::npos ? std::string() : exe.substr(0, delim + 1);
}

std::string ModulesDatPath() { return ExeFolder() + "modules.dat"; }


// ---- modules.dat ------------------------------------------------------------

std::string ReadModuleString(const std::string& Section, const std::string& Key) {
  TIniFile ini(ModulesDatPath());
  return ini.ReadString(Section, Key, "");
}

std::int32_t ReadModuleInteger(const std::string& Section, const std::string& Key,
                               std::int32_t Default) {
  TIniFile ini(ModulesDatPath());
  return ini.ReadInteger(Section, Key, Default);
}

bool ReadModuleBool(const std::string& SectionName, const std::string& Key) {
  const TIniFile ini(ModulesDatPath());
  return ini.ReadBool(SectionName, Key, false);
}

void WriteModuleEntries(const std::string& Section, const TStringList& Fields) {
  // A name posted twice is written with its first value each time: the
  // first values by lower-cased name, gathered in one pass, so that a post
  // of many fields costs little.
  std::unordered_map<std::string, std::string> firstValues;
  for (const std::string& field : Fields) {
    const std::size_t eq = field.find('=');
    if (eq == 0 || eq == std::string::npos) continue;
    firstValues.try_emplace(LowerCase(field.substr(0, eq)), field.substr(eq + 1));
  }
  TIniFile ini(ModulesDatPath(), TIniFile::ForUpdate);
  for (std::size_t i = 0; i < Fields.Count(); ++i) {
    const std::string name = Fields.Names(i);
    if (name.empty()) continue;
    const std::string& value = firstValues[LowerCase(name)];
    // A field that would not read back as one entry of the section (a line
    // break in it, or a line that reads as a section header) is left out.
    if (!TIniFile::CanStore(Section, name, value)) continue;
    ini.WriteString(Section, name, value);
  }
  ini.UpdateFile();
}

void AddModuleEntriesForm(const std::string& Section, TStringList& Lines) {
  TIniFile ini(ModulesDatPath());
  TStringList keys;
  ini.ReadSection(Section, keys);

  // The section is a module's name, its file's name, which may hold mark-up.
  const std::string Name = HTMLEncode(Section);
  Lines.Add("<p class=\"bold\">Module entries</p>");
  Lines.Add("<form action=\"/$" + Name + "\" method=\"post\">");
  Lines.Add("<table border=1 cellpadding=\"4\">");
  Lines.Add("<tr><td colspan=2 class=\"desc\">");
  Lines.Add("Module " + Name);
  Lines.Add("</td></tr>");
  Lines.Add("<tr><th>Entry</th><th>Value</th></tr>");
  for (const std::string& key : keys) {
    const char* marker = " **</td><td><input type=text name=\"";
    if (SameText(key, "InfoPath"))
      marker = " *</td><td><input disabled type=text name=\"";
    else if (SameText(key, "Enabled"))
      marker = " [0|1]</td><td><input type=text name=\"";
    // Keys and values as attribute values, so that a shown value comes back
    // unchanged when the form is posted.
    const std::string shown = Escape(key, EscapeContext::AttributeValue);
    Lines.Add("<tr><td>" + shown + marker + shown + "\" value=\"" +
              Escape(ini.ReadString(Section, key, ""), EscapeContext::AttributeValue) +
              "\"></td></tr>");
  }
  Lines.Add(
      "<tr><td>&nbsp;</td><td style=\"text-align: right\"><button "
      "type=submit>Update</button></td></tr>");
  Lines.Add("</table>");
  Lines.Add("</form>");
  Lines.Add("<p><strong>(*)&nbsp;</strong>Field is not editable</p>");
  Lines.Add(
      "<p><strong>(**)&nbsp;</strong>Takes effect while modules are <strong><a "
      "href=\"/$reload\">reloaded</a></strong></p>");
}

// ---- aliases.dat ------------------------------------------------------------

std::string ResolveAlias(const std::string& URL, const std::string& Host,
                         const std::string& AliasesPath) {
  const std::string host = Host.substr(0, Host.find(':'));
  TIniFile ini(AliasesPath);
  TStringList sections;
  ini.ReadSections(sections);

  std::string url = URL;
  for (const std::string& prefix : sections) {
    if (prefix.empty() || !StartsWith(url, prefix)) continue;
    std::string folder = ini.ReadString(prefix, "path", "");
    const std::string aliasHost = ini.ReadString(prefix, "host", "");
    const bool hostMatches =
        aliasHost == "*" || aliasHost == "127.0.0.1" || aliasHost.empty() || aliasHost == host;
    if (!folder.empty() && folder.back() != platform::PathDelim) folder += platform::PathDelim;
    // Later prefixes are compared with what this one leaves, match or not.
    url.erase(0, prefix.size());
    const std::string rest = ReplaceAll(url, "/", std::string(1, platform::PathDelim));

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

// Host and port of an address's authority in lower case, without the port
// that goes without saying (80, 443), so that "http://Host:80" and "host"
// compare equal.
std::string Comparable(const std::string& Authority) {
  std::string a = LowerCase(Authority);
  for (const char* port : {":80", ":443"}) {
    const std::size_t n = std::char_traits<char>::length(port);
    if (a.size() > n && a.compare(a.size() - n, n, port) == 0) {
      a.resize(a.size() - n);
      break;
    }
  }
  return a;
}

// The authority of an "http:" or "https:" address (an Origin, or a Referer
// with its path): what stands between "//" and the first "/", "?" or "#".
// Empty for any other address, "null" included.
std::string WebAuthority(const std::string& Address) {
  const std::size_t sep = Address.find("://");
  if (sep == std::string::npos) return "";
  const std::string scheme = LowerCase(Address.substr(0, sep));
  if (scheme != "http" && scheme != "https") return "";
  const std::size_t from = sep + 3;
  const std::size_t to = Address.find_first_of("/?#", from);
  return Address.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

bool PostedFromThisServer(const TWebRequest& Request) {
  const std::string Host = Request.Host();
  std::string Sender = Request.GetFieldByName("HTTP_ORIGIN");
  if (Sender.empty()) Sender = Request.Referer();
  const std::string Authority = WebAuthority(Sender);
  return !Host.empty() && !Authority.empty() && Comparable(Authority) == Comparable(Host);
}

void SendForbiddenPage(TWebResponse& Response) {
  TStringList Lines;
  AddErrorPage(Lines, "Forbidden: the form was not posted from this server", 403);
  AddPageFooter(Lines);
  Response.SetContent(Lines.Text());
  Response.SetStatusCode(403);
}

void SendSettingsPage(const std::string& Section, const TWebRequest& Request,
                      TWebResponse& Response, void (*AddPage)(TStringList& Lines)) {
  if (!Request.ContentFields().Empty()) {
    if (!PostedFromThisServer(Request)) {
      SendForbiddenPage(Response);
      return;
    }
    WriteModuleEntries(Section, Request.ContentFields());
  }
  TStringList Lines;
  AddPage(Lines);
  Response.SetStatusCode(200);
  Response.SetContent(Lines.Text());
}
