// The reading loop of one serving: it frames standard input into lines,
// parses each once, answers it and writes the answers, batched: every answer
// computed from one read of input leaves in one write. A tools/call to an
// inline tool (ToolRun::kInline) whose line is short is answered on the loop
// like any other message; a call to a tool that may wait, and a call whose
// line is long, go to the call pool with their parsed message, so that they
// never delay the messages after them. Answers of the loop leave in input
// order; the pool's answers may overtake them or be overtaken. Memory grown
// for one large message is given back once it is answered.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "jsontext/document.h"
#include "jsontext/output.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/call_pool.h"
#include "protocol/serving/error_log.h"
#include "protocol/serving/output_writer.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/serving_context.h"
#include "protocol/status.h"

namespace protocol {

class MessageLoop {
 public:
  MessageLoop(const ToolServer& server, const ServingContext& ctx, ServingIo& io,
              OutputWriter& writer, const ErrorLog& log, CallPool& pool)
      : server_(server),
        ctx_(ctx),
        io_(io),
        writer_(writer),
        log_(log),
        pool_(pool),
        message_(std::make_unique<jsontext::Document>()) {}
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
  struct Segment {
    std::size_t end;  // end of the segment's last line in out_
    LineKind kind;
  };
  // Bytes read and not yet handled: in_[begin, end) of size bytes.
  struct Input {
    InputBytes bytes;
    std::size_t size = 0;
    std::size_t begin = 0;  // first byte of the current line
    std::size_t end = 0;    // end of the bytes read
  };

  Status serve();
  // Answers or hands over one line (without its line feed), which the message
  // may decode strings over.
  Status processLine(char* line, std::size_t size);
  // Hands the line just read, message_ and in_'s bytes to the pool; the bytes
  // after the line stay with the loop. `envelope` is that of message_ (null
  // when unreadable).
  Status handOver(const Envelope* envelope);
  void resizeInput(std::size_t size);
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
  Input in_;
  std::unique_ptr<jsontext::Document> message_;  // never null
  jsontext::Output out_;                         // answers not yet written
  std::vector<Segment> segments_;                // the kinds of out_'s lines, in runs
};

}  // namespace protocol
