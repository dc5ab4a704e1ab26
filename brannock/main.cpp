/*
 * Registers the handler web module with the CGI application and runs it.
 */
#include "brannock/web_module.h"
#include "cgi/cgi_app.h"

int main() {
  Application.Initialize();
  Application.CreateForm<TWebModule1>();
  return Application.Run();
}
