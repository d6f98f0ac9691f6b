// The record of all quantities of one simulation run.
//
// Every field is zero, false or empty when a run starts; several outputs rely
// on that (record 0 shows rates of 0 because nothing has computed them yet).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/real.h"

namespace cell {

// The reports multiply the dimensionless potential by this (mV per unit).
inline constexpr double potentialScale = 26.7;

// One sampled state of the time-course table, with the rates it shows.
struct HistoryRow {
  Real t, U, na, k, l, cl, VA, z;
  Real prna, prk, prl, prcl;
};

struct ModelState {
  // Parameters from datap.txt; constant during the run.
  Real na0, k0, cl0, l0;             // external concentrations
  Real B0;                           // external impermeant osmolyte
  Real kv;                           // factor applied once to the initial internal concentrations
  Real naInit, kInit, lInit, clInit; // initial internal concentrations as read
  Real alpha;                        // lithium pump rate constant
  Real beta;                         // sodium pump rate constant
  Real gamma;                        // pump stoichiometry: 1/gamma K in per ion out
  Real pna, pk, pl, pcl;             // channel permeabilities
  Real inc, ikc, ilc;                // Na-Cl, K-Cl, Li-Cl cotransport constants
  Real inkcc, ilkcc;                 // Na-K-2Cl, Li-K-2Cl cotransport constants
  Real kp;                           // Na-Li exchange constant
  std::int16_t hp = 0;               // Euler steps between two records

  // State of the cell.
  Real t;                 // model time
  Real na, k, l, cl;      // internal concentrations
  Real U;                 // membrane potential, dimensionless

  // Derived quantities.
  Real A;                       // impermeant anion content (1.0 after set-up)
  Real AV;                      // impermeant anion concentration that restores osmotic balance
  Real VA;                      // A / AV, volume per unit of anion
  Real z;                       // mean charge of the impermeant anion
  Real prna, prk, prl, prcl;    // rates of change, inward positive

  // Run bookkeeping.
  Real dt;
  std::int16_t rec = 0;
  std::int16_t step = 0;
  Real unach, ukon;       // bracket of U
  Real fLo, fHi;          // CurrentBalance at the ends of the last scanned interval
  bool rangeFlag = false;
  std::int16_t lowNaFlag = 0;
  Real tLow, naLow;
  std::string titleLine;

  std::array<HistoryRow, 11> History{};
};

}  // namespace cell
