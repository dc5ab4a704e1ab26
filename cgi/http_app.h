// The CGI web-module framework: request, response and web module.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "escape.h"
#include "string_list.h"

// Raised when a request value cannot be read (a date of unknown form).
class EWebRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An event: a routine called with the object that raises it.
template <class TSender>
using TNotifyEvent = std::function<void(TSender& Sender)>;

// Days since 30 December 1899, 00:00; the fraction is the time of day.
using TDateTime = double;

// Reads an HTTP date in one of its three forms (RFC 1123, RFC 850, asctime):
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" (years
// 50..99 are 19xx, 00..49 are 20xx), "Sun Nov  6 08:49:37 1994". Names match
// without regard to letter case; nothing may stand before or after the date.
// An empty text gives -1; any other text raises EWebRequestError.
TDateTime ParseHttpDate(const std::string& text);

// Decodes a request body into form fields: split at "&", "+" to a blank,
// "%" and two hexadecimal digits to that byte (any other "%" stays); one
// "name=value" line each, in order. Empty parts (between "&&", or a leading
// or trailing "&") give no line.
TStringList DecodeFormFields(const std::string& body);

// Reason phrase of a status code; a code outside the table gets a phrase by
// its class ("Informational", "Success", "Redirection", "Client Error",
// "Server Error"), or "Unknown" outside 100..599.
std::string StatusReason(int code);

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

class TWebResponse {
 public:
  TWebResponse();

  int StatusCode() const { return statusCode_; }
  // Also sets the reason phrase from the table.
  void SetStatusCode(int code);
  const std::string& ReasonString() const { return reason_; }

  const std::string& ContentType() const { return contentType_; }
  void SetContentType(const std::string& type) { contentType_ = type; }

  const std::string& Content() const { return content_; }
  // Also sets the content length.
  void SetContent(const std::string& content);
  // Takes the text over without a copy; also sets the content length.
  void SetContent(std::string&& content);
  std::int64_t ContentLength() const { return contentLength_; }
  void SetContentLength(std::int64_t length) { contentLength_ = length; }

  // Custom header lines (name, value), written after the fixed headers
  // Location ... WWW-Authenticate and before Content-Version.
  std::vector<std::pair<std::string, std::string>>& CustomHeaders() { return customHeaders_; }
  const std::vector<std::pair<std::string, std::string>>& CustomHeaders() const {
    return customHeaders_;
  }

  const std::string& Location() const { return location_; }
  void SetLocation(const std::string& url) { location_ = url; }

  // Status 302, Location, content type "text/html" and a short page that
  // links to the target; sends the response at once.
  void SendRedirect(const std::string& url);

  // The whole CGI output: with `withHeaders` the status line, the headers,
  // "Content:" and an empty line, then the body; without it the body alone.
  std::string Format(bool withHeaders) const;

  // Writes Format(SERVER_PROTOCOL is set) to standard output once: the
  // headers and the body as two writes, so that a large body is not copied.
  void SendResponse();
  bool Sent() const { return sent_; }

 private:
  // The status line, the headers, "Content:" and the empty line.
  std::string HeaderBlock() const;

  int statusCode_ = 200;
  std::string reason_;
  std::string contentType_ = "text/html";
  std::string content_;
  std::int64_t contentLength_ = 0;
  std::string location_;
  std::vector<std::pair<std::string, std::string>> customHeaders_;
  bool sent_ = false;
};

// A web module with one default action. A module class overrides the three
// hooks and binds them to its own creation, destruction and action methods.
class TWebModule {
 public:
  virtual ~TWebModule() = default;
  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  // Handled is preset to true; the application sends the response after the
  // action unless it was sent already.
  virtual void OnAction(TWebRequest& Request, TWebResponse& Response, bool& Handled) = 0;
};
