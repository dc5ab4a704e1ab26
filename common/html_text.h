// Escaping of request values (a URL, a path) that a page inserts into its
// text or into a double-quoted attribute. Header-only so that every module
// can use it without a further source in its build.
#pragma once

#include <string>

// "&", "<", ">" and the double quote as entities; every other byte as it is.
inline std::string EscapeHtmlText(const std::string& S) {
  bool plain = true;
  for (char c : S) plain = plain && c != '&' && c != '<' && c != '>' && c != '"';
  if (plain) return S;
  std::string out;
  out.reserve(S.size());
  for (char c : S) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
