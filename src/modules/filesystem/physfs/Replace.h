#pragma once

// Replacing a save in one step. A file opened for writing is written under a
// partial name beside its target; closing it pushes it to disk, renames it
// over the target and syncs the folder, so a process killed at any moment
// leaves the old save or the new one whole, never an empty or torn file.
// Partial files left by a killed process are removed when a later run sets
// up the same save directory, and no filesystem call ever shows one.

#include <string>

namespace voze
{
namespace filesystem
{
namespace physfs
{

// Whether one component of a path names a partial file (".voze-partial-...").
bool isPartialName(const char *component, size_t length);

// A fresh partial name (one component) for this process.
std::string newPartialName();

// Partial files that a live File of this process is writing. A run restarted
// in the same process must not remove the one a worker of the last run still
// writes.
void addLivePartial(const std::string &realPath);
void removeLivePartial(const std::string &realPath);

// Pushes the partial file at `partial` to disk (unless `synced`: the caller
// did already), renames it over `target` and syncs the folder holding them.
// On failure the partial file is removed, the target is left as it was and
// the reason is returned; "" on success.
std::string commitPartial(const std::string &partial, const std::string &target, bool synced);

// Whether closing a PhysFS file open for writing pushes it to disk: PhysFS 3
// flushes with fsync(2) on its POSIX platforms (Linux, iOS, macOS).
bool physfsSyncsOnClose();

// Removes the partial files below `dir` (not following links) whose writer is
// gone: another process that no longer runs, or this one when no File of it
// writes them any more.
void removeStalePartials(const std::string &dir);

} // physfs
} // filesystem
} // voze
