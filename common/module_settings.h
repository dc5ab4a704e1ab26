// A module's name and its settings in modules.dat: where the file lies, a
// module's keys as read from it, a settings post written into it, the
// Module entries form, and the answer at a module's administration address.
// A request reads the file once (a TIniFile) and every read takes that copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cgi/string_list.h"
#include "common/ini_file.h"

class TWebRequest;
class TWebResponse;

// The file name of `exePath` without its folder and without its last
// extension (a name without a dot stays whole).
std::string ModuleNameFromPath(const std::string& exePath);

// A module's administration address as a link's or a form's attribute value:
// "/$" and the name encoded as a path segment, so that a "?" or a "#" in a
// name cannot lead to another module's address, then escaped for the
// attribute. An ordinary name (letters, digits, "_", "-", ".") stays as it is.
std::string AdminAddressAttribute(const std::string& moduleName);
// The same appended to `out`.
void AppendAdminAddress(std::string& out, std::string_view moduleName);

// Folder of the running executable, with its trailing delimiter.
std::string ExeFolder();

// ExeFolder() + "modules.dat".
std::string ModulesDatPath();

// A key of the section: empty, `defaultValue` or false when absent.
std::string ReadModuleString(const TIniFile& settings, const std::string& section, const std::string& key);
std::int32_t ReadModuleInteger(const TIniFile& settings, const std::string& section, const std::string& key,
                               std::int32_t defaultValue);
bool ReadModuleBool(const TIniFile& settings, const std::string& section, const std::string& key);

// Writes every named field into the section of `settings` (a ForUpdate
// handle) and writes the file back once.
void WriteModuleEntries(TIniFile& settings, const std::string& section, const TStringList& fields);

// Appends the "Module entries" form of the section.
void AddModuleEntriesForm(const TIniFile& settings, const std::string& section, TStringList& lines);

// Appends a module's description page, from the settings as stored.
using TDescriptionPage = std::function<void(TStringList& lines, const TIniFile& settings)>;

// The answer at a module's administration address: the posted fields, if
// any, go into the section first, then `addPage` builds the description
// page (which so shows the stored values), sent with status 200. A post
// that AdmitPost refuses (from elsewhere, or too large) changes nothing.
void SendSettingsPage(const std::string& section, const TWebRequest& request, TWebResponse& response,
                      const TDescriptionPage& addPage);
