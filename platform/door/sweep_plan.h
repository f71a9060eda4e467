// The sweep of the door's recordings folder, its decisions alone: given what
// the folder holds (looked at without following a link or opening anything
// but a regular file), the time and the two limits, which entries go.
//
// The folder is written by the door's account, so every entry in it may
// have been made by an escaped player: any name, any kind, any size, any
// time. Only the door's own two names stay, NAME.live (a conversation's
// marker) and NAME.cast (its recording), NAME 32 lowercase hex digits, and
// only as regular files; everything else goes, and nothing that stays is
// left out of the folder's total.
#pragma once

#include <string>
#include <vector>

namespace tilkicano::door {

enum class EntryKind { Regular, Folder, Fifo, Link, Other };

/// One entry of the folder, as the sweep saw it.
struct SweepEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  /// The bytes the entry may grow to on disk: the larger of its apparent
  /// size and its allocated blocks, so that a sparse file counts whole.
  unsigned long long bytes = 0;
  /// Its last change of content, in seconds of the real-time clock.
  long long modified = 0;
  /// For a marker (NAME.live): whether a door shell holds it locked.
  bool locked = false;
};

/// Seconds a marker counts as live without its lock: its door shell makes it
/// and then locks it.
inline constexpr long long kMarkerGraceSeconds = 60;

/// The sweep's two limits.
struct SweepLimits {
  long days = 30;                // an ended recording not written to for longer goes
  unsigned long long bytes = 0;  // the folder's whole size at most, live recordings counted
};

/// Why an entry goes.
enum class SweepReason { Foreign, EndedMarker, Old, OverCap };

struct SweepRemoval {
  std::string name;
  EntryKind kind;
  SweepReason reason;
  bool operator==(const SweepRemoval&) const = default;
};

/// The entries that go, at `now`: every entry that is not one of the door's
/// two names as a regular file; the markers of ended conversations (neither
/// locked nor younger than kMarkerGraceSeconds); ended recordings older than
/// the days, or written in the future; then ended recordings, oldest first,
/// until what is left holds at most the bytes. A live conversation's marker
/// and recording never go, whatever their age and size.
std::vector<SweepRemoval> planSweep(const std::vector<SweepEntry>& entries, long long now,
                                    const SweepLimits& limits);

/// A whole decimal number from 1 to `limit`, nothing else (the command
/// line's DAYS and BYTES); 0 for anything else.
unsigned long long sweepNumber(const std::string& text, unsigned long long limit);

}  // namespace tilkicano::door
