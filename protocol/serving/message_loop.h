// The reading loop of one serving: it frames standard input into lines,
// parses each, answers it and writes the answers, batched: every answer
// computed from one read of input leaves in one write. A tools/call whose
// line is short is answered on the loop like any other message; a longer one
// (whose tool may take long) goes to the call pool, so that it never delays
// the messages after it. Answers of the loop leave in input order; the pool's
// answers may overtake them or be overtaken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/call_pool.h"
#include "protocol/serving/error_log.h"
#include "protocol/serving/output_writer.h"
#include "protocol/serving/serving_context.h"
#include "protocol/serving/serving_io.h"
#include "protocol/status.h"

namespace protocol {

class MessageLoop {
 public:
  // A tools/call line of at most this many bytes is answered on the loop.
  static constexpr std::size_t kLoopCallBytes = 4096;

  MessageLoop(const ToolServer& server, const ServingContext& ctx, ServingIo& io,
              OutputWriter& writer, const ErrorLog& log, CallPool& pool)
      : server_(server), ctx_(ctx), io_(io), writer_(writer), log_(log), pool_(pool) {}
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Serves until:
  //  - the input ends: success, once every call read before has been answered
  //    (bytes after the last line feed are dropped);
  //  - a stop request comes, at any moment: canceled;
  //  - reading fails: that failure, logged "Error reading input: ...";
  //  - an answer of the loop cannot be written: "failed to write response:
  //    <cause>" (the parse-error answer: the cause alone), logged "Error
  //    handling message: ..."; a lost tools/call answer or notification is
  //    logged and serving goes on;
  //  - memory runs out: "out of memory", after the answers already computed
  //    have been written.
  Status run();

 private:
  // What a line of the output batch is, which decides what its loss means.
  enum class LineKind : unsigned char { kParseError, kAnswer, kToolAnswer, kNotification };
  struct Segment {
    std::size_t end;  // end of the segment's last line in out_
    LineKind kind;
  };

  Status serve();
  Status processLine(std::string_view line);
  // `envelope` is that of message_ (null when unreadable), for answering on the loop.
  Status handOver(std::string_view line, const Envelope* envelope);
  Status finish();
  Status flush();
  Status afterWake();
  void dispatch(const Envelope* envelope, LineKind kind);
  void append(std::string_view lines, LineKind kind);
  void noteAppended(std::size_t before, LineKind kind);
  LineKind kindAt(std::size_t offset) const;

  const ToolServer& server_;
  const ServingContext& ctx_;
  ServingIo& io_;
  OutputWriter& writer_;
  const ErrorLog& log_;
  CallPool& pool_;
  jsontext::Document message_;
  jsontext::Output out_;           // answers not yet written
  std::vector<Segment> segments_;  // the kinds of out_'s lines, in runs
};

}  // namespace protocol
