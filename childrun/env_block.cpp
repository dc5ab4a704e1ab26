#include "childrun/env_block.h"

#include "cgi/sysutils.h"
#include "common/str_utils.h"

namespace {

void AddEntry(std::string& Block, const char* Name, const std::string& Value) {
  Block += Name;
  Block += '=';
  Block += Value;
  Block += '\0';
}

std::string IntegerOf(const TWebRequest& Request, const char* Name) {
  return IntToStr(Request.GetIntegerVariable(Name));
}

std::string DateOf(const TWebRequest& Request, const char* Name) {
  return FormatRequestDate(Request.GetDateVariable(Name));
}

}  // namespace

bool IsPostRequest(const TWebRequest& Request) {
  return UpperCase(Request.Method()) == "POST";
}

std::string ScriptURL(const std::string& URL) {
  const std::size_t p = UpperCase(URL).find(".EXE");
  return p == std::string::npos ? URL : URL.substr(0, p + 4);
}

std::string BuildCGIEnvironment(const TWebRequest& Request, const std::string& ScriptPath,
                                const TEnvBlockOptions& Options) {
  // Every value is read when its entry is made: the request reads the
  // environment anew each time, and a date that cannot be read stops the
  // block right there.
  const std::string URL = Request.URL();
  const std::string Script = ScriptURL(URL);
  std::string Block;
  AddEntry(Block, "SERVER_SOFTWARE", "CorvennaServer/2.4.4 (Win32)");
  AddEntry(Block, "HTTP_CONTENT_TYPE", Request.ContentType());
  AddEntry(Block, "CONTENT_TYPE", Request.ContentType());
  AddEntry(Block, "URL", Script);
  if (Options.PHPSupport) {
    AddEntry(Block, "PHPRC", Options.PHPIniPath);
    AddEntry(Block, "REDIRECT_STATUS", "200");
    AddEntry(Block, "HTTP_REDIRECT_STATUS", "200");
    AddEntry(Block, "REDIRECT_URL", URL);
  }
  AddEntry(Block, "CONTENT_LENGTH", IntegerOf(Request, "HTTP_CONTENT_LENGTH"));
  AddEntry(Block, "HTTP_CONTENT_LENGTH", IntegerOf(Request, "HTTP_CONTENT_LENGTH"));
  AddEntry(Block, "SERVER_NAME", Request.Host());
  AddEntry(Block, "SERVER_PROTOCOL", Request.ProtocolVersion());
  AddEntry(Block, "SERVER_PORT", IntegerOf(Request, "SERVER_PORT"));
  AddEntry(Block, "GATEWAY_INTERFACE", "CGI/1.1");
  AddEntry(Block, "REQUEST_METHOD", Request.Method());
  AddEntry(Block, "SCRIPT_NAME", Script);
  if (!IsPostRequest(Request)) AddEntry(Block, "QUERY_STRING", Request.Query());
  AddEntry(Block, "REMOTE_ADDR", Request.GetFieldByName("REMOTE_ADDR"));
  AddEntry(Block, "REMOTE_HOST", Request.GetFieldByName("REMOTE_HOST"));
  AddEntry(Block, "SystemRoot", GetEnv("SystemRoot"));
  AddEntry(Block, "COMSPEC", GetEnv("COMSPEC"));
  AddEntry(Block, "WINDIR", GetEnv("WINDIR"));
  AddEntry(Block, "PATH", GetEnv("PATH"));
  AddEntry(Block, "PATH_INFO", URL);
  AddEntry(Block, "REQUEST_URI", URL);
  AddEntry(Block, "PATH_TRANSLATED", Request.PathTranslated());
  AddEntry(Block, "SCRIPT_FILENAME", ScriptPath);
  AddEntry(Block, "HTTP_DATE", DateOf(Request, "HTTP_DATE"));
  AddEntry(Block, "HTTP_CACHE_CONTROL", Request.GetFieldByName("HTTP_CACHE_CONTROL"));
  AddEntry(Block, "HTTP_ACCEPT", Request.GetFieldByName("HTTP_ACCEPT"));
  AddEntry(Block, "HTTP_FROM", Request.GetFieldByName("HTTP_FROM"));
  AddEntry(Block, "HTTP_HOST", Request.Host());
  AddEntry(Block, "HTTP_IF_MODIFIED_SINCE", DateOf(Request, "HTTP_IF_MODIFIED_SINCE"));
  AddEntry(Block, "HTTP_REFERER", Request.Referer());
  AddEntry(Block, "HTTP_CONTENT_ENCODING", Request.GetFieldByName("HTTP_CONTENT_ENCODING"));
  AddEntry(Block, "HTTP_CONTENT_VERSION", Request.GetFieldByName("HTTP_CONTENT_VERSION"));
  AddEntry(Block, "HTTP_DERIVED_FROM", Request.GetFieldByName("HTTP_DERIVED_FROM"));
  AddEntry(Block, "HTTP_EXPIRES", DateOf(Request, "HTTP_EXPIRES"));
  AddEntry(Block, "HTTP_TITLE", Request.GetFieldByName("HTTP_TITLE"));
  AddEntry(Block, "HTTP_CONNECTION", Request.GetFieldByName("HTTP_CONNECTION"));
  AddEntry(Block, "HTTP_AUTHORIZATION", Request.GetFieldByName("HTTP_AUTHORIZATION"));
  if (Options.AcceptHeaders) {
    // The module's own variables of exactly these names, hyphen included.
    AddEntry(Block, "HTTP_ACCEPT_LANGUAGE", Request.GetFieldByName("ACCEPT-LANGUAGE"));
    AddEntry(Block, "HTTP_ACCEPT_ENCODING", Request.GetFieldByName("ACCEPT-ENCODING"));
  }
  AddEntry(Block, "HTTP_USER_AGENT", Request.GetFieldByName("HTTP_USER_AGENT"));
  AddEntry(Block, "HTTP_COOKIE", Request.GetFieldByName("HTTP_COOKIE"));
  AddEntry(Block, "SERVER_ADDR", Request.GetFieldByName("REMOTE_ADDR"));
  AddEntry(Block, "SERVER_ADMIN", Options.ServerAdmin);
  Block += '\0';
  return Block;
}
