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

void AddStyleSheet(TStringList& lines);
void AddPageHeader(TStringList& lines, const std::string& title);
void AddPageFooter(TStringList& lines);
void AddErrorPage(TStringList& lines, const std::string& msg, int code);

// The 404 pages of the Perl and handler modules. The "Document not found"
// page has a host line only when Host is given; the "Handler file not found"
// page links to the module's administration page to set `setting`.
void AddDocumentNotFoundPage(TStringList& lines, const std::string& url,
                             const std::optional<std::string>& host, const std::string& referer);
void AddHandlerNotFoundPage(TStringList& lines, const std::string& setting);
// Content, content length and status 404, in this order.
void SendNotFoundPage(TWebResponse& response, const TStringList& lines);

// ---- module name and settings ----------------------------------------------

// Set once by a web module's creation step; empty at program start.
extern std::string ModuleName;

// The file name of `exePath` without its folder and without its last
// extension (a name without a dot stays whole).
std::string ModuleNameFromPath(const std::string& exePath);

// A module's administration address as a link's or a form's attribute value:
// "/$" and the name encoded as a path segment, so that a "?" or a "#" in a
// name cannot lead to another module's address, then escaped for the
// attribute. An ordinary name (letters, digits, "_", "-", ".") stays as it is.
std::string AdminAddressAttribute(const std::string& moduleName);

// Folder of the running executable, with its trailing delimiter.
std::string ExeFolder();

// ExeFolder() + "modules.dat".
std::string ModulesDatPath();

std::string ReadModuleString(const std::string& section, const std::string& key);
std::int32_t ReadModuleInteger(const std::string& section, const std::string& key,
                               std::int32_t defaultValue);
// A key of modules.dat read as a Boolean; false when absent.
bool ReadModuleBool(const std::string& section, const std::string& key);

// Writes every named field into the section; one write-back.
void WriteModuleEntries(const std::string& section, const TStringList& fields);

// Appends the "Module entries" form of the section.
void AddModuleEntriesForm(const std::string& section, TStringList& lines);

// True when the request's Origin (without one, its Referer) is an "http:" or
// "https:" address of the request's own host and port (HTTP_HOST): a form
// of this server's pages, not of any page that the administrator's browser
// happens to show. A port left out is the default one of the scheme in use:
// the address's own, and for HTTP_HOST the request's (HTTPS "on" or not). A
// request with neither header is not. The check trusts HTTP_HOST: the server
// must answer only for its own names.
bool PostedFromThisServer(const TWebRequest& request);

// For a post that did not come from this server (PostedFromThisServer):
// sends status 403 with the error page "Forbidden: the form was not posted
// from this server" and gives true, so that the post changes nothing.
bool RefuseForeignPost(const TWebRequest& request, TWebResponse& response);

// The answer at a module's administration address: the posted fields, if
// any, go into the section first, then AddPage builds the description page
// (which so shows the stored values), sent with status 200. Fields posted
// from elsewhere (PostedFromThisServer) change nothing: status 403.
void SendSettingsPage(const std::string& section, const TWebRequest& request,
                      TWebResponse& response, void (*addPage)(TStringList& lines));

// ---- alias lookup -----------------------------------------------------------

// The path of an existing file that an alias of the aliases file (in the
// Perl module, its folder's aliases.dat) yields for the request, or the
// empty string.
std::string ResolveAlias(const std::string& url, const std::string& host,
                         const std::string& aliasesPath);
