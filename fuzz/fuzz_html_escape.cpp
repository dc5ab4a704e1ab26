// HtmlEscape: the result carries no byte that HTML text cannot hold as it is
// (no tab, no < > " ' outside an entity, no "&" that starts no entity, no
// byte 160 to 255), no two blanks in a row, a "<BR>" after every line feed;
// and reading its entities back gives the text, a tab read as a blank.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "lumivane/str_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string html = HtmlEscape(text);

  std::string back;
  for (std::size_t i = 0; i < html.size();) {
    const unsigned char c = static_cast<unsigned char>(html[i]);
    FUZZ_CHECK(c != '\t' && c != '<' && c != '>' && c != '"' && c != '\'' && c < 160);
    if (c == ' ') FUZZ_CHECK(i + 1 == html.size() || html[i + 1] != ' ');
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
    else {
      int found = -1;
      for (int k = 1; k < 96; ++k)
        if (name == EntityNames[k]) found = k;
      FUZZ_CHECK(found >= 0);
      back += static_cast<char>(160 + found);
    }
  }

  std::string expected = text;
  for (char& ch : expected)
    if (ch == '\t' || ch == '\xA0') ch = ' ';
  FUZZ_CHECK(back == expected);
  return 0;
}
