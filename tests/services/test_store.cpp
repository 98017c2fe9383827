/*
 * Checks the desktop storage and configuration pieces against real temporary files, and the
 * mapping of curl results to URL error numbers without making a transfer. The SQLite store and the
 * property-list defaults are written, reopened and fed damaged content; both refuse it with
 * voze::Exception. The configuration parser instead keeps its defaults and reports problems as
 * text. Tests that touch the disk declare their TempDir first, so it is destroyed last, after the
 * stores inside it have closed.
 */
#include "common/Exception.h"
#include "services/linux/Config.h"
#include "services/linux/CurlTransfer.h"
#include "services/linux/PlistDefaults.h"
#include "services/linux/SqliteStore.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace voze::services;
using namespace voze::services::desktop;

namespace
{

class TempDir
{
public:
	TempDir()
	{
		// mkdtemp writes the final name into its argument, so the pattern must be a writable array
		// and not a string literal.
		char pattern[] = "/tmp/voze-services-XXXXXX";
		path = mkdtemp(pattern);
	}
	// Removes the whole tree, which also takes any side files SQLite left next to a database.
	~TempDir() { system(("rm -rf '" + path + "'").c_str()); }
	std::string file(const char *name) const { return path + "/" + name; }
	std::string path;
};

// The temporary stream is flushed and closed at the end of the statement, so the caller can open
// the file at once. Binary mode keeps the bytes as given.
void writeText(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

// The dictionary takes ownership of the string node, so only the returned Plist has to be freed.
Plist dictWith(const char *key, const char *value)
{
	Plist d(plist_new_dict());
	plist_dict_set_item(d.get(), key, plist_new_string(value));
	return d;
}

} // anonymous namespace

TEST(ServicesStore, StringsAndLegacyEntries)
{
	TempDir dir;
	SqliteStore store(dir.file("cloud.sqlite"));
	EXPECT_FALSE(store.stringForKey("slot_0"));
	EXPECT_FALSE(store.objectForKey("slot_0"));

	store.setString("slot_0", "abc");
	store.setString("slot_0", "def"); // replaces
	EXPECT_EQ(store.stringForKey("slot_0").value_or(""), "def");

	Plist legacy = dictWith("level", "3");
	store.setObject("old", legacy.get());
	EXPECT_FALSE(store.stringForKey("old")) << "a legacy entry is not a string";
	Plist back = store.objectForKey("old");
	ASSERT_TRUE(back);
	// Compared as XML because the entry comes back as a separate node tree, whose pointers say
	// nothing about equal content.
	EXPECT_EQ(plistToXml(back.get()), plistToXml(legacy.get()));

	auto all = store.dictionaryRepresentation();
	ASSERT_EQ(all.size(), 2u);
	// Entries are expected in key order, not in the order of writing: "slot_0" was stored before
	// "old".
	EXPECT_EQ(all[0].key, "old");
	EXPECT_FALSE(all[0].string);
	EXPECT_EQ(all[1].string.value_or(""), "def");

	store.remove("slot_0");
	// Removing an absent key must pass silently; an exception here would fail the test.
	store.remove("missing");
	EXPECT_FALSE(store.stringForKey("slot_0"));
}

TEST(ServicesStore, SecondConnectionIsAnotherDevice)
{
	TempDir dir;
	SqliteStore here(dir.file("cloud.sqlite"));
	SqliteStore there(dir.file("cloud.sqlite"));
	EXPECT_FALSE(here.changedExternally());

	here.setString("a", "1");
	EXPECT_FALSE(here.changedExternally()) << "own commits are not external";
	EXPECT_TRUE(there.changedExternally());
	EXPECT_FALSE(there.changedExternally()) << "reported once";
	EXPECT_EQ(there.stringForKey("a").value_or(""), "1");
}

TEST(ServicesStore, DamagedOrNewerFilesAreRefused)
{
	TempDir dir;
	// A file without SQLite's header must make the constructor throw, not be overwritten with a
	// fresh database.
	writeText(dir.file("junk.sqlite"), std::string(4096, 'x'));
	EXPECT_THROW(SqliteStore(dir.file("junk.sqlite")), voze::Exception);

	{
		// The inner block closes the store, leaving a valid database for the shell command to
		// change.
		SqliteStore store(dir.file("new.sqlite"));
	}
	system(("sqlite3 '" + dir.file("new.sqlite") + "' 'PRAGMA user_version=9' 2>/dev/null").c_str());
	// Without the sqlite3 shell the file stays at format 1 and opens.
	try
	{
		SqliteStore store(dir.file("new.sqlite"));
	}
	catch (const voze::Exception &e)
	{
		// The message is checked because a damaged file throws the same exception type; only the
		// text tells a newer format apart.
		EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
	}

	// The store does not create missing parent directories.
	EXPECT_THROW(SqliteStore(dir.file("missing-dir/cloud.sqlite")), voze::Exception);
}

TEST(ServicesDefaults, LoadAndSave)
{
	TempDir dir;
	std::string path = dir.file("defaults.plist");
	Plist empty = PlistDefaults::load(path);
	EXPECT_EQ(plist_dict_get_size(empty.get()), 0u) << "missing file reads as an empty dictionary";

	Plist d = dictWith("slot_0", "x");
	PlistDefaults::save(path, d.get());
	Plist back = PlistDefaults::load(path);
	EXPECT_EQ(plistToXml(back.get()), plistToXml(d.get()));

	// A binary property list is read as well.
	std::string bin = plistToBinary(d.get());
	// The path keeps its name while the content turns binary, so load has to recognise the format
	// from the bytes.
	writeText(path, bin);
	EXPECT_EQ(plistToXml(PlistDefaults::load(path).get()), plistToXml(d.get()));

	// This is a valid property list with the wrong root. It is refused like garbage, whereas a
	// missing file counts as empty.
	writeText(path, "<plist version=\"1.0\"><string>not a dict</string></plist>");
	EXPECT_THROW(PlistDefaults::load(path), voze::Exception);
	writeText(path, "garbage \x01\x02");
	EXPECT_THROW(PlistDefaults::load(path), voze::Exception);
}

TEST(ServicesConfig, ParsesKnownKeysAndReportsBadOnes)
{
	std::string problems;
	Config c = parseConfig(R"({"identity": "mygame", "device": {"locale": "fr_FR", "model": "iPhone14,2"},
		"cloud": {"identity": false, "reachable": false, "poll_interval_ms": 20},
		"https": {"ca_file": "/tmp/ca.pem", "timeout_seconds": 2.5, "max_body_bytes": 1000}})", problems);
	EXPECT_EQ(problems, "");
	EXPECT_EQ(c.identity, "mygame");
	EXPECT_EQ(c.locale.value_or(""), "fr_FR");
	EXPECT_EQ(c.model.value_or(""), "iPhone14,2");
	EXPECT_FALSE(c.cloudIdentity);
	EXPECT_FALSE(c.cloudReachable);
	EXPECT_EQ(c.cloudPollMilliseconds, 20);
	EXPECT_EQ(c.httpsCaFile, "/tmp/ca.pem");
	EXPECT_DOUBLE_EQ(c.httpsTimeoutSeconds, 2.5);
	EXPECT_EQ(c.httpsMaxBodyBytes, 1000);

	struct Bad
	{
		const char *text;
		const char *mentions;
	};
	// 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; 18446744073709551615 is 2^64 - 1 and
	// would turn into -1 when read as signed.
	const Bad bad[] = {
		{"not json", "not a JSON object"},
		{"[1, 2]", "not a JSON object"},
		{R"({"cloud": {"reachable": "no"}})", "cloud.reachable"},
		{R"({"https": {"timeout_seconds": -1}})", "https.timeout_seconds"},
		{R"({"identity": "../escape"})", "identity"},
		// Beyond what the setting can hold: never wrapped or turned into an
		// unbounded time.
		{R"({"https": {"max_redirects": 4294967297}})", "https.max_redirects"},
		{R"({"cloud": {"poll_interval_ms": 18446744073709551615}})", "cloud.poll_interval_ms"},
		{R"({"https": {"timeout_seconds": 1e300}})", "https.timeout_seconds"},
		{R"({"cloud": "unreachable"})", "\"cloud\" must be an object"},
	};
	for (const Bad &b : bad)
	{
		// Emptied for each case so that an earlier message cannot satisfy this one's search.
		problems.clear();
		Config d = parseConfig(b.text, problems);
		EXPECT_NE(problems.find(b.mentions), std::string::npos) << b.text << ": " << problems;
		// A refused value leaves the default in place: reachable, 60 seconds and no identity.
		EXPECT_TRUE(d.cloudReachable);
		EXPECT_DOUBLE_EQ(d.httpsTimeoutSeconds, 60.0);
		EXPECT_EQ(d.identity, "");
	}
}

TEST(ServicesConfig, LocaleFromEnvironment)
{
	struct Case
	{
		const char *all, *messages, *lang, *expected;
	};
	// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty variable counts as unset.
	// Encoding and modifier are cut off, so "de_DE.UTF-8@euro" gives "de_DE"; "C" names no
	// language and falls back to "en_US".
	const Case cases[] = {
		{nullptr, nullptr, "en_US.UTF-8", "en_US"},
		{nullptr, "de_DE.UTF-8@euro", "en_US.UTF-8", "de_DE"},
		{"fr_CA", "de_DE", "en_US", "fr_CA"},
		{"", "", "pt_BR", "pt_BR"},
		{nullptr, nullptr, "C.UTF-8", "en_US"},
		{nullptr, nullptr, nullptr, "en_US"},
	};
	for (const Case &c : cases)
	{
		auto set = [](const char *name, const char *value) {
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		};
		set("LC_ALL", c.all);
		set("LC_MESSAGES", c.messages);
		set("LANG", c.lang);
		EXPECT_EQ(localeFromEnvironment(), c.expected);
	}
}

TEST(ServicesConfig, IdentityNamesOneDirectory)
{
	for (const char *bad : {"", ".", "..", "a/b", "/abs"})
		EXPECT_FALSE(isValidIdentity(bad)) << bad;
	// Three dots are an ordinary directory name; only "." and ".." have a special meaning in a
	// path.
	for (const char *good : {"mygame", "My Game 2", "..."})
		EXPECT_TRUE(isValidIdentity(good)) << good;
	// The directory lookup checks the identity itself, so a caller that skipped isValidIdentity
	// still gets an exception.
	EXPECT_THROW(stateDirectoryFor("../../etc"), voze::Exception);
}

TEST(ServicesTransfer, UrlErrorNumbers)
{
	struct Case
	{
		CURLcode curl;
		int url;
	};
	// The expected numbers are those of Foundation's NSURLError codes.
	const Case cases[] = {
		{CURLE_OK, 0},
		{CURLE_COULDNT_RESOLVE_HOST, -1003},
		{CURLE_COULDNT_CONNECT, -1004},
		{CURLE_OPERATION_TIMEDOUT, -1001},
		{CURLE_PEER_FAILED_VERIFICATION, -1202},
		{CURLE_UNSUPPORTED_PROTOCOL, -1002},
		{CURLE_URL_MALFORMAT, -1000},
		{CURLE_TOO_MANY_REDIRECTS, -1007},
		{CURLE_SSL_CONNECT_ERROR, -1200},
		{CURLE_RECV_ERROR, -1005},
		{CURLE_OUT_OF_MEMORY, -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(CurlTransfer::urlErrorFor(c.curl), c.url) << curl_easy_strerror(c.curl);
}

TEST(ServicesHttps, RefusedProtocolsAreToldApart)
{
	struct Case
	{
		const char *url;
		const char *redirect;
		int error;
	};
	// With a redirect, its scheme decides: plain http gives -1022 and anything else unsupported
	// -1002, whatever the letter case. Without one the first address is judged, and an https
	// address that was not redirected gives -1011. A null and an empty redirect count the same.
	const Case cases[] = {
		{"ftp://example.com/x", nullptr, -1002},
		{"HTTPS://example.com/x", "http://example.com/y", -1022},
		{"https://example.com/x", "HTTP://example.com/y", -1022},
		{"https://example.com/x", "ftp://example.com/y", -1002},
		{"https://example.com/x", nullptr, -1011},
		{"https://example.com/x", "", -1011},
	};
	for (const Case &c : cases)
		EXPECT_EQ(CurlTransfer::refusedProtocolError(c.url, c.redirect), c.error) << c.url << " " << (c.redirect ? c.redirect : "(none)");
}
