// The CGI environment block that the Perl and handler modules give a child.
#pragma once

#include <memory>
#include <string>

class TWebRequest;

struct TEnvBlockOptions {
  bool PHPSupport = true;       // PHPRC, REDIRECT_STATUS, HTTP_REDIRECT_STATUS, REDIRECT_URL
  std::string PHPIniPath;       // value of PHPRC
  bool AcceptHeaders = true;    // HTTP_ACCEPT_LANGUAGE and HTTP_ACCEPT_ENCODING
  std::string ServerAdmin;      // value of SERVER_ADMIN
};

// What the child reads on its standard input: the request's body for a
// POST (the request's own bytes, shared), its query string for any other
// method.
std::shared_ptr<const std::string> ChildInput(const TWebRequest& request);

// The URL cut after its first ".EXE" (letter case ignored), or the whole URL.
std::string ScriptURL(const std::string& url);

// "name=value\0" entries in their fixed order, then one more NUL. A date
// that cannot be read is given as an absent one.
std::string BuildCGIEnvironment(const TWebRequest& request, const std::string& scriptPath,
                                const TEnvBlockOptions& options);
