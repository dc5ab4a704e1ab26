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
using TNotifyEvent = std::function<void(TSender& sender)>;

// A web module with one default action, which every request reaches. A
// module overrides its creation and destruction steps where it has them.
// The application sends the response after the action unless the action
// sent it already.
class TWebModule {
 public:
  virtual ~TWebModule() = default;
  virtual void WebModuleCreate() {}
  virtual void WebModuleDestroy() {}
  virtual void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) = 0;
};
