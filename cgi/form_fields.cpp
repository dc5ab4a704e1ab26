/*
 * Turns a URL-encoded request body into decoded name=value lines. DecodeFormFields cuts the body
 * at each "&" and hands every non-empty part to DecodeFormPart, and CountFormFields counts the
 * same parts from the raw text so the list can be sized first.
 */
#include "form_fields.h"

#include <cstddef>

#include "sysutils.h"

namespace {

std::string DecodeFormPart(const std::string& part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < part.size() && HexDigitValue(part[i + 1]) >= 0 &&
               HexDigitValue(part[i + 2]) >= 0) {
      // Two hex digits give one byte, so "%41" becomes 'A'. A "%" followed by a non-hex digit, or
      // with fewer than two characters after it, is copied as it stands.
      out += static_cast<char>(HexDigitValue(part[i + 1]) * 16 + HexDigitValue(part[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TStringList DecodeFormFields(const std::string& body) {
  TStringList fields;
  fields.Reserve(CountFormFields(body));
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    // An empty part (between "&&", or at either end) carries no field.
    if (amp > start) fields.Add(DecodeFormPart(body.substr(start, amp - start)));
    start = amp + 1;
  }
  return fields;
}

std::size_t CountFormFields(const std::string& body) {
  std::size_t count = 0;
  bool inPart = false;
  for (const char c : body) {
    if (c == '&') {
      inPart = false;
    } else if (!inPart) {
      inPart = true;
      ++count;
    }
  }
  return count;
}

bool HasFormFields(const std::string& body) { return body.find_first_not_of('&') != std::string::npos; }
