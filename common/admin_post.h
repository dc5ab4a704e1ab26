// Who may change the settings: an administration post is carried out only
// when it comes from a page of this server.
#pragma once

#include <cstddef>

class TStringList;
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

// The most that a post to an administration address may carry: a settings
// form holds a few fields, the add form of handler modules seven. A larger
// post is refused before it is decoded, so that what it costs stays within
// a small multiple of its size.
inline constexpr std::size_t MaxAdminPostSize = std::size_t(1) << 20;  // bytes of body
inline constexpr std::size_t MaxAdminPostFields = 50000;

// The form fields of a request at an administration address, into `fields`.
// A body without any (DecodeFormFields) is no post: `fields` stays empty.
// A post is decoded only once it is admitted: it must come from this server
// (PostedFromThisServer; else status 403 and the page "Forbidden: the form
// was not posted from this server"), and then stay within MaxAdminPostSize
// and MaxAdminPostFields (else status 413 and a page that names them).
// False when the post is refused: the response holds the refusal, and the
// post must change nothing.
bool AdmitPost(const TWebRequest& request, TWebResponse& response, TStringList& fields);
