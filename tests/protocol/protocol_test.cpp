// Reading protocols: the statements, and one line naming the file, the line
// and the token for each kind of mistake.
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include "../support/files.h"

#include "model/parameters.h"
#include "support/errors.h"

namespace cell::protocol {
namespace {

// examples/efflux.txt: lithium loading, then efflux into a lithium-free medium.
TEST(ParseProtocol, ReadsTheLithiumEffluxExample) {
  const std::string text = testing::ReadFile(EFFLUX_EXAMPLE);
  const Protocol p = ParseProtocol(text, "efflux.txt");
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0].step, 0);
  // Times and spacings are held as counts of 0.1 steps: a spacing of 5 is 50, and the change at
  // 300 is at step 3000.
  EXPECT_EQ(p.events[0].recordEvery, 50);
  ASSERT_EQ(p.events[0].changes.size(), 2u);
  // Indexes are looked up by name, so the test does not depend on the order of the parameters.
  EXPECT_EQ(p.events[0].changes[0].index, *ParameterIndex("l0"));
  EXPECT_EQ(p.events[0].changes[0].value, 10.0);
  EXPECT_EQ(p.events[0].changes[1].index, *ParameterIndex("na0"));
  EXPECT_EQ(p.events[1].step, 3000);
  EXPECT_EQ(p.events[1].recordEvery, 5);  // the two lines at 300 are one event
  EXPECT_EQ(p.events[1].line, 4);
  // The label joins the changes in written order with commas and leaves out the record spacing set
  // at the same time.
  EXPECT_EQ(ChangesLabel(p.events[1]), "l0 = 0, na0 = 140");
  EXPECT_FALSE(p.untilSteady);
  EXPECT_EQ(p.endStep, 6000);
  EXPECT_EQ(p.endLine, 6);
  EXPECT_EQ(p.text, text);
}

TEST(ParseProtocol, ScalesTakeNoSpacesEndsWhenSteadyAndLinesMayEndInCrLf) {
  // The text mixes an operator without spaces, two changes on one line, an empty line, a comment
  // line and CR LF endings; none of these may alter a value or add an event.
  const Protocol p = ParseProtocol("at 100 beta*=0.1 inkcc=0\r\n\r\n  # comment only\r\nend when steady\r\n", "p");
  ASSERT_EQ(p.events.size(), 1u);
  ASSERT_EQ(p.events[0].changes.size(), 2u);
  EXPECT_TRUE(p.events[0].changes[0].scale);
  // For *= the value is the factor as written; nothing is multiplied yet, because the parser is
  // given no base parameters.
  EXPECT_EQ(p.events[0].changes[0].value, 0.1);
  EXPECT_FALSE(p.events[0].changes[1].scale);
  EXPECT_EQ(ChangesLabel(p.events[0]), "beta *= 0.1, inkcc = 0");
  // Unset rather than 0: without a record statement the event leaves the spacing in force as it
  // was.
  EXPECT_FALSE(p.events[0].recordEvery);
  EXPECT_TRUE(p.untilSteady);
}

TEST(StepsOfTime, ReadsTimesOnTheGridAndNamesTheStepsAroundOthers) {
  EXPECT_EQ(StepsOfTime("0"), 0);
  // Truncating the quotient would give 2, so the conversion must round to the nearest step and
  // tolerate this tiny error.
  EXPECT_EQ(StepsOfTime("0.3"), 3);  // 0.3 / 0.1 is 2.9999999999999996
  EXPECT_EQ(StepsOfTime("300"), 3000);
  EXPECT_EQ(StepsOfTime("1e3"), 10000);
  EXPECT_EQ(StepsOfTime("+12.5"), 125);
  EXPECT_EQ(TimeOfStep(3000), "300");
  EXPECT_EQ(TimeOfStep(3), "0.3");
  EXPECT_EQ(TimeOfStep(12345), "1234.5");
  EXPECT_EQ(cell::testing::ErrorMessage<std::invalid_argument>([] { StepsOfTime("300.05"); }),
            "'300.05' is between the steps at 300 and 300.1 (steps are 0.1 long)");
}

// Each kind of mistake, with the whole message.
TEST(ParseProtocol, NamesTheFileTheLineAndTheTokenOfEachMistake) {
  // A missing end is reported at the line of the statement before it, but an empty text has no
  // line, so its message names only the file. Changes may share a time, yet the end must be later
  // than the last of them. The token 0,5 is refused whole instead of being read as 0, and inf is
  // refused because a value must be finite.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"at 0 bta = 1\nend at 10\n", "p.txt line 1: unknown parameter 'bta' (did you mean beta?)"},
      {"at 50 beta = 0\nat 20 beta = 1\nend at 100\n", "p.txt line 2: time 20 goes backwards: line 1 is at 50"},
      {"at 100.05 beta = 0\nend at 200\n",
       "p.txt line 1: '100.05' is between the steps at 100 and 100.1 (steps are 0.1 long)"},
      {"at 100 beta = 0\n", "p.txt line 1: missing end: the last statement is end at T or end when steady"},
      {"at 100 kv = 2\nend at 200\n",
       "p.txt line 1: kv cannot change during a run: it sets the initial state or the record table, which mean "
       "nothing after the start"},
      {"at 0 naInit = 20\nend at 200\n",
       "p.txt line 1: naInit cannot change during a run: it sets the initial state or the record table, which "
       "mean nothing after the start"},
      {"at 10 hp = 5\nend at 200\n",
       "p.txt line 1: hp cannot change during a run: it sets the initial state or the record table, which mean "
       "nothing after the start"},
      {"at -5 beta = 0\nend at 200\n", "p.txt line 1: '-5': a time is not below 0"},
      {"at soon beta = 0\nend at 200\n", "p.txt line 1: 'soon' is not a time (a number such as 300 or 0.5)"},
      {"at 10 beta = 0,5\nend at 200\n", "p.txt line 1: '0,5' (after 'beta =') is not a finite number"},
      {"at 10 beta = inf\nend at 200\n", "p.txt line 1: 'inf' (after 'beta =') is not a finite number"},
      {"at 10 beta 0\nend at 200\n", "p.txt line 1: expected = or *= after 'beta', not '0'"},
      {"at 10 beta =\nend at 200\n", "p.txt line 1: missing a number after 'beta ='"},
      {"at 10\nend at 200\n", "p.txt line 1: nothing happens at 10: give NAME = VALUE or record every S"},
      {"at 10 record every 0\nend at 200\n",
       "p.txt line 1: record every 0: records are at least one step (0.1) apart"},
      {"at 10 record each 1\nend at 200\n", "p.txt line 1: expected 'every' after 'record', not 'each'"},
      {"at 10 beta = 0\nrecord every 1\nend at 200\n",
       "p.txt line 2: a record spacing without 'at' holds from the start: put it before the first change, or "
       "write at T record every S"},
      {"change 10 beta = 0\nend at 200\n",
       "p.txt line 1: unexpected 'change': a line starts with at, record every or end"},
      {"at 300 beta = 0\nend at 300\n", "p.txt line 2: end at 300 is not after the change at 300 (line 1)"},
      {"end at 100\nat 10 beta = 0\n", "p.txt line 2: nothing may follow the end (line 1)"},
      {"end at 100 now\n", "p.txt line 1: unexpected 'now' after the end"},
      {"end when ready\n", "p.txt line 1: expected 'steady' after 'end when', not 'ready'"},
      {"end\n", "p.txt line 1: missing 'at T' or 'when steady' after 'end'"},
      {"", "p.txt is empty: missing end: the last statement is end at T or end when steady"},
  };
  for (const auto& c : cases) {
    // The whole message is compared, so a change of wording must be made here and in the cellrun
    // tests, which expect several of these texts after "cellrun: ".
    EXPECT_EQ(cell::testing::ErrorMessage<ProtocolError>([&] { ParseProtocol(c.text, "p.txt"); }), c.message) << c.text;
  }
}

}  // namespace
}  // namespace cell::protocol
