// Every file of the public JSON parsing corpus gets the verdict of our reading
// rules, and the transform files come back in the writer's canonical form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "jsontext/document.h"
#include "jsontext/writer.h"

namespace jsontext {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Readable means: one valid JSON value whose numbers all convert to doubles.
bool readable(const std::string& text) {
  Document doc;
  return doc.parse(text) && doc.root().numbersConvert();
}

// The open cases, decided by our rules: these are rejected, every other i_ file is read.
const std::set<std::string> kRejectedOpenCases = {
    "i_number_huge_exp.json",
    "i_number_neg_int_huge_exp.json",
    "i_number_pos_double_huge_exp.json",
    "i_number_real_neg_overflow.json",
    "i_number_real_pos_overflow.json",
    "i_string_UTF-16LE_with_BOM.json",
    "i_string_utf16BE_no_BOM.json",
    "i_string_utf16LE_no_BOM.json",
    "i_structure_UTF-8_BOM_empty_object.json",
};

TEST(JsonCorpus, EveryParsingCaseGetsItsVerdict) {
  const fs::path dir = fs::path(TARVELO_JSON_SUITE) / "test_parsing";
  int files = 0;
  std::vector<std::string> wrong;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    bool expected;
    if (name.starts_with("y_")) {
      expected = true;
    } else if (name.starts_with("n_")) {
      expected = false;
    } else if (name.starts_with("i_")) {
      expected = !kRejectedOpenCases.contains(name);
    } else {
      continue;
    }
    ++files;
    if (readable(slurp(entry.path())) != expected) wrong.push_back(name);
  }
  std::sort(wrong.begin(), wrong.end());
  EXPECT_EQ(files, 318);
  EXPECT_TRUE(wrong.empty()) << "wrong verdict for " << ::testing::PrintToString(wrong);
}

TEST(JsonCorpus, TransformCasesComeBackCanonical) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::map<std::string, std::string> expected = {
      {"number_-9223372036854775808.json", "[-9223372036854776000]"},
      {"number_-9223372036854775809.json", "[-9223372036854776000]"},
      {"number_1.0.json", "[1]"},
      {"number_1.000000000000000005.json", "[1]"},
      {"number_1000000000000000.json", "[1000000000000000]"},
      {"number_10000000000000000999.json", "[10000000000000000000]"},
      {"number_1e-999.json", "[0]"},
      {"number_1e6.json", "[1000000]"},
      {"number_9223372036854775807.json", "[9223372036854776000]"},
      {"number_9223372036854775808.json", "[9223372036854776000]"},
      {"object_key_nfc_nfd.json", "{\"e\xCC\x81\":\"NFD\",\"\xC3\xA9\":\"NFC\"}"},
      {"object_key_nfd_nfc.json", "{\"e\xCC\x81\":\"NFD\",\"\xC3\xA9\":\"NFC\"}"},
      {"object_same_key_different_values.json", "{\"a\":2}"},
      {"object_same_key_same_value.json", "{\"a\":1}"},
      {"object_same_key_unclear_values.json", "{\"a\":-0}"},
      {"string_1_escaped_invalid_codepoint.json", "[\"" + fffd + "\"]"},
      {"string_1_invalid_codepoint.json", "[\"" + fffd + fffd + fffd + "\"]"},
      {"string_2_escaped_invalid_codepoints.json", "[\"" + fffd + fffd + "\"]"},
      {"string_2_invalid_codepoints.json", "[\"" + fffd + fffd + fffd + fffd + fffd + fffd + "\"]"},
      {"string_3_escaped_invalid_codepoints.json", "[\"" + fffd + fffd + fffd + "\"]"},
      {"string_3_invalid_codepoints.json",
       "[\"" + fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd + "\"]"},
      {"string_with_escaped_NULL.json", "[\"A\\u0000B\"]"},
  };
  const fs::path dir = fs::path(TARVELO_JSON_SUITE) / "test_transform";
  for (const auto& [file, text] : expected) {
    SCOPED_TRACE(file);
    const std::string input = slurp(dir / file);
    Document doc;
    ASSERT_TRUE(doc.parse(input)) << doc.error();
    std::string out;
    ASSERT_TRUE(writeValue(out, doc.root()));
    EXPECT_EQ(out, text);
    // Writing is canonical: reading the output and writing again changes nothing.
    Document again;
    ASSERT_TRUE(again.parse(out)) << again.error();
    std::string second;
    ASSERT_TRUE(writeValue(second, again.root()));
    EXPECT_EQ(second, out);
  }
}

}  // namespace
}  // namespace jsontext
