// Desktop stand-in for GameKit: the sign-in follows the "game_center"
// scripts of the configuration (or a message box in interactive mode), and
// what the player reports is kept per player in gamecenter.sqlite.

#include "services/GameCenter.h"
#include "services/linux/Config.h"
#include "services/linux/GameCenterStore.h"
#include "services/linux/Script.h"
#include "services/linux/StandIns.h"
#include "host/automation.h"

#include <atomic>
#include <memory>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

const char *const NOT_AUTHENTICATED =
	"The requested operation could not be completed because local player has not been authenticated.";

// Each scripted call takes its outcome at once and finishes in a scheduler task, where the sign-in
// state is checked and the store is used. The tasks hold a bare `this`, so the object must outlive
// them.
class GameKitStandIn : public GameKitService
{
public:
	GameKitStandIn()
	{
		player = configText({"game_center", "player_id"}, "G:0000000001");
		// An empty name must not reach GameCenterStore, which takes it to mean every player: a
		// reset would then delete the rows of all of them.
		if (player.empty())
		{
			reportConfigProblems("\"game_center.player_id\" must not be empty; using \"G:0000000001\"\n");
			player = "G:0000000001";
		}
		// The state before any sign-in script has run; with true, reports are accepted without a
		// call to setAuthenticateHandler.
		authenticated.store(configFlag({"game_center", "signed_in"}, false));
	}

	bool isAuthenticated() override { return authenticated.load(); }

	// The handler is called once per call, with a screen to present, an error text, or neither
	// after a sign-in. The result of a presented screen is not passed to it and shows in
	// isAuthenticated. Outcomes that give an error leave the sign-in state as it was.
	void setAuthenticateHandler(std::function<void(Screen, const std::optional<std::string> &)> handler) override
	{
		Outcome o = signIns.next();
		Scheduler::shared().after(o.delay, [this, o, handler] {
			if (o.name == "signed_in")
			{
				// Set before the handler runs, so that a handler asking isAuthenticated already
				// gets true.
				authenticated.store(true);
				handler(nullptr, std::nullopt);
			}
			else if (o.name == "sign_in_screen")
				handler([this, o] { presentSignIn(o); }, std::nullopt);
			else
				handler(nullptr, o.text("message", o.name == "error" ? "The Internet connection appears to be offline."
				                                                     : "The user canceled the sign-in."));
		});
	}

	bool isValidAchievement(const std::string &id) override { return !id.empty(); }

	void reportAchievement(const std::string &id, double percent, bool showsBanner, Completion done) override
	{
		// The work runs after this call has returned, so the arguments are captured by copy.
		run(reports, done, [=](GameCenterStore &s) { s.reportAchievement(player, id, percent, showsBanner); });
	}

	void loadAchievements(std::function<void(const std::vector<std::string> &, const std::optional<std::string> &)> done) override
	{
		// Shared by the two lambdas: run calls the work, which fills the list, and then the
		// completion, which hands it out. If the store fails halfway, the error is set and the
		// partial list is dropped for an empty one.
		auto ids = std::make_shared<std::vector<std::string>>();
		run(loads, [ids, done](const std::optional<std::string> &error) { done(error ? std::vector<std::string>() : *ids, error); },
		    [this, ids](GameCenterStore &s) {
			    for (const auto &a : s.achievements(player))
				    ids->push_back(a.id);
		    });
	}

	void resetAchievements(Completion done) override
	{
		run(resets, done, [this](GameCenterStore &s) { s.resetAchievements(player); });
	}

	void reportScore(const std::string &leaderboard, int64_t value, uint64_t context, Completion done) override
	{
		run(scores, done, [=](GameCenterStore &s) { s.reportScore(player, leaderboard, value, context); });
	}

	void showGameCenter(int viewState, const std::string &leaderboard) override
	{
		Scheduler::shared().after(Delay(), [this, viewState, leaderboard] {
			std::string text;
			// A store failure becomes the text of the box instead of leaving the scheduler's task
			// as an exception.
			try
			{
				GameCenterStore &s = store();
				// View state 1 shows achievements, with percentages cut to whole numbers (99.9
				// shows as 99%). Any other state lists the scores of the given leaderboard in the
				// order they were reported, not by rank.
				if (viewState == 1)
				{
					for (const auto &a : s.achievements(player))
						text += a.id + " " + std::to_string((int) a.percent) + "%\n";
				}
				else
				{
					for (const auto &sc : s.scores(player))
						if (sc.leaderboard == leaderboard)
							text += std::to_string(sc.value) + "\n";
				}
			}
			catch (const std::exception &e)
			{
				text = e.what();
			}
			std::string title = viewState == 1 ? "Game Center: achievements" : "Game Center: leaderboard " + leaderboard;
			if (interactive() || automation::answersMessageBoxes())
				ask(title, text.empty() ? "(none)" : text, {"Done"}, 0);
			else
				logLine("-[GameCenterW presentViewController:animated:completion:]", title);
		});
	}

private:
	void presentSignIn(const Outcome &o)
	{
		// The script's answer holds unless the stand-ins are interactive; a
		// script without one leaves it to the message box when boxes are
		// answered (headless, --messagebox), else the player signs in.
		bool scripted = o.has("answer");
		// In the box "Sign In" is button 1, and any other result counts as a refusal. So does a
		// scripted answer other than "sign_in".
		bool signIn;
		if (interactive() || (!scripted && automation::answersMessageBoxes()))
			signIn = ask("Game Center", "Sign in to Game Center as " + player + "?", {"Cancel", "Sign In"}, 0) == 1;
		else
			signIn = o.text("answer", "sign_in") == "sign_in";
		// A refusal also signs out a player who was signed in before.
		authenticated.store(signIn);
	}

	GameCenterStore &store()
	{
		// Used on the scheduler's thread only.
		if (!db)
			db.reset(new GameCenterStore(stateDirectory() + "/" + GameCenterStore::fileName()));
		return *db;
	}

	// Answers a call from its script, doing `work` on the store when the
	// script says it succeeds.
	void run(Script &script, Completion done, std::function<void(GameCenterStore &)> work)
	{
		// The outcome is used up even when the player turns out not to be signed in.
		Outcome o = script.next();
		Scheduler::shared().after(o.delay, [this, o, done, work] {
			// Checked when the delay has passed, not at the call: a report delayed by 500 ms
			// succeeds if a sign-in completes after 200 ms.
			if (!authenticated.load())
			{
				done(std::string(NOT_AUTHENTICATED));
				return;
			}
			if (o.name == "error")
			{
				done(o.text("message", "The Internet connection appears to be offline."));
				return;
			}
			try
			{
				// store() stays inside the try because the first use opens the database, which can
				// throw.
				work(store());
			}
			catch (const std::exception &e)
			{
				done(std::string(e.what()));
				return;
			}
			// Outside the try, so that an exception from `done` is not taken for a store failure
			// and `done` is called once on each path.
			done(std::nullopt);
		});
	}

	std::string player;
	// Atomic because scheduler tasks write it while isAuthenticated may read it from another
	// thread.
	std::atomic<bool> authenticated{false};
	std::unique_ptr<GameCenterStore> db;
	Script signIns = configuredScript({"game_center", "sign_in"}, {"signed_in", "sign_in_screen", "not_signed_in", "error"},
	                                  "signed_in");
	Script reports = configuredScript({"game_center", "report_achievement"}, {"ok", "error"}, "ok");
	Script loads = configuredScript({"game_center", "load_achievements"}, {"ok", "error"}, "ok");
	Script resets = configuredScript({"game_center", "reset_achievements"}, {"ok", "error"}, "ok");
	Script scores = configuredScript({"game_center", "report_score"}, {"ok", "error"}, "ok");
};

} // anonymous namespace

// Fixes the player for the object's lifetime. The database is not opened here but by the first
// task that needs it.
std::unique_ptr<GameKitService> newGameKitStandIn()
{
	return std::unique_ptr<GameKitService>(new GameKitStandIn());
}

} // desktop
} // services
} // voze
