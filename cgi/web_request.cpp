/*
 * Builds the request of one CGI run. The body is read once into a shared immutable string, and
 * variables are looked up in the environment at each call.
 */
#include "web_request.h"

#include <cstddef>
#include <utility>

#include "platform/standard_streams.h"
#include "platform/system.h"
#include "sysutils.h"

TWebRequest::TWebRequest() {
  const std::int64_t length = ContentLength();
  // Both constructors point content_ at a string, an empty one when nothing is read, so Content()
  // always has one to return.
  content_ = std::make_shared<const std::string>(
      length > 0 ? platform::ReadStdin(static_cast<std::size_t>(length)) : std::string());
}

TWebRequest::TWebRequest(std::string body) : content_(std::make_shared<const std::string>(std::move(body))) {}

std::string TWebRequest::GetFieldByName(const std::string& name) const {
  std::string value = platform::GetEnvWhole(name);
  // The size check keeps "HTTP_" from falling back to an empty name.
  if (value.empty() && name.size() > 5 && StartsWith(name, "HTTP_")) value = platform::GetEnvWhole(name.substr(5));
  return value;
}

std::int64_t TWebRequest::GetIntegerVariable(const std::string& name) const {
  return StrToIntDef(GetFieldByName(name), -1);
}

TDateTime TWebRequest::GetDateVariable(const std::string& name) const {
  try {
    return ParseHttpDate(GetFieldByName(name));
  } catch (const EWebRequestError&) {
    return -1;
  }
}
