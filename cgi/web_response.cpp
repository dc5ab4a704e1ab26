#include "web_response.h"

#include <algorithm>
#include <string_view>

#include "escape.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "status_table.h"
#include "sysutils.h"

namespace {

// A header name or value ends at its first CR, LF or NUL, so that no value
// can start a header line of its own or cut one short.
std::string HeaderText(const std::string& s) {
  return s.substr(0, s.find_first_of(std::string_view("\r\n\0", 3)));
}

// A header name is an HTTP token. A child's header block can hold other
// text before its empty line (a page's own lines, say): a server refuses a
// response with such a "name", so that line is not passed on.
bool IsHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsAsciiAlnum(c) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void AddHeader(std::string& out, const std::string& name, const std::string& value) {
  out += HeaderText(name);
  out += ": ";
  out += HeaderText(value);
  out += "\r\n";
}

}  // namespace

TWebResponse::TWebResponse() : reason_(StatusReason(200)) {}

void TWebResponse::SetStatusCode(int code) {
  statusCode_ = code;
  reason_ = StatusReason(code);
}

std::string_view TWebResponse::Content() const {
  if (!fromOutput_) return content_;
  const std::string_view memory = output_.Memory();
  const std::uint64_t from = std::min<std::uint64_t>(outputStart_, memory.size());
  const std::uint64_t to = std::min<std::uint64_t>(outputStart_ + outputLength_, memory.size());
  return memory.substr(from, to - from);
}

platform::FileRange TWebResponse::ContentInFile() const {
  platform::FileRange range;
  if (!fromOutput_) return range;
  const std::uint64_t inMemory = output_.Memory().size();
  const std::uint64_t end = outputStart_ + outputLength_;
  if (end <= inMemory) return range;
  range.file = output_.File();
  range.offset = std::max(outputStart_, inMemory) - inMemory;
  range.count = end - std::max(outputStart_, inMemory);
  return range;
}

void TWebResponse::SetContent(const std::string& content) {
  content_ = content;
  output_ = platform::HeldOutput();
  fromOutput_ = false;
  contentLength_ = static_cast<std::int64_t>(content_.size());
}

void TWebResponse::SetContent(std::string&& content) {
  content_ = std::move(content);
  output_ = platform::HeldOutput();
  fromOutput_ = false;
  contentLength_ = static_cast<std::int64_t>(content_.size());
}

void TWebResponse::SetContent(platform::HeldOutput&& output, std::uint64_t start, std::uint64_t length) {
  content_.clear();
  output_ = std::move(output);
  fromOutput_ = true;
  outputStart_ = start;
  outputLength_ = length;
  contentLength_ = static_cast<std::int64_t>(length);
}

void TWebResponse::SendRedirect(const std::string& url) {
  SetStatusCode(302);
  SetLocation(url);
  SetContentType("text/html");
  SetContent("<html><head><title>Moved Temporarily</title></head><body><p>This document has moved <a href=\"" +
             EscapeHtmlText(url) + "\">here</a>.</p></body></html>\r\n");
  SendResponse();
}

std::string TWebResponse::HeaderBlock() const {
  std::string out = "Status: " + IntToStr(statusCode_) + " " + HeaderText(reason_) + "\r\n";
  if (!location_.empty()) AddHeader(out, "Location", location_);
  for (const auto& [name, value] : customHeaders_) {
    if (IsHeaderName(name)) AddHeader(out, name, value);
  }
  if (!contentType_.empty()) AddHeader(out, "Content-Type", contentType_);
  const bool hasContent = fromOutput_ ? outputLength_ > 0 : !content_.empty();
  if (hasContent) AddHeader(out, "Content-Length", IntToStr(contentLength_));
  out += "Content:\r\n\r\n";
  return out;
}

void TWebResponse::SendResponse() {
  if (sent_) return;
  sent_ = true;
  const bool withHeaders = !platform::GetEnvWhole("SERVER_PROTOCOL").empty();
  platform::WriteStdout(withHeaders ? HeaderBlock() : std::string(), Content(), ContentInFile());
}
