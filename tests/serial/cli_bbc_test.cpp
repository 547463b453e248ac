// sectorium-cli's bootstrap and oscli verbs run as a separate process against the simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/bootstrap.h"
#include "serial/reply.h"
#include "tests/support/far_end_cli.h"

namespace sectorium::serial {
namespace {

using test_support::CliResult;
using test_support::WaitUntil;

class CliBbcTest : public test_support::FarEndCliTest {
 protected:
  // The lines the BBC has been typed, once the last one expected has come.
  std::vector<std::string> Typed(size_t count) {
    // WaitUntil's result is ignored here, so after a timeout the shorter list is still returned
    // and the caller's comparison reports what is missing.
    WaitUntil([&] { return far_end_.stats().typed.size() >= count; });
    return far_end_.stats().typed;
  }
};

// Programs longer than the pseudo-terminal holds, so that the far end sees the line at 1200
// baud while the tool is still writing.
std::vector<std::string> LongProgram(int lines) {
  std::vector<std::string> program;
  for (int n = 1; n <= lines; ++n)
    program.push_back(std::to_string(n) + " REM " + std::string(40, '*'));
  return program;
}

void WriteProgram(const std::string& path, const std::vector<std::string>& program) {
  std::string text;
  for (const std::string& line : program) text += line + '\n';
  test_support::WriteText(path, text);
}

TEST_F(CliBbcTest, BootstrapTypesTheFile) {
  // With newlines, 3000 such lines come to 148,893 bytes (9×47 + 90×48 + 900×49 + 2001×50), far
  // more than the pseudo-terminal buffers.
  const std::vector<std::string> program = LongProgram(3000);
  WriteProgram(Path("p.bas"), program);
  const CliResult run = Run({"bootstrap", "--port", port(), "--file", Path("p.bas")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The far end must see every program line, then the completion lines, then the final lines, in
  // that order and with nothing else in between.
  std::vector<std::string> expected = program;
  expected.insert(expected.end(), kBootstrapCompleteLines.begin(), kBootstrapCompleteLines.end());
  expected.insert(expected.end(), kBootstrapFinalLines.begin(), kBootstrapFinalLines.end());
  EXPECT_EQ(Typed(expected.size()), expected);
  // The progress shown on stderr must reach 100%.
  EXPECT_NE(run.err.find("100%"), std::string::npos) << run.err;
}

TEST_F(CliBbcTest, CtrlCCancelsTheBootstrapAndStillSendsTheClosingLines) {
  // The program is long enough that the tool cannot finish it before the interrupt arrives.
  const std::vector<std::string> program = LongProgram(100000);
  WriteProgram(Path("long.bas"), program);
  auto tool = Start({"bootstrap", "--port", port(), "--file", Path("long.bas")});
  // Three typed lines show that the tool is already in the middle of typing.
  EXPECT_TRUE(WaitUntil([&] { return far_end_.stats().typed.size() >= 3; }));
  tool->Interrupt();
  const CliResult run = tool->Wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Aborted"), std::string::npos) << run.err;

  // After an abort, the expected tail is the aborted lines followed by the usual final lines.
  std::vector<std::string> closing(kBootstrapAbortedLines.begin(), kBootstrapAbortedLines.end());
  closing.insert(closing.end(), kBootstrapFinalLines.begin(), kBootstrapFinalLines.end());
  // Lines still in the pseudo-terminal when the tool ended arrive a little later.
  std::vector<std::string> typed;
  WaitUntil([&] {
    typed = far_end_.stats().typed;
    // The last closing line marks the end of the stream, so the wait stops only once it has
    // arrived.
    return typed.size() >= closing.size() && typed.back() == closing.back();
  });
  // At least one program line must come before the closing block.
  ASSERT_GT(typed.size(), closing.size());
  const size_t program_lines = typed.size() - closing.size();
  EXPECT_LT(program_lines, 100000u);
  EXPECT_EQ(std::vector<std::string>(typed.begin() + program_lines, typed.end()), closing);
  // The program lines typed must be an unbroken prefix of the program, with no line lost or
  // reordered.
  EXPECT_EQ(std::vector<std::string>(typed.begin(), typed.begin() + program_lines),
            std::vector<std::string>(program.begin(), program.begin() + program_lines));
}

TEST_F(CliBbcTest, OscliPrintsOutputAndFailsOnTheBbcsError) {
  // LF CR collapses to a newline and the BEL byte is shown as "|G", which gives the "$.A|G"
  // expected below.
  far_end_.ScriptCommand("*CAT",
                         {.bursts = {"Title\n\r$.A\x07\n\r" + std::string(kAckMarker) + "\r"}});
  // One run can carry several commands. "INFO X" has no script, so the simulator gives its default
  // "Did " reply.
  CliResult run = Run({"oscli", "--port", port(), "CAT", "INFO X"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Title\n$.A|G\nDid INFO X\n");

  // The simulator answers "*BAD" with the error line and then the message "Bad command", so the
  // tool must fail before it runs "CAT".
  run = Run({"oscli", "--port", port(), "BAD", "CAT"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "* Command Error: Bad command\n");
  EXPECT_EQ(run.out, "");  // stops at the first error
}

TEST_F(CliBbcTest, MistakesAreSaidPlainly) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"oscli", "--port", "/dev/sectorium-no-such-port", "CAT"},
       1,
       "Cannot open /dev/sectorium-no-such-port: "},
      {{"bootstrap", "--port", port(), "--file", Path("none.bas")},
       1,
       "Cannot read " + Path("none.bas") + ": No such file or directory"},
      {{"oscli", "--port", port()}, 2, "COMMAND"},
  };
  for (const Case& c : cases) {
    const CliResult run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // None of these failed runs may have typed anything on the BBC.
  EXPECT_TRUE(far_end_.stats().typed.empty());
}

}  // namespace
}  // namespace sectorium::serial
