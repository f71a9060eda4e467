// The sweep's decisions over folders an escaped player could have filled:
// which entries go, with the time passed in.
#include "platform/door/sweep_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace tilkicano::door {
namespace {

// The clock handed to planSweep in place of the real time. Helpers set `modified` to kNow minus an
// age, so the ages in the cases are exact to the second and a negative age is a time in the
// future.
constexpr long long kNow = 2000000000;
constexpr long long kDay = 86400;
constexpr unsigned long long kMiB = 1 << 20;

// Writes the decimal digits of `i` over the end of 32 zeros, so name(12, ".cast") is 30 zeros,
// "12" and ".cast". Decimal digits are also lowercase hex digits, so with .live or .cast the sweep
// takes it as the door's own; `i` must not be negative, since a '-' would make it foreign.
std::string name(int i, const char* suffix) {
  std::string text(32, '0');
  const std::string digits = std::to_string(i);
  text.replace(32 - digits.size(), digits.size(), digits);
  return text + suffix;
}

// A regular, unlocked recording last written `age` seconds before kNow. It is live only if the
// same case also holds a live marker with the same `i`.
SweepEntry cast(int i, long long age, unsigned long long bytes) {
  return {name(i, ".cast"), EntryKind::Regular, bytes, kNow - age, false};
}
// Its 2 bytes count towards the cap whenever the marker is live.
SweepEntry marker(int i, long long age, bool locked) {
  return {name(i, ".live"), EntryKind::Regular, 2, kNow - age, locked};
}

// Keeps only the names, so the table below checks neither the order nor the reasons of the
// removals; RemovalsSayWhyAndKeepTheKind does that.
std::set<std::string> removed(const std::vector<SweepEntry>& entries, SweepLimits limits) {
  std::set<std::string> names;
  for (const SweepRemoval& r : planSweep(entries, kNow, limits)) names.insert(r.name);
  return names;
}

TEST(SweepPlan, EveryEntryCountsOrGoesAndLiveConversationsStay) {
  struct Case {
    const char* what;
    std::vector<SweepEntry> entries;
    SweepLimits limits;
    std::set<std::string> gone;
  };
  // Names such as ".0" and ".599" are not the door's, so all 600 go as foreign before their 2400
  // MiB reach the total. Were they counted, the cap would take the fresh recordings as well.
  std::vector<SweepEntry> hidden;
  for (int i = 0; i < 600; ++i) {
    std::string hiddenName = std::to_string(i);
    hiddenName.insert(hiddenName.begin(), '.');
    hidden.push_back({hiddenName, EntryKind::Regular, 4 * kMiB, kNow, false});
  }
  std::set<std::string> hiddenNames;
  for (const SweepEntry& e : hidden) hiddenNames.insert(e.name);
  // The five recordings hold 500 KiB together, well under that case's 4 MiB cap.
  std::vector<SweepEntry> fresh = hidden;
  for (int i = 1; i <= 5; ++i) fresh.push_back(cast(i, 600 * i, 100 * 1024));

  // In the first case 8 MiB and the marker's 2 bytes meet a 6 MiB cap: taking recording 2 leaves 6
  // MiB and 2 bytes, still over, so 3 goes too. In the 2^64 case a 64-bit sum of 2^63, 2^63, 2^64
  // - 1 and 10 would come to 9 and nothing would go. A recording 30 seconds ahead of the clock
  // stays, being within kMarkerGraceSeconds. Marker 5, an hour ahead, is not young, so its
  // 40-day-old recording loses its cover and goes as old.
  std::vector<Case> cases = {
      {"a live recording older than the ended ones is kept while the cap takes ended ones",
       {cast(1, 20 * kDay, 3 * kMiB), marker(1, 20 * kDay, true), cast(2, 3 * kDay, 2 * kMiB),
        cast(3, 2 * kDay, 2 * kMiB), cast(4, kDay, kMiB)},
       {30, 6 * kMiB},
       {name(2, ".cast"), name(3, ".cast")}},
      {"600 hidden sparse files are removed, and the five fresh recordings stay",
       fresh,
       {30, 4 * kMiB},
       hiddenNames},
      {"a sub-folder, a FIFO, a link, other kinds and junk names go",
       {{"sub", EntryKind::Folder, 12 * kMiB, kNow, false},
        {name(7, ".cast"), EntryKind::Folder, 0, kNow, false},
        {name(8, ".live"), EntryKind::Fifo, 0, kNow, false},
        {name(9, ".cast"), EntryKind::Link, 0, kNow, false},
        {"sock", EntryKind::Other, 0, kNow, false},
        {"junk", EntryKind::Regular, 1, kNow, false},
        {"x\n$(touch /proof)", EntryKind::Regular, 1, kNow, false},
        {name(10, ".CAST"), EntryKind::Regular, 1, kNow, false},
        {std::string(32, 'A') + ".cast", EntryKind::Regular, 1, kNow, false},
        {name(11, ".cast.tmp"), EntryKind::Regular, 1, kNow, false},
        {name(12, ".cast").substr(1), EntryKind::Regular, 1, kNow, false},
        cast(13, kDay, 10)},
       {30, kMiB},
       {"sub", name(7, ".cast"), name(8, ".live"), name(9, ".cast"), "sock", "junk",
        "x\n$(touch /proof)", name(10, ".CAST"), std::string(32, 'A') + ".cast",
        name(11, ".cast.tmp"), name(12, ".cast").substr(1)}},
      {"a sparse file counts by what it may grow to, and a total past 2^31 holds the cap",
       {{name(1, ".cast"), EntryKind::Regular, 2ull << 30, kNow - 60, false},
        cast(2, 2 * kDay, kMiB),
        cast(3, kDay, kMiB)},
       {30, 4 * kMiB},
       {name(1, ".cast"), name(2, ".cast"), name(3, ".cast")}},
      {"a total past 2^64 does not wrap",
       {{name(1, ".cast"), EntryKind::Regular, 1ull << 63, kNow - 3 * kDay, false},
        {name(2, ".cast"), EntryKind::Regular, 1ull << 63, kNow - 2 * kDay, false},
        {name(3, ".cast"), EntryKind::Regular, std::numeric_limits<unsigned long long>::max(),
         kNow - kDay, false},
        cast(4, 60, 10)},
       {30, kMiB},
       {name(1, ".cast"), name(2, ".cast"), name(3, ".cast")}},
      {"the age rule: older than the days goes, the day itself stays, a live one stays",
       {cast(1, 30 * kDay + 1, 1), cast(2, 30 * kDay, 1), cast(3, 400 * kDay, 1),
        marker(3, 400 * kDay, true)},
       {30, kMiB},
       {name(1, ".cast")}},
      {"a recording written in the future is not young",
       {cast(1, -2 * kDay, 1), cast(2, -30, 1)},
       {30, kMiB},
       {name(1, ".cast")}},
      {"markers: an ended conversation's goes, a locked one or one under a minute stays",
       {marker(1, 3600, false), cast(1, 3600, 10), marker(2, 59, false), cast(2, 59, 10),
        marker(3, 60, false), marker(4, 7 * kDay, true), marker(5, -3600, false),
        cast(5, 40 * kDay, 10)},
       {30, kMiB},
       {name(1, ".live"), name(3, ".live"), name(5, ".live"), name(5, ".cast")}},
      {"live bytes count against the cap even though they never go",
       {cast(1, 60, 5 * kMiB), marker(1, 60, true), cast(2, kDay, 10)},
       {30, 4 * kMiB},
       {name(2, ".cast")}},
      {"ended recordings go oldest first, and only as many as the cap needs",
       {cast(1, 3 * kDay, kMiB), cast(2, kDay, kMiB), cast(3, 2 * kDay, kMiB)},
       {30, 2 * kMiB},
       {name(1, ".cast")}},
  };
  // EXPECT_EQ goes on after a failure, so one run reports each failing case by its `what`.
  for (const Case& c : cases) {
    EXPECT_EQ(removed(c.entries, c.limits), c.gone) << c.what;
  }
}

TEST(SweepPlan, RemovalsSayWhyAndKeepTheKind) {
  const std::vector<SweepEntry> entries = {{"d", EntryKind::Folder, 0, kNow, false},
                                           marker(1, kDay, false),
                                           cast(2, 31 * kDay, 1),
                                           cast(3, kDay, 10),
                                           cast(4, 60, 10)};
  // The cap of 15 bytes is set against two ended recordings of 10: 20 is over, and taking the
  // older leaves 10. Foreign, ended and old entries come in the order of the input, with the cap's
  // removals after them. The kind matters because the sweep chooses by it between walking a folder
  // and a plain unlink.
  const std::vector<SweepRemoval> plan = planSweep(entries, kNow, {30, 15});
  const std::vector<SweepRemoval> expected = {
      {"d", EntryKind::Folder, SweepReason::Foreign},
      {name(1, ".live"), EntryKind::Regular, SweepReason::EndedMarker},
      {name(2, ".cast"), EntryKind::Regular, SweepReason::Old},
      {name(3, ".cast"), EntryKind::Regular, SweepReason::OverCap},
  };
  EXPECT_EQ(plan, expected);
}

TEST(SweepPlan, NumbersOfTheCommandLineAreWholeAndBounded) {
  struct Case {
    const char* text;
    unsigned long long value;
  };
  // "0" and refused text both give 0, which is why 0 can't be a limit. 99999 is the bound itself
  // and passes, 100000 is one over. The last text has 20 digits and is refused by its length,
  // before the multiplication could overflow.
  const Case cases[] = {{"30", 30},       {"1", 1},      {"0", 0},
                        {"", 0},          {"-1", 0},     {" 3", 0},
                        {"3x", 0},        {"1e9", 0},    {"x[$(id)]", 0},
                        {"99999", 99999}, {"100000", 0}, {"18446744073709551615", 0}};
  for (const Case& c : cases) EXPECT_EQ(sweepNumber(c.text, 99999), c.value) << c.text;
  EXPECT_EQ(sweepNumber("1073741824", 1ull << 60), 1073741824ull);
}

}  // namespace
}  // namespace tilkicano::door
