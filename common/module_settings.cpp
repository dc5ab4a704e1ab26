#include "common/module_settings.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "cgi/escape.h"
#include "cgi/sysutils.h"
#include "cgi/web_request.h"
#include "cgi/web_response.h"
#include "common/admin_post.h"
#include "platform/files.h"
#include "platform/system.h"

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

namespace {

// The name of a field line, empty when it holds no "=".
std::string_view FieldName(std::string_view field) {
  const std::size_t eq = field.find('=');
  return eq == std::string_view::npos ? std::string_view() : field.substr(0, eq);
}

bool NameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

}  // namespace

void WriteModuleEntries(TIniFile& settings, const std::string& section, const TStringList& fields) {
  // A name posted twice is written with its first value each time. The
  // fields in order of their names without regard to letter case, and in
  // place among equal names, give each field the first of its name: a post
  // of many fields costs little time, and little memory beyond its own.
  std::vector<std::uint32_t> order(fields.Count());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&fields](std::uint32_t a, std::uint32_t b) {
    return NameBefore(FieldName(fields[a]), FieldName(fields[b]));
  });
  std::vector<std::uint32_t> firstOfName(fields.Count());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool sameAsBefore =
        k > 0 && !NameBefore(FieldName(fields[order[k - 1]]), FieldName(fields[order[k]]));
    firstOfName[order[k]] = sameAsBefore ? firstOfName[order[k - 1]] : order[k];
  }
  order = std::vector<std::uint32_t>();
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const std::string name(FieldName(fields[i]));
    if (name.empty()) continue;
    const std::string& first = fields[firstOfName[i]];
    const std::string value = first.substr(name.size() + 1);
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
  // The key lines go into one text, with the line ends between them: a
  // section of many keys builds no line apart. Its room is taken at once,
  // for the most that escaping can make of the keys and values and for the
  // rest of the page, which TakeText builds in it; room that is never
  // written costs no memory.
  constexpr std::size_t KeyLineMarkup = 80, MostPerEscapedByte = 5, PageRoom = 64 << 10;
  std::size_t room = PageRoom;
  for (const std::string& key : keys) {
    room += KeyLineMarkup + MostPerEscapedByte * (2 * key.size() + settings.ValueOf(section, key).size());
  }
  std::string keyLines;
  keyLines.reserve(room);
  for (const std::string& key : keys) {
    const char* marker = " **</td><td><input type=text name=\"";
    if (SameText(key, "InfoPath"))
      marker = " *</td><td><input disabled type=text name=\"";
    else if (SameText(key, "Enabled"))
      marker = " [0|1]</td><td><input type=text name=\"";
    if (!keyLines.empty()) keyLines += "\r\n";
    keyLines += "<tr><td>";
    // Keys and values as attribute values, so that a shown value comes back
    // unchanged when the form is posted.
    const std::size_t shownAt = keyLines.size();
    AppendEscaped(keyLines, key, EscapeContext::AttributeValue);
    const std::size_t shownSize = keyLines.size() - shownAt;
    keyLines += marker;
    keyLines.append(keyLines, shownAt, shownSize);
    keyLines += "\" value=\"";
    AppendEscaped(keyLines, settings.ValueOf(section, key), EscapeContext::AttributeValue);
    keyLines += "\"></td></tr>";
  }
  if (!keys.Empty()) lines.Add(std::move(keyLines));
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
  if (!fields.Empty()) {
    const platform::DeferTermination whole;  // an ended request leaves no temporary file
    WriteModuleEntries(settings, section, fields);
    fields = TStringList();  // the page shows the file, not the post
  }
  TStringList lines;
  addPage(lines, settings);
  response.SetStatusCode(200);
  response.SetContent(lines.TakeText());
}
