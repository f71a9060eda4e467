// The sweep of the door's recordings folder, run as root by the door's timer:
//
//   sweep-recordings FOLDER DAYS BYTES
//
// Every entry of the folder may have been made by an escaped player, so the
// folder is looked at only relative to its own descriptor: no entry's name
// is followed as a link, only regular files are opened (without blocking, so
// that a FIFO in a marker's place cannot stop the sweep), and removals are
// unlinkat() on the folder's descriptor. A sub-folder is removed by a walk
// of descriptors of bounded depth; what lies deeper is moved up into the
// folder, under a name the next pass removes. The decisions are
// sweep_plan.h's; this file only looks and carries them out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/door/sweep_plan.h"

namespace {

using namespace tilkicano::door;

constexpr unsigned long long kDaysLimit = 99999;
constexpr unsigned long long kBytesLimit = 1ull << 60;
// Entries looked at in one pass; a folder with more is swept over passes.
constexpr std::size_t kEntriesAPass = 200000;
constexpr int kPasses = 4;
// Sub-folders are walked this deep; deeper ones are moved up.
constexpr int kDepth = 16;

constexpr int kNoFollow = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISFIFO(mode)) return EntryKind::Fifo;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

unsigned long long bytesOf(const struct stat& info) {
  const unsigned long long apparent =
      info.st_size > 0 ? static_cast<unsigned long long>(info.st_size) : 0;
  const unsigned long long blocks =
      info.st_blocks > 0 ? static_cast<unsigned long long>(info.st_blocks) : 0;
  const unsigned long long allocated = blocks > (~0ull >> 9) ? ~0ull : blocks * 512;
  return apparent > allocated ? apparent : allocated;
}

// The names in the folder (but . and ..), at most `most`.
std::vector<std::string> namesIn(int folder, std::size_t most) {
  std::vector<std::string> names;
  const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    close(copy);
    return names;
  }
  while (names.size() < most) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// One entry as the plan needs it. Only a regular file is opened, and only
// without following a link or waiting; what changed between the two looks is
// taken as what the open found.
SweepEntry lookAt(int folder, const std::string& name) {
  SweepEntry entry;
  entry.name = name;
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  entry.kind = kindOf(info.st_mode);
  entry.bytes = bytesOf(info);
  entry.modified = static_cast<long long>(info.st_mtim.tv_sec);
  if (entry.kind != EntryKind::Regular) return entry;
  const int fd = openat(folder, name.c_str(), kNoFollow);
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    entry.kind = errno == ELOOP ? EntryKind::Link : EntryKind::Other;
    return entry;
  }
  entry.kind = kindOf(info.st_mode);
  entry.bytes = bytesOf(info);
  entry.modified = static_cast<long long>(info.st_mtim.tv_sec);
  // A marker's door shell holds it locked exclusively for as long as it
  // lives; a shared lock that cannot be had means a live conversation.
  if (entry.kind == EntryKind::Regular && flock(fd, LOCK_SH | LOCK_NB) != 0) {
    entry.locked = errno == EWOULDBLOCK;
  }
  close(fd);
  return entry;
}

// Removes the folder `name` in `parent` with all it holds; what lies deeper
// than kDepth is moved up into `top` for a later pass. Counts what went.
void removeTree(int top, int parent, const std::string& name, int depth, long& count) {
  const int folder =
      openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (folder < 0) {  // no longer a folder: whatever it is, its name goes
    if (unlinkat(parent, name.c_str(), 0) == 0) ++count;
    return;
  }
  for (int round = 0; round < kPasses; ++round) {
    const std::vector<std::string> names = namesIn(folder, kEntriesAPass);
    if (names.empty()) break;
    for (const std::string& inner : names) {
      struct stat info {};
      if (fstatat(folder, inner.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(info.st_mode)) {
        if (unlinkat(folder, inner.c_str(), 0) == 0) ++count;
      } else if (depth + 1 < kDepth) {
        removeTree(top, folder, inner, depth + 1, count);
      } else {
        const std::string moved =
            ".deep-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
        renameat(folder, inner.c_str(), top, moved.c_str());
      }
    }
  }
  close(folder);
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) ++count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: sweep-recordings FOLDER DAYS BYTES\n", stderr);
    return 2;
  }
  const unsigned long long days = sweepNumber(argv[2], kDaysLimit);
  const unsigned long long bytes = sweepNumber(argv[3], kBytesLimit);
  if (days == 0 || bytes == 0) {
    std::fputs("sweep-recordings: DAYS is a whole number from 1 to 99999, BYTES one from 1\n",
               stderr);
    return 2;
  }
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    std::fprintf(stderr, "sweep-recordings: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const SweepLimits limits{static_cast<long>(days), bytes};
  long count = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::vector<SweepEntry> entries;
    for (const std::string& name : namesIn(folder, kEntriesAPass))
      entries.push_back(lookAt(folder, name));
    const std::vector<SweepRemoval> removals =
        planSweep(entries, static_cast<long long>(std::time(nullptr)), limits);
    if (removals.empty()) break;
    for (const SweepRemoval& removal : removals) {
      if (removal.kind == EntryKind::Folder) {
        removeTree(folder, folder, removal.name, 0, count);
      } else if (unlinkat(folder, removal.name.c_str(), 0) == 0) {
        ++count;
      } else if (errno == EISDIR) {  // a folder swapped in since the look
        removeTree(folder, folder, removal.name, 0, count);
      }
    }
  }
  close(folder);
  std::printf("sweep-recordings: %ld entries removed\n", count);
  return 0;
}
