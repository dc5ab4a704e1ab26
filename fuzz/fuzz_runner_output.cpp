// OutputToResponse (the Perl runner): the content is exactly what follows
// the first CR LF CR LF (or, without one, the first LF LF); every custom
// header has a name without ":" and neither name nor value holds a line
// break; the status is 200 or the three digits of the child's Status line;
// the response written out keeps its header block apart from the content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "fuzz_check.h"
#include "tessalin/common_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  TWebResponse response;
  OutputToResponse(output, response);

  std::size_t sep = output.find("\r\n\r\n");
  std::size_t sepLength = 4;
  if (sep == std::string::npos) {
    sep = output.find("\n\n");
    sepLength = 2;
  }
  if (sep == std::string::npos) {
    FUZZ_CHECK(response.Content().empty());
    FUZZ_CHECK(response.ContentType() == "text/html");
    FUZZ_CHECK(response.StatusCode() == 200);
    return 0;
  }
  FUZZ_CHECK(response.Content() == output.substr(sep + sepLength));
  FUZZ_CHECK(response.ContentLength() == static_cast<std::int64_t>(response.Content().size()));
  FUZZ_CHECK(response.StatusCode() >= 0 && response.StatusCode() <= 999);
  FUZZ_CHECK(response.ReasonString() == StatusReason(response.StatusCode()));
  const std::string headerBlock = output.substr(0, sep);
  for (const auto& [name, value] : response.CustomHeaders()) {
    FUZZ_CHECK(!name.empty() && name.find(':') == std::string::npos);
    FUZZ_CHECK(name.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(headerBlock.find(name) != std::string::npos);
  }
  FUZZ_CHECK(response.ContentType().find_first_of("\r\n") == std::string::npos);

  const std::string cgi = response.Format(true);
  const std::size_t end = cgi.find("Content:\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos);
  FUZZ_CHECK(cgi.compare(end + 12, std::string::npos, response.Content()) == 0);
  return 0;
}
