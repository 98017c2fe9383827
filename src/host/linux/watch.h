#pragma once

// Watches a game's folder for changes (--watch): every file and folder under
// it, folders made later included, with inotify. Changes are collected until
// none has come for a moment (an editor's save, a checkout and a build tool
// all write several files in a burst), then reported once.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace voze
{
namespace automation
{

class Watcher
{
public:
	// Throws Exception when inotify cannot be used. A file (an archive) is
	// watched alone, a folder with everything below it.
	explicit Watcher(const std::string &path);
	~Watcher();
	Watcher(const Watcher &) = delete;
	Watcher &operator=(const Watcher &) = delete;

	const std::string &getPath() const { return requested; }

	// Changes below this absolute path are ignored (the save directory,
	// files the runtime writes itself).
	void exclude(const std::string &path);

	// Reads the events that arrived, without blocking. Returns the changed
	// paths (relative to the folder, sorted) once a burst has settled for
	// `settle`, else nothing.
	std::vector<std::string> poll(std::chrono::milliseconds settle);

private:
	void addTree(const std::string &rel, bool reportFiles);
	bool ignored(const std::string &rel) const;
	bool leadsToExcluded(const std::string &rel) const;
	void note(const std::string &rel);

	std::string requested; // as given
	std::string root;      // the folder watched, absolute, without a trailing slash
	std::string onlyName;  // for a watched file: its name in root
	int fd = -1;
	std::map<int, std::string> dirs; // watch descriptor -> folder relative to root ("" for root)
	std::vector<std::string> excluded;
	std::set<std::string> changed;
	bool overflowed = false;
	bool warned = false;
	std::chrono::steady_clock::time_point lastChange;
};

} // automation
} // voze
