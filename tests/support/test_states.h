// Model states shared by the unit tests.
#pragma once

#include "model/model_state.h"

namespace cell::testing {

// The usual cell of the examples, as set up from its parameter file: medium
// 140/5.8/116/1 with 48.2 osmolyte, cell 38/158/0.5/48, active pumps,
// channels, cotransporters and exchange.
inline ModelState TypicalCell() {
  ModelState s;
  s.na0 = 140; s.k0 = 5.8; s.cl0 = 116; s.l0 = 1.0; s.B0 = 48.2; s.kv = 1;
  s.naInit = 38; s.kInit = 158; s.lInit = 0.5; s.clInit = 48;
  s.alpha = 0.05; s.beta = 0.039; s.gamma = 1.5;
  s.pna = 0.00382; s.pk = 0.0284; s.pl = 0.003; s.pcl = 0.0227;
  s.inc = 0.00001; s.ikc = 0.00001; s.ilc = 0.00001; s.inkcc = 2e-8; s.ilkcc = 1e-8; s.kp = 0.0001;
  s.hp = 20;
  s.na = 38; s.k = 158; s.l = 0.5; s.cl = 48; s.A = 1.0;
  s.AV = s.k0 + s.na0 + s.cl0 + s.l0 + s.B0 - s.k - s.na - s.l - s.cl;
  s.VA = s.A / s.AV;
  return s;
}

// Only potassium channels: CurrentBalance(u) = pk*k*e^u - pk*k0, whose zero
// is ln(k0/k).
inline ModelState PotassiumOnly(double k, double k0) {
  ModelState s;
  s.pk = 1.0; s.k = k; s.k0 = k0; s.gamma = 1.0; s.A = 1.0;
  return s;
}

}  // namespace cell::testing
