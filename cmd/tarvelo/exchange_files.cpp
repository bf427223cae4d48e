#include "cmd/tarvelo/exchange_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tarvelo::testing {
namespace {

// TEXT of a ">>" line with its escapes decoded; false for a bad escape.
bool decode(std::string_view text, std::string* out) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\\') {
      *out += text[k];
      continue;
    }
    if (++k == text.size()) return false;
    switch (text[k]) {
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case '\\': *out += '\\'; break;
      case 'x': {
        if (k + 2 >= text.size()) return false;
        const std::string hex(text.substr(k + 1, 2));
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
          return false;
        }
        *out += static_cast<char>(std::stoi(hex, nullptr, 16));
        k += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::vector<ExchangeFile> readExchangeFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".txt") paths.push_back(entry.path().string());
  }
  EXPECT_FALSE(error) << folder << ": " << error.message();
  std::sort(paths.begin(), paths.end());
  std::vector<ExchangeFile> files;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ExchangeFile file{path, text.str(), {}};
    int number = 0;
    for (const std::string& line : splitLines(file.text)) {
      ++number;
      const std::string where = path + ":" + std::to_string(number);
      if (line.empty() || line[0] == '#') continue;
      if (line.starts_with("== ")) {
        file.cases.push_back({line.substr(3), "", {}});
        continue;
      }
      if (file.cases.empty()) {
        ADD_FAILURE() << where << ": a line before the first \"== name\"";
        continue;
      }
      ExchangeCase& c = file.cases.back();
      if (line.starts_with(">> ")) {
        if (!decode(std::string_view(line).substr(3), &c.input)) {
          ADD_FAILURE() << where << ": a bad escape";
        }
      } else if (line.starts_with("> ")) {
        c.input += line.substr(2) + "\n";
      } else if (line.starts_with("< ")) {
        c.answers.push_back(line.substr(2));
      } else {
        ADD_FAILURE() << where << ": neither \"> \", \">> \", \"< \", \"== \" nor \"#\"";
      }
    }
    EXPECT_FALSE(file.cases.empty()) << path << " holds no case";
    files.push_back(std::move(file));
  }
  EXPECT_FALSE(files.empty()) << "no exchange file in " << folder;
  return files;
}

std::string withAnswers(const ExchangeFile& file,
                        const std::vector<std::vector<std::string>>& answers) {
  std::vector<std::string> out;
  std::size_t index = 0;  // of the next case
  const auto endCase = [&] {
    if (index == 0) return;  // no case open
    std::size_t kept = out.size();
    while (kept > 0 && out[kept - 1].empty()) --kept;
    std::vector<std::string> trailing(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
    out.resize(kept);
    for (const std::string& answer : answers[index - 1]) out.push_back("< " + answer);
    out.insert(out.end(), trailing.begin(), trailing.end());
  };
  for (const std::string& line : splitLines(file.text)) {
    if (line.starts_with("== ")) {
      endCase();
      ++index;
    }
    if (!line.starts_with("< ")) out.push_back(line);
  }
  endCase();
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

}  // namespace tarvelo::testing
