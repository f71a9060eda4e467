#include "platform/door/sweep_plan.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace tilkicano::door {
namespace {

constexpr std::string_view kMarker = ".live", kRecording = ".cast";
constexpr std::size_t kNameDigits = 32;

/// NAME of NAME.live or NAME.cast with NAME the door's kind of name, or empty.
std::string_view conversationOf(std::string_view name, std::string_view suffix) {
  if (name.size() != kNameDigits + suffix.size() || !name.ends_with(suffix)) return {};
  const std::string_view base = name.substr(0, kNameDigits);
  for (char c : base) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return base;
}

// The folder's total, wide enough that no count of entries of any size can
// wrap it.
__extension__ typedef unsigned __int128 Total;

}  // namespace

std::vector<SweepRemoval> planSweep(const std::vector<SweepEntry>& entries, long long now,
                                    const SweepLimits& limits) {
  // The live conversations: a marker held locked, or one so young that its
  // door shell may not have locked it yet (a marker from the future is not
  // young: its time was set by hand).
  std::map<std::string_view, bool> live;
  for (const SweepEntry& entry : entries) {
    const std::string_view base = conversationOf(entry.name, kMarker);
    if (base.empty() || entry.kind != EntryKind::Regular) continue;
    const long long age = now - entry.modified;
    if (entry.locked || (age >= 0 && age < kMarkerGraceSeconds)) live[base] = true;
  }
  const long long oldest = now - static_cast<long long>(limits.days) * 86400;

  std::vector<SweepRemoval> removals;
  std::vector<const SweepEntry*> ended;  // recordings the cap may take
  Total total = 0;
  for (const SweepEntry& entry : entries) {
    const std::string_view marker = conversationOf(entry.name, kMarker);
    const std::string_view recording = conversationOf(entry.name, kRecording);
    if (entry.kind != EntryKind::Regular || (marker.empty() && recording.empty())) {
      removals.push_back({entry.name, entry.kind, SweepReason::Foreign});
      continue;
    }
    const bool isLive = live.count(marker.empty() ? recording : marker) != 0;
    if (!isLive && !marker.empty()) {
      removals.push_back({entry.name, entry.kind, SweepReason::EndedMarker});
      continue;
    }
    if (!isLive && (entry.modified < oldest || entry.modified > now + kMarkerGraceSeconds)) {
      removals.push_back({entry.name, entry.kind, SweepReason::Old});
      continue;
    }
    total += entry.bytes;
    if (!isLive) ended.push_back(&entry);
  }
  std::sort(ended.begin(), ended.end(), [](const SweepEntry* a, const SweepEntry* b) {
    return a->modified != b->modified ? a->modified < b->modified : a->name < b->name;
  });
  for (const SweepEntry* entry : ended) {
    if (total <= limits.bytes) break;
    removals.push_back({entry->name, entry->kind, SweepReason::OverCap});
    total -= entry->bytes;
  }
  return removals;
}

unsigned long long sweepNumber(const std::string& text, unsigned long long limit) {
  if (text.empty() || text.size() > 19) return 0;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return value <= limit ? value : 0;
}

}  // namespace tilkicano::door
