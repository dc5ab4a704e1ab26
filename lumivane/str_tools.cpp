#include "str_tools.h"

#include <cstddef>

#include "platform/platform.h"

const char* const EntityNames[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

namespace {

// Bytes that HtmlEscape or UrlEncode write as something else.
struct ByteClasses {
  bool html[256] = {};
  bool url[256] = {};
  ByteClasses() {
    for (const unsigned char c : {'\t', '\n', ' ', '"', '&', '\'', '<', '>'}) html[c] = true;
    // UTF-8 text keeps its valid sequences; ANSI text names 160 to 255.
    for (int c = platform::TextIsUtf8 ? 128 : 160; c < 256; ++c) html[c] = true;
    for (int c = 0; c < 256; ++c) {
      url[c] = !(c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                 (c >= 'a' && c <= 'z'));
    }
  }
};
const ByteClasses Classes;

// Length of the well-formed UTF-8 sequence that begins at S[i] (a byte of
// 128 or more), or 0 when none does: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short.
std::size_t Utf8SequenceAt(const std::string& S, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(S[i]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below U+0800: overlong
    if (lead == 0xED) high = 0x9F;  // U+D800 to U+DFFF: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below U+10000: overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 or F5 to FF
  }
  if (S.size() - i < length) return 0;
  const unsigned char second = static_cast<unsigned char>(S[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string HtmlEscape(const std::string& S) {
  std::string out;
  out.reserve(S.size());  // a short name stays in the string itself
  bool afterBlank = false;
  std::size_t plain = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < S.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    if (!Classes.html[c]) {
      afterBlank = false;
      continue;
    }
    if (c >= 0x80) {
      afterBlank = false;
      if (platform::TextIsUtf8) {
        // A valid character stays in the run of plain bytes.
        const std::size_t length = Utf8SequenceAt(S, i);
        if (length != 0) {
          i += length - 1;
          continue;
        }
      }
      out.append(S, plain, i - plain);
      plain = i + 1;
      if (platform::TextIsUtf8) {
        out += "&#65533;";  // a byte of no valid character
      } else {              // 160 to 255
        out += '&';
        out += EntityNames[c - 160];
        out += ';';
      }
      continue;
    }
    out.append(S, plain, i - plain);
    plain = i + 1;
    if (c == ' ') {
      // A browser folds a run of blanks into one; keep its width.
      out += afterBlank ? "&nbsp;" : " ";
      afterBlank = true;
      continue;
    }
    afterBlank = false;
    switch (c) {
      case '\t': out += "&nbsp;"; break;
      case '\n': out += "\n<BR>"; break;
      case '"': out += "&#34;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
    }
  }
  out.append(S, plain, std::string::npos);
  return out;
}

std::string UrlEncode(const std::string& S) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(S.size());
  std::size_t plain = 0;
  for (std::size_t i = 0; i < S.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    if (!Classes.url[c]) continue;
    out.append(S, plain, i - plain);
    plain = i + 1;
    const char encoded[3] = {'%', Hex[c >> 4], Hex[c & 15]};
    out.append(encoded, 3);
  }
  out.append(S, plain, std::string::npos);
  return out;
}

namespace {

// Length of the root: "\\" and the server name, a drive letter and its
// colon, or nothing.
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t next = path.find('\\', 2);
    return next == std::string::npos ? path.size() : next;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

// Position of the first "\.." at or after `from` that is followed by "\" or
// by the end, or npos.
std::size_t FindParentStep(const std::string& path, std::size_t from) {
  for (std::size_t pos = path.find("\\..", from); pos != std::string::npos;
       pos = path.find("\\..", pos + 1)) {
    if (pos + 3 == path.size() || path[pos + 3] == '\\') return pos;
  }
  return std::string::npos;
}

}  // namespace

std::string NormalizePath(const std::string& Path) {
  if (Path.empty() || Path == "." || Path == "..") return "";
  std::string r = Path;
  if (r.size() > 2 && r.compare(r.size() - 2, 2, "\\.") == 0) r.erase(r.size() - 2);

  const std::size_t root = RootLength(r);
  const std::string rest = r.substr(root);
  if (rest == "\\" || rest == "\\.") return r.substr(0, root) + "\\";

  for (std::size_t pos = r.find("\\.\\", root); pos != std::string::npos;
       pos = r.find("\\.\\", root)) {
    r.erase(pos, 2);
  }

  for (std::size_t step = FindParentStep(r, root); step != std::string::npos;
       step = FindParentStep(r, root)) {
    // The segment before the step goes with it; at the root only the step
    // itself goes.
    const std::size_t before = step > root ? r.rfind('\\', step - 1) : std::string::npos;
    if (before != std::string::npos && before >= root) {
      r.erase(before, step + 3 - before);
    } else {
      const bool slashAfter = step + 3 < r.size();
      r.erase(step + 1, slashAfter ? 3 : 2);
    }
  }
  return r;
}

std::string ReplaceChar(const std::string& S, char From, char To) {
  std::string out = S;
  for (char& c : out) {
    if (c == From) c = To;
  }
  return out;
}

std::string SlashToBackslash(const std::string& S) { return ReplaceChar(S, '/', '\\'); }

std::string BackslashToSlash(const std::string& S) { return ReplaceChar(S, '\\', '/'); }
