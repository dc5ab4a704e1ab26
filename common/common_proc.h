// The module page library: page frame, modules.dat access, the Module
// entries form, the alias lookup and the small shared routines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"
#include "ini_file.h"
#include "str_utils.h"

// ---- page frame -----------------------------------------------------------

void AddStyleSheet(TStringList& Lines);
void AddPageHeader(TStringList& Lines, const std::string& Title);
void AddPageFooter(TStringList& Lines);
void AddErrorPage(TStringList& Lines, const std::string& Msg, int Code);

// The 404 pages of the Perl and handler modules. The "Document not found"
// page has a host line only when Host is given; the "Handler file not found"
// page links to the module's administration page to set `Setting`.
void AddDocumentNotFoundPage(TStringList& Lines, const std::string& URL,
                             const std::optional<std::string>& Host, const std::string& Referer);
void AddHandlerNotFoundPage(TStringList& Lines, const std::string& Setting);
// Content, content length and status 404, in this order.
void SendNotFoundPage(TWebResponse& Response, const TStringList& Lines);

// ---- module name and settings ----------------------------------------------

// Set once by a web module's creation step; empty at program start.
extern std::string ModuleName;

// The file name of `exePath` without its folder and without its last
// extension (a name without a dot stays whole).
std::string ModuleNameFromPath(const std::string& exePath);

// Folder of the running executable, with its trailing delimiter.
std::string ExeFolder();

// ExeFolder() + "modules.dat".
std::string ModulesDatPath();

std::string ReadModuleString(const std::string& Section, const std::string& Key);
std::int32_t ReadModuleInteger(const std::string& Section, const std::string& Key,
                               std::int32_t Default);
// A key of modules.dat read as a Boolean; false when absent.
bool ReadModuleBool(const std::string& Section, const std::string& Key);

// Writes every named field into the section; one write-back.
void WriteModuleEntries(const std::string& Section, const TStringList& Fields);

// Appends the "Module entries" form of the section.
void AddModuleEntriesForm(const std::string& Section, TStringList& Lines);

// True when the request's Origin (without one, its Referer) is an "http:" or
// "https:" address of the request's own host and port (HTTP_HOST): a form
// of this server's pages, not of any page that the administrator's browser
// happens to show. A request with neither header is not.
bool PostedFromThisServer(const TWebRequest& Request);

// Status 403 with the error page "Forbidden: the form was not posted from
// this server".
void SendForbiddenPage(TWebResponse& Response);

// The answer at a module's administration address: the posted fields, if
// any, go into the section first, then AddPage builds the description page
// (which so shows the stored values), sent with status 200. Fields posted
// from elsewhere (PostedFromThisServer) change nothing: status 403.
void SendSettingsPage(const std::string& Section, const TWebRequest& Request,
                      TWebResponse& Response, void (*AddPage)(TStringList& Lines));

// ---- alias lookup -----------------------------------------------------------

// The path of an existing file that an alias of the aliases file (in the
// Perl module, its folder's aliases.dat) yields for the request, or the
// empty string.
std::string ResolveAlias(const std::string& URL, const std::string& Host,
                         const std::string& AliasesPath);
