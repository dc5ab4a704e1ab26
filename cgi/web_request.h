// The request of one CGI run: its variables and its body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "date_time.h"

class TWebRequest {
 public:
  // Reads the variables from the environment and the body from standard
  // input: exactly CONTENT_LENGTH bytes when it is positive (fewer when the
  // input ends first). The body is held once, as it came: only an
  // administration address decodes it into form fields (DecodeFormFields).
  TWebRequest();

  // For tests: a request with the given body, variables still from the
  // environment.
  explicit TWebRequest(std::string body);

  // The variable of exactly this name from the module's environment, read
  // anew at each call; when a name beginning with "HTTP_" has no value, the
  // name without that prefix is read instead.
  std::string GetFieldByName(const std::string& name) const;

  // The variable read as an integer (StrToIntDef: decimal, or hexadecimal
  // after its prefix); -1 when absent or no number.
  std::int64_t GetIntegerVariable(const std::string& name) const;

  // The variable read as an HTTP date; -1 when absent, empty or no date
  // (a recipient ignores a date it cannot read).
  TDateTime GetDateVariable(const std::string& name) const;

  std::string Method() const { return GetFieldByName("REQUEST_METHOD"); }
  std::string URL() const { return GetFieldByName("URL"); }
  std::string PathTranslated() const { return GetFieldByName("PATH_TRANSLATED"); }
  std::string Host() const { return GetFieldByName("HTTP_HOST"); }
  std::string Referer() const { return GetFieldByName("HTTP_REFERER"); }
  std::string Query() const { return GetFieldByName("QUERY_STRING"); }
  std::string ContentType() const { return GetFieldByName("HTTP_CONTENT_TYPE"); }
  std::string ProtocolVersion() const { return GetFieldByName("SERVER_PROTOCOL"); }
  std::int64_t ContentLength() const { return GetIntegerVariable("HTTP_CONTENT_LENGTH"); }
  TDateTime Date() const { return GetDateVariable("HTTP_DATE"); }
  TDateTime IfModifiedSince() const { return GetDateVariable("HTTP_IF_MODIFIED_SINCE"); }
  TDateTime Expires() const { return GetDateVariable("HTTP_EXPIRES"); }

  // The request body as read from standard input.
  const std::string& Content() const { return *content_; }

  // The same bytes, for a reader that may outlive the request (the thread
  // that writes a child's input).
  const std::shared_ptr<const std::string>& SharedContent() const { return content_; }

 private:
  std::shared_ptr<const std::string> content_;
};
