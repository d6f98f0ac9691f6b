/*
 * Checks how the text options of a study become data: an output name becomes an OutputSpec, a
 * method string fills in a Study, and range specifications become a list of FactorRange over a
 * base parameter set. ParseOutput answers a bad name with an empty result, while ParseMethod and
 * ResolveRanges throw UsageError. Each test takes accepted texts first and rejected ones after
 * them. Within a test the Study or the notes vector is handed from call to call, so the
 * expectations depend on the order of the calls.
 */
#include "sens/study_options.h"

#include <gtest/gtest.h>

#include "sens/outputs.h"

namespace cell::sens {
namespace {

TEST(Outputs, NamesOfTheFinalStateRecordsAndFluxes) {
  // The database's names, and resp.txt's short names as aliases; either way
  // the output is named as the database names it.
  struct Case {
    const char* name;
    const char* canonical;
    OutputSpec::Kind kind;
    // Compared only for kFinal and kRecord; in the other rows kNa is a filler.
    StateQuantity quantity;
    int record;
    // Indices compared only for kFlux: efflux.cl.lkcc gives table 2, ion 3 and pathway 8.
    std::size_t table, ion, pathway;
  };
  using K = OutputSpec::Kind;
  using Q = StateQuantity;
  const Case cases[] = {
      {"na", "sodium", K::kFinal, Q::kNa, 0, 0, 0, 0},
      {"sodium", "sodium", K::kFinal, Q::kNa, 0, 0, 0, 0},
      {"V/A", "volume_per_anion_x1000", K::kFinal, Q::kVA, 0, 0, 0, 0},
      {"volume_per_anion_x1000", "volume_per_anion_x1000", K::kFinal, Q::kVA, 0, 0, 0, 0},
      {"U", "potential_mv", K::kFinal, Q::kU, 0, 0, 0, 0},
      {"potential_mv", "potential_mv", K::kFinal, Q::kU, 0, 0, 0, 0},
      {"OSOR", "osor", K::kOsor, Q::kNa, 0, 0, 0, 0},
      {"osor", "osor", K::kOsor, Q::kNa, 0, 0, 0, 0},
      {"t_low_na", "low_sodium_time", K::kLowSodiumTime, Q::kNa, 0, 0, 0, 0},
      {"low_sodium_time", "low_sodium_time", K::kLowSodiumTime, Q::kNa, 0, 0, 0, 0},
      {"na@5", "sodium@5", K::kRecord, Q::kNa, 5, 0, 0, 0},
      {"prcl@0", "rate_chloride@0", K::kRecord, Q::kPrcl, 0, 0, 0, 0},
      {"rate_chloride@0", "rate_chloride@0", K::kRecord, Q::kPrcl, 0, 0, 0, 0},
      {"V/A@10", "volume_per_anion_x1000@10", K::kRecord, Q::kVA, 10, 0, 0, 0},
      {"net.na.channel", "net_sodium_channel", K::kFlux, Q::kNa, 0, 0, 0, 2},
      {"net_sodium_channel", "net_sodium_channel", K::kFlux, Q::kNa, 0, 0, 0, 2},
      {"efflux.cl.lkcc", "efflux_chloride_lkcc_cotransport", K::kFlux, Q::kNa, 0, 2, 3, 8},
      {"influx_lithium_lithium_pump", "influx_lithium_lithium_pump", K::kFlux, Q::kNa, 0, 1, 2, 1},
  };
  for (const Case& c : cases) {
    const auto spec = ParseOutput(c.name);
    // Stops the test here, because the lines below dereference the result.
    ASSERT_TRUE(spec) << c.name;
    EXPECT_EQ(spec->name, c.canonical) << c.name;
    EXPECT_EQ(spec->kind, c.kind) << c.name;
    if (c.kind == K::kFinal || c.kind == K::kRecord) {
      EXPECT_EQ(spec->quantity, c.quantity) << c.name;
    }
    if (c.kind == K::kRecord) {
      EXPECT_EQ(spec->record, c.record) << c.name;
    }
    if (c.kind == K::kFlux) {
      EXPECT_EQ(spec->table, c.table) << c.name;
      EXPECT_EQ(spec->ion, c.ion) << c.name;
      EXPECT_EQ(spec->pathway, c.pathway) << c.name;
    }
  }
  // Names are case-sensitive, a record number must be complete and in range (10 passes above, 11
  // fails here), and short flux names need their dots: net_na_channel mixes the two styles and is
  // refused.
  for (const char* bad : {"", "NA", "Sodium", "prna", "rate_sodium", "na@11", "na@-1", "na@", "na@5x", "net.na", "net_na_channel",
                          "net.na.channel.x", "gross.na.channel", "net.li.channel", "net.na.pump"}) {
    EXPECT_FALSE(ParseOutput(bad)) << bad;
  }
  for (const std::string_view name : kDefaultOutputs) EXPECT_TRUE(ParseOutput(name)) << name;
}

TEST(StudyOptions, MethodsAndTheirSmallestSizes) {
  Study s;
  ParseMethod("sobol:4096", s);
  EXPECT_EQ(s.method, Method::kSobol);
  EXPECT_EQ(s.size, 4096u);
  ParseMethod("morris:20", s);
  EXPECT_EQ(s.method, Method::kMorris);
  EXPECT_EQ(s.levels, 4u);
  ParseMethod("morris:10:6", s);
  EXPECT_EQ(s.levels, 6u);
  EXPECT_EQ(MethodText(s), "morris:10:6");
  // A size takes plain digits only, so 1e3 is refused and -16 must not wrap round to a huge
  // unsigned number. For morris the optional third field has limits of its own: 4 and 6 pass, 3
  // and 102 do not.
  for (const char* bad : {"sobol:15", "sobol:0", "sobol:", "sobol:1e3", "sobol", "morris:3", "morris:10:3",
                          "morris:10:0", "morris:10:102", "morris:10:4:1", "lhs:100", "sobol:-16"}) {
    EXPECT_THROW(ParseMethod(bad, s), UsageError) << bad;
  }
}

TEST(StudyOptions, RangesOverTheBaseFile) {
  std::array<double, kParameterCount> base{};
  // With a base value of 2, a factor of 4 gives the range 2/4 = 0.5 to 2*4 = 8 that is checked
  // below.
  base.fill(2.0);
  base[*ParameterIndex("l0")] = 0.0;
  std::vector<std::string> notes;
  // Named ranges come out in file order whatever the command-line order.
  auto factors = ResolveRanges({"pk=0.01:0.05", "beta=1e-3:1e-1:log"}, base, notes);
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_EQ(factors[0].name, "beta");
  EXPECT_TRUE(factors[0].log);
  EXPECT_EQ(factors[1].name, "pk");
  EXPECT_EQ(factors[1].from, 0.01);
  // The text is written afresh from the numbers, so 1e-3 comes back as 0.001.
  EXPECT_EQ(RangeSpecText(factors[0]), "0.001:0.1:log");

  // all=FACTOR: the 12 transport constants; beta takes its own range.
  factors = ResolveRanges({"all=4", "beta=0.5:1"}, base, notes);
  // The separate beta range replaces the one from all=4 rather than adding a thirteenth factor.
  ASSERT_EQ(factors.size(), 12u);
  EXPECT_EQ(factors[0].name, "alpha");
  EXPECT_EQ(factors[11].name, "kp");
  EXPECT_TRUE(notes.empty());
  for (const FactorRange& f : factors) EXPECT_EQ(kParameters[*ParameterIndex(f.name)].group, ParameterGroup::kTransport);

  // real=FACTOR: the 22 real parameters above 0 here, l0 left out with a
  // note, beta with its own range.
  factors = ResolveRanges({"real=4", "beta=0.5:1"}, base, notes);
  EXPECT_EQ(factors.size(), 22u);
  EXPECT_EQ(notes.size(), 1u);
  for (const FactorRange& f : factors) {
    EXPECT_NE(f.name, "l0");
    EXPECT_NE(f.name, "hp");
    // The lower end is 0.5 by either route, so it is the linear scale that shows beta kept its own
    // range.
    if (f.name == "beta") {
      EXPECT_EQ(f.from, 0.5);
      EXPECT_FALSE(f.log);
    } else {
      EXPECT_EQ(f.from, 0.5);
      EXPECT_EQ(f.to, 8.0);
      EXPECT_TRUE(f.log);
    }
  }

  // Beyond malformed numbers, these cover reversed or empty intervals, a log range reaching 0 or
  // below, a name given twice, factors not above 1, all= together with real=, and no ranges at
  // all.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"nope=1:2"}, {"hp=1:20"}, {"beta=2:1"}, {"beta=1:1"}, {"beta=0:1:log"}, {"beta=-1:1:log"},
           {"beta=1:2:lin"}, {"beta=1"}, {"beta=a:2"}, {"beta=1:inf"}, {"beta=1:2", "beta=1:3"}, {"beta"},
           {"all=1"}, {"all=0.5"}, {"all=x"}, {"all=2", "real=2"}, {}}) {
    // The last case has no element 0 to print, hence the test for an empty list.
    EXPECT_THROW(ResolveRanges(bad, base, notes), UsageError) << (bad.empty() ? "(none)" : bad[0]);
  }
}

}  // namespace
}  // namespace cell::sens
