// Protocols: runs in which the medium or transport constants change at
// chosen times, with records at a chosen spacing, written by hand as text:
//
//   # lithium loading, then efflux into a lithium-free medium
//   record every 5
//   at 0      l0 = 10   na0 = 130      # loading medium
//   at 300    l0 = 0    na0 = 140      # washed into Li-free medium
//   at 300    record every 0.5
//   end at 600
//
// One statement a line, `#` to the end of the line a comment:
//   at T ITEM ...        from time T on; ITEM is NAME = VALUE, NAME *= FACTOR
//                        (the value at that time times FACTOR) or
//                        record every S; several lines may share a time
//   record every S       the record spacing from the start (as at 0)
//   end at T | end when steady   the last statement, exactly one
// Times and spacings are model times on the step grid (multiples of 0.1).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cell::protocol {

// A mistake in a protocol: one line naming the file, the line and the token
// ("efflux.txt line 3: unknown parameter 'bta' (did you mean beta?)").
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NAME = VALUE or NAME *= FACTOR.
struct Change {
  std::size_t index = 0;  // position in kParameters, one that may change during a run
  bool scale = false;     // *= (otherwise =)
  double value = 0.0;
  std::string text;       // as written, normalised: "l0 = 0", "beta *= 0.1"
};

// What happens at one time: the lines of that time, merged in file order.
struct Event {
  long step = 0;                   // the time in Euler steps (T / 0.1)
  std::vector<Change> changes;     // applied in this order
  std::optional<long> recordEvery; // steps between records from here on
  int line = 0;                    // the first line of this time
};

struct Protocol {
  std::vector<Event> events;  // in time order, one for each time written
  bool untilSteady = false;   // end when steady (after the last change)
  long endStep = 0;           // end at T, in steps (when not untilSteady)
  int endLine = 0;
  std::string text;           // the protocol as given
  std::string placeWord = "line";  // what `line` numbers, in messages (a built protocol's "item")
};

// A protocol with no change: records every `every` steps (nullopt: hp steps
// of the parameters it runs on) until `endStep`, or until steady.
Protocol PlainProtocol(std::optional<long> every, std::optional<long> endStep);

// The index of the parameter `name` for a change: std::invalid_argument
// when there is none of that name or when it may not change during a run.
std::size_t ChangeableIndex(std::string_view name);

// Builds a protocol statement by statement under the rules of the text:
// what the reader does with each statement of a file, for a caller that
// holds values rather than a file (the Python module). The arguments are
// the statement's words as a file has them ("300", "l0", "=", "0"); a
// caller with numbers gives their shortest text, which reads back as
// exactly that number. Each call throws std::invalid_argument saying what
// is wrong, without the place; `place` numbers the statement, and later
// messages name it as "<placeWord> <place>" ("line 4").
class ProtocolBuilder {
 public:
  explicit ProtocolBuilder(std::string placeWord = "line");

  // at T: the items that follow happen at T (not before the last time).
  void At(std::string_view time, int place);
  // NAME = VALUE or NAME *= FACTOR, at the time of the last At.
  void Change(std::string_view name, std::string_view op, std::string_view value);
  // record every S, at the time of the last At.
  void RecordEvery(std::string_view spacing);
  // The last statement: end at T (after every change), or end when steady.
  void EndAt(std::string_view time, int place);
  void EndWhenSteady(int place);

  // Throws "nothing may follow the end (line N)" once the end is given.
  void CheckNotEnded() const;
  bool Ended() const { return ended_; }
  // The protocol so far (without its text).
  const Protocol& Built() const { return protocol_; }
  // The protocol, whose text is the statements given, a time a line, in
  // a form the reader reads back as the same protocol. Throws "missing
  // end: ..." without an end.
  Protocol Finish() const;

 private:
  std::string Place(int place) const { return placeWord_ + " " + std::to_string(place); }
  Event& Current();

  Protocol protocol_;
  std::string text_;
  std::string placeWord_;
  int lastPlace_ = 0;  // the place of the last time given
  bool ended_ = false;
};

// Reads a protocol from its text; `fileName` names it in the messages.
// ProtocolError for the first mistake.
Protocol ParseProtocol(std::string_view text, const std::string& fileName);

// Reads the protocol file at `path` (at most kProtocolFileMaxBytes).
Protocol ReadProtocolFile(const std::string& path);
inline constexpr std::size_t kProtocolFileMaxBytes = 1 << 20;

// A time or spacing text of the step grid in steps: "0.5" gives 5. The
// message (without file and line) says what is wrong: not a number, below
// zero, beyond 1E9, or between two steps (naming both).
long StepsOfTime(std::string_view text);

// The time of `step` as protocol text: 3000 gives "300", 5 gives "0.5".
std::string TimeOfStep(long step);

// The labels of an event's changes: "l0 = 0, na0 = 140".
std::string ChangesLabel(const Event& event);

}  // namespace cell::protocol
