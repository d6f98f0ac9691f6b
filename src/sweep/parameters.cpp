#include "sweep/parameters.h"

namespace cell::sweep {

const std::array<std::string_view, kParameterCount> kParameterNames = {
    "na0",  "k0",    "cl0",   "l0",  "B0",  "kv",  "naInit", "kInit", "lInit", "clInit", "alpha", "beta",
    "gamma", "pna",  "pk",    "pl",  "pcl", "inc", "ikc",    "ilc",   "inkcc", "ilkcc",  "kp",    "hp"};

std::optional<std::size_t> ParameterIndex(std::string_view name) {
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    if (kParameterNames[i] == name) return i;
  }
  return std::nullopt;
}

ParameterSet ParametersOf(const ModelState& s) {
  return {s.titleLine,
          {s.na0.v,   s.k0.v,  s.cl0.v,   s.l0.v,    s.B0.v,  s.kv.v,  s.naInit.v, s.kInit.v,
           s.lInit.v, s.clInit.v, s.alpha.v, s.beta.v, s.gamma.v, s.pna.v, s.pk.v,   s.pl.v,
           s.pcl.v,   s.inc.v, s.ikc.v,   s.ilc.v,   s.inkcc.v, s.ilkcc.v, s.kp.v, static_cast<double>(s.hp)}};
}

}  // namespace cell::sweep
