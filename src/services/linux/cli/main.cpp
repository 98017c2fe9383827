// voze-services: inspect and edit a game's desktop cloud store and user
// defaults, to act as another device or to seed legacy data.

#include "common/Exception.h"
#include "services/DeepLink.h"
#include "services/linux/Config.h"
#include "services/linux/GameCenterStore.h"
#include "services/linux/LinkSocket.h"
#include "services/linux/PlistDefaults.h"
#include "services/linux/PurchaseStore.h"
#include "services/linux/SqliteStore.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace voze::services;
using namespace voze::services::desktop;

static const char *USAGE =
	"usage: voze-services [--game IDENTITY | --dir DIR] COMMAND\n"
	"\n"
	"Cloud key-value store (the game sees changes as another device's):\n"
	"  kv list                      keys with their kind (string or plist)\n"
	"  kv get KEY                   a string entry's text; a legacy entry as XML\n"
	"  kv set KEY VALUE             store a string entry\n"
	"  kv set --plist KEY FILE      store a legacy entry from a property list\n"
	"  kv delete KEY\n"
	"\n"
	"User defaults:\n"
	"  defaults get [KEY]           the whole defaults, or one key, as XML\n"
	"  defaults set KEY VALUE       store a string\n"
	"  defaults set --plist KEY FILE  store a property-list value (e.g. a dictionary)\n"
	"  defaults delete KEY\n"
	"  defaults import FILE         merge the top-level keys of a dictionary\n"
	"\n"
	"Game Center (what the game reported, per player):\n"
	"  gamecenter list [--player ID]   achievements and scores\n"
	"  gamecenter reset [--player ID]  forget them (every player's without --player)\n"
	"\n"
	"Links to the running game (it must have called zdeeplink_initialize):\n"
	"  open-link URL                a universal link (exit status 3 when the game\n"
	"                               does not take it)\n"
	"  open-link --activity TYPE URL  an activity of another type\n"
	"  open-url URL                 a URL opened with the app\n"
	"\n"
	"In-app purchases (a running game sees the change; exit status 3 when\n"
	"nothing matches):\n"
	"  store list                   every transaction, tab-separated\n"
	"  store approve [ID|PRODUCT]   a parent approves an ask-to-buy (the oldest\n"
	"                               waiting one without an argument)\n"
	"  store decline [ID|PRODUCT]   a parent declines it\n"
	"  store refund ID|PRODUCT      refund a purchase (the latest of the product):\n"
	"                               its entitlement ends, a revoked transaction arrives\n"
	"  store grant PRODUCT [QUANTITY]  a purchase made outside the game\n"
	"  store expire ID|PRODUCT      a subscription's period ends now\n"
	"\n"
	"FILE may be \"-\" for standard input. The state directory is DIR, else\n"
	"$VOZE_SERVICES_DIR, else $XDG_DATA_HOME/voze/services/IDENTITY (IDENTITY\n"
	"from --game, the configuration's \"identity\", or \"default\").\n";

// 67,108,864 bytes, applied to files and standard input alike.
static const size_t MAX_INPUT_BYTES = 64 * 1024 * 1024;

static int usage()
{
	// Status 2 is kept for wrong usage, apart from 1 for a failure and 3 for nothing matched or a
	// link not taken.
	fputs(USAGE, stderr);
	return 2;
}

static std::string readInput(const std::string &path)
{
	if (path != "-")
		return readFile(path, MAX_INPUT_BYTES);
	// Stream-buffer iterators skip no whitespace, which a binary property list depends on. Input
	// of exactly the limit passes; one byte more throws.
	std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
	if (bytes.size() > MAX_INPUT_BYTES)
		throw voze::Exception("the input is larger than %zu bytes", MAX_INPUT_BYTES);
	return bytes;
}

static Plist readPlist(const std::string &path)
{
	// Callers get a node that is not null, since anything that does not parse throws here.
	Plist node = plistFromBytes(readInput(path));
	if (!node)
		throw voze::Exception("%s is not a property list", path.c_str());
	return node;
}

static void print(const std::string &text)
{
	// Written by length, so a zero byte inside a value does not cut it short. A newline is added
	// just where one is lacking: "a" gains one, "a\n" is left alone, and empty text prints a blank
	// line.
	fwrite(text.data(), 1, text.size(), stdout);
	if (text.empty() || text.back() != '\n')
		fputc('\n', stdout);
}

static int runKv(const std::string &dir, const std::vector<std::string> &args)
{
	if (args.empty())
		return usage();
	// Opened before the command is matched, so even a listing in a new directory creates the store
	// file. A bare "kv" has already returned above.
	SqliteStore store(dir + "/" + SqliteStore::fileName());
	const std::string &cmd = args[0];
	if (cmd == "list" && args.size() == 1)
	{
		for (const auto &e : store.rawEntries())
			printf("%s\t%s\n", e.kind == SqliteStore::KIND_STRING ? "string" : "plist", e.key.c_str());
		return 0;
	}
	if (cmd == "get" && args.size() == 2)
	{
		// The raw entry tells a missing key from a legacy one. A string prints exactly as stored,
		// while a legacy entry is read again as an object to be shown as XML.
		auto entry = store.rawEntry(args[1]);
		if (!entry)
		{
			fprintf(stderr, "voze-services: no entry \"%s\"\n", args[1].c_str());
			return 1;
		}
		if (entry->kind == SqliteStore::KIND_STRING)
			print(entry->value);
		else
			print(plistToXml(store.objectForKey(args[1]).get()));
		return 0;
	}
	// The number of words separates the two forms: "set KEY VALUE" has three, "set --plist KEY
	// FILE" has four.
	if (cmd == "set" && args.size() == 3)
	{
		store.setString(args[1], args[2]);
		return 0;
	}
	if (cmd == "set" && args.size() == 4 && args[1] == "--plist")
	{
		Plist node = readPlist(args[3]);
		store.setObject(args[2], node.get());
		return 0;
	}
	if (cmd == "delete" && args.size() == 2)
	{
		// Deleting a key that is not there also ends with status 0, because the statement then
		// matches no row.
		store.remove(args[1]);
		return 0;
	}
	return usage();
}

static int runDefaults(const std::string &dir, const std::vector<std::string> &args)
{
	if (args.empty())
		return usage();
	std::string path = dir + "/" + PlistDefaults::fileName();
	// The whole dictionary is loaded, changed in memory and saved again. Reading returns early, so
	// only the editing branches reach the save at the end.
	Plist root = PlistDefaults::load(path);
	const std::string &cmd = args[0];
	if (cmd == "get" && args.size() <= 2)
	{
		if (args.size() == 1)
		{
			print(plistToXml(root.get()));
			return 0;
		}
		// The item still belongs to the root dictionary, so it stays a plain pointer; wrapping it
		// in a Plist would free it twice.
		plist_t value = plist_dict_get_item(root.get(), args[1].c_str());
		if (value == nullptr)
		{
			fprintf(stderr, "voze-services: no key \"%s\"\n", args[1].c_str());
			return 1;
		}
		print(plistToXml(value));
		return 0;
	}
	// The dictionary takes ownership of a node set into it. That is why a new string is passed
	// without a wrapper and the parsed property list is released from its own.
	if (cmd == "set" && args.size() == 3)
		plist_dict_set_item(root.get(), args[1].c_str(), plist_new_string(args[2].c_str()));
	else if (cmd == "set" && args.size() == 4 && args[1] == "--plist")
		plist_dict_set_item(root.get(), args[2].c_str(), readPlist(args[3]).release());
	else if (cmd == "delete" && args.size() == 2)
		plist_dict_remove_item(root.get(), args[1].c_str());
	else if (cmd == "import" && args.size() == 2)
	{
		Plist other = readPlist(args[1]);
		// Merging works key by key, so a property list with an array or a string at the top is
		// refused before the defaults are touched.
		if (plist_get_node_type(other.get()) != PLIST_DICT)
			throw voze::Exception("%s does not hold a dictionary", args[1].c_str());
		// The merge wants the address of a raw handle, so the root leaves its owner for the call
		// and is handed back afterwards. Keys found in both take the imported value: {a:1, b:2}
		// merged with {b:3} gives {a:1, b:3}.
		plist_t target = root.release();
		plist_dict_merge(&target, other.get());
		root.reset(target);
	}
	else
		return usage();
	// Reached only after a branch has made its change; a failed read or a wrong command leaves the
	// file as it was.
	PlistDefaults::save(path, root.get());
	return 0;
}

static int runGameCenter(const std::string &dir, std::vector<std::string> args)
{
	if (args.empty())
		return usage();
	std::string cmd = args[0];
	std::string player;
	// An empty player stands for every player. Two words, such as "list --player", match neither
	// form and show the usage.
	if (args.size() == 3 && args[1] == "--player")
		player = args[2];
	else if (args.size() != 1)
		return usage();
	GameCenterStore store(dir + "/" + GameCenterStore::fileName());
	if (cmd == "list")
	{
		// The first column names the kind of row, so both lists can share one tab-separated
		// output.
		for (const auto &a : store.achievements(player))
			printf("achievement\t%s\t%s\t%g\n", a.player.c_str(), a.id.c_str(), a.percent);
		for (const auto &s : store.scores(player))
			printf("score\t%s\t%s\t%lld\n", s.player.c_str(), s.leaderboard.c_str(), (long long) s.value);
		return 0;
	}
	if (cmd == "reset")
	{
		store.resetAchievements(player);
		store.resetScores(player);
		return 0;
	}
	return usage();
}

static void printTransaction(const PurchaseStore::Row &r)
{
	// These six columns are in each row. The optional ones after them carry a name, because either
	// can be absent and position alone would not identify them.
	printf("%s\t%s\t%s\t%d\t%s\t%s", PurchaseStore::textId(r.id).c_str(), r.productId.c_str(), r.type.c_str(), r.quantity,
	       r.state.c_str(), r.finished ? "finished" : "unfinished");
	if (r.expires > 0)
		printf("\texpires=%.3f", r.expires);
	if (r.originalId != 0)
		printf("\toriginal=%s", PurchaseStore::textId(r.originalId).c_str());
	printf("\n");
}

static int runStore(const std::string &dir, const std::vector<std::string> &args)
{
	if (args.empty())
		return usage();
	const std::string &cmd = args[0];
	double now = unixTime();
	// Each branch that changes something leaves the affected row here. If it stays empty, nothing
	// matched and the status is 3; otherwise the row is printed in the same form as by "list".
	std::optional<PurchaseStore::Row> added;
	if (cmd == "list" && args.size() == 1)
	{
		PurchaseStore store(dir + "/" + PurchaseStore::fileName());
		for (const auto &r : store.all())
			printTransaction(r);
		return 0;
	}
	if ((cmd == "approve" || cmd == "decline") && args.size() <= 2)
	{
		PurchaseStore store(dir + "/" + PurchaseStore::fileName());
		// Both answers share one call, with the flag telling approval from refusal. Without an
		// argument the text is empty, so no particular purchase is named.
		added = store.answerDeferred(args.size() == 2 ? args[1] : "", cmd == "approve", now);
		if (!added)
			fprintf(stderr, "voze-services: no purchase waits for a parent's answer%s\n",
			        args.size() == 2 ? (" matching " + args[1]).c_str() : "");
	}
	else if ((cmd == "refund" || cmd == "expire") && args.size() == 2)
	{
		PurchaseStore store(dir + "/" + PurchaseStore::fileName());
		// An empty result is not an error here but means that nothing fitted, so the message names
		// what was looked for and the status becomes 3 below.
		added = cmd == "refund" ? store.refund(args[1], now) : store.expire(args[1], now);
		if (!added)
			fprintf(stderr, "voze-services: no %s matches %s\n",
			        cmd == "refund" ? "purchase that was not refunded" : "active subscription", args[1].c_str());
	}
	else if (cmd == "grant" && (args.size() == 2 || args.size() == 3))
	{
		std::string problems;
		auto catalogue = readCatalogue(config().document, problems);
		// A grant needs the catalogue because the type and the subscription length come from
		// there, not from the command line.
		auto it = catalogue.find(args[1]);
		if (it == catalogue.end())
			throw voze::Exception("%s is not in the catalogue of the services configuration (\"store.products\")",
			                      args[1].c_str());
		int quantity = 1;
		if (args.size() == 3)
		{
			char *end = nullptr;
			long q = strtol(args[2].c_str(), &end, 10);
			// Covers every way the number can be wrong: "" has no digits, "3x" leaves text behind,
			// "0" and "11" are out of range, and 2 is refused unless the product is a consumable.
			// A number too large for long is clamped by strtol and so fails the range as well.
			if (end == args[2].c_str() || *end != '\0' || q < 1 || q > 10 || (q > 1 && it->second.type != "consumable"))
				throw voze::Exception("the quantity is from 1 to 10, and 1 for a %s", it->second.type.c_str());
			quantity = (int) q;
		}
		// Opened only once product and quantity have passed, so a refused grant does not touch the
		// store file.
		PurchaseStore store(dir + "/" + PurchaseStore::fileName());
		added = store.addPurchase(it->second.id, it->second.type, quantity, "purchased", now, it->second.subscriptionSeconds);
	}
	else
		return usage();
	if (!added)
		return 3;
	printTransaction(*added);
	return 0;
}

static int runLink(const std::string &dir, const std::string &cmd, const std::vector<std::string> &args)
{
	// A link with one argument goes out as a web-browsing activity, while --activity supplies the
	// type itself. An opened URL has no activity type, so that field stays empty.
	LinkMessage m;
	if (cmd == "open-url" && args.size() == 1)
		m = LinkMessage{LinkMessage::OPEN_URL, "", args[0]};
	else if (cmd == "open-link" && args.size() == 1)
		m = LinkMessage{LinkMessage::ACTIVITY, voze::services::ACTIVITY_BROWSING_WEB, args[0]};
	else if (cmd == "open-link" && args.size() == 3 && args[0] == "--activity")
		m = LinkMessage{LinkMessage::ACTIVITY, args[1], args[2]};
	else
		return usage();
	// Status 3 lets a script tell a link the game declined from an error, which arrives in main()
	// as an exception and ends with 1.
	bool taken = LinkSocket::send(dir + "/" + LinkSocket::fileName(), m);
	printf("%s\n", taken ? "taken" : "not taken");
	return taken ? 0 : 3;
}

int main(int argc, char **argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	std::string dir, game;
	// Options are read only ahead of the command, two words at a time: "--game a kv list" leaves
	// "kv list". Given twice, an option keeps its last value.
	while (!args.empty() && (args[0] == "--dir" || args[0] == "--game"))
	{
		if (args.size() < 2)
			return usage();
		(args[0] == "--dir" ? dir : game) = args[1];
		args.erase(args.begin(), args.begin() + 2);
	}
	// Handled before any directory is worked out, so asking for help has no effect on disk.
	if (args.empty() || args[0] == "--help" || args[0] == "-h")
		return usage();
	try
	{
		// An explicit directory wins over --game, whose value is looked at only when --dir is
		// absent. This runs inside the try so that a failure to find or create the directory is
		// reported like any other.
		if (dir.empty())
			dir = game.empty() ? stateDirectory() : stateDirectoryFor(game);
		else
			makeDirectories(dir);
		std::vector<std::string> rest(args.begin() + 1, args.end());
		if (args[0] == "kv")
			return runKv(dir, rest);
		if (args[0] == "defaults")
			return runDefaults(dir, rest);
		if (args[0] == "gamecenter")
			return runGameCenter(dir, rest);
		if (args[0] == "store")
			return runStore(dir, rest);
		// Two commands share this function, so it also receives the command word, which the other
		// handlers do not need.
		if (args[0] == "open-link" || args[0] == "open-url")
			return runLink(dir, args[0], rest);
		return usage();
	}
	catch (const std::exception &e)
	{
		// The handlers let exceptions through to here, so each failure prints one prefixed line
		// and ends with status 1.
		fprintf(stderr, "voze-services: %s\n", e.what());
		return 1;
	}
}
