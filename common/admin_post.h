// Who may change the settings: an administration post is carried out only
// when it comes from a page of this server.
#pragma once

class TWebRequest;
class TWebResponse;

// True when the request's Origin (without one, its Referer) is an "http:" or
// "https:" address of the request's own host and port (HTTP_HOST): a form
// of this server's pages, not of any page that the administrator's browser
// happens to show. A port left out is the default one of the scheme in use:
// the address's own, and for HTTP_HOST the request's (HTTPS "on" or not). A
// request with neither header is not. The check trusts HTTP_HOST: the server
// must answer only for its own names.
bool PostedFromThisServer(const TWebRequest& request);

// For a post that did not come from this server (PostedFromThisServer):
// sends status 403 with the error page "Forbidden: the form was not posted
// from this server" and gives true, so that the post changes nothing.
bool RefuseForeignPost(const TWebRequest& request, TWebResponse& response);
