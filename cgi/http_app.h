// The CGI web-module framework: request, response and web module. The
// modules include this header for the whole framework.
#pragma once

#include <functional>

#include "date_time.h"
#include "escape.h"
#include "form_fields.h"
#include "status_table.h"
#include "string_list.h"
#include "web_request.h"
#include "web_response.h"

// An event: a routine called with the object that raises it.
template <class TSender>
using TNotifyEvent = std::function<void(TSender& Sender)>;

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
