/*
 * Builds the CGI environment block handed to a child as one string of "name=value\0" entries
 * closed by an extra NUL, and picks what the child reads as its standard input.
 * BuildCGIEnvironment takes each value from the request (URL, header fields, integer and date
 * variables), from the module's own environment or from the options, and appends it through
 * AddEntry in a fixed order. The options switch the PHP entries and the two accept-header entries
 * on or off. ChildInput and the QUERY_STRING entry rest on the same POST test, so a POST's query
 * string reaches the child through neither.
 */
#include "childrun/env_block.h"

#include "cgi/date_time.h"
#include "cgi/sysutils.h"
#include "cgi/web_request.h"

namespace {

// Each entry carries its own closing NUL; the one extra NUL that ends the whole block is added
// once, at the end of BuildCGIEnvironment.
void AddEntry(std::string& block, const char* name, const std::string& value) {
  block += name;
  block += '=';
  block += value;
  block += '\0';
}

// The variable as a decimal string through IntToStr: a content length of 512 gives "512".
std::string IntegerOf(const TWebRequest& request, const char* name) {
  return IntToStr(request.GetIntegerVariable(name));
}

std::string DateOf(const TWebRequest& request, const char* name) {
  return FormatRequestDate(request.GetDateVariable(name));
}

// True when the request method, upper-cased, is "POST".
bool IsPostRequest(const TWebRequest& request) { return UpperCase(request.Method()) == "POST"; }

}  // namespace

std::shared_ptr<const std::string> ChildInput(const TWebRequest& request) {
  // A POST gets the request's own body as a shared pointer, without a copy; any other method gets
  // a newly made copy of the query string.
  return IsPostRequest(request) ? request.SharedContent() : std::make_shared<const std::string>(request.Query());
}

std::string ScriptURL(const std::string& url) {
  // The search runs on an upper-cased copy, so ".exe" and ".Exe" match too, and p + 4 keeps the
  // extension: "/cgi/app.exe/run" has p = 8 and gives "/cgi/app.exe".
  const std::size_t p = UpperCase(url).find(".EXE");
  return p == std::string::npos ? url : url.substr(0, p + 4);
}

std::string BuildCGIEnvironment(const TWebRequest& request, const std::string& scriptPath,
                                const TEnvBlockOptions& options) {
  // Every value is read when its entry is made: the request reads the
  // environment anew each time.
  const std::string url = request.URL();
  // The cut URL goes to URL and SCRIPT_NAME, while REDIRECT_URL, PATH_INFO and REQUEST_URI get the
  // whole one.
  const std::string script = ScriptURL(url);
  std::string block;
  AddEntry(block, "SERVER_SOFTWARE", "CorvennaServer/2.4.4 (Win32)");
  AddEntry(block, "HTTP_CONTENT_TYPE", request.ContentType());
  AddEntry(block, "CONTENT_TYPE", request.ContentType());
  AddEntry(block, "URL", script);
  if (options.PHPSupport) {
    AddEntry(block, "PHPRC", options.PHPIniPath);
    AddEntry(block, "REDIRECT_STATUS", "200");
    AddEntry(block, "HTTP_REDIRECT_STATUS", "200");
    AddEntry(block, "REDIRECT_URL", url);
  }
  // Both content-length entries read the same variable, so they always agree.
  AddEntry(block, "CONTENT_LENGTH", IntegerOf(request, "HTTP_CONTENT_LENGTH"));
  AddEntry(block, "HTTP_CONTENT_LENGTH", IntegerOf(request, "HTTP_CONTENT_LENGTH"));
  AddEntry(block, "SERVER_NAME", request.Host());
  AddEntry(block, "SERVER_PROTOCOL", request.ProtocolVersion());
  AddEntry(block, "SERVER_PORT", IntegerOf(request, "SERVER_PORT"));
  AddEntry(block, "GATEWAY_INTERFACE", "CGI/1.1");
  AddEntry(block, "REQUEST_METHOD", request.Method());
  AddEntry(block, "SCRIPT_NAME", script);
  // A POST gets no QUERY_STRING entry at all, not an empty one.
  if (!IsPostRequest(request)) AddEntry(block, "QUERY_STRING", request.Query());
  AddEntry(block, "REMOTE_ADDR", request.GetFieldByName("REMOTE_ADDR"));
  AddEntry(block, "REMOTE_HOST", request.GetFieldByName("REMOTE_HOST"));
  AddEntry(block, "SystemRoot", GetEnv("SystemRoot"));
  AddEntry(block, "COMSPEC", GetEnv("COMSPEC"));
  AddEntry(block, "WINDIR", GetEnv("WINDIR"));
  AddEntry(block, "PATH", GetEnv("PATH"));
  AddEntry(block, "PATH_INFO", url);
  AddEntry(block, "REQUEST_URI", url);
  AddEntry(block, "PATH_TRANSLATED", request.PathTranslated());
  AddEntry(block, "SCRIPT_FILENAME", scriptPath);
  AddEntry(block, "HTTP_DATE", DateOf(request, "HTTP_DATE"));
  AddEntry(block, "HTTP_CACHE_CONTROL", request.GetFieldByName("HTTP_CACHE_CONTROL"));
  AddEntry(block, "HTTP_ACCEPT", request.GetFieldByName("HTTP_ACCEPT"));
  AddEntry(block, "HTTP_FROM", request.GetFieldByName("HTTP_FROM"));
  AddEntry(block, "HTTP_HOST", request.Host());
  AddEntry(block, "HTTP_IF_MODIFIED_SINCE", DateOf(request, "HTTP_IF_MODIFIED_SINCE"));
  AddEntry(block, "HTTP_REFERER", request.Referer());
  AddEntry(block, "HTTP_CONTENT_ENCODING", request.GetFieldByName("HTTP_CONTENT_ENCODING"));
  AddEntry(block, "HTTP_CONTENT_VERSION", request.GetFieldByName("HTTP_CONTENT_VERSION"));
  AddEntry(block, "HTTP_DERIVED_FROM", request.GetFieldByName("HTTP_DERIVED_FROM"));
  AddEntry(block, "HTTP_EXPIRES", DateOf(request, "HTTP_EXPIRES"));
  AddEntry(block, "HTTP_TITLE", request.GetFieldByName("HTTP_TITLE"));
  AddEntry(block, "HTTP_CONNECTION", request.GetFieldByName("HTTP_CONNECTION"));
  AddEntry(block, "HTTP_AUTHORIZATION", request.GetFieldByName("HTTP_AUTHORIZATION"));
  if (options.AcceptHeaders) {
    // The module's own variables of exactly these names, hyphen included.
    AddEntry(block, "HTTP_ACCEPT_LANGUAGE", request.GetFieldByName("ACCEPT-LANGUAGE"));
    AddEntry(block, "HTTP_ACCEPT_ENCODING", request.GetFieldByName("ACCEPT-ENCODING"));
  }
  AddEntry(block, "HTTP_USER_AGENT", request.GetFieldByName("HTTP_USER_AGENT"));
  AddEntry(block, "HTTP_COOKIE", request.GetFieldByName("HTTP_COOKIE"));
  AddEntry(block, "SERVER_ADDR", request.GetFieldByName("REMOTE_ADDR"));
  AddEntry(block, "SERVER_ADMIN", options.ServerAdmin);
  // The terminating NUL: the last entry's own NUL followed by this one marks the end of the block.
  block += '\0';
  return block;
}
