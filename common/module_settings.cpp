#include "common/module_settings.h"

#include <unordered_map>

#include "cgi/escape.h"
#include "cgi/sysutils.h"
#include "cgi/web_request.h"
#include "cgi/web_response.h"
#include "common/admin_post.h"
#include "platform/platform.h"

std::string ModuleNameFromPath(const std::string& exePath) {
  const std::size_t delim = platform::LastDelimiterPos(exePath);
  std::string name = delim == std::string::npos ? exePath : exePath.substr(delim + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void AppendAdminAddress(std::string& out, std::string_view moduleName) {
  // The encoded name holds nothing that an attribute value escapes.
  out += "/$";
  AppendEscaped(out, moduleName, EscapeContext::AdminAddressSegment);
}

std::string AdminAddressAttribute(const std::string& moduleName) {
  std::string address;
  AppendAdminAddress(address, moduleName);
  return address;
}

std::string ExeFolder() {
  const std::string exe = platform::ExecutablePath();
  const std::size_t delim = platform::LastDelimiterPos(exe);
  return delim == std::string::npos ? std::string() : exe.substr(0, delim + 1);
}

std::string ModulesDatPath() { return ExeFolder() + "modules.dat"; }

std::string ReadModuleString(const TIniFile& settings, const std::string& section, const std::string& key) {
  return settings.ReadString(section, key, "");
}

std::int32_t ReadModuleInteger(const TIniFile& settings, const std::string& section, const std::string& key,
                               std::int32_t defaultValue) {
  return settings.ReadInteger(section, key, defaultValue);
}

bool ReadModuleBool(const TIniFile& settings, const std::string& section, const std::string& key) {
  return settings.ReadBool(section, key, false);
}

void WriteModuleEntries(TIniFile& settings, const std::string& section, const TStringList& fields) {
  // A name posted twice is written with its first value each time: the
  // first values by lower-cased name, gathered in one pass, so that a post
  // of many fields costs little.
  std::unordered_map<std::string, std::string> firstValues;
  for (const std::string& field : fields) {
    const std::size_t eq = field.find('=');
    if (eq == 0 || eq == std::string::npos) continue;
    firstValues.try_emplace(LowerCase(field.substr(0, eq)), field.substr(eq + 1));
  }
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const std::string name = fields.Names(i);
    if (name.empty()) continue;
    const std::string& value = firstValues[LowerCase(name)];
    // A field that would not read back as one entry of the section (a line
    // break in it, or a line that reads as a section header) is left out.
    if (!TIniFile::CanStore(section, name, value)) continue;
    settings.WriteString(section, name, value);
  }
  settings.UpdateFile();
}

void AddModuleEntriesForm(const TIniFile& settings, const std::string& section, TStringList& lines) {
  TStringList keys;
  settings.ReadSection(section, keys);

  // The section is a module's name, its file's name, which may hold mark-up.
  const std::string name = EscapeHtmlText(section);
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
              Escape(settings.ReadString(section, key, ""), EscapeContext::AttributeValue) +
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

void SendSettingsPage(const std::string& section, const TWebRequest& request, TWebResponse& response,
                      const TDescriptionPage& addPage) {
  TStringList fields;
  if (!AdmitPost(request, response, fields)) return;
  // A post is written under the lock, and the page shows the file as written.
  TIniFile settings(ModulesDatPath(), fields.Empty() ? TIniFile::ReadOnly : TIniFile::ForUpdate);
  if (!fields.Empty()) WriteModuleEntries(settings, section, fields);
  TStringList lines;
  addPage(lines, settings);
  response.SetStatusCode(200);
  response.SetContent(lines.Text());
}
