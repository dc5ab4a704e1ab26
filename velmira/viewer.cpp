#include "viewer.h"

#include <memory>

#include "cgi/escape.h"
#include "cgi/string_list.h"
#include "cgi/sysutils.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/standard_streams.h"
#include "platform/system.h"

std::string QueryParam(const std::string& queryString, const std::string& name) {
  TStringList parts;
  parts.SetText(ReplaceAll(queryString, "&", "\n"));
  return parts.Values(name);
}

std::int32_t FontSize(const std::string& queryString) {
  return StrToIntDef(QueryParam(queryString, "size"), DefaultFontSize);
}

std::string ShownEntry(const std::string& entry) {
  // The page may be fetched by any script of the site: a cookie marked
  // HttpOnly or a user's credentials must not be read off it.
  const std::size_t eq = entry.find('=', 1);
  if (eq != std::string::npos) {
    const std::string name = entry.substr(0, eq);
    if (SameText(name, "HTTP_COOKIE") || SameText(name, "HTTP_AUTHORIZATION")) {
      return name + "=(hidden)";
    }
  }
  return entry;
}

void AddEnvironment(TStringList& lines, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) lines.Add(ShownEntry(entry));
}

namespace {

// Pieces are gathered up to this size before they are written.
constexpr std::size_t WriteSize = 1 << 20;
constexpr std::size_t ReadSize = 1 << 20;

// The colour of the query string (`color`, as written), or empty when it
// holds anything but what a colour is written with: a name, "#f00",
// "rgb(255, 0, 0)", "hsl(0, 100%, 50%)", "%23f00" as a link may carry it,
// "dark+red" (nothing is decoded, so the "+" stays a plus sign).
// The style takes it as it stands, so a ";" or a ":" would add properties
// of its own (a box laid over the page, an image from another host).
std::string TextColor(const std::string& queryString) {
  const std::string color = QueryParam(queryString, "color");
  for (const char c : color) {
    if (!IsAsciiAlnum(c) && std::string_view("#(),.%+ ").find(c) == std::string_view::npos) return "";
  }
  return color;
}

// Every value on the page (path, colour, file lines, environment entries) is
// escaped: the colour stands in a style attribute and the lines inside the
// text area, and none of them may close either.
std::string TextAreaStart(std::int32_t size, const std::string& color) {
  return "<textarea style=\"font-size: " + IntToStr(size) + "; color: " + EscapeHtmlText(color) + "\"" +
         " cols=\"60\" rows=\"30\" name=\"text\">";
}

// The page text, written out whenever enough of it has gathered.
class PageOut {
 public:
  explicit PageOut(const TPageWriter& write) : write_(write) {}
  std::string& Text() { return text_; }
  void Line(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }
  void Ready() {
    if (text_.size() >= WriteSize) Flush();
  }
  void Flush() {
    if (!text_.empty()) write_(text_);
    text_.clear();
  }

 private:
  const TPageWriter& write_;
  std::string text_;
};

// The file's lines, each escaped and ended by CR LF: its text split at CR
// LF, LF or CR, up to a NUL byte; a line break at the very end adds no empty
// line. False when the file cannot be read (nothing of it is written then).
bool WriteFileLines(platform::NativeHandle file, PageOut& out) {
  const std::unique_ptr<char[]> chunk(new char[ReadSize]);
  bool lineOpen = false;  // text of a line has been written, its end not yet
  bool afterCr = false;   // the last byte was a CR: a LF next ends no line
  bool first = true;
  for (;;) {
    std::size_t count = 0;
    if (!platform::ReadFileChunk(file, chunk.get(), ReadSize, count)) {
      if (first) return false;
      break;  // what was read stands
    }
    first = false;
    if (count == 0) break;
    std::string_view text(chunk.get(), count);
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t brk = text.find_first_of("\r\n", pos);
      const std::size_t end = brk == std::string_view::npos ? text.size() : brk;
      if (end > pos) {
        AppendEscaped(out.Text(), text.substr(pos, end - pos), EscapeContext::HtmlText);
        lineOpen = true;
        afterCr = false;
      }
      if (brk == std::string_view::npos) break;
      if (text[brk] == '\n' && afterCr) {
        afterCr = false;  // the LF of a CR LF
      } else {
        out.Text() += "\r\n";
        lineOpen = false;
        afterCr = text[brk] == '\r';
      }
      pos = brk + 1;
    }
    out.Ready();
    if (nul != std::string_view::npos) break;
  }
  if (lineOpen) out.Text() += "\r\n";
  return true;
}

}  // namespace

void WriteViewerPage(const std::string& filePath, const std::string& queryString,
                     const std::vector<std::string>& environment, const TPageWriter& write) {
  PageOut out(write);
  out.Text() = ViewerHeader;
  out.Line("<html><head></head><body>");

  const std::int32_t size = FontSize(queryString);
  const std::string color = TextColor(queryString);

  if (!platform::FileExists(filePath)) {
    out.Line("<h1>No input file specified</h1>");
  } else {
    out.Line("<h3>Content of " + EscapeHtmlText(filePath) + "</h3>");
    out.Line(TextAreaStart(size, color));
    // A file held open for writing by another process, one without read
    // access or one gone since the test: an empty text area, and the page
    // still ends whole.
    const platform::Handle file = platform::OpenForReading(filePath);
    if (file.Valid() && WriteFileLines(file.Get(), out)) {
      TStringList lines;
      lines.Add("Environment variables:");
      AddEnvironment(lines, environment);
      for (const std::string& line : lines) {
        AppendEscaped(out.Text(), line, EscapeContext::HtmlText);
        out.Text() += "\r\n";
      }
    }
    out.Line("</textarea>");
  }
  out.Line("</body></html>");
  out.Flush();
}

int ViewerMain(const std::string& filePath) {
  platform::InitProcess();
  WriteViewerPage(filePath, GetEnv("QUERY_STRING"), platform::EnvironmentStrings(),
                  [](std::string_view piece) { platform::WriteStdout(piece); });
  return 0;
}
