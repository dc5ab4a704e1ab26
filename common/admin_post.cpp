#include "common/admin_post.h"

#include <string>

#include "cgi/form_fields.h"
#include "cgi/string_list.h"
#include "cgi/sysutils.h"
#include "cgi/web_request.h"
#include "cgi/web_response.h"
#include "common/page_frame.h"

namespace {

// An authority's host in lower case and its port, the scheme's default
// port when it names none, so that "http://Host:80" and "host" on a plain
// HTTP request compare equal and "https://host" and "host" do not.
std::string Comparable(const std::string& authority, const char* defaultPort) {
  std::string a = LowerCase(authority);
  // The port follows the last colon, unless that one lies inside the
  // brackets of an IPv6 address.
  const std::size_t colon = a.rfind(':');
  const std::size_t bracket = a.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) a += ':';
  if (a.back() == ':') a += defaultPort;
  return a;
}

const char* DefaultPort(bool https) { return https ? "443" : "80"; }

// The authority of an "http:" or "https:" address (an Origin, or a Referer
// with its path): what stands between "//" and the first "/", "?" or "#",
// compared with its scheme's default port (Comparable). Empty for any other
// address, "null" included.
std::string WebAuthority(const std::string& address) {
  const std::size_t sep = address.find("://");
  if (sep == std::string::npos) return "";
  const std::string scheme = LowerCase(address.substr(0, sep));
  if (scheme != "http" && scheme != "https") return "";
  const std::size_t from = sep + 3;
  const std::size_t to = address.find_first_of("/?#", from);
  const std::string authority =
      address.substr(from, to == std::string::npos ? std::string::npos : to - from);
  return authority.empty() ? "" : Comparable(authority, DefaultPort(scheme == "https"));
}

}  // namespace

bool PostedFromThisServer(const TWebRequest& request) {
  const std::string host = request.Host();
  std::string sender = request.GetFieldByName("HTTP_ORIGIN");
  if (sender.empty()) sender = request.Referer();
  const std::string authority = WebAuthority(sender);
  // The request's own scheme: the server sets HTTPS to "on" for a TLS
  // connection.
  const bool https = SameText(request.GetFieldByName("HTTPS"), "on");
  return !host.empty() && !authority.empty() && authority == Comparable(host, DefaultPort(https));
}

bool AdmitPost(const TWebRequest& request, TWebResponse& response, TStringList& fields) {
  const std::string& body = request.Content();
  if (!HasFormFields(body)) return true;
  std::string refusal;
  int code = 403;
  if (!PostedFromThisServer(request)) {
    refusal = "Forbidden: the form was not posted from this server";
  } else if (body.size() > MaxAdminPostSize || CountFormFields(body) > MaxAdminPostFields) {
    refusal = "Form too large: a post here may hold at most " + std::to_string(MaxAdminPostSize) +
              " bytes and " + std::to_string(MaxAdminPostFields) + " fields";
    code = 413;
  } else {
    fields = DecodeFormFields(body);
    return true;
  }
  TStringList lines;
  AddErrorPage(lines, refusal, code);
  AddPageFooter(lines);
  response.SetContent(lines.Text());
  response.SetStatusCode(code);
  return false;
}
