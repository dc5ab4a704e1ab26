#include "ostrevin/web_module.h"

#include <cstdint>
#include <optional>

#include "cgi/sysutils.h"
#include "common/common_proc.h"
#include "common/ini_file.h"
#include "ostrevin/str_utils.h"
#include "platform/platform.h"

namespace ostrevin {

std::string ExeDir;
std::string IniPath;
std::string PrototypePath;

namespace {

const std::string kPrefix = "brannock_";

std::string Failed(const std::string& reason) {
  return "<font color=red>Last action: failed. Reason: " + reason + "</font>";
}

// A name with one of these would reach outside ExeDir, or name a drive.
bool HoldsPathChar(const std::string& s) {
  return s.find_first_of("\\/:") != std::string::npos;
}

std::string DeleteModule(const TStringList& Fields) {
  const std::string M = Fields.Values("module");
  if (!StartsWith(M, kPrefix)) return Failed("module name must begin with " + kPrefix);
  if (HoldsPathChar(M)) return Failed("module name may not hold \\, / or :");

  TIniFile Ini(IniPath, TIniFile::ForUpdate);
  if (!Ini.SectionExists(M)) return Failed("no such module in modules.dat");
  const std::string T = ExeDir + M + ".exe";
  if (!platform::FileExists(T)) return Failed("File " + HTMLEncode(T) + " not found");
  platform::DeleteFile(T);  // the section goes even when the file stays
  Ini.EraseSection(M);
  Ini.UpdateFile();
  return "Last action: " + HTMLEncode(M) + " deleted";
}

// The value of the first posted field named exactly `name` (letter case
// included); none when no field has that name.
std::optional<std::string> ExactField(const TStringList& Fields, const std::string& name) {
  for (std::size_t i = 0; i < Fields.Count(); ++i) {
    if (Fields.Names(i) == name) return Fields[i].substr(name.size() + 1);
  }
  return std::nullopt;
}

std::string AddModule(const TStringList& Fields) {
  const std::string Name = ExactField(Fields, "mname").value_or("");
  const std::string Handler = ExactField(Fields, "mhandler").value_or("");
  const std::string Desc = ExactField(Fields, "mdesc").value_or("");
  const std::string Ext = ExactField(Fields, "mext").value_or("");
  const bool Enabled = ExactField(Fields, "menabled") == "1";
  const std::optional<std::string> TimeoutText = ExactField(Fields, "mtimeout");
  const std::int32_t Timeout = TimeoutText ? StrToIntDef(*TimeoutText, 5000) : 0;

  // Each failing check replaces the message of an earlier one.
  std::string Msg;
  bool OK = true;
  auto fail = [&](const std::string& reason) {
    Msg = Failed(reason);
    OK = false;
  };
  if (Name.empty()) fail("value mod_name not specified");
  const std::string H = platform::ShortPathName(Handler);
  if (!platform::FileExists(H)) fail("handler file not found");
  if (Desc.empty()) fail("description field may not be empty");
  if (Ext.empty()) fail("handler extensions not specified");
  const std::string T = ExeDir + kPrefix + Name + ".exe";
  // Module names match without regard to letter case, as their sections
  // do, also where file names do not (POSIX).
  const std::string Existing = platform::FindFileIgnoringCase(T);
  if (!Existing.empty()) {
    fail("module \"" + HTMLEncode(Existing) + "\" already exists. Delete it and try again.");
  }
  // A value that modules.dat cannot keep on one line of the new section
  // would split the section or cut the file short.
  const std::string Section = kPrefix + Name;
  if (!TIniFile::CanStore(Section, "Extensions", Ext) ||
      !TIniFile::CanStore(Section, "ModuleDescription", Desc) ||
      !TIniFile::CanStore(Section, "Executable", Handler)) {
    fail("a value holds a line break or a character that modules.dat cannot store");
  }
  // A NUL would cut the copy's file name short of its section's name.
  if (Name.find('\0') != std::string::npos) fail("module name may not hold a NUL character");
  if (HoldsPathChar(Name)) fail("module name may not hold \\, / or :");
  if (!OK) return Msg;

  if (!platform::CopyFileOverwrite(PrototypePath, T)) {
    return Failed("file \"" + HTMLEncode(T) + "\" cannot be created.");
  }
  TIniFile Ini(IniPath, TIniFile::ForUpdate);
  Ini.WriteString(Section, "Extensions", Ext);
  Ini.WriteString(Section, "InfoPath", "/$" + Section);
  Ini.WriteString(Section, "ModuleDescription", Desc);
  Ini.WriteString(Section, "Executable", H);
  Ini.WriteInteger(Section, "Timeout", Timeout);
  Ini.WriteBool(Section, "Enabled", Enabled);
  Ini.UpdateFile();
  return "";
}

// Section names and values come from settings posts: each goes in escaped,
// and every attribute value stands in double quotes.
void AddModuleRow(TStringList& Lines, const std::string& S) {
  const std::string Name = HTMLEncode(S);
  Lines.Add("<tr><td>" + Name + "</td>" +
            "<td>" + HTMLEncode(ReadModuleString(S, "ModuleDescription")) + "</td>" +
            "<td>" + HTMLEncode(ReadModuleString(S, "Executable")) + "</td>" +
            "<td><form action=\"/$" + Name +
            "\" method=\"get\"><button type=\"submit\">Change settings</button></form></td>" +
            "<td><form action=\"/$" + HTMLEncode(ModuleName) + "\" method=\"post\">" +
            "<input type=hidden name=delete value=1><input type=hidden name=module value=\"" +
            Name + "\">" + "<button type=\"submit\">Delete module</button></form></td></tr>");
}

void AddAddForm(TStringList& Lines) {
  Lines.Add("<p>Use prototype: <b>" + HTMLEncode(PrototypePath) + "</b></p>");
  Lines.Add("<form action=\"/$" + HTMLEncode(ModuleName) + "\" method=\"post\">");
  Lines.Add("<input type=hidden name=delete value=0>");
  Lines.Add("<table border=\"1\" cellpadding=\"4\">");
  Lines.Add("<tr><td colspan=2 class=\"desc\">Module info</td></tr>");
  Lines.Add("<tr><th class=\"green\">Module entry</th><th class=\"red\">Value</th></tr>");
  Lines.Add("<tr><td>Module name *</td><td><b>brannock_</b><input type=text name=mname></td></tr>");
  Lines.Add("<tr><td>Module description *</td><td><input style=\"width:98%\" type=text name=mdesc></td></tr>");
  Lines.Add("<tr><td>Semicolon-separated extensions list *</td><td><input style=\"width:98%\" type=text name=mext></td></tr>");
  Lines.Add("<tr><td>Handler **</td><td><input style=\"width:99%\" type=text name=mhandler></td></tr>");
  Lines.Add("<tr><td>Timeout</td><td><input style=\"width:98%\" type=text name=mtimeout value=5000></td></tr>");
  Lines.Add("<tr><td>Initially enabled</td><td><input style=\"width:98%\" type=text name=menabled value=1></td></tr>");
  Lines.Add("<tr><td><button type=reset>Reset</button></td><td><button type=submit>Add module</button></td></tr>");
  Lines.Add("</table>");
  Lines.Add("</form>");
  Lines.Add("<p class=\"bold\">(*)&nbsp;&nbsp;&nbsp;Required field. <br>(**) Handler file must exists</p>");
}

}  // namespace

std::string PrototypePathFor(const std::string& exeDir) {
  std::string D = exeDir;
  const bool endsInDelim =
      !D.empty() && D.back() != ':' && platform::LastDelimiterPos(D) == D.size() - 1;
  // A root folder ("/", "C:\") keeps its delimiter.
  const bool isRoot = D.size() == 1 || (D.size() >= 2 && D[D.size() - 2] == ':');
  if (endsInDelim && !isRoot) D.pop_back();
  // The parent part ends at the last delimiter; without one the path is
  // relative.
  return D.substr(0, LastCharPos(platform::PathDelim, D)) + "brannock" + platform::PathDelim +
         "brannock.exe";
}

void TWebModule1::WebModuleCreate() {
  const std::string exePath = platform::ExecutablePath();
  ModuleName = ModuleNameFromPath(exePath);
  ExeDir = ExeFolder();
  IniPath = ExeDir + "modules.dat";
  PrototypePath = PrototypePathFor(ExeDir);
}

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                                 bool& /*Handled*/) {
  if (Request.URL() != "/$" + ModuleName) return;
  std::string Msg;
  Response.SetStatusCode(200);
  const TStringList& Fields = Request.ContentFields();
  if (!Fields.Empty() && !PostedFromThisServer(Request)) {
    SendForbiddenPage(Response);
    return;
  }
  if (!Fields.Empty()) {
    Msg = Fields.Values("delete") == "1" ? DeleteModule(Fields) : AddModule(Fields);
  }
  Response.SetContent(BuildHandlerAdminPage(Msg));
}

std::string TWebModule1::BuildHandlerAdminPage(const std::string& Msg) {
  TStringList Lines;
  const std::string Name = HTMLEncode(ModuleName);
  AddPageHeader(Lines, Name);
  Lines.Add("<h2>Module " + Name + "</h2>");
  // The message is the page's own mark-up, with every value in it escaped.
  if (!Msg.empty()) Lines.Add("<p class=\"bold\">" + Msg + "</p>");
  Lines.Add("<hr>");
  Lines.Add("<p class=\"bold\">Module " + Name + " " +
            HTMLEncode(ReadModuleString(ModuleName, "ModuleDescription")) + "</p>");

  TStringList Listed;
  {
    TIniFile Ini(IniPath);
    TStringList Sections;
    Ini.ReadSections(Sections);
    for (const std::string& S : Sections) {
      if (StartsWith(S, kPrefix)) Listed.Add(S);
    }
  }
  Lines.Add("<p>ISAPI modules found: " + IntToStr(static_cast<std::int64_t>(Listed.Count())) + "</p>");
  if (!Listed.Empty()) {
    Lines.Add("<h3>List of installed ISAPI modules:</h3>");
    Lines.Add("<table border=\"1\" cellpadding=\"4\" width=96%>");
    Lines.Add("<tr><td colspan=5 class=\"desc\">Modules</td></tr>");
    Lines.Add("<tr><th class=\"grey\">Module name</th><th class=\"grey\">Description</th>"
              "<th class=\"grey\">Handler</th><th class=\"grey\">Edit</th>"
              "<th class=\"grey\">Delete</th></tr>");
    for (const std::string& S : Listed) AddModuleRow(Lines, S);
    Lines.Add("</table>");
  }
  Lines.Add("<h3>Add new ISAPI module</h3>");
  if (platform::FileExists(PrototypePath)) {
    AddAddForm(Lines);
  } else {
    Lines.Add("<p class=\"bold\"><font color=\"red\">Isapi modules prototype brannock.exe not found</font></p>");
  }
  AddPageFooter(Lines);
  return Lines.Text();
}

}  // namespace ostrevin
