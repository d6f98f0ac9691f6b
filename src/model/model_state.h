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

// The time-course table's potential in mV and its volume column, (V/A) x
// 1000: one definition for the table and for every reader of the numbers.
template <class T>
inline auto PotentialInMv(const T& U) { return U * potentialScale; }
template <class T>
inline auto VolumeX1000(const T& VA) { return VA * 1000.0; }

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
  long rec = 0;           // the record being made: the number of complete records
  long step = 0;          // the Euler step within it
  Real unach, ukon;       // bracket of U
  Real fLo, fHi;          // CurrentBalance at the ends of the last scanned interval
  bool rangeFlag = false;
  std::int16_t lowNaFlag = 0;
  Real tLow, naLow;
  std::string titleLine;
};

}  // namespace cell
