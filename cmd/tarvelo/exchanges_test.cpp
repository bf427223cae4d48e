// The wire exchanges kept as data (cmd/tarvelo/exchanges/*.txt, the form in
// exchange_files.h), each served by the catalogue's server over an in-memory
// connection. With TARVELO_UPDATE_EXCHANGES set, the files' answer lines are
// rewritten from what the server answers now, and every change is shown:
//
//   TARVELO_UPDATE_EXCHANGES=1 build/test/tarvelo_tests --gtest_filter='Exchanges.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/tarvelo/catalogue.h"
#include "cmd/tarvelo/exchange_files.h"
#include "cmd/tarvelo/version.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/memory_transport.h"
#include "protocol/serving/connection_endpoint.h"

namespace tarvelo::testing {
namespace {

std::vector<std::string> serve(const ExchangeCase& c) {
  protocol::testing::MemoryTransport connection("exchange");
  protocol::ToolServer server(kName, kVersion);
  registerCatalogue(server, connection);
  connection.send(c.input);
  connection.closeInput();
  const protocol::Status served = protocol::ConnectionEndpoint(server, connection).serve();
  EXPECT_TRUE(served.ok()) << served.message();
  EXPECT_EQ(connection.errorText(), "");
  return splitLines(connection.received());
}

// The lines of `before` and `after` that differ, as "-" and "+" lines.
void showChange(const std::string& path, const std::string& before, const std::string& after) {
  const std::vector<std::string> was = splitLines(before), is = splitLines(after);
  std::size_t head = 0;
  while (head < was.size() && head < is.size() && was[head] == is[head]) ++head;
  std::size_t tail = 0;
  while (tail < was.size() - head && tail < is.size() - head &&
         was[was.size() - 1 - tail] == is[is.size() - 1 - tail]) {
    ++tail;
  }
  std::cout << "--- " << path << " (line " << head + 1 << ")\n";
  for (std::size_t k = head; k < was.size() - tail; ++k) std::cout << "-" << was[k] << "\n";
  for (std::size_t k = head; k < is.size() - tail; ++k) std::cout << "+" << is[k] << "\n";
}

TEST(Exchanges, AnswersAsWritten) {
  const bool update = std::getenv("TARVELO_UPDATE_EXCHANGES") != nullptr;
  for (const ExchangeFile& file : readExchangeFiles(TARVELO_EXCHANGES)) {
    std::vector<std::vector<std::string>> answers;
    for (const ExchangeCase& c : file.cases) {
      SCOPED_TRACE(file.path + ": " + c.name);
      answers.push_back(serve(c));
      if (!update) {
        EXPECT_EQ(answers.back(), c.answers);
      }
    }
    if (!update) continue;
    const std::string text = withAnswers(file, answers);
    if (text == file.text) continue;
    showChange(file.path, file.text, text);
    std::ofstream(file.path, std::ios::binary) << text;
  }
}

}  // namespace
}  // namespace tarvelo::testing
