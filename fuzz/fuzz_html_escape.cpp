// HtmlEscape: the result carries no byte that HTML text cannot hold as it is
// (no tab, no < > " ' outside an entity, no "&" that starts no entity; UTF-8
// text: no byte outside a well-formed character, ANSI text: no byte 160 to
// 255), no two blanks in a row, a "<BR>" after every line feed; and reading
// its entities back gives the text, a tab read as a blank and, in UTF-8 text,
// each byte outside a character read as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "cgi/escape.h"
#include "lumivane/str_tools.h"
#include "platform/system.h"

namespace {

// Length of the well-formed UTF-8 character at s[i], or 0: decoded to its
// code point, which must need that many bytes and be no surrogate and no
// more than U+10FFFF.
std::size_t CharacterAt(const std::string& s, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string html = HtmlEscape(text);
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

  std::string back;
  for (std::size_t i = 0; i < html.size();) {
    const unsigned char c = static_cast<unsigned char>(html[i]);
    FUZZ_CHECK(c != '\t' && c != '<' && c != '>' && c != '"' && c != '\'');
    if (c == ' ') FUZZ_CHECK(i + 1 == html.size() || html[i + 1] != ' ');
    if (c >= 0x80) {
      if (platform::TextIsUtf8) {
        const std::size_t n = CharacterAt(html, i);
        FUZZ_CHECK(n != 0);
        back.append(html, i, n);
        i += n;
        continue;
      }
      FUZZ_CHECK(c < 160);
    }
    if (c == '\n') {
      FUZZ_CHECK(html.compare(i + 1, 4, "<BR>") == 0);
      back += '\n';
      i += 5;
      continue;
    }
    if (c != '&') {
      back += html[i++];
      continue;
    }
    const std::size_t semi = html.find(';', i);
    FUZZ_CHECK(semi != std::string::npos);
    const std::string name = html.substr(i + 1, semi - i - 1);
    i = semi + 1;
    if (name == "amp") back += '&';
    else if (name == "lt") back += '<';
    else if (name == "gt") back += '>';
    else if (name == "#34") back += '"';
    else if (name == "#39") back += '\'';
    else if (name == "nbsp") back += ' ';  // a blank of a run, a tab or byte 160
    else if (platform::TextIsUtf8 && name == "#65533") back += replacement;
    else {
      FUZZ_CHECK(!platform::TextIsUtf8);
      int found = -1;
      for (int k = 1; k < 96; ++k)
        if (name == EntityNames[k]) found = k;
      FUZZ_CHECK(found >= 0);
      back += static_cast<char>(160 + found);
    }
  }

  std::string expected;
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (ch == '\t' || (!platform::TextIsUtf8 && ch == '\xA0')) {
      expected += ' ';
      ++i;
    } else if (platform::TextIsUtf8 && static_cast<unsigned char>(ch) >= 0x80) {
      const std::size_t n = CharacterAt(text, i);
      if (n == 0) {
        expected += replacement;
        ++i;
      } else {
        expected.append(text, i, n);
        i += n;
      }
    } else {
      expected += ch;
      ++i;
    }
  }
  FUZZ_CHECK(back == expected);
  return 0;
}
