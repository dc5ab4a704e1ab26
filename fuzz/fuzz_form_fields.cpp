// DecodeFormFields: one field for every non-empty part between "&", never
// longer than its part, as many as CountFormFields counts; and fields encoded as a browser would decode to
// themselves.
//
// Input: a body to decode; the same bytes, split at NUL, are also the
// fields of the round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cgi/escape.h"
#include "cgi/http_app.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);

  const TStringList fields = DecodeFormFields(body);
  std::size_t count = 0;
  for (std::size_t start = 0; start <= body.size();) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    if (amp > start) {
      FUZZ_CHECK(count < fields.Count());
      FUZZ_CHECK(fields[count].size() <= amp - start);
      ++count;
    }
    start = amp + 1;
  }
  FUZZ_CHECK(count == fields.Count());
  FUZZ_CHECK(CountFormFields(body) == count && HasFormFields(body) == (count > 0));

  std::vector<std::string> wanted;
  std::string encoded;
  for (std::size_t pos = 0;;) {
    const std::size_t nul = body.find('\0', pos);
    const std::string field =
        body.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos);
    if (!field.empty()) wanted.push_back(field);
    if (!encoded.empty() || pos > 0) encoded += '&';
    encoded += Escape(field, EscapeContext::FormValue);
    if (nul == std::string::npos) break;
    pos = nul + 1;
  }
  const TStringList decoded = DecodeFormFields(encoded);
  FUZZ_CHECK(std::vector<std::string>(decoded.begin(), decoded.end()) == wanted);
  return 0;
}
