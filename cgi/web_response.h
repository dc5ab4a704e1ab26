// The response of one CGI run: status, headers and body, and the CGI output
// they make.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/held_output.h"

class TWebResponse {
 public:
  TWebResponse();

  int StatusCode() const { return statusCode_; }
  // Also sets the reason phrase from the table.
  void SetStatusCode(int code);
  const std::string& ReasonString() const { return reason_; }

  const std::string& ContentType() const { return contentType_; }
  void SetContentType(const std::string& type) { contentType_ = type; }

  // A page's text, or the part of a child's output that is the content as
  // far as it is held in memory: all of it unless the output went on into
  // a file (ContentInFile has the rest).
  std::string_view Content() const;
  // The bytes of the content that a child's output holds in its file, which
  // follow Content(); none for a page's text.
  platform::FileRange ContentInFile() const;
  // Also sets the content length.
  void SetContent(const std::string& content);
  // Takes the text over without a copy; also sets the content length.
  void SetContent(std::string&& content);
  // Takes a child's output over, its `length` bytes from `start` being the
  // content: a large output is sent from where it was held. Also sets the
  // content length.
  void SetContent(platform::HeldOutput&& output, std::uint64_t start, std::uint64_t length);
  std::int64_t ContentLength() const { return contentLength_; }
  void SetContentLength(std::int64_t length) { contentLength_ = length; }

  // Custom header lines (name, value), written after the status line and
  // Location, before Content-Type and Content-Length; one whose name is no
  // HTTP token is not written, and a value ends at its first CR, LF or NUL.
  std::vector<std::pair<std::string, std::string>>& CustomHeaders() { return customHeaders_; }
  const std::vector<std::pair<std::string, std::string>>& CustomHeaders() const {
    return customHeaders_;
  }

  void SetLocation(const std::string& url) { location_ = url; }

  // Status 302, Location, content type "text/html" and a short page that
  // links to the target; sends the response at once.
  void SendRedirect(const std::string& url);

  // The status line, the headers, "Content:" and the empty line.
  std::string HeaderBlock() const;

  // Writes the CGI output to standard output once: when SERVER_PROTOCOL is
  // set the header block, then the content, in one write of both, the
  // content not copied; otherwise the content alone.
  void SendResponse();
  bool Sent() const { return sent_; }

  // Leaves the memory of a child's output to the end of the process, which
  // comes next: giving a large mapping back costs time for nothing.
  void LeaveContentToTheProcessEnd() { output_.Abandon(); }

 private:
  int statusCode_ = 200;
  std::string reason_;
  std::string contentType_ = "text/html";
  std::string content_;
  platform::HeldOutput output_;  // when it holds the content
  bool fromOutput_ = false;
  std::uint64_t outputStart_ = 0, outputLength_ = 0;
  std::int64_t contentLength_ = 0;
  std::string location_;
  std::vector<std::pair<std::string, std::string>> customHeaders_;
  bool sent_ = false;
};
