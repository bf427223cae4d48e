#include "protocol/mcp/tool_server.h"

#include <gtest/gtest.h>

#include <string>

namespace protocol {
namespace {

RegisteredTool echoTool(const std::string& name) {
  return {buildTool(name, {}),
          [](const ServingContext&, const CallToolRequest& r, ToolResult& result) {
            result.addText("echo: " + std::string(stringArgument(r, "text")));
          }};
}

std::string dispatch(const ToolServer& server, const ServingContext& ctx, const std::string& line) {
  std::string out;
  server.dispatchMessage(ctx, line, out);
  return out;
}

TEST(ToolServer, ToolsAreRefusedUntilTheFirstRegistration) {
  ToolServer server("s", "1");
  const ServingContext ctx;
  EXPECT_FALSE(server.toolsCapability());
  EXPECT_EQ(dispatch(server, ctx, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"tools not supported"}})"
            "\n");
  EXPECT_EQ(dispatch(server, ctx,
                     R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"e"}})"),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"tools not supported"}})"
            "\n");
  EXPECT_EQ(
      dispatch(server, ctx, R"({"jsonrpc":"2.0","id":3,"method":"initialize"})"),
      R"({"jsonrpc":"2.0","id":3,"result":{"protocolVersion":"2025-03-26","capabilities":{},"serverInfo":{"name":"s","version":"1"}}})"
      "\n");

  server.registerTools({echoTool("e")});
  ASSERT_TRUE(server.toolsCapability());
  EXPECT_TRUE(server.toolsCapability()->listChanged);
  EXPECT_EQ(
      dispatch(
          server, ctx,
          R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"e","arguments":{"text":"x"}}})"),
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"echo: x"}]}})"
      "\n");
}

// "t<k>" (built by appending: GCC 12 at -O3 warns falsely about "t" + to_string(k)).
std::string toolName(int k) {
  std::string name = "t";
  name += std::to_string(k);
  return name;
}

TEST(ToolServer, FindsToolsInSmallAndLargeTables) {
  // Small tables are walked, large ones searched: both find every tool and
  // nothing else, also among names of one length.
  for (const int count : {1, 16, 17, 40}) {
    ToolServer server("s", "1");
    for (int k = 0; k < count; ++k) {
      const std::string name = toolName(k);
      server.registerTools(
          {{buildTool(name, {}), [name](const ServingContext&, const CallToolRequest&,
                                        ToolResult& result) { result.addText(name); }}});
    }
    for (int k = 0; k < count; ++k) {
      const std::string name = toolName(k);
      ASSERT_NE(server.findTool(name), nullptr) << count << " " << name;
      jsontext::Output out;
      ToolResult result(out);
      (*server.findTool(name))({}, {}, result);
      result.finish();
      EXPECT_EQ(out.view(), R"({"content":[{"type":"text","text":")" + name + "\"}]}");
    }
    EXPECT_EQ(server.findTool(toolName(count)), nullptr) << count;
    EXPECT_EQ(server.findTool("u0"), nullptr) << count;
    EXPECT_EQ(server.findTool(""), nullptr) << count;

    // A registration under a taken name replaces that tool and keeps the others.
    server.registerTools(
        {{buildTool(toolName(0), {}), [](const ServingContext&, const CallToolRequest&,
                                         ToolResult& result) { result.addText("replaced"); }}});
    for (const int k : {0, count - 1}) {
      jsontext::Output out;
      ToolResult result(out);
      (*server.findTool(toolName(k)))({}, {}, result);
      result.finish();
      const std::string text = k == 0 ? "replaced" : toolName(k);
      EXPECT_EQ(out.view(), R"({"content":[{"type":"text","text":")" + text + "\"}]}") << count;
    }
  }
}

TEST(ToolServer, CallbackFailureIsAnInternalError) {
  ToolServer server("s", "1");
  server.registerTools({{buildTool("bad", {}),
                         [](const ServingContext&, const CallToolRequest&, ToolResult& result) {
                           result.addText("discarded");
                           result.fail(Status::failure("it broke"));
                         }}});
  EXPECT_EQ(dispatch(server, {},
                     R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"bad"}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"it broke"}})"
            "\n");
}

TEST(ToolServer, RequestsAndNotificationsNeverTakeEachOthersRoutes) {
  ToolServer server("s", "1");
  // A notification is never answered, whether its method names a request,
  // a notification or nothing; a request named as a notification is unknown.
  for (const char* method : {"ping", "tools/list", "notifications/initialized", "no/such"}) {
    EXPECT_EQ(dispatch(server, {}, std::string(R"({"jsonrpc":"2.0","method":")") + method + "\"}"),
              "")
        << method;
  }
  EXPECT_EQ(
      dispatch(server, {}, R"({"jsonrpc":"2.0","id":1,"method":"notifications/initialized"})")
          .rfind(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,)", 0),
      0u);
}

TEST(ToolServer, InitializeMarksTheSessionAndBroadcastsReachOnlyInitializedSessions) {
  ToolServer server("s", "1");
  PeerSession session(100);
  ASSERT_TRUE(server.addSession(&session).ok());
  const ServingContext ctx{&session};

  server.registerTools({echoTool("a")});  // nobody initialized: nothing queued
  EXPECT_EQ(dispatch(server, ctx, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "");
  EXPECT_FALSE(session.initialized());

  dispatch(
      server, ctx,
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"probe","version":"0.1"}}})");
  EXPECT_TRUE(session.initialized());
  EXPECT_EQ(session.logLevel(), "error");
  EXPECT_EQ(session.clientInfo().name, "probe");
  EXPECT_EQ(session.clientInfo().version, "0.1");
  dispatch(server, ctx, R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})");
  EXPECT_EQ(session.clientInfo().name, "");  // a repeated initialize stores the new info

  server.registerTools({echoTool("b"), echoTool("c")});  // one notification per call
  EXPECT_EQ(session.notifications().tryPop(),
            R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed","params":{}})"
            "\n");
  EXPECT_TRUE(session.notifications().tryPush("next\n"));
  EXPECT_EQ(session.notifications().tryPop(), "next\n");  // exactly one was queued
}

TEST(ToolServer, ASessionsNotificationQueueHoldsItsCapacityAndDropsTheRest) {
  ToolServer server("s", "1");
  PeerSession session(100);  // a queue of this test's own; the server's bound is the endpoint's
  ASSERT_TRUE(server.addSession(&session).ok());
  session.markInitialized();
  server.registerTools({echoTool("a")});
  for (int k = 0; k < 150; ++k) server.broadcastNotification("x/y", R"({"k":1})");
  EXPECT_EQ(session.notifications().tryPop(),
            R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed","params":{}})"
            "\n");
  for (int k = 0; k < 99; ++k) {
    EXPECT_EQ(session.notifications().tryPop(),
              R"({"jsonrpc":"2.0","method":"x/y","params":{"k":1}})"
              "\n");
  }
  // The queue is empty now: a push succeeds again, and nothing else is there.
  EXPECT_TRUE(session.notifications().tryPush("last\n"));
  EXPECT_EQ(session.notifications().tryPop(), "last\n");

  server.removeSession("stdio");
  server.broadcastNotification("x/y");  // no session in the table any more
  EXPECT_TRUE(session.notifications().tryPush("only\n"));
  EXPECT_EQ(session.notifications().tryPop(), "only\n");
}

TEST(ToolServer, SessionIdsAreUnique) {
  ToolServer server("s", "1");
  PeerSession first(1), second(1);
  EXPECT_TRUE(server.addSession(&first).ok());
  const Status again = server.addSession(&second);
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "session already exists");
}

}  // namespace
}  // namespace protocol
