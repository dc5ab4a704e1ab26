// TCGIExecutor::SplitOutput (the handler module): HeaderText is what stands
// before the first CR LF CR LF (or, without one, the first LF LF) and the
// content what follows, without the bytes 0 to 32 at either end; an output
// without an empty line is the content whole; every custom header has a name
// without ":" and neither name nor value holds a line break.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brannock/cgi_command.h"
#include "cgi/http_app.h"
#include "fuzz_check.h"

namespace {

bool BlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  TWebRequest request("");
  TWebResponse response;
  TCGIExecutor executor;
  executor.Request = &request;
  executor.Response = &response;
  executor.Output = output;
  executor.SplitOutput();

  const std::string& content = response.Content();
  FUZZ_CHECK(response.ContentLength() == static_cast<std::int64_t>(response.Content().size()));
  FUZZ_CHECK(response.StatusCode() == 200);

  std::size_t sep = output.find("\r\n\r\n");
  std::size_t sepLength = 4;
  if (sep == std::string::npos) {
    sep = output.find("\n\n");
    sepLength = 2;
  }
  if (sep == std::string::npos) {
    FUZZ_CHECK(content == output);
    FUZZ_CHECK(executor.HeaderText.empty());
    FUZZ_CHECK(response.CustomHeaders().empty());
    return 0;
  }
  FUZZ_CHECK(executor.HeaderText == output.substr(0, sep));
  std::size_t first = sep + sepLength, last = output.size();
  while (first < last && BlankOrControl(output[first])) ++first;
  while (last > first && BlankOrControl(output[last - 1])) --last;
  FUZZ_CHECK(content == output.substr(first, last - first));
  for (const auto& [name, value] : response.CustomHeaders()) {
    FUZZ_CHECK(name.find(':') == std::string::npos);
    FUZZ_CHECK(name.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
