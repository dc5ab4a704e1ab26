// The request of one CGI run: its variables, its body and the body's form
// fields.
#pragma once

#include <cstdint>
#include <string>

#include "date_time.h"
#include "string_list.h"

class TWebRequest {
 public:
  // Reads the variables from the environment and the body from standard
  // input: exactly CONTENT_LENGTH bytes when it is positive (fewer when the
  // input ends first).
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
  const std::string& Content() const { return content_; }

  // The form fields of the body; empty when there is no body.
  const TStringList& ContentFields() const { return contentFields_; }

 private:
  std::string content_;
  TStringList contentFields_;
};
