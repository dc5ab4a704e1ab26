// A link's path segment (EscapeContext::UrlPathSegment, the listing's links):
// the result holds only ".", digits, ASCII letters and "%" with two
// upper-case hexadecimal digits, and decodes to the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "cgi/escape.h"

namespace {

bool Plain(unsigned char c) {
  return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int UpperHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string url = Escape(text, EscapeContext::UrlPathSegment);
  std::string back;
  std::size_t encoded = 0;
  for (std::size_t i = 0; i < url.size();) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c != '%') {
      FUZZ_CHECK(Plain(c));
      back += url[i++];
      continue;
    }
    FUZZ_CHECK(i + 3 <= url.size());
    const int hi = UpperHex(url[i + 1]), lo = UpperHex(url[i + 2]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
    FUZZ_CHECK(!Plain(byte));
    back += static_cast<char>(byte);
    ++encoded;
    i += 3;
  }
  FUZZ_CHECK(back == text);
  FUZZ_CHECK(url.size() == text.size() + 2 * encoded);
  return 0;
}
