/*
 * Turns protocol text into a Protocol whose events are in time order and whose times are whole
 * steps. The text is cut into lines and words, LineReader maps the words to calls of a
 * ProtocolBuilder, and the builder checks their meaning and holds the growing protocol. The
 * builder throws std::invalid_argument without a place, which the reader turns into a
 * ProtocolError with file and line. A time has to come before the items that belong to it, and
 * once an end is given further statements are refused.
 */
#include "protocol/protocol.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/plain_number.h"
#include "base/shortest_text.h"
#include "model/parameters.h"
#include "run/simulate.h"

namespace cell::protocol {

namespace {

constexpr double kLatestTime = 1e9;  // 1E10 steps: far beyond any run that ends

// The words of one line without its comment: "=" and "*=" are words of
// their own, so "beta*=0.1" reads as "beta *= 0.1".
std::vector<std::string> Words(std::string_view line) {
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string> words;
  std::size_t i = 0;
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    if (isSpace(line[i])) {
      ++i;
    } else if (line.compare(i, 2, "*=") == 0) {
      words.emplace_back("*=");
      i += 2;
    } else if (line[i] == '=') {
      words.emplace_back("=");
      ++i;
    } else {
      // The tests above failed at i, so the word gets at least this character and the loop moves
      // on. A * without = after it stays inside the word: "a*b" is one word.
      const std::size_t start = i;
      while (i < line.size() && !isSpace(line[i]) && line[i] != '=' && line.compare(i, 2, "*=") != 0) ++i;
      words.emplace_back(line.substr(start, i - start));
    }
  }
  return words;
}

// Reads one line's statements into a ProtocolBuilder: the words of the
// text here, their meaning there.
class LineReader {
 public:
  LineReader(ProtocolBuilder& builder, const std::string& fileName) : builder_(builder), fileName_(fileName) {}

  void Read(std::string_view lineText, int line) {
    line_ = line;
    words_ = Words(lineText);
    next_ = 0;
    if (words_.empty()) return;
    // Blank and comment lines have returned above, so they may still follow the end; a line with
    // words may not.
    Do([&] { builder_.CheckNotEnded(); });
    const std::string& first = Take();
    if (first == "at") {
      const std::string& time = Expect("a time after 'at'");
      Do([&] { builder_.At(time, line_); });
      if (next_ == words_.size()) Fail("nothing happens at " + time + ": give NAME = VALUE or record every S");
      while (next_ < words_.size()) Item();
    } else if (first == "record") {
      // The spacing is to join the event at step 0, which works only while no later event exists:
      // after "at 0 l0 = 10" it is accepted, after "at 300 l0 = 0" it is refused.
      const std::vector<Event>& events = builder_.Built().events;
      if (!events.empty() && events.back().step > 0) {
        Fail("a record spacing without 'at' holds from the start: put it before the first change, or write "
             "at T record every S");
      }
      Do([&] { builder_.At("0", line_); });
      // Puts "record" back, since Item takes the first word of an item itself.
      --next_;
      Item();
      if (next_ < words_.size()) Fail("unexpected '" + words_[next_] + "' after the record spacing");
    } else if (first == "end") {
      End();
    } else {
      Fail("unexpected '" + first + "': a line starts with at, record every or end");
    }
  }

  // Called after the last line and before the builder's own Finish, so that a missing end is
  // reported with the file and its last line. lastLine is 0 only for empty text.
  void Finish(int lastLine) {
    if (!builder_.Ended()) {
      const std::string where = lastLine == 0 ? " is empty" : " line " + std::to_string(lastLine);
      throw ProtocolError(fileName_ + where + ": missing end: the last statement is end at T or end when steady");
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw ProtocolError(fileName_ + " line " + std::to_string(line_) + ": " + message);
  }

  // Runs a call of the builder, its mistake placed on this line.
  template <typename Call>
  void Do(Call call) const {
    try {
      call();
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // Needs a word left, which callers check first or leave to Expect. The reference points into
  // words_ and holds until the next Read replaces them.
  const std::string& Take() { return words_[next_++]; }

  const std::string& Expect(const std::string& what) {
    if (next_ == words_.size()) Fail("missing " + what);
    return Take();
  }

  // NAME = VALUE, NAME *= FACTOR or record every S.
  void Item() {
    const std::string& name = Take();
    if (name == "record") {
      const std::string& every = Expect("'every' after 'record'");
      if (every != "every") Fail("expected 'every' after 'record', not '" + every + "'");
      const std::string& spacing = Expect("a spacing after 'record every'");
      Do([&] { builder_.RecordEvery(spacing); });
      return;
    }
    if (name == "=" || name == "*=") Fail("'" + name + "' without a parameter name before it");
    Do([&] { ChangeableIndex(name); });  // the name before the words after it
    const std::string& op = Expect("= VALUE or *= FACTOR after '" + name + "'");
    if (op != "=" && op != "*=") Fail("expected = or *= after '" + name + "', not '" + op + "'");
    const std::string& valueText = Expect("a number after '" + name + " " + op + "'");
    Do([&] { builder_.Change(name, op, valueText); });
  }

  void End() {
    const std::string& how = Expect("'at T' or 'when steady' after 'end'");
    if (how == "at") {
      const std::string& time = Expect("a time after 'end at'");
      Do([&] { builder_.EndAt(time, line_); });
    } else if (how == "when") {
      const std::string& what = Expect("'steady' after 'end when'");
      if (what != "steady") Fail("expected 'steady' after 'end when', not '" + what + "'");
      Do([&] { builder_.EndWhenSteady(line_); });
    } else {
      Fail("expected 'at T' or 'when steady' after 'end', not '" + how + "'");
    }
    if (next_ < words_.size()) Fail("unexpected '" + words_[next_] + "' after the end");
  }

  ProtocolBuilder& builder_;
  const std::string& fileName_;
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  int line_ = 0;
};

}  // namespace

std::size_t ChangeableIndex(std::string_view name) {
  const std::size_t index = CheckedIndex(name);  // ParameterError is an invalid_argument
  CheckChangesDuringRun(index);
  return index;
}

ProtocolBuilder::ProtocolBuilder(std::string placeWord) : placeWord_(std::move(placeWord)) {
  // Copied from the member, as the argument has been moved from. The protocol carries the word
  // too, for messages made later without the builder, as in Resolve.
  protocol_.placeWord = placeWord_;
}

void ProtocolBuilder::CheckNotEnded() const {
  if (ended_) throw std::invalid_argument("nothing may follow the end (" + Place(protocol_.endLine) + ")");
}

void ProtocolBuilder::At(std::string_view time, int place) {
  CheckNotEnded();
  const long step = StepsOfTime(time);
  std::vector<Event>& events = protocol_.events;
  if (!events.empty() && step < events.back().step) {
    throw std::invalid_argument("time " + std::string(time) + " goes backwards: " + Place(lastPlace_) + " is at " +
                                TimeOfStep(events.back().step));
  }
  lastPlace_ = place;
  // A repeated time reuses its event: two "at 300" lines give one event at step 3000, which keeps
  // the place of the first, while lastPlace_ above moves to the second.
  if (events.empty() || events.back().step != step) events.push_back(Event{step, {}, std::nullopt, place});
  text_ += (text_.empty() ? "at " : "\nat ") + TimeOfStep(step);
}

// The event that changes and spacings go to. The reference is for use at once: a later At may grow
// the vector and invalidate it.
Event& ProtocolBuilder::Current() {
  CheckNotEnded();
  if (protocol_.events.empty()) throw std::invalid_argument("a change or a record spacing needs a time first");
  return protocol_.events.back();
}

// The checks come before the first write to the event or text_, so a call they refuse leaves the
// protocol as it was.
void ProtocolBuilder::Change(std::string_view name, std::string_view op, std::string_view valueText) {
  Event& event = Current();
  protocol::Change change;
  change.index = ChangeableIndex(name);
  const std::string quotedName(name);
  if (op != "=" && op != "*=") {
    throw std::invalid_argument("expected = or *= after '" + quotedName + "', not '" + std::string(op) + "'");
  }
  // For *= the value stays a factor; Resolve multiplies it in once the parameters are known.
  change.scale = op == "*=";
  const std::optional<double> value = ParseFiniteNumber(valueText);
  if (!value) {
    throw std::invalid_argument("'" + std::string(valueText) + "' (after '" + quotedName + " " + std::string(op) +
                                "') is not a finite number");
  }
  change.value = *value;
  change.text = quotedName + " " + std::string(op) + " " + ShortestText(*value);
  text_ += " " + change.text;
  event.changes.push_back(std::move(change));
}

void ProtocolBuilder::RecordEvery(std::string_view spacing) {
  Event& event = Current();
  const long steps = StepsOfTime(spacing);
  // Zero passes StepsOfTime but would keep RunSchedule from moving its next record forward.
  if (steps < 1) {
    throw std::invalid_argument("record every " + std::string(spacing) +
                                ": records are at least one step (0.1) apart");
  }
  event.recordEvery = steps;
  text_ += " record every " + TimeOfStep(steps);
}

void ProtocolBuilder::EndAt(std::string_view time, int place) {
  CheckNotEnded();
  const long step = StepsOfTime(time);
  for (const Event& event : protocol_.events) {
    // Step 0 is exempt, so "at 0 ..." with "end at 0" is accepted. With an event at 300 (step
    // 3000), end at 300 is refused and end at 300.1 (step 3001) passes.
    if (event.step > 0 && event.step >= step) {
      throw std::invalid_argument("end at " + std::string(time) + " is not after the change at " +
                                  TimeOfStep(event.step) + " (" + Place(event.line) + ")");
    }
  }
  protocol_.endStep = step;
  protocol_.endLine = place;
  ended_ = true;
  text_ += (text_.empty() ? "end at " : "\nend at ") + TimeOfStep(step) + "\n";
}

void ProtocolBuilder::EndWhenSteady(int place) {
  CheckNotEnded();
  protocol_.untilSteady = true;
  protocol_.endLine = place;
  ended_ = true;
  text_ += text_.empty() ? "end when steady\n" : "\nend when steady\n";
}

Protocol ProtocolBuilder::Finish() const {
  if (!ended_) throw std::invalid_argument("missing end: the last statement is end at T or end when steady");
  Protocol protocol = protocol_;
  protocol.text = text_;
  return protocol;
}

long StepsOfTime(std::string_view text) {
  const std::optional<double> time = ParseFiniteNumber(text);
  const std::string quoted = "'" + std::string(text) + "'";
  if (!time) throw std::invalid_argument(quoted + " is not a time (a number such as 300 or 0.5)");
  if (*time < 0) throw std::invalid_argument(quoted + ": a time is not below 0");
  if (*time > kLatestTime) throw std::invalid_argument(quoted + ": a time is at most 1e9");
  // Steps are 0.1 long: a time on the grid is a whole number of steps, up
  // to the rounding of a decimal time such as 0.3.
  const double steps = *time / kStepLength;
  // 0.3 / 0.1 gives 2.9999999999999996, which rounds to 3 and is accepted, while 0.25 gives 2.5,
  // half a step from 3, and is refused. The tolerance is 1e-9 steps for small times and grows with
  // the step count, as the rounding error of the division does.
  const double nearest = std::round(steps);
  if (std::abs(steps - nearest) > 1e-9 * std::max(1.0, nearest)) {
    const long below = static_cast<long>(std::floor(steps));
    throw std::invalid_argument(quoted + " is between the steps at " + TimeOfStep(below) + " and " +
                                TimeOfStep(below + 1) + " (steps are 0.1 long)");
  }
  return static_cast<long>(nearest);
}

// Works in whole numbers at ten steps to a unit of time, so no decimal rounding enters: 3005 gives
// 300 and 5, thus "300.5". Expects step not below 0.
std::string TimeOfStep(long step) {
  std::string text = std::to_string(step / 10);
  if (step % 10 != 0) text += "." + std::to_string(step % 10);
  return text;
}

std::string ChangesLabel(const Event& event) {
  std::string label;
  for (const Change& change : event.changes) label += (label.empty() ? "" : ", ") + change.text;
  return label;
}

Protocol PlainProtocol(std::optional<long> every, std::optional<long> endStep) {
  Protocol p;
  // Without a spacing no event is made, and Resolve then takes the spacing from hp of the base.
  if (every) p.events.push_back(Event{0, {}, every, 0});
  p.untilSteady = !endStep;
  p.endStep = endStep.value_or(0);
  return p;
}

Protocol ParseProtocol(std::string_view text, const std::string& fileName) {
  ProtocolBuilder builder;
  LineReader reader(builder, fileName);
  int line = 0;
  std::size_t start = 0;
  // A newline at the end of the text starts no further line, so the count handed to Finish is that
  // of the last line written.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    const std::string_view lineText = text.substr(start, end - start);
    if (lineText.find('\0') != std::string_view::npos) {
      throw ProtocolError(fileName + " line " + std::to_string(line) + ": a NUL byte: this is not a text file");
    }
    reader.Read(lineText, line);
    start = end + 1;
  }
  reader.Finish(line);
  Protocol protocol = builder.Finish();
  // Replaces the builder's normalised text by the input itself, comments and spacing included.
  protocol.text = std::string(text);
  return protocol;
}

Protocol ReadProtocolFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProtocolError(path + ": cannot read the protocol: " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  // The last read comes up short and fails, but gcount tells how much it got: 70,000 bytes arrive
  // as 65,536 and then 4,464. Only a read of nothing ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kProtocolFileMaxBytes) {
      throw ProtocolError(path + ": more than " + std::to_string(kProtocolFileMaxBytes) +
                          " bytes: not a protocol");
    }
  }
  if (in.bad()) throw ProtocolError(path + ": cannot read the protocol");
  return ParseProtocol(text, path);
}

}  // namespace cell::protocol
