#include "cgi_app.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/standard_streams.h"

TCGIApplication Application;

namespace {

// The short page of a request that failed. It names the error only: no
// environment, no paths of the program.
void SendErrorPage(const std::string& message) {
  TWebResponse response;
  response.SetStatusCode(500);
  response.SetContent(
      "<html><head><title>Internal Server Error</title></head><body><h1>Internal Server "
      "Error</h1><p>" +
      EscapeHtmlText(message) + "</p></body></html>\r\n");
  response.SendResponse();
}

}  // namespace

void TCGIApplication::Initialize() { platform::InitProcess(); }

void TCGIApplication::RegisterFactory(std::function<std::unique_ptr<TWebModule>()> factory) {
  // The first registration stays; a later one is ignored.
  if (!factory_) factory_ = std::move(factory);
}

int TCGIApplication::Run() {
  TWebResponse response;
  std::unique_ptr<TWebModule> module;
  bool failed = false;
  std::string message;
  try {
    TWebRequest request;
    if (!factory_) throw std::logic_error("No web module registered");
    module = factory_();
    module->WebModuleCreate();
    module->WebModule1WebActionItem1Action(request, response);
    response.SendResponse();
    response.LeaveContentToTheProcessEnd();
  } catch (const std::exception& e) {
    failed = true;
    message = e.what();
  } catch (...) {
    failed = true;
    message = "Unknown error";
  }
  // Once a response has gone out, a second one would only corrupt it.
  if (failed && !response.Sent()) SendErrorPage(message);
  if (module) {
    try {
      module->WebModuleDestroy();
    } catch (...) {
      // The response is out; nothing is left to report to.
    }
  }
  return 0;
}
