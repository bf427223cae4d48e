// Test support: the wire exchanges kept as data, in cmd/tarvelo/exchanges/.
// Each file holds cases; a case is what a client sends and the lines the server
// answers, in this form:
//
//   # a comment; blank lines are ignored
//   == CaseName
//   > TEXT     the client sends TEXT and a line feed
//   >> TEXT    the client sends TEXT with \n \r \t \\ and \xHH decoded, nothing added
//   < TEXT     the server answers with the line TEXT
//
// The client sends the whole case and ends its input; the server's answers are
// exactly the "<" lines, in order.
#pragma once

#include <string>
#include <vector>

namespace tarvelo::testing {

struct ExchangeCase {
  std::string name;
  std::string input;
  std::vector<std::string> answers;
};

struct ExchangeFile {
  std::string path;
  std::string text;  // as read
  std::vector<ExchangeCase> cases;
};

// Every "*.txt" file of `folder`, in byte order of name. A line of another
// form, or a file that cannot be read, is a test failure (reported here).
std::vector<ExchangeFile> readExchangeFiles(const std::string& folder);

// `text` cut at line feeds (the last line needs none).
std::vector<std::string> splitLines(const std::string& text);

// `file`'s text with `answers[k]` as the answers of its k-th case, each
// written right after that case's other lines.
std::string withAnswers(const ExchangeFile& file, const std::vector<std::vector<std::string>>& answers);

}  // namespace tarvelo::testing
