#include "ostrevin/web_module.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cgi/escape.h"
#include "cgi/sysutils.h"
#include "common/admin_post.h"
#include "common/ini_file.h"
#include "common/module_settings.h"
#include "common/page_frame.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

const std::string Prefix = "brannock_";

// The message of a failed action; the reason is mark-up, every value in it
// escaped by the caller.
std::string Failed(const std::string& reasonMarkup) {
  return "<font color=red>Last action: failed. Reason: " + reasonMarkup + "</font>";
}

// A name with one of these would reach outside ExeDir, or name a drive.
bool HoldsPathChar(const std::string& s) { return s.find_first_of("\\/:") != std::string::npos; }

// The value of the first posted field named exactly `name` (letter case
// included); none when no field has that name.
std::optional<std::string> ExactField(const TStringList& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    if (fields.Names(i) == name) return fields[i].substr(name.size() + 1);
  }
  return std::nullopt;
}

// The row of the i-th section. Section names and values come from settings
// posts: each goes in escaped (an address as a path segment first), and
// every attribute value stands in double quotes.
void AppendModuleRow(std::string& page, const TIniFile& settings, std::size_t i,
                     const std::string& adminAddress) {
  const std::string_view section = settings.SectionName(i);
  std::string name;
  AppendEscaped(name, section, EscapeContext::HtmlText);
  page += "<tr><td>";
  page += name;
  page += "</td><td>";
  AppendEscaped(page, settings.ValueOf(i, "ModuleDescription"), EscapeContext::HtmlText);
  page += "</td><td>";
  AppendEscaped(page, settings.ValueOf(i, "Executable"), EscapeContext::HtmlText);
  page += "</td><td><form action=\"";
  AppendAdminAddress(page, section);
  page += "\" method=\"get\"><button type=\"submit\">Change settings</button></form></td><td><form action=\"";
  page += adminAddress;
  page += "\" method=\"post\"><input type=hidden name=delete value=1><input type=hidden name=module value=\"";
  page += name;
  page += "\"><button type=\"submit\">Delete module</button></form></td></tr>\r\n";
}

}  // namespace

std::string TWebModule1::DeleteModule(const TStringList& fields, TIniFile& ini) {
  const std::string module = fields.Values("module");
  if (!StartsWith(module, Prefix)) return Failed("module name must begin with " + Prefix);
  if (HoldsPathChar(module)) return Failed("module name may not hold \\, / or :");

  if (!ini.SectionExists(module)) return Failed("no such module in modules.dat");
  const std::string file = ExeDir + module + ".exe";
  if (!platform::FileExists(file)) return Failed("File " + EscapeHtmlText(file) + " not found");
  // The section goes first: a delete that cannot write it back (no lock, a
  // full disk) keeps the program, and the page can still offer the delete.
  ini.EraseSection(module);
  try {
    ini.UpdateFile();
  } catch (const EInOutError& e) {
    ini = TIniFile(ModulesDatPath());  // the page shows the file as it stands
    return Failed(EscapeHtmlText(e.what()) + "; nothing deleted");
  }
  // The section goes even when the file stays (a program that runs, on
  // Windows).
  if (!platform::RemoveFile(file)) {
    return "<font color=red>Last action: " + EscapeHtmlText(module) + " deleted; file " + EscapeHtmlText(file) +
           " cannot be removed</font>";
  }
  return "Last action: " + EscapeHtmlText(module) + " deleted";
}

std::string TWebModule1::AddModule(const TStringList& fields, TIniFile& ini) {
  const std::string name = ExactField(fields, "mname").value_or("");
  const std::string handler = ExactField(fields, "mhandler").value_or("");
  const std::string description = ExactField(fields, "mdesc").value_or("");
  const std::string extensions = ExactField(fields, "mext").value_or("");
  const bool enabled = ExactField(fields, "menabled") == "1";
  const std::optional<std::string> timeoutText = ExactField(fields, "mtimeout");
  const std::int32_t timeout = timeoutText ? StrToIntDef(*timeoutText, 5000) : 0;

  // Each failing check replaces the message of an earlier one.
  std::string messageMarkup;
  const auto fail = [&](const std::string& reasonMarkup) { messageMarkup = Failed(reasonMarkup); };
  if (name.empty()) fail("value mod_name not specified");
  const std::string shortHandler = platform::ShortPathName(handler);
  if (!platform::FileExists(shortHandler)) fail("handler file not found");
  if (description.empty()) fail("description field may not be empty");
  if (extensions.empty()) fail("handler extensions not specified");
  const std::string target = ExeDir + Prefix + name + ".exe";
  // Module names match without regard to letter case, as their sections
  // do, also where file names do not (POSIX).
  const std::string existing = platform::FindFileIgnoringCase(target);
  if (!existing.empty()) {
    fail("module \"" + EscapeHtmlText(existing) + "\" already exists. Delete it and try again.");
  }
  // A value that modules.dat cannot keep on one line of the new section
  // would split the section or cut the file short.
  const std::string section = Prefix + name;
  if (!TIniFile::CanStore(section, "Extensions", extensions) ||
      !TIniFile::CanStore(section, "ModuleDescription", description) ||
      !TIniFile::CanStore(section, "Executable", handler)) {
    fail("a value holds a line break or a character that modules.dat cannot store");
  }
  // A NUL would cut the copy's file name short of its section's name.
  if (name.find('\0') != std::string::npos) fail("module name may not hold a NUL character");
  // The page's Delete form could not post such a name back as it is.
  if (!IsPageText(name)) fail("module name is not valid UTF-8");
  if (HoldsPathChar(name)) fail("module name may not hold \\, / or :");
  if (!messageMarkup.empty()) return messageMarkup;

  // Never over a file that is there, whoever made it; the name holds the
  // whole copy or nothing.
  if (!platform::CopyFileNew(PrototypePath, target)) {
    return Failed("file \"" + EscapeHtmlText(target) + "\" cannot be created.");
  }
  ini.WriteString(section, "Extensions", extensions);
  ini.WriteString(section, "InfoPath", "/$" + section);
  ini.WriteString(section, "ModuleDescription", description);
  ini.WriteString(section, "Executable", shortHandler);
  ini.WriteInteger(section, "Timeout", timeout);
  ini.WriteBool(section, "Enabled", enabled);
  try {
    ini.UpdateFile();
  } catch (const EInOutError& e) {
    // A copy without its section would be a module that nothing sets up.
    const bool removed = platform::RemoveFile(target);
    ini = TIniFile(ModulesDatPath());  // the page shows the file as it stands
    return Failed(EscapeHtmlText(e.what()) + "; file \"" + EscapeHtmlText(target) + "\"" +
                  (removed ? " removed again" : " cannot be removed"));
  }
  return "";
}

void TWebModule1::AddAddForm(TStringList& lines) {
  lines.Add("<p>Use prototype: <b>" + EscapeHtmlText(PrototypePath) + "</b></p>");
  lines.Add("<form action=\"" + AdminAddressAttribute(ModuleName) + "\" method=\"post\">");
  lines.Add("<input type=hidden name=delete value=0>");
  lines.Add("<table border=\"1\" cellpadding=\"4\">");
  lines.Add("<tr><td colspan=2 class=\"desc\">Module info</td></tr>");
  lines.Add("<tr><th class=\"green\">Module entry</th><th class=\"red\">Value</th></tr>");
  lines.Add("<tr><td>Module name *</td><td><b>brannock_</b><input type=text name=mname></td></tr>");
  lines.Add("<tr><td>Module description *</td><td><input style=\"width:98%\" type=text name=mdesc></td></tr>");
  lines.Add("<tr><td>Semicolon-separated extensions list *</td><td><input style=\"width:98%\" type=text name=mext></td></tr>");
  lines.Add("<tr><td>Handler **</td><td><input style=\"width:99%\" type=text name=mhandler></td></tr>");
  lines.Add("<tr><td>Timeout</td><td><input style=\"width:98%\" type=text name=mtimeout value=5000></td></tr>");
  lines.Add("<tr><td>Initially enabled</td><td><input style=\"width:98%\" type=text name=menabled value=1></td></tr>");
  lines.Add("<tr><td><button type=reset>Reset</button></td><td><button type=submit>Add module</button></td></tr>");
  lines.Add("</table>");
  lines.Add("</form>");
  lines.Add("<p class=\"bold\">(*)&nbsp;&nbsp;&nbsp;Required field. <br>(**) Handler file must exists</p>");
}

std::size_t LastCharPos(char ch, const std::string& s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] == ch) return i;
  }
  return 0;
}

std::string PrototypePathFor(const std::string& exeDir) {
  std::string folder = exeDir;
  const bool endsInDelim =
      !folder.empty() && folder.back() != ':' && platform::LastDelimiterPos(folder) == folder.size() - 1;
  // A root folder ("/", "C:\") keeps its delimiter.
  const bool isRoot = folder.size() == 1 || (folder.size() >= 2 && folder[folder.size() - 2] == ':');
  if (endsInDelim && !isRoot) folder.pop_back();
  // The parent part ends at the last delimiter; without one the path is
  // relative.
  return folder.substr(0, LastCharPos(platform::PathDelim, folder)) + "brannock" + platform::PathDelim +
         "brannock.exe";
}

void TWebModule1::WebModuleCreate() {
  ModuleName = ModuleNameFromPath(platform::ExecutablePath());
  ExeDir = ExeFolder();
  PrototypePath = PrototypePathFor(ExeDir);
}

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) {
  if (request.URL() != "/$" + ModuleName) return;
  std::string messageMarkup;
  response.SetStatusCode(200);
  TStringList fields;
  if (!AdmitPost(request, response, fields)) return;
  // From the test for an existing module to the write-back of the change
  // the settings file is locked: of two adds of one name, the second finds
  // the first one's module. The page then shows the file as written.
  TIniFile settings(ModulesDatPath(), fields.Empty() ? TIniFile::ReadOnly : TIniFile::ForUpdate);
  if (!fields.Empty()) {
    // A server that gives up on the request ends it before the change or
    // after it, never between the program and its section.
    const platform::DeferTermination whole;
    messageMarkup =
        fields.Values("delete") == "1" ? DeleteModule(fields, settings) : AddModule(fields, settings);
    settings.UpdateFile();  // the lock goes; a failed action changed nothing
  }
  response.SetContent(BuildHandlerAdminPage(messageMarkup, settings));
}

std::string TWebModule1::BuildHandlerAdminPage(const std::string& messageMarkup, const TIniFile& settings) {
  TStringList lines;
  const std::string name = EscapeHtmlText(ModuleName);
  AddPageHeader(lines, name);
  lines.Add("<h2>Module " + name + "</h2>");
  // The message is the page's own mark-up, with every value in it escaped.
  if (!messageMarkup.empty()) lines.Add("<p class=\"bold\">" + messageMarkup + "</p>");
  lines.Add("<hr>");
  lines.Add("<p class=\"bold\">Module " + name + " " +
            EscapeHtmlText(ReadModuleString(settings, ModuleName, "ModuleDescription")) + "</p>");

  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < settings.SectionCount(); ++i) {
    if (settings.SectionName(i).substr(0, Prefix.size()) == Prefix) listed.push_back(i);
  }
  lines.Add("<p>ISAPI modules found: " + IntToStr(static_cast<std::int64_t>(listed.size())) + "</p>");
  std::string page;
  if (!listed.empty()) {
    lines.Add("<h3>List of installed ISAPI modules:</h3>");
    lines.Add("<table border=\"1\" cellpadding=\"4\" width=96%>");
    lines.Add("<tr><td colspan=5 class=\"desc\">Modules</td></tr>");
    lines.Add("<tr><th class=\"grey\">Module name</th><th class=\"grey\">Description</th>"
              "<th class=\"grey\">Handler</th><th class=\"grey\">Edit</th>"
              "<th class=\"grey\">Delete</th></tr>");
    // The rows go straight into the page: a list of many handlers builds
    // no line apart.
    page = lines.Text();
    lines.Clear();
    page.reserve(page.size() + listed.size() * 640 + 8192);
    const std::string adminAddress = AdminAddressAttribute(ModuleName);
    for (const std::size_t i : listed) AppendModuleRow(page, settings, i, adminAddress);
    lines.Add("</table>");
  }
  lines.Add("<h3>Add new ISAPI module</h3>");
  if (platform::FileExists(PrototypePath)) {
    AddAddForm(lines);
  } else {
    lines.Add("<p class=\"bold\"><font color=\"red\">Isapi modules prototype brannock.exe not found</font></p>");
  }
  AddPageFooter(lines);
  page += lines.Text();
  return page;
}
