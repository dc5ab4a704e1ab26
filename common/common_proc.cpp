#include "common_proc.h"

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

// Set before any request is handled: the library's own start-up.
std::string AliasesPath = ExeFolder() + "aliases.dat";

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

void WriteModuleEntries(const std::string& Section, const TStringList& Fields) {
  TIniFile ini(ModulesDatPath(), TIniFile::ForUpdate);
  for (std::size_t i = 0; i < Fields.Count(); ++i) {
    const std::string name = Fields.Names(i);
    if (name.empty()) continue;
    // A name posted twice is written with its first value each time.
    const std::string value = Fields.Values(name);
    // A field that would not read back as one entry of the section (a line
    // break in it, or a line that reads as a section header) is left out.
    if (!TIniFile::CanStore(Section, name, value)) continue;
    ini.WriteString(Section, name, value);
  }
  ini.UpdateFile();
}

namespace {

// Keys and values of the form, so that a shown value comes back unchanged
// when the form is posted.
std::string EscapeFormText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void AddModuleEntriesForm(const std::string& Section, TStringList& Lines) {
  TIniFile ini(ModulesDatPath());
  TStringList keys;
  ini.ReadSection(Section, keys);

  Lines.Add("<p class=\"bold\">Module entries</p>");
  Lines.Add("<form action=\"/$" + Section + "\" method=\"post\">");
  Lines.Add("<table border=1 cellpadding=\"4\">");
  Lines.Add("<tr><td colspan=2 class=\"desc\">");
  Lines.Add("Module " + Section);
  Lines.Add("</td></tr>");
  Lines.Add("<tr><th>Entry</th><th>Value</th></tr>");
  for (const std::string& key : keys) {
    const char* marker = " **</td><td><input type=text name=\"";
    if (SameText(key, "InfoPath"))
      marker = " *</td><td><input disabled type=text name=\"";
    else if (SameText(key, "Enabled"))
      marker = " [0|1]</td><td><input type=text name=\"";
    const std::string shown = EscapeFormText(key);
    Lines.Add("<tr><td>" + shown + marker + shown + "\" value=\"" +
              EscapeFormText(ini.ReadString(Section, key, "")) + "\"></td></tr>");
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

std::string ResolveAlias(const std::string& URL, const std::string& Host) {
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
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    // Later prefixes are compared with what this one leaves, match or not.
    url.erase(0, prefix.size());
    const std::string rest = ReplaceAll(url, "/", "\\");

    // No way out of the alias folder.
    bool climbs = false;
    for (std::size_t from = 0; from <= rest.size();) {
      std::size_t to = rest.find('\\', from);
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

void SendSettingsPage(const std::string& Section, const TWebRequest& Request,
                      TWebResponse& Response, void (*AddPage)(TStringList& Lines)) {
  if (!Request.ContentFields().Empty()) WriteModuleEntries(Section, Request.ContentFields());
  TStringList Lines;
  AddPage(Lines);
  Response.SetStatusCode(200);
  Response.SetContent(Lines.Text());
}
