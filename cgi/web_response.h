// The response of one CGI run: status, headers and body, and the CGI output
// they make.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
