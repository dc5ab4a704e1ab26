#include "tessalin/common_runner.h"

#include <chrono>
#include <future>
#include <thread>

#include "cgi/string_list.h"
#include "common/str_utils.h"
#include "tessalin/env_block.h"

namespace {

const char* const CreateReadPipeMsg =
    "<html><body><h1><center>CreateReadPipe error</center></body></html>\r\n";
const char* const CreateWritePipeMsg =
    "<html><body><h1><center>CreateWritePipe error</center></body></html>\r\n";
const char* const ExceptionMsg =
    "<html><body><h1><center>Exception</center></body></html>\r\n";

void SetFailurePage(TWebResponse& Response, const std::string& Page) {
  Response.SetContent(Page);
  Response.SetContentLength(static_cast<std::int64_t>(Page.size()));
  Response.SetStatusCode(500);
}

std::string Quoted(const std::string& S) {
  return platform::NeedsQuotes(S) ? platform::QuoteArgument(S) : S;
}

// The first three characters of a status value as a decimal number, or 200.
int StatusFromValue(const std::string& Value) {
  const std::string Digits = Value.substr(0, 3);
  if (Digits.empty()) return 200;
  int Code = 0;
  for (char C : Digits) {
    if (C < '0' || C > '9') return 200;
    Code = Code * 10 + (C - '0');
  }
  return Code;
}

// Waits for a thread's done signal until `Deadline`; a negative time-out
// means no limit.
bool WaitUntil(const std::future<void>& Done, std::int32_t TimeOut,
               std::chrono::steady_clock::time_point Deadline) {
  if (TimeOut < 0) {
    Done.wait();
    return true;
  }
  return Done.wait_until(Deadline) == std::future_status::ready;
}

// Everything one run of a child holds. Its destructor ends the child when it
// still runs, closes every handle and joins both threads, so that no road out
// of Execute leaves a thread running on this record.
struct TChildRun {
  platform::Handle OutRead = platform::InvalidHandle;
  platform::Handle OutWrite = platform::InvalidHandle;
  platform::Handle InRead = platform::InvalidHandle;
  platform::Handle InWrite = platform::InvalidHandle;  // owned by the writer once it runs
  platform::Process Process;
  bool Started = false;
  bool Ended = false;
  ThreadParams Params;
  std::thread Reader;
  std::thread Writer;

  ~TChildRun() {
    if (Started && !Ended) platform::TerminateTree(Process);
    platform::CloseHandle(OutWrite);
    platform::CloseHandle(InRead);
    if (!Writer.joinable()) platform::CloseHandle(InWrite);
    if (Writer.joinable()) Writer.join();
    if (Reader.joinable()) Reader.join();
    platform::CloseHandle(OutRead);
    if (Started) platform::ReleaseProcess(Process);
  }
};

}  // namespace

int ReadPipeThread(ThreadParams& Params) {
  platform::ReadToEnd(Params.Handle, Params.Output);
  return 0;
}

void OutputToResponse(std::string Output, TWebResponse& Response) {
  std::size_t SeparatorLength = 0;
  const std::size_t P = FindHeaderEnd(Output, SeparatorLength);
  if (P == std::string::npos) {
    Response.SetContentType("text/html");
    return;
  }
  const std::string HeaderBlock = Output.substr(0, P);

  TStringList Lookup;
  Lookup.SetText(ReplaceAll(HeaderBlock + "\r\n\r\n", ": ", "="));
  Response.SetContentType(Lookup.Values("content-type"));
  Response.SetStatusCode(StatusFromValue(Lookup.Values("status")));

  // A line that is empty, holds no colon or has no name before it is no
  // header line and is left out.
  TStringList Lines;
  Lines.SetText(HeaderBlock);
  auto& Headers = Response.CustomHeaders();
  Headers.clear();
  for (const std::string& Line : Lines) {
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos || Colon == 0) continue;
    std::size_t ValueStart = Colon + 1;
    while (ValueStart < Line.size() && Line[ValueStart] == ' ') ++ValueStart;
    Headers.emplace_back(Line.substr(0, Colon), Line.substr(ValueStart));
  }

  // The output can be large: the content is cut from it in place and moved
  // into the response.
  Output.erase(0, P + SeparatorLength);
  Response.SetContent(std::move(Output));
}

TCGIRunner::TCGIRunner(void* AOwner)
    : Owner(AOwner),
      PHPSupport(true),
      TimeOut(5000),
      TimeOutMsg("<html><body><h1><center>Process is now terminated</center></body></html>\r\n"),
      ErrorMsg("<html><body><h1><center>Internal Server Error</center></body></html>\r\n"),
      ServerAdmin("admin@localhost") {}

std::string TCGIRunner::CommandLine(const std::string& ScriptPath) const {
  std::string Line = Quoted(ScriptPath);
  if (!IncludePath.empty()) Line = "-I" + Quoted(IncludePath) + " " + Line;
  if (!InterpreterPath.empty()) Line = Quoted(InterpreterPath) + " " + Line;
  return Line;
}

std::int64_t TCGIRunner::Execute(const std::string& ScriptPath, const TWebRequest& Request,
                                 TWebResponse& Response) {
  if (BeforeExecute) BeforeExecute(this);

  TEnvBlockOptions Options;
  Options.PHPSupport = PHPSupport;
  Options.PHPIniPath = PHPIniPath;
  Options.ServerAdmin = ServerAdmin;
  const std::string Environment = BuildCGIEnvironment(Request, ScriptPath, Options);
  const std::string Body = IsPostRequest(Request) ? Request.Content() : Request.Query();

  {
    TChildRun Run;
    if (!platform::CreatePipe(Run.OutRead, Run.OutWrite)) {
      SetFailurePage(Response, CreateReadPipeMsg);
      return Response.ContentLength();
    }
    if (!platform::CreatePipe(Run.InRead, Run.InWrite)) {
      SetFailurePage(Response, CreateWritePipeMsg);
      return Response.ContentLength();
    }

    try {
      Run.Params.Handle = Run.OutRead;
      std::promise<void> ReaderDone;
      std::future<void> ReaderFinished = ReaderDone.get_future();
      bool ReaderStarted = false;
      try {
        Run.Reader = std::thread([&Params = Run.Params, Done = std::move(ReaderDone)]() mutable {
          ReadPipeThread(Params);
          Done.set_value();
        });
        ReaderStarted = true;
      } catch (const std::system_error&) {
      }

      if (!ReaderStarted) {
        SetFailurePage(Response, TimeOutMsg);
      } else if (!platform::StartProcess(CommandLine(ScriptPath), Environment, "", Run.InRead,
                                         Run.OutWrite, Run.OutWrite, Run.Process)) {
        SetFailurePage(Response, TimeOutMsg);
      } else {
        Run.Started = true;
        // The child's own copies must be the only ones left, so that the
        // child sees the end of its input and the reader the end of its
        // output.
        platform::CloseHandle(Run.InRead);
        platform::CloseHandle(Run.OutWrite);

        // The body goes in on a thread of its own, so that a child that does
        // not read it cannot hold up the wait: writing and waiting together
        // take at most TimeOut.
        std::promise<void> WriterDone;
        std::future<void> WriterFinished = WriterDone.get_future();
        Run.Writer = std::thread([&Body, &InWrite = Run.InWrite, Done = std::move(WriterDone)]() mutable {
          if (!Body.empty()) platform::WriteHandle(InWrite, Body.data(), Body.size());
          platform::CloseHandle(InWrite);
          Done.set_value();
        });

        if (platform::WaitForProcess(Run.Process, TimeOut) != platform::WaitResult::Ended) {
          platform::TerminateTree(Run.Process);
          Run.Ended = true;
          Run.Writer.join();
          Run.Reader.join();
          SetFailurePage(Response, TimeOutMsg);
        } else {
          Run.Ended = true;
          // Something the child started may still hold the pipes open: give
          // it TimeOut more, then end it so that the pipes break.
          const auto Grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
          const bool ReaderEnded = WaitUntil(ReaderFinished, TimeOut, Grace);
          const bool WriterEnded = WaitUntil(WriterFinished, TimeOut, Grace);
          if (!ReaderEnded || !WriterEnded) platform::TerminateTree(Run.Process);
          Run.Writer.join();
          Run.Reader.join();
          OutputToResponse(std::move(Run.Params.Output), Response);
        }
      }
    } catch (...) {
      SetFailurePage(Response, ExceptionMsg);
    }
  }

  if (AfterExecute) AfterExecute(this);
  return Response.ContentLength();
}
