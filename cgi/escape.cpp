#include "escape.h"

#include <cstddef>
#include <string_view>

#include "platform/system.h"
#include "sysutils.h"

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

// What each byte is written as in one context: a byte that `escaped` marks
// is written as its text (in a percent rule as "%XX"), every other one
// stays.
struct ByteRule {
  bool escaped[256] = {};
  std::string_view text[256] = {};
  bool percent = false;

  constexpr void Set(int c, std::string_view t) {
    escaped[c] = true;
    text[c] = t;
  }
};

// "%00" to "%FF".
struct PercentTexts {
  char text[256][3] = {};
};

constexpr PercentTexts MakePercentTexts() {
  constexpr char Hex[] = "0123456789ABCDEF";
  PercentTexts t;
  for (int c = 0; c < 256; ++c) {
    t.text[c][0] = '%';
    t.text[c][1] = Hex[c >> 4];
    t.text[c][2] = Hex[c & 15];
  }
  return t;
}
constexpr PercentTexts Percent = MakePercentTexts();

// The four characters that end a text or an attribute value.
constexpr ByteRule MarkupRule(std::string_view quote) {
  ByteRule r;
  r.Set('&', "&amp;");
  r.Set('<', "&lt;");
  r.Set('>', "&gt;");
  r.Set('"', quote);
  return r;
}

// Every byte but the ASCII letters, the digits and `kept` as "%XX".
constexpr ByteRule PercentRule(std::string_view kept) {
  ByteRule r;
  for (int c = 0; c < 256; ++c) {
    if (!IsAsciiAlnum(static_cast<char>(c)) && kept.find(static_cast<char>(c)) == std::string_view::npos) {
      r.escaped[c] = true;
    }
  }
  r.percent = true;
  return r;
}

// The listing's rule. A blank's text is that of a blank after another one;
// the bytes of 128 and more are marked only: the system's text decides.
constexpr ByteRule ListingRule() {
  ByteRule r = MarkupRule("&#34;");
  r.Set('\'', "&#39;");
  r.Set('\t', "&nbsp;");
  r.Set('\n', "\n<BR>");
  r.Set(' ', "&nbsp;");
  // UTF-8 text keeps its valid sequences; ANSI text names 160 to 255.
  for (int c = platform::TextIsUtf8 ? 128 : 160; c < 256; ++c) r.escaped[c] = true;
  return r;
}

constexpr ByteRule HtmlTextRule = MarkupRule("&quot;");
constexpr ByteRule AttributeRule = MarkupRule("&#34;");
constexpr ByteRule UrlSegmentRule = PercentRule(".");
constexpr ByteRule AdminSegmentRule = PercentRule("-_.~");
constexpr ByteRule FormValueRule = PercentRule("-_.");
constexpr ByteRule ListingTextRule = ListingRule();

// The marked bytes go out as their texts; the runs between them are copied
// whole. One copy of the loop for each rule, which it reads as a constant:
// a three-byte "%XX" of fixed length is cheaper to append than a text of
// any length, which counts in a listing of many names.
template <const ByteRule& rule>
void AppendBytes(std::string& out, std::string_view s) {
  std::size_t plain = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!rule.escaped[c]) continue;
    out.append(s.data() + plain, i - plain);
    if constexpr (rule.percent) {
      out.append(Percent.text[c], 3);
    } else {
      out.append(rule.text[c].data(), rule.text[c].size());
    }
    plain = i + 1;
  }
  out.append(s.data() + plain, s.size() - plain);
}

// Length of the well-formed UTF-8 sequence that begins at S[i] (a byte of
// 128 or more), or 0 when none does: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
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
  if (s.size() - i < length) return 0;
  const unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendListingText(std::string& out, std::string_view s) {
  const ByteRule& rule = ListingTextRule;
  bool afterBlank = false;
  std::size_t plain = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!rule.escaped[c]) {
      afterBlank = false;
      continue;
    }
    if (c >= 0x80) {
      afterBlank = false;
      if (platform::TextIsUtf8) {
        // A valid character stays in the run of plain bytes.
        const std::size_t length = Utf8SequenceAt(s, i);
        if (length != 0) {
          i += length - 1;
          continue;
        }
      }
      out.append(s.data() + plain, i - plain);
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
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    if (c == ' ' && !afterBlank) {
      // A browser folds a run of blanks into one; keep its width.
      out += ' ';
      afterBlank = true;
      continue;
    }
    afterBlank = c == ' ';
    out.append(rule.text[c].data(), rule.text[c].size());
  }
  out.append(s.data() + plain, s.size() - plain);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text, EscapeContext context) {
  switch (context) {
    case EscapeContext::HtmlText: return AppendBytes<HtmlTextRule>(out, text);
    case EscapeContext::AttributeValue: return AppendBytes<AttributeRule>(out, text);
    case EscapeContext::UrlPathSegment: return AppendBytes<UrlSegmentRule>(out, text);
    case EscapeContext::AdminAddressSegment: return AppendBytes<AdminSegmentRule>(out, text);
    case EscapeContext::FormValue: return AppendBytes<FormValueRule>(out, text);
    case EscapeContext::ListingText: return AppendListingText(out, text);
  }
}

std::string Escape(const std::string& text, EscapeContext context) {
  std::string out;
  out.reserve(text.size());  // a short text stays in the string itself
  AppendEscaped(out, text, context);
  return out;
}

std::string EscapeHtmlText(const std::string& text) { return Escape(text, EscapeContext::HtmlText); }

bool IsPageText(std::string_view text) {
  if (!platform::TextIsUtf8) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    const std::size_t length = Utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length - 1;
  }
  return true;
}
