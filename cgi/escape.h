// Text made fit for the place it goes: one rule for each context a value
// can stand in, in a page, a link or a posted form.
#pragma once

#include <string>
#include <string_view>

enum class EscapeContext {
  // Page text and attribute values of the framework's and the modules'
  // pages: "&", "<", ">" and the double quote as "&amp;", "&lt;", "&gt;"
  // and "&quot;".
  HtmlText,
  // A key or value of the Module entries form: the same four, the double
  // quote as "&#34;", so that a shown value comes back unchanged when the
  // form is posted.
  AttributeValue,
  // A file name as one segment of a link: ".", digits and ASCII letters
  // stay; every other byte becomes "%" and two upper-case hexadecimal
  // digits, raw bytes whether or not they are valid text.
  UrlPathSegment,
  // A module name as the segment of its administration address ("/$" and
  // the name): the unreserved bytes of a URL (ASCII letters, digits, "-",
  // "_", "." and "~") stay, so an ordinary name reads as it is; every other
  // byte becomes "%XX", so that no "?", "#", "/" or "%" of a name ends the
  // path or changes it.
  AdminAddressSegment,
  // A form field's name or value as a browser posts it: ASCII letters,
  // digits, "-", "_" and "." stay; every other byte becomes "%XX".
  FormValue,
  // A name as the listing shows it: AttributeValue's four, the apostrophe
  // as "&#39;", a tab as "&nbsp;", a line feed followed by "<BR>", and a
  // run of blanks keeps its width (each blank after the first is "&nbsp;").
  // The bytes 128 to 255 follow the system's text (platform::TextIsUtf8):
  // UTF-8 keeps its well-formed sequences and writes each byte that belongs
  // to none as "&#65533;" (the replacement character); ANSI text writes 160
  // to 255 as their EntityNames and keeps 128 to 159.
  ListingText,
};

// `text` written by the rule of `context`.
std::string Escape(const std::string& text, EscapeContext context);
// The same appended to `out`, for text that is written as it is read.
void AppendEscaped(std::string& out, std::string_view text, EscapeContext context);

// Escape(text, EscapeContext::HtmlText).
std::string EscapeHtmlText(const std::string& text);

// True when every byte of `text` belongs to a character of the system's text
// as the pages declare it (platform::TextIsUtf8): well-formed UTF-8 (as
// ListingText keeps it), or any bytes in an ANSI code page. A browser posts
// such a text back from a page unchanged.
bool IsPageText(std::string_view text);

// Entity names of the character codes 160 ("nbsp") to 255 ("yuml").
extern const char* const EntityNames[96];
