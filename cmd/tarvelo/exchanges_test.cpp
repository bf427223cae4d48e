// The wire exchanges kept as data (cmd/tarvelo/exchanges/*.txt, the form in
// exchange_files.h), each served by the catalogue's server over an in-memory
// connection. With TARVELO_UPDATE_EXCHANGES set, the files' answer lines are
// rewritten from what the server answers now, and every change is shown:
//
//   TARVELO_UPDATE_EXCHANGES=1 build/test/tarvelo_tests --gtest_filter='Exchanges.*'
#include <gtest/gtest.h>

#include <algorithm>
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

// The lines of `before` and `after` that differ, as "-" and "+" lines under
// the number of the line where each run of them begins (a longest common
// subsequence of lines: the files are small).
void showChange(const std::string& path, const std::string& before, const std::string& after) {
  const std::vector<std::string> was = splitLines(before), is = splitLines(after);
  const std::size_t n = was.size(), m = is.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = was[i] == is[j] ? common[i + 1][j + 1] + 1
                                     : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::cout << "--- " << path << "\n";
  std::size_t i = 0, j = 0;
  bool inRun = false;
  while (i < n || j < m) {
    if (i < n && j < m && was[i] == is[j]) {
      ++i, ++j;
      inRun = false;
      continue;
    }
    if (!inRun) std::cout << "@@ line " << i + 1 << "\n";
    inRun = true;
    if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      std::cout << "-" << was[i++] << "\n";
    } else {
      std::cout << "+" << is[j++] << "\n";
    }
  }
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
