/*
 * Compares a stored sweep identity with a given one and collects a sentence for each part that
 * differs. Differences goes through the two identities part by part and appends to one list in a
 * fixed order, while Describe and Shortened shape the varied parameters for its text. The base
 * file, the points file and the protocol are compared but not quoted in the messages.
 */
#include "sweep/sweep_identity.h"

#include "sweep/parameters.h"

namespace cell::sweep {

namespace {

// The result stays within 60 bytes: a text of 61 keeps its first 57 and gets three dots.
std::string Shortened(const std::string& text) {
  return text.size() <= 60 ? text : text.substr(0, 57) + "...";
}

std::string Describe(const VariedParameter& v) {
  return std::string(kParameters[v.parameter].name) + " " + v.kind + " " + v.specification;
}

}  // namespace

std::vector<std::string> Differences(const SweepIdentity& stored, const SweepIdentity& given, bool compareShard) {
  std::vector<std::string> lines;
  if (stored.programVersion != given.programVersion) {
    lines.push_back("the program version differs: the database was written by " + stored.programVersion + ", this is " +
                    given.programVersion);
  }
  if (stored.baseFile != given.baseFile) lines.push_back("the base file differs from the one the sweep started from");
  // Two optionals are equal when both are empty or both hold equal texts, so past this test at
  // least one side has a protocol, and the first two messages cover the cases where the other has
  // none.
  if (stored.protocol != given.protocol) {
    lines.push_back(!stored.protocol ? "the sweep ran no protocol, one is given"
                    : !given.protocol ? "the sweep ran a protocol (give it with --protocol)"
                                      : "the protocol differs from the one the sweep started with");
  }
  const DesignIdentity& a = stored.design;
  const DesignIdentity& b = given.design;
  if (a.design != b.design) lines.push_back("the design differs: stored '" + a.design + "', given '" + b.design + "'");
  if (a.seed != b.seed) {
    lines.push_back("the seed differs: stored " + (a.seed ? std::to_string(*a.seed) : "none") + ", given " +
                    (b.seed ? std::to_string(*b.seed) : "none"));
  }
  if (a.pointsFile != b.pointsFile) lines.push_back("the points file differs from the one the sweep started from");
  bool variedDiffers = a.varied.size() != b.varied.size();
  // Differing sizes already settle it and skip the loop, so index i is valid in both lists. Order
  // counts, since entries are compared pairwise.
  for (std::size_t i = 0; !variedDiffers && i < a.varied.size(); ++i) {
    variedDiffers = a.varied[i].parameter != b.varied[i].parameter || a.varied[i].kind != b.varied[i].kind ||
                    a.varied[i].specification != b.varied[i].specification;
  }
  if (variedDiffers) {
    auto list = [](const DesignIdentity& d) {
      std::string text;
      for (const VariedParameter& v : d.varied) text += (text.empty() ? "" : ", ") + Describe(v);
      return text.empty() ? std::string("nothing") : text;
    };
    lines.push_back("the varied parameters differ: stored " + Shortened(list(a)) + "; given " + Shortened(list(b)));
  }
  // A differing count is told only when no line above has already named a difference that could
  // explain it.
  if (lines.empty() && a.pointCount != b.pointCount) {
    lines.push_back("the number of points differs: stored " + std::to_string(a.pointCount) + ", given " +
                    std::to_string(b.pointCount));
  }
  if (compareShard && (stored.shard.index != given.shard.index || stored.shard.count != given.shard.count)) {
    lines.push_back("the shard differs: stored " + std::to_string(stored.shard.index) + "/" +
                    std::to_string(stored.shard.count) + ", given " + std::to_string(given.shard.index) + "/" +
                    std::to_string(given.shard.count));
  }
  return lines;
}

}  // namespace cell::sweep
