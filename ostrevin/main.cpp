/*
 * Sets up the CGI application, registers its web module and runs it.
 */
#include "cgi/cgi_app.h"
#include "ostrevin/web_module.h"

int main() {
  Application.Initialize();
  Application.CreateForm<TWebModule1>();
  return Application.Run();
}
