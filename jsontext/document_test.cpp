#include "jsontext/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace jsontext {

// Lets the tests take the growable node path for any text, and read nodes.
struct ParserPaths {
  static bool parseGrowing(Document& doc, std::string_view text) { return doc.parseGrowing(text); }
  // Everything the nodes hold, a line each, with each node's text but not
  // where that text lives.
  static std::string dump(const Document& doc) {
    std::string out = doc.wideNumbers_ ? "wide numbers\n" : "no wide numbers\n";
    for (std::uint32_t k = 0; k < doc.size_; ++k) {
      const Document::Node& n = doc.nodes_.get()[k];
      const bool text = n.kind == Kind::kString || n.kind == Kind::kNumber;
      out += std::string(kindName(n.kind)) + (n.wide ? " wide" : "") +
             (n.integer ? " integer" : "") + " end " + std::to_string(n.end) + " size " +
             std::to_string(n.size) + " [" + (text ? std::string(doc.textOf(n)) : "") + "]\n";
    }
    return out;
  }
};

namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Document, NestingLimitIsTenThousandLevels) {
  Document doc;
  EXPECT_TRUE(doc.parse(nested(10000))) << doc.error();
  EXPECT_FALSE(doc.parse(nested(10001)));
  EXPECT_EQ(doc.error(), "nesting deeper than 10000 levels at offset 10000");
  std::string objects;
  for (int k = 0; k < 10000; ++k) objects += "{\"a\":";
  objects += '1';
  objects.append(10000, '}');
  EXPECT_TRUE(doc.parse(objects)) << doc.error();
  EXPECT_FALSE(doc.parse("{\"a\":" + objects + "}"));
}

TEST(Document, DescribesTheFirstProblemAndWhere) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of input, expected a value at offset 0"},
      {"  ", "unexpected end of input, expected a value at offset 2"},
      {"\xEF\xBB\xBF{}", "expected a value at offset 0"},
      {"{\"a\" 1}", "expected ':' at offset 5"},
      {"{\"a\":1,}", "expected a string member name at offset 7"},
      {"[1,]", "expected a value at offset 3"},
      {"[1 2]", "expected ',' or ']' at offset 3"},
      {"{\"a\":1", "expected ',' or '}' at offset 6"},
      {"01", "extra text after the value at offset 1"},
      {"-", "invalid number at offset 0"},
      {"1.e5", "invalid number at offset 0"},
      {"tru", "invalid literal at offset 0"},
      {"\"a\tb\"", "control character in string at offset 2"},
      {"\"\\x\"", "invalid escape in string at offset 1"},
      {"\"\\u12G4\"", "invalid \\u escape in string at offset 1"},
      {"\"abc", "unterminated string at offset 4"},
      {"{} {}", "extra text after the value at offset 3"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    Document doc;
    EXPECT_FALSE(doc.parse(text));
    EXPECT_EQ(doc.error(), error);
    EXPECT_FALSE(doc.root().exists());
  }
}

TEST(Document, DecodesStrings) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u4e2d")", "A\xC3\xA9\xE4\xB8\xAD"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800")", fffd},
      {R"("\udc00x")", fffd + "x"},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
      {"\"a\xFF"
       "b\"",
       "a" + fffd + "b"},
      {"\"\xE4\xB8"
       "a\"",
       fffd + fffd + "a"},                       // a cut sequence: one per byte
      {"\"\xED\xA0\x80\"", fffd + fffd + fffd},  // an encoded surrogate
      {"\"\xC0\xAF\"", fffd + fffd},             // an overlong form
      {"\"\xE4\xB8\xAD\\n\"", "\xE4\xB8\xAD\n"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& [text, decoded] : cases) {
    SCOPED_TRACE(text);
    Document doc;
    ASSERT_TRUE(doc.parse(text)) << doc.error();
    EXPECT_EQ(doc.root().kind(), Kind::kString);
    EXPECT_EQ(doc.root().text(), decoded);
  }
}

TEST(Document, KeepsMembersInOrderWithDuplicates) {
  Document doc;
  ASSERT_TRUE(doc.parse(R"({"b":1,"a":[true,null,{}],"b":"x","ID":7,"id":null})"));
  Value root = doc.root();
  EXPECT_EQ(root.size(), 5u);
  std::string names;
  for (Member m : root.members()) names += std::string(m.name) + ",";
  EXPECT_EQ(names, "b,a,b,ID,id,");
  Value a = root.member("a");
  ASSERT_EQ(a.kind(), Kind::kArray);
  std::string kinds;
  for (Value e : a.elements()) kinds += std::string(kindName(e.kind())) + ",";
  EXPECT_EQ(kinds, "boolean,null,object,");

  // Maps: exact names, the later member wins, null included.
  EXPECT_EQ(root.member("b").text(), "x");
  EXPECT_EQ(root.member("id").kind(), Kind::kNull);
  EXPECT_TRUE(root.member("id").exists());
  EXPECT_FALSE(root.member("B").exists());
  // Records: any letter case, the later non-null member wins.
  EXPECT_EQ(root.field("B").text(), "x");
  EXPECT_EQ(root.field("id").text(), "7");
  EXPECT_FALSE(root.field("missing").exists());
  EXPECT_FALSE(a.field("b").exists());  // not an object
}

TEST(Document, FieldNamesDifferOnlyInTheCaseOfAsciiLetters) {
  const struct {
    std::string_view member, field;
    bool same;
  } cases[] = {
      {"method", "method", true},
      {"METHOD", "method", true},
      {"methoD", "method", true},
      {"protocolversion", "protocolVersion", true},
      {"_META", "_meta", true},
      {"", "", true},
      {"metho", "method", false},
      {"methoe", "method", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // E and e with an acute accent: not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameFieldName(c.member, c.field), c.same) << c.member << " " << c.field;
    EXPECT_EQ(sameFieldName(c.field, c.member), c.same) << c.field << " " << c.member;
  }
}

TEST(Document, FindsMembersWhoseNamesHadEscapes) {
  // Decoded names live apart from the source text; lookups read both.
  Document doc;
  ASSERT_TRUE(doc.parse(R"({"\u006Dethod":"a","plain":1,"n\u0061me":"x","M\u0045THOD":null})"));
  EXPECT_EQ(doc.root().field("method").text(), "a");
  EXPECT_EQ(doc.root().field("NAME").text(), "x");
  EXPECT_EQ(doc.root().member("name").text(), "x");
  EXPECT_EQ(doc.root().member("method").text(), "a");
  EXPECT_EQ(doc.root().member("METHOD").kind(), Kind::kNull);
  EXPECT_FALSE(doc.root().member("Name").exists());
}

TEST(Document, NumbersKeepTheirTextUntilConverted) {
  Document doc;
  ASSERT_TRUE(doc.parse(R"({"ok":[1.5,-0,2e-400],"big":{"x":[1e400]}})"));
  double d = 0;
  EXPECT_TRUE(doc.root().member("ok").numbersConvert());
  EXPECT_FALSE(doc.root().member("big").numbersConvert());
  EXPECT_FALSE(doc.root().numbersConvert());
  Value big = *doc.root().member("big").member("x").elements().begin();
  EXPECT_EQ(big.text(), "1e400");
  EXPECT_FALSE(big.toDouble(&d));
  Value first = *doc.root().member("ok").elements().begin();
  ASSERT_TRUE(first.toDouble(&d));
  EXPECT_EQ(d, 1.5);
}

// Each container counts its own children, whatever is nested in it and
// wherever it closes.
TEST(Document, CountsChildrenOfNestedContainers) {
  Document doc;
  ASSERT_TRUE(doc.parse(R"([[1,2],{"a":[3,[]],"b":{"c":{}}},[],[[[4]]],"x"])")) << doc.error();
  const Value root = doc.root();
  EXPECT_EQ(root.size(), 5u);
  std::vector<std::size_t> sizes;
  for (Value e : root.elements()) sizes.push_back(e.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 0, 1, 0}));
  const Value object = *++root.elements().begin();
  EXPECT_EQ(object.member("a").size(), 2u);
  EXPECT_EQ(object.member("b").size(), 1u);
  EXPECT_EQ(object.member("b").member("c").size(), 0u);
  EXPECT_EQ((*root.elements().begin()).size(), 2u);
}

// A number without an exponent converts while it has at most 308 digits
// before its point; the reader tells which numbers need a look.
TEST(Document, TellsNumbersThatDoNotConvert) {
  const std::string nines308(308, '9');
  const std::pair<std::string, bool> cases[] = {
      {"[" + nines308 + "]", true},
      {"[-" + nines308 + ".5]", true},
      {"[" + nines308 + "9]", false},
      {"[-" + nines308 + "9.0]", false},
      {std::string("[1") + std::string(308, '0') + "]", true},
      {"[1e308,2]", true},
      {"[2,1e309]", false},
      {std::string("[0.") + std::string(400, '0') + "1]", true},
  };
  for (const auto& [text, converts] : cases) {
    SCOPED_TRACE(text.substr(0, 24));
    Document doc;
    ASSERT_TRUE(doc.parse(text)) << doc.error();
    EXPECT_EQ(doc.root().numbersConvert(), converts);
    // The same after the document held other numbers.
    ASSERT_TRUE(doc.parse("[1e400]"));
    ASSERT_TRUE(doc.parse(text));
    EXPECT_EQ(doc.root().numbersConvert(), converts);
  }
}

TEST(Document, ConvertsIntegersAroundFifteenCharacters) {
  const std::pair<std::string, double> cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"30", 30.0},
      {"123456789012345", 123456789012345.0},
      {"-12345678901234", -12345678901234.0},
      {"-123456789012345", -123456789012345.0},
      {"9007199254740993", 9007199254740992.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"1.5", 1.5},
      {"2e3", 2000.0},
  };
  for (const auto& [text, value] : cases) {
    Document doc;
    ASSERT_TRUE(doc.parse(text)) << doc.error();
    double d = 1;
    ASSERT_TRUE(doc.root().toDouble(&d)) << text;
    EXPECT_EQ(d, value) << text;
    EXPECT_EQ(std::signbit(d), std::signbit(value)) << text;
  }
}

// Short texts are read into storage with room for a value per byte, longer
// ones into storage that grows: one Document alternates between the two with
// texts that have a value at every byte but the closing brackets.
TEST(Document, ReadsTextsOfEverySizeOneAfterAnother) {
  Document doc;
  for (const std::size_t depth : {2000u, 2100u, 1u, 2044u, 2045u, 5000u, 3u, 2044u}) {
    SCOPED_TRACE(depth);
    std::string text(depth, '[');
    text.append("\"\\u00e9\"");  // a decoded string, to move as the storage moves
    text.append(depth, ']');
    ASSERT_TRUE(doc.parse(text)) << doc.error();
    Value v = doc.root();
    for (std::size_t k = 0; k < depth; ++k) {
      ASSERT_EQ(v.size(), 1u);
      v = *v.elements().begin();
    }
    EXPECT_EQ(v.text(), "\u00e9");
  }
}

TEST(Document, IsReusableAcrossParses) {
  Document doc;
  ASSERT_TRUE(doc.parse(R"(["\u0041"])"));
  ASSERT_FALSE(doc.parse("[1,"));
  ASSERT_TRUE(doc.parse(R"("\u0042")"));
  EXPECT_EQ(doc.root().text(), "B");
  EXPECT_TRUE(doc.error().empty());
}

// The growable node path, which long texts take, reads every text exactly as
// the node-per-byte path of short texts: the same verdict, the same error and
// the same nodes. So does decoding strings over the text itself, as serving
// does, rather than into the Document's storage. Each path keeps one Document
// for all texts, as serving does, and a fresh one grows its storage from
// nothing.
struct Readers {
  Document perByte, growing, inPlace;
};

void expectPathsAgree(Readers& readers, std::string_view text) {
  const bool read = readers.perByte.parse(text);
  const std::string& error = readers.perByte.error();
  ASSERT_EQ(ParserPaths::parseGrowing(readers.growing, text), read) << error;
  EXPECT_EQ(readers.growing.error(), error);
  Document fresh;
  ASSERT_EQ(ParserPaths::parseGrowing(fresh, text), read);
  std::string writable(text);
  ASSERT_EQ(readers.inPlace.parseInPlace(writable.data(), writable.size()), read);
  EXPECT_EQ(readers.inPlace.error(), error);
  if (read) {
    const std::string nodes = ParserPaths::dump(readers.perByte);
    EXPECT_EQ(ParserPaths::dump(readers.growing), nodes);
    EXPECT_EQ(ParserPaths::dump(fresh), nodes);
    EXPECT_EQ(ParserPaths::dump(readers.inPlace), nodes);
  }
}

TEST(ParserPaths, AgreeOnTheJsonCorpus) {
  namespace fs = std::filesystem;
  Readers readers;
  int files = 0;
  for (const char* dir : {"test_parsing", "test_transform"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(TARVELO_JSON_SUITE) / dir)) {
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      expectPathsAgree(readers, text);
      ++files;
    }
  }
  EXPECT_GT(files, 300);
}

// Random JSON-like text: valid values built from pieces that take every path
// of the reader (escapes, surrogates, UTF-8 good and bad, numbers that may not
// convert, white space), some of them then cut short or with a byte changed.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : random_(seed) {}

  std::string text(std::size_t budget) {
    std::string out;
    value(out, budget, 0);
    switch (pick(4)) {
      case 0:
        out.resize(pick(out.size() + 1));
        break;
      case 1:
        if (!out.empty()) out[pick(out.size())] = "\"\\,:[]{}0e-\x01\xFF a"[pick(15)];
        break;
      default:
        break;
    }
    return out;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  void space(std::string& out) {
    static constexpr std::string_view kSpace[] = {"", "", "", " ", "\n", "\t \r\n"};
    out += kSpace[pick(std::size(kSpace))];
  }
  void string(std::string& out) {
    static constexpr std::string_view kPieces[] = {"a",
                                                   "plain text ",
                                                   "<&>",
                                                   "\\n",
                                                   "\\\"",
                                                   "\\/",
                                                   "\\u00e9",
                                                   "\\ud83d\\ude00",
                                                   "\\ud800",
                                                   "\\udc00x",
                                                   "\xE4\xB8\xAD\xE6\x96\x87",
                                                   "\xC3\xA9",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xFF",
                                                   "\xE4\xB8",
                                                   "\xED\xA0\x80",
                                                   "0123456789abcdef0123"};
    out += '"';
    for (std::size_t k = pick(6); k > 0; --k) out += kPieces[pick(std::size(kPieces))];
    out += '"';
  }
  void value(std::string& out, std::size_t budget, int depth) {
    static constexpr std::string_view kScalars[] = {
        "0",    "-0",    "30",  "-12.5", "1e400", "2E-3", "123456789012345678901234",
        "true", "false", "null"};
    space(out);
    const std::size_t choice = depth > 40 || budget < 16 ? pick(2) : pick(4);
    if (choice == 0) {
      out += kScalars[pick(std::size(kScalars))];
    } else if (choice == 1) {
      string(out);
    } else {
      const bool object = choice == 3;
      out += object ? '{' : '[';
      const std::size_t count = pick(8);
      for (std::size_t k = 0; k < count && out.size() < budget; ++k) {
        if (k > 0) out += ',';
        if (object) {
          space(out);
          string(out);
          space(out);
          out += ':';
        }
        value(out, budget, depth + 1);
      }
      space(out);
      out += object ? '}' : ']';
    }
    space(out);
  }

  std::mt19937 random_;
};

TEST(ParserPaths, AgreeOnGeneratedTexts) {
  TextMaker maker(20260101);
  Readers readers;
  for (int k = 0; k < 3000; ++k) {
    // Up to the longest text that still takes the node-per-byte path, and past it.
    const std::string text = maker.text(k % 10 == 0 ? 5000 : 64 + k % 1000 * 4);
    SCOPED_TRACE(testing::PrintToString(text));
    expectPathsAgree(readers, text);
    if (testing::Test::HasFailure()) break;
  }
}

// A long text's node storage grows as the parse fills it, to what the rest
// of the text needs at the rate of its start, and never beyond the most a
// text can hold: the densest texts fill that to its last node, and texts
// whose shape changes midway (sparse, then dense) grow again and again; each
// reads as short texts and growing storage read it.
TEST(ParserPaths, AgreeOnTheDensestLongTexts) {
  auto repeated = [](std::string_view open, std::string_view unit, std::string_view close) {
    std::string text(open);
    for (int k = 0; k < 3000; ++k) text += k == 0 ? unit.substr(1) : unit;
    return text + std::string(close);
  };
  const std::string texts[] = {
      repeated("[", ",0", "]"),
      repeated("[", ",[]", "]"),
      repeated("{", R"(,"":0)", "}"),
      repeated("", "[", "") + "0" + std::string(2999, ']'),
      repeated("", "[", "") + std::string(2999, ']'),
      repeated("[", ",1", ",2"),  // cut short: invalid
      "[\"" + std::string(6000, 'x') + "\"," + repeated("", ",0", "]"),
      "[" + repeated("", ",[]", ",") + repeated("", ",0", ",") + "\"" + std::string(9000, 'y') +
          "\"," + repeated("{", R"(,"":0)", "}]"),
  };
  Readers readers;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    expectPathsAgree(readers, text);
  }
}

// A string decoded in place stays in the text, but for the bytes that are not
// UTF-8 when their U+FFFD would overtake the reading: from there on, the
// string goes to the Document's storage. Either way it reads as decoded.
TEST(Document, DecodesStringsOverTheirOwnText) {
  const struct {
    std::string_view text;
    std::string_view decoded;
    bool inText;  // where a build with fast paths keeps it
  } cases[] = {
      {R"("a\nb\u00e9\ud83d\ude00c")", "a\nb\u00e9\U0001F600c", true},
      {"\"\\u00e9\xFF\xFF\"", "\u00e9\uFFFD\uFFFD", true},  // a slack of 4 bytes, then 2, then 0
      {"\"\\u00e9\xFF\xFF\xFF!\"", "\u00e9\uFFFD\uFFFD\uFFFD!", false},
      {"\"\\n\xFFx\\t\"", "\n\uFFFDx\t", false},
      {"\"\xFF\\n\"", "\uFFFD\n", false},
      {R"("\ud800\ud800")", "\uFFFD\uFFFD", true},
  };
  Document doc;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string text(c.text);
    ASSERT_TRUE(doc.parseInPlace(text.data(), text.size())) << doc.error();
    const std::string_view decoded = doc.root().text();
    EXPECT_EQ(decoded, c.decoded);
    const bool inText = decoded.data() >= text.data() && decoded.data() < text.data() + text.size();
    EXPECT_EQ(inText, kFastPaths && c.inText);
  }
  // Strings of both kinds in one text, each read where it lives.
  std::string text = "[\"\\n\xFF\",\"x\\ty\",\"\xFF\\/\",\"plain\"]";
  ASSERT_TRUE(doc.parseInPlace(text.data(), text.size()));
  std::vector<std::string> read;
  for (Value v : doc.root().elements()) read.emplace_back(v.text());
  EXPECT_EQ(read, (std::vector<std::string>{"\n\uFFFD", "x\ty", "\uFFFD/", "plain"}));
}

// A long string decoded in place takes no storage of the Document's own.
TEST(Document, LongStringDecodedInPlaceIsNotHeldTwice) {
  std::string text = "\"";
  for (int k = 0; k < 100000; ++k) text += "<a href=\\\"x\\\">\\n";
  text += '"';
  Document doc;
  ASSERT_TRUE(doc.parseInPlace(text.data(), text.size()));
  EXPECT_EQ(doc.root().text().size(), 100000u * 13);
  if (kFastPaths) {
    EXPECT_LT(doc.heldBytes(), 4096u);
  } else {
    EXPECT_GT(doc.heldBytes(), 100000u * 13);
  }
}

// Decoded strings, long and short, stay readable once the Document has
// moved, and are counted in what the Document holds.
TEST(Document, LongDecodedStringsStayReadable) {
  std::string expected[3];
  std::string text = "[";
  for (int k = 0; k < 3; ++k) {
    std::string escaped;
    for (int e = 0; e < 40000 + k; ++e) {
      escaped += "ab\\n";
      expected[k] += "ab\n";
    }
    text += (k > 0 ? ",\"" : "\"") + escaped + "\",\"\\u00e9\"";
  }
  text += "]";
  Document doc;
  ASSERT_TRUE(doc.parse(text)) << doc.error();
  EXPECT_GT(doc.heldBytes(), expected[0].size() * 3);
  const Document moved = std::move(doc);
  int k = 0;
  for (Value v : moved.root().elements()) {
    EXPECT_EQ(v.text(), k % 2 == 0 ? expected[k / 2] : "\u00e9") << k;
    ++k;
  }
  EXPECT_EQ(k, 6);
  // Parsing anew gives back what the last text held.
  ASSERT_TRUE(doc.parse("[\"\\n\"]"));
  EXPECT_LT(doc.heldBytes(), 64 * 1024u);
}

// A parsed message may be handed on with its text: moving both keeps every
// value readable, the decoded strings included, however many there are.
TEST(Document, ValuesStayReadableWhenTheDocumentAndItsTextMove) {
  struct Message {
    std::string text;
    Document doc;
  };
  std::vector<Message> messages;  // grows, moving what it holds
  for (int k = 0; k < 40; ++k) {
    std::string text = R"({"id":)" + std::to_string(k) + R"(,"plain":"text","list":[)";
    for (int e = 0; e < k * 10; ++e) text += R"("\u00e9\n)" + std::to_string(e) + R"(",)";
    text += R"("\ud83d\ude00"]})";
    messages.push_back({std::move(text), Document()});
    ASSERT_TRUE(messages.back().doc.parse(messages.back().text));
  }
  for (int k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    const Value root = messages[k].doc.root();
    EXPECT_EQ(root.member("id").text(), std::to_string(k));
    EXPECT_EQ(root.member("plain").text(), "text");
    int e = 0;
    for (Value v : root.member("list").elements()) {
      EXPECT_EQ(v.text(), e < k * 10 ? "\u00e9\n" + std::to_string(e) : "\U0001F600");
      ++e;
    }
    EXPECT_EQ(e, k * 10 + 1);
  }
  // Assigned over a used Document, and the one moved from parses anew.
  Document assigned;
  ASSERT_TRUE(assigned.parse(R"(["\u0041"])"));
  assigned = std::move(messages[3].doc);
  EXPECT_EQ(assigned.root().member("id").text(), "3");
  EXPECT_FALSE(messages[3].doc.root().exists());
  ASSERT_TRUE(messages[3].doc.parse(R"(["\u0042"])"));
  EXPECT_EQ((*messages[3].doc.root().elements().begin()).text(), "B");
}

}  // namespace
}  // namespace jsontext
