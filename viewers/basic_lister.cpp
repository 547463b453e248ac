/*
 * Lists a tokenised BASIC program held in a disc file as text lines. Show_Basic walks the bytes
 * line by line, and each line starts with a two-byte line number. The line body is copied with
 * control bytes shown as hex, and bytes from 128 up outside quotes are swapped for kBasicKeywords
 * entries. The line-reference token and its three following bytes are decoded by
 * DecodeLineReference. Lines go to the sink one at a time until the end marker, the end of the
 * data, or a stop request from the sink.
 */
#include "viewers/basic_lister.h"

#include <cstdio>
#include <string>

namespace sectorium::viewers {

// clang-format off
const std::array<std::string_view, 128> kBasicKeywords = {
    "AND",    "DIV",     "EOR",      "MOD",     "OR",       "ERROR",   "LINE",   "OFF",
    "STEP",   "SPC",     "TAB(",     "ELSE",    "THEN",     "",        "OPENIN", "PTR",
    "PAGE",   "TIME",    "LOMEM",    "HIMEM",   "ABS",      "ACS",     "ADVAL",  "ASC",
    "ASN",    "ATN",     "BGET",     "COS",     "COUNT",    "DEG",     "ERL",    "ERR",
    "EVAL",   "EXP",     "EXT",      "FALSE",   "FN",       "GET",     "INKEY",  "INSTR(",
    "INT",    "LEN",     "LN",       "LOG",     "NOT",      "OPENUP",  "OPENOUT", "PI",
    "POINT(", "POS",     "RAD",      "RND",     "SGN",      "SIN",     "SQR",    "TAN",
    "TO",     "TRUE",    "USR",      "VAL",     "VPOS",     "CHR$",    "GET$",   "INKEY$",
    "LEFT$(", "MID$(",   "RIGHT$(",  "STR$",    "STRING$(", "EOF",     "AUTO",   "DELETE",
    "LOAD",   "LIST",    "NEW",      "OLD",     "RENUMBER", "SAVE",    "",       "PTR",
    "PAGE",   "TIME",    "LOMEM",    "HIMEM",   "SOUND",    "BPUT",    "CALL",   "CHAIN",
    "CLEAR",  "CLOSE",   "CLG",      "CLS",     "DATA",     "DEF",     "DIM",    "DRAW",
    "END",    "ENDPROC", "ENVELOPE", "FOR",     "GOSUB",    "GOTO",    "GCOL",   "IF",
    "INPUT",  "LET",     "LOCAL",    "MODE",    "MOVE",     "NEXT",    "ON",     "VDU",
    "PLOT",   "PRINT",   "PROC",     "READ",    "REM",      "REPEAT",  "REPORT", "RESTORE",
    "RETURN", "RUN",     "STOP",     "COLOUR",  "TRACE",    "UNTIL",   "WIDTH",  "OSCLI",
};
// clang-format on

namespace {

constexpr uint8_t kLineReference = 0x8D;
constexpr char kDigits[] = "0123456789ABCDEF";

// The line number right-aligned in five characters.
std::string LineNumberField(int number) {
  // For example, 10 gives "   10". Line numbers here stay below 65536, so at most five digits are
  // kept.
  std::string digits = std::to_string(number);
  if (digits.size() >= 5) return digits.substr(digits.size() - 5);
  return std::string(5 - digits.size(), ' ') + digits;
}

}  // namespace

int DecodeLineReference(uint8_t b1, uint8_t b2, uint8_t b3) {
  // b2 and b3 carry the low six bits of each byte; b1, once un-masked, carries the top two bits
  // of the low byte in its bits 4-5 and those of the high byte in its bits 2-3.
  int top_bits = b1 ^ 0x54;
  int low = (b2 - 64) + ((top_bits & 0x30) << 2);
  int high = (b3 - 64) + ((top_bits & 0x0C) << 4);
  return low + high * 256;
}

void Show_Basic(const Disc& disc, const FileSource& file, ViewSink& sink) {
  sink.SetCaption("View File - " + file.name);
  sink.SetFileName(file.name);
  FileBytes bytes(disc, file);
  // Anything other than byte 13 at offset 0 is rejected before any line is read.
  if (bytes.At(0) != 13) {
    sink.ShowData("This does not appear to be a BASIC program");
    RejectInput(sink);
    return;
  }

  size_t pos = 1;
  while (!sink.StopRequested()) {
    auto hi = bytes.At(pos);
    // A high byte of 255 ends the program; so does running out of bytes.
    if (!hi || *hi == 255) break;
    if (pos + 1 >= bytes.length()) break;
    // The high byte comes first: 0x01 followed by 0x2C gives 300.
    int number = *hi * 256 + bytes[pos + 1];

    // A line runs to its CR even past the file's end; it stops only where DiscBuffer ends.
    std::string text;
    bool in_quotes = false;
    // The byte after the number is skipped and the body starts three bytes in. p ends just past
    // the CR, where the next line's number begins.
    size_t p = pos + 3;
    while (true) {
      auto next = bytes.At(p++);
      if (!next || *next == 13) break;
      uint8_t b = *next;
      // The toggle comes before the checks, so the quote itself is copied, and bytes from 128 up
      // inside a string are kept raw.
      if (b == 34) in_quotes = !in_quotes;
      if (b < 32) {
        // A control byte such as 7 shows as " [0x07] ".
        text += " [0x";
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
        text += "] ";
      } else if (b < 128 || in_quotes) {
        text.push_back(static_cast<char>(b));
      } else {
        text += kBasicKeywords[b - 128];
        if (b == kLineReference) {
          // AtOrZero keeps a reference cut short by the end of the data from stopping the listing;
          // missing bytes read as zero.
          uint8_t b1 = bytes.AtOrZero(p);
          uint8_t b2 = bytes.AtOrZero(p + 1);
          uint8_t b3 = bytes.AtOrZero(p + 2);
          p += 3;
          text += std::to_string(DecodeLineReference(b1, b2, b3));
        }
      }
    }
    // Each listed line ends with a CR for the sink.
    sink.ShowData(LineNumberField(number) + " " + text + "\r");
    pos = p;
  }
  FinishRendering(sink);
}

}  // namespace sectorium::viewers
