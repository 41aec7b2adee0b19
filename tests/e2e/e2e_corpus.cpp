/*
 * Builds a list of named byte strings, each the whole content of one input file, and hands it out
 * by reference. Small builders (repeated pieces, prose with a chosen line end, UTF-16 bytes) and
 * the generators from inputs.h feed one function that assembles the list in a fixed order. The
 * hand-written entries cover line ends, the 0x1A end mark, NULs and encodings. Others are sized
 * from the reader's own default buffer, so their critical bytes move along if that size changes.
 */
#include "e2e_corpus.h"

#include <cstdint>
#include <string_view>

#include "inputs.h"
#include "line_reader.h"

namespace digitrun::e2e {

namespace {

using namespace std::string_literals;
using inputs::RandomBytes;
using inputs::RandomDigitText;

// The program reads in pieces of this size; inputs around it cross a read.
constexpr std::size_t kReadSize = LineReader::kDefaultBufferSize;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string result;
  result.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += piece;
  return result;
}

// Every line gets lineEnd, the last one included, and the empty string in the list becomes a blank
// line.
std::string Prose(std::string_view lineEnd) {
  const char* const lines[] = {
      "Invoice 2024-0117, due 31.03.2024: 1 250,00 EUR",
      "Order #98765 shipped in 3 parcels, tracking 00340434161234567890",
      "",
      "Phone +49 (0)30 123456-78, fax 030/12345679",
      "no digits on this line at all",
      "pi is 3.14159265358979323846264338327950288",
      "\tindented 42 and trailing spaces 7   ",
  };
  std::string text;
  for (const char* line : lines) text += line + std::string(lineEnd);
  return text;
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE"s;
  for (const char16_t unit : text) {
    // Low byte first, after the FF FE mark: 'R' (U+0052) becomes 52 00, so each ASCII digit is
    // followed by a NUL.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::vector<CorpusEntry> MakeCorpus() {
  std::vector<CorpusEntry> corpus;
  corpus.push_back({"prose_lf", Prose("\n")});
  corpus.push_back({"prose_crlf", Prose("\r\n")});
  corpus.push_back({"prose_without_final_line_end", "first 1\nsecond 22\nlast 333"});
  corpus.push_back({"lone_crs", "12\r34\r\r\n5\r6\r\r\r7\n\r\r\n\r"});
  corpus.push_back({"only_lone_crs", "\r\r\r"});
  corpus.push_back({"only_line_ends", "\n\r\n\n\r\n"});
  corpus.push_back({"end_mark_in_the_middle", Prose("\r\n") + "\x1A" + "123456789\r\nafter the end 55\n"});
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the digits
  // 12345 would become part of the escape.
  corpus.push_back({"end_mark_first", "\x1A" "12345\n"});
  // The s suffix keeps the length, where a plain C string would end at the first NUL. The splits
  // stop \0 from taking the octal digits after it: "\0" "345" unsplit would begin with \034.
  corpus.push_back({"nul_bytes", "12\0" "345\0\0" "6789\n\0\n0\0" "00\n"s});
  {
    std::string ascending;
    std::string descending;
    // Ascending, the digits (0x30 to 0x39) come after the 0x1A byte; descending, they come before
    // it.
    for (int value = 0; value < 256; ++value) {
      ascending += static_cast<char>(value);
      descending += static_cast<char>(255 - value);
    }
    corpus.push_back({"all_byte_values_ascending", ascending});
    corpus.push_back({"all_byte_values_descending", descending});
  }
  corpus.push_back({"utf8_with_byte_order_mark", "\xEF\xBB\xBF" "12 \xC2\xBD 345 \xE2\x82\xAC\n\xE2\x91\xA0\xE2\x91\xA1 99\n"});
  corpus.push_back({"utf16le_text", Utf16Le(u"Room 101, floor 7\r\n2024 was a leap year\r\nno digits\r\n")});
  corpus.push_back({"random_bytes_seed_1", RandomBytes(1, 300000, true)});
  corpus.push_back({"random_bytes_seed_2", RandomBytes(2, 300000, true)});
  corpus.push_back({"random_bytes_with_end_mark_seed_3", RandomBytes(3, 4096, false)});
  corpus.push_back({"random_digit_text_seed_4", RandomDigitText(4, 400000)});
  corpus.push_back({"random_digit_text_seed_5", RandomDigitText(5, 400000)});

  // Lines and runs longer than one read, and line ends on its edge.
  corpus.push_back({"line_longer_than_a_read", Repeat("ab12c345", kReadSize / 2) + "\n99\n"});
  corpus.push_back({"digit_run_longer_than_a_read", "x\n" + std::string(3 * kReadSize + 5, '8') + "\r\n1"});
  // The CR is at offset kReadSize - 1, the last byte of a full first read, and its LF opens the
  // next.
  corpus.push_back({"cr_lf_across_a_read", std::string(kReadSize - 1, '5') + "\r\n" + "12\r\n"});
  corpus.push_back({"lone_cr_last_in_a_read", std::string(kReadSize - 1, '5') + "\r" + "55\n"});
  corpus.push_back({"lone_cr_first_in_a_read", std::string(kReadSize, '5') + "\r" + "55\n"});
  corpus.push_back({"end_mark_first_in_a_read", std::string(kReadSize, '5') + "\x1A" + "55\n"});
  corpus.push_back({"end_mark_after_cr_across_a_read", std::string(kReadSize - 1, '5') + "\r\x1A" + "55\n"});
  corpus.push_back({"many_short_lines", Repeat("1\n22\n\n333\r\nx\n", 50000)});

  // The benchmark's shapes and a few of its grid's cells, small: the text
  // the speed figures are taken on is also measured right.
  for (const char shape : inputs::kShapes) {
    corpus.push_back({std::string("shape_") + shape, inputs::ShapeText(shape, 48 << 10)});
  }
  for (const char* name : {"crlf-N16", "lf-N1-12", "crlf-F60-L12-R8", "lf-F30-L2-R4", "crlf-F60-L4096-R200"}) {
    std::string label = std::string("grid_") + name;
    // Entry names may hold no hyphen: "crlf-N16" becomes "grid_crlf_N16". The lookup below still
    // needs the unchanged name, and one that FindCell knows, as the result is dereferenced at
    // once.
    for (char& c : label) c = c == '-' ? '_' : c;
    corpus.push_back({label, inputs::CellText(*inputs::FindCell(name), 64 << 10)});
  }
  return corpus;
}

}  // namespace

const std::vector<CorpusEntry>& E2eCorpus() {
  // Built on the first call and kept until the program exits, so later calls cost nothing and
  // references to entries stay valid.
  static const std::vector<CorpusEntry> corpus = MakeCorpus();
  return corpus;
}

}  // namespace digitrun::e2e
