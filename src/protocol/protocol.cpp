#include "protocol/protocol.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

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
      const std::size_t start = i;
      while (i < line.size() && !isSpace(line[i]) && line[i] != '=' && line.compare(i, 2, "*=") != 0) ++i;
      words.emplace_back(line.substr(start, i - start));
    }
  }
  return words;
}

// The whole of `text` as a finite double, or nullopt.
std::optional<double> Number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double x = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) {
    return std::nullopt;
  }
  return x;
}

// Reads one line's statements into `protocol`.
class LineReader {
 public:
  LineReader(Protocol& protocol, const std::string& fileName) : protocol_(protocol), fileName_(fileName) {}

  void Read(std::string_view lineText, int line) {
    line_ = line;
    words_ = Words(lineText);
    next_ = 0;
    if (words_.empty()) return;
    if (ended_) Fail("nothing may follow the end (line " + std::to_string(protocol_.endLine) + ")");
    const std::string& first = Take();
    if (first == "at") {
      const std::string& time = Expect("a time after 'at'");
      Event& event = EventAt(Steps(time), time);
      if (next_ == words_.size()) Fail("nothing happens at " + time + ": give NAME = VALUE or record every S");
      while (next_ < words_.size()) Item(event);
    } else if (first == "record") {
      if (!protocol_.events.empty() && protocol_.events.back().step > 0) {
        Fail("a record spacing without 'at' holds from the start: put it before the first change, or write "
             "at T record every S");
      }
      Event& event = EventAt(0, "0");
      --next_;
      Item(event);
      if (next_ < words_.size()) Fail("unexpected '" + words_[next_] + "' after the record spacing");
    } else if (first == "end") {
      End();
    } else {
      Fail("unexpected '" + first + "': a line starts with at, record every or end");
    }
  }

  void Finish(int lastLine) {
    if (!ended_) {
      const std::string where = lastLine == 0 ? " is empty" : " line " + std::to_string(lastLine);
      throw ProtocolError(fileName_ + where + ": missing end: the last statement is end at T or end when steady");
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw ProtocolError(fileName_ + " line " + std::to_string(line_) + ": " + message);
  }

  const std::string& Take() { return words_[next_++]; }

  const std::string& Expect(const std::string& what) {
    if (next_ == words_.size()) Fail("missing " + what);
    return Take();
  }

  long Steps(const std::string& time) const {
    try {
      return StepsOfTime(time);
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // The event of `step`, a new one unless the last event has that time.
  Event& EventAt(long step, const std::string& time) {
    std::vector<Event>& events = protocol_.events;
    if (!events.empty() && step < events.back().step) {
      Fail("time " + time + " goes backwards: line " + std::to_string(lastLine_) + " is at " +
           TimeOfStep(events.back().step));
    }
    lastLine_ = line_;
    if (events.empty() || events.back().step != step) events.push_back(Event{step, {}, std::nullopt, line_});
    return events.back();
  }

  // NAME = VALUE, NAME *= FACTOR or record every S.
  void Item(Event& event) {
    const std::string& name = Take();
    if (name == "record") {
      const std::string& every = Expect("'every' after 'record'");
      if (every != "every") Fail("expected 'every' after 'record', not '" + every + "'");
      const std::string& spacing = Expect("a spacing after 'record every'");
      const long steps = Steps(spacing);
      if (steps < 1) Fail("record every " + spacing + ": records are at least one step (0.1) apart");
      event.recordEvery = steps;
      return;
    }
    if (name == "=" || name == "*=") Fail("'" + name + "' without a parameter name before it");
    Change change;
    try {
      change.index = CheckedIndex(name);
      CheckChangesDuringRun(change.index);
    } catch (const ParameterError& e) {
      Fail(e.what());
    }
    const std::string& op = Expect("= VALUE or *= FACTOR after '" + name + "'");
    if (op != "=" && op != "*=") Fail("expected = or *= after '" + name + "', not '" + op + "'");
    change.scale = op == "*=";
    const std::string& valueText = Expect("a number after '" + name + " " + op + "'");
    const std::optional<double> value = Number(valueText);
    if (!value) Fail("'" + valueText + "' (after '" + name + " " + op + "') is not a finite number");
    change.value = *value;
    change.text = name + " " + op + " " + ShortestText(*value);
    event.changes.push_back(std::move(change));
  }

  void End() {
    const std::string& how = Expect("'at T' or 'when steady' after 'end'");
    if (how == "at") {
      const std::string& time = Expect("a time after 'end at'");
      protocol_.endStep = Steps(time);
      for (const Event& event : protocol_.events) {
        if (event.step > 0 && event.step >= protocol_.endStep) {
          Fail("end at " + time + " is not after the change at " + TimeOfStep(event.step) + " (line " +
               std::to_string(event.line) + ")");
        }
      }
    } else if (how == "when") {
      const std::string& what = Expect("'steady' after 'end when'");
      if (what != "steady") Fail("expected 'steady' after 'end when', not '" + what + "'");
      protocol_.untilSteady = true;
    } else {
      Fail("expected 'at T' or 'when steady' after 'end', not '" + how + "'");
    }
    if (next_ < words_.size()) Fail("unexpected '" + words_[next_] + "' after the end");
    protocol_.endLine = line_;
    ended_ = true;
  }

  Protocol& protocol_;
  const std::string& fileName_;
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  int line_ = 0;
  int lastLine_ = 0;  // the line of the last time given
  bool ended_ = false;
};

}  // namespace

long StepsOfTime(std::string_view text) {
  const std::optional<double> time = Number(text);
  const std::string quoted = "'" + std::string(text) + "'";
  if (!time) throw std::invalid_argument(quoted + " is not a time (a number such as 300 or 0.5)");
  if (*time < 0) throw std::invalid_argument(quoted + ": a time is not below 0");
  if (*time > kLatestTime) throw std::invalid_argument(quoted + ": a time is at most 1e9");
  // Steps are 0.1 long: a time on the grid is a whole number of steps, up
  // to the rounding of a decimal time such as 0.3.
  const double steps = *time / kStepLength;
  const double nearest = std::round(steps);
  if (std::abs(steps - nearest) > 1e-9 * std::max(1.0, nearest)) {
    const long below = static_cast<long>(std::floor(steps));
    throw std::invalid_argument(quoted + " is between the steps at " + TimeOfStep(below) + " and " +
                                TimeOfStep(below + 1) + " (steps are 0.1 long)");
  }
  return static_cast<long>(nearest);
}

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
  if (every) p.events.push_back(Event{0, {}, every, 0});
  p.untilSteady = !endStep;
  p.endStep = endStep.value_or(0);
  return p;
}

Protocol ParseProtocol(std::string_view text, const std::string& fileName) {
  Protocol protocol;
  protocol.text = std::string(text);
  LineReader reader(protocol, fileName);
  int line = 0;
  std::size_t start = 0;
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
  return protocol;
}

Protocol ReadProtocolFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProtocolError(path + ": cannot read the protocol: " + std::strerror(errno));
  std::string text;
  char buffer[65536];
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
