// The CGI application: one request per process.
#pragma once

#include <functional>
#include <memory>

#include "http_app.h"

class TCGIApplication {
 public:
  void Initialize();

  // Registers the web-module class; a second registration is refused (the
  // first one stays).
  template <class T>
  void CreateForm() {
    RegisterFactory([] { return std::unique_ptr<TWebModule>(new T()); });
  }

  // Builds the request, creates the module (its creation step), runs the
  // action, sends the response unless it was sent, destroys the module. An
  // error that leaves these steps, or a request that cannot be read, ends in
  // a short status-500 page, unless the response had gone out already. The
  // module's destruction step runs on every road once it was made. Returns
  // the process exit code (0).
  int Run();

 private:
  void RegisterFactory(std::function<std::unique_ptr<TWebModule>()> factory);
  std::function<std::unique_ptr<TWebModule>()> factory_;
};

extern TCGIApplication Application;
