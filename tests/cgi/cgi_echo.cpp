// Test-only web module: shows the framework end to end. What it does is
// chosen by variables of its environment:
//   ECHO_VARS     names read with GetFieldByName, one "NAME=value" line each
//   ECHO_INTS     names read as integers, "NAME=number"
//   ECHO_DATES    names read as dates, "NAME=days" with six decimals
//   ECHO_BODY     "1": the body as "content=..." and each form field as "field:..."
//   ECHO_STATUS   the status code to set
//   ECHO_TYPE     the content type to set ("none" for the empty one)
//   ECHO_HEADERS  custom headers "Name:Value" separated by "|"
//   ECHO_REDIRECT a redirect target; the action then sends the redirect
//   ECHO_THROW    "std" or "other": the action throws that kind of error
//   ECHO_THROW_IN "create": the creation step throws instead; "sent": the
//                 action sends the response first, then throws
// A form field "throw" in the body also makes the action throw, with the
// field's value as the message. Names in lists are separated by ",".
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cgi/cgi_app.h"
#include "cgi/sysutils.h"
#include "platform/system.h"

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string Env(const std::string& name) { return platform::GetEnvWhole(name); }

void Throw(const std::string& kind, const std::string& message) {
  if (kind == "other") throw 42;
  throw std::runtime_error(message);
}

}  // namespace

class TWebModule1 : public TWebModule {
 public:
  void WebModuleCreate() override {
    if (Env("ECHO_THROW_IN") == "create") Throw(Env("ECHO_THROW"), "creation failed <here>");
  }

  void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) override {
    TStringList lines;
    for (const std::string& name : Split(Env("ECHO_VARS"), ','))
      lines.Add(name + "=" + request.GetFieldByName(name));
    for (const std::string& name : Split(Env("ECHO_INTS"), ','))
      lines.Add(name + "=" + IntToStr(request.GetIntegerVariable(name)));
    for (const std::string& name : Split(Env("ECHO_DATES"), ',')) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.6f", request.GetDateVariable(name));
      lines.Add(name + "=" + buf);
    }
    if (Env("ECHO_BODY") == "1") {
      lines.Add("content=" + request.Content());
      for (const std::string& field : DecodeFormFields(request.Content())) lines.Add("field:" + field);
    }
    if (!Env("ECHO_STATUS").empty()) response.SetStatusCode(StrToIntDef(Env("ECHO_STATUS"), 0));
    if (!Env("ECHO_TYPE").empty())
      response.SetContentType(Env("ECHO_TYPE") == "none" ? "" : Env("ECHO_TYPE"));
    for (const std::string& header : Split(Env("ECHO_HEADERS"), '|')) {
      std::size_t colon = header.find(':');
      response.CustomHeaders().emplace_back(
          header.substr(0, colon), colon == std::string::npos ? "" : header.substr(colon + 1));
    }
    if (!lines.Empty()) response.SetContent(lines.Text());

    // The errors come after the response has been filled in, so that the
    // error page shows none of it.
    const TStringList fields = DecodeFormFields(request.Content());
    if (fields.IndexOfName("throw") >= 0) throw std::runtime_error(fields.Values("throw"));
    const std::string throwIn = Env("ECHO_THROW_IN");
    if (!Env("ECHO_THROW").empty() && throwIn.empty())
      Throw(Env("ECHO_THROW"), "action failed: a < b & \"c\" > d");

    if (!Env("ECHO_REDIRECT").empty()) response.SendRedirect(Env("ECHO_REDIRECT"));
    if (throwIn == "sent") {
      response.SendResponse();
      Throw(Env("ECHO_THROW"), "failed after sending");
    }
  }
};

// Registered second, so never used: the first registration stays.
class TSecondModule : public TWebModule {
 public:
  void WebModule1WebActionItem1Action(TWebRequest&, TWebResponse& response) override {
    response.SetContent("second module\r\n");
  }
};

int main() {
  Application.Initialize();
  Application.CreateForm<TWebModule1>();
  Application.CreateForm<TSecondModule>();
  return Application.Run();
}
