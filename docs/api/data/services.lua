-- Reference entries of the services bridge: per family, { "C declaration", "description" }.
-- The declarations here are what docs/annotations/vozeservices.lua hands to ffi.cdef.
return {
	about = "Exported C functions a game declares with `ffi.cdef` and calls through `ffi.C` (or `require(\"vozeservices\")`, see docs/annotations/vozeservices.lua). Long operations are requests: a `create_request_` function returns an identifier (-1 when refused), the game polls the family's `get_request_status` once per frame (1 pending, 0 done, -1 no such request, any other value an error code) and then calls `delete_request`. Returned text belongs to the bridge and stays valid until the next frame. On Linux each service has a desktop stand-in (docs/services.md).",
	example = [[
local services = require("vozeservices")   -- docs/annotations/vozeservices.lua, copied into the game
services.zcloud_initialize()
local save = services.zcloud_create_request_push_slot("slot_0", 0, saveText, false)

function voze.update(dt)
	if save then
		local status = services.zcloud_get_request_status(save)   -- once per frame
		if status ~= 1 then                                      -- 0 saved, else an error code
			services.zcloud_delete_request(save)
			save = nil
		end
	end
end]],
	families = {
		{
			prefix = "gx_", title = "Device utilities",
			about = "Locale, device model and the game's dictionaries in the user defaults. Text is copied into the caller's buffer without a terminator when it fills it; the result is the length within the capacity.",
			functions = {
				{ "void gx_init_ios(void)", "Prepares the device utilities (hides the status bar on the device)." },
				{ "size_t gx_get_current_locale(char *buffer, size_t capacity)", "Copies the locale identifier (\"en_US\") into the buffer." },
				{ "size_t gx_get_device_model(char *buffer, size_t capacity)", "Copies the hardware model (\"iPhone14,2\") into the buffer." },
				{ "size_t gx_get_nsuserdefaults_data(char *buffer, size_t capacity)", "Copies the slot, privacy and global dictionaries of the user defaults, as an XML property list, into the buffer." },
			},
		},
		{
			prefix = "zcloud_", title = "Cloud save slots",
			about = "Save slots in the iCloud key-value store, with a local cache of the last synchronised values.",
			functions = {
				{ "bool zcloud_initialize(void)", "Starts the cloud family; false when the player has no iCloud identity." },
				{ "void zcloud_shutdown(void)", "Stops the cloud family." },
				{ "bool zcloud_get_status(void)", "True while the store is available." },
				{ "void zcloud_do_signin(void)", "Does nothing: signing in is the device's business." },
				{ "void zcloud_do_signout(void)", "Does nothing: signing out is the device's business." },
				{ "int zcloud_create_request_push_slot(const char *key, int unused, const char *text, bool unusedFlag)", "Writes a slot's text under a key; the integer and the flag are not used. A request." },
				{ "int zcloud_create_request_delete_file(const char *key)", "Removes a slot. A request." },
				{ "int zcloud_create_request_sync_slots(const char *keys, const char *legacyKeys)", "Reads the comma-separated slot keys (and legacy property-list keys) from the store into the cache. A request." },
				{ "const char *zcloud_get_cached_file(const char *key)", "The cached text of a slot, or \"\"." },
				{ "double zcloud_get_last_sync(void)", "When the cache was last synchronised (seconds since 1970), 0 if never." },
				{ "int zcloud_get_request_status(int id)", "The status of a request." },
				{ "void zcloud_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "zhttps_", title = "HTTPS requests",
			about = "HTTPS GET requests with the game's headers; certificates are always verified.",
			functions = {
				{ "bool zhttps_init_service(void)", "Starts the HTTPS family." },
				{ "int zhttps_create_request_https(const char *unused, const char *url, const char *headers)", "Fetches a URL; headers are \"name:value\" lines. A request." },
				{ "int zhttps_get_request_status(int id)", "The status of a request (9201 for a transport failure)." },
				{ "int zhttps_get_https_response_code(int id)", "The HTTP status code of a finished request." },
				{ "const char *zhttps_get_https_response_headers(int id)", "The response headers as \"name:value\" lines." },
				{ "const char *zhttps_get_https_response_data(int id, uint64_t *length)", "The response body; its length is stored through length." },
				{ "void zhttps_delete_https_response(int id)", "Frees a stored response." },
				{ "void zhttps_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "zadmob_", title = "Rewarded and interstitial ads",
			about = "Loading and showing ads of the formats \"rewarded\" and \"interstitial\".",
			functions = {
				{ "void zadmob_set_service_param(const char *key, const char *value)", "Sets a parameter (ad unit identifiers, \"underage\") before the service starts." },
				{ "bool zadmob_init_service(void)", "Asks for tracking permission when due and starts the ad service." },
				{ "void zadmob_cache_video_ad(const char *format)", "Loads an ad of a format in the background." },
				{ "bool zadmob_has_video_ad(const char *format)", "True when an ad of the format is loaded." },
				{ "int zadmob_create_request_show_video_ad(const char *format)", "Shows the loaded ad of a format; a rewarded ad reads 0 once the reward is earned (9702 closed early). A request." },
				{ "int zadmob_get_request_status(int id)", "The status of a request." },
				{ "void zadmob_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "zgump_", title = "Consent",
			about = "The privacy-consent form of the advertising service.",
			functions = {
				{ "void zgump_set_service_param(const char *key, const char *value)", "Sets a parameter before the service starts." },
				{ "bool zgump_init_service(void)", "Starts the consent family." },
				{ "int zgump_get_consent_status(void)", "-1 not started, 0 unknown, 1 not required, 2 required, 3 obtained." },
				{ "int zgump_create_request_sync_consent_status(void)", "Refreshes the consent information. A request." },
				{ "int zgump_create_request_show_consent_form(void)", "Shows the consent form when required. A request." },
				{ "int zgump_create_request_show_consent_options(void)", "Shows the privacy options form. A request." },
				{ "void zgump_reset_consent_status(void)", "Forgets the player's answer (for testing)." },
				{ "void zgump_add_consent_test_device(const char *id)", "Treats a device as a test device." },
				{ "void zgump_add_consent_test_geography(const char *name)", "Pretends to be in a region: \"disabled\", \"eea\" or \"not_eea\"." },
				{ "int zgump_get_request_status(int id)", "The status of a request." },
				{ "void zgump_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "zfb_", title = "Analytics, crash reports, remote config, messaging and dynamic links",
			about = "The Firebase services: `a_` analytics, `cr_` crash reports, `rc_` remote configuration, `m_` messaging, `dl_` dynamic links.",
			functions = {
				{ "bool zfb_initialize(void)", "Starts the Firebase family." },
				{ "void zfb_set_service_param(const char *key, const char *value)", "Sets a parameter (\"firebase_rc_debug_on\" ...)." },
				{ "int zfb_get_request_status(int id)", "The status of a request." },
				{ "void zfb_delete_request(int id)", "Forgets a request." },
				{ "void zfb_cr_set_collection(bool enabled)", "Turns crash-report collection on or off." },
				{ "bool zfb_a_init_service(void)", "Starts analytics." },
				{ "void zfb_a_log_analytics_event(const char *name, const char *parameterName, const char *parameterValue)", "Logs an analytics event with one optional parameter." },
				{ "void zfb_a_log_and_crash(const char *message)", "Logs a message and crashes on purpose, to test crash reports." },
				{ "bool zfb_dl_init_service(void)", "Starts dynamic links." },
				{ "bool zfb_dl_check_link(const char *url)", "True when a URL is a dynamic link; its target becomes the deep link." },
				{ "const char *zfb_dl_get_deep_link(void)", "The target of the last dynamic link, or \"\"." },
				{ "bool zfb_m_init_service(void)", "Starts messaging." },
				{ "const char *zfb_m_get_messaging_token(void)", "The push-messaging token once it arrived, or \"\"." },
				{ "bool zfb_rc_init_service(void)", "Starts remote configuration." },
				{ "int zfb_rc_create_request_sync_remote_config(void)", "Fetches and activates the remote values (9401 on failure). A request." },
				{ "const char *zfb_rc_get_remote_config_keys(void)", "The keys of the active values, each followed by \",\"; NULL before zfb_rc_init_service." },
				{ "const char *zfb_rc_get_remote_config_string(const char *key)", "A remote value (or its default, or \"\")." },
			},
		},
		{
			prefix = "gkw_", title = "Game Center",
			about = "Achievements and leaderboards.",
			functions = {
				{ "bool gkw_initialize(void)", "Signs the player in (showing the sign-in screen when needed)." },
				{ "void gkw_shutdown(void)", "Does nothing; kept for games that call it." },
				{ "bool gkw_get_status(void)", "True while the player is signed in." },
				{ "bool gkw_ach_unlock(const char *id)", "Unlocks an achievement (failures are only logged); returns true." },
				{ "bool gkw_ach_reset_all(void)", "Resets every achievement; returns true." },
				{ "int gkw_create_request_ach_sync(void)", "Loads the unlocked achievements into the cache. A request." },
				{ "const char *gkw_ach_get_cached(void)", "The cached achievement list, or \"\"." },
				{ "void gkw_ach_show(void)", "Shows the achievements screen." },
				{ "void gkw_lb_submit_score(const char *leaderboard, int score)", "Submits a score to a leaderboard." },
				{ "void gkw_lb_show_board(const char *leaderboard)", "Shows a leaderboard." },
				{ "int gkw_get_request_status(int id)", "The status of a request." },
				{ "void gkw_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "zdeeplink_", title = "Deep links",
			about = "Universal links that opened the game or arrived while it runs.",
			functions = {
				{ "bool zdeeplink_initialize(void)", "Starts listening for links." },
				{ "void zdeeplink_shutdown(void)", "Stops listening." },
				{ "bool zdeeplink_get_status(void)", "True while listening." },
				{ "void zdeeplink_set_url_filter(const char *text)", "Takes only links whose URL contains the text." },
				{ "const char *zdeeplink_get_deep_link(void)", "The last link taken, or \"\"." },
				{ "int zdeeplink_get_deep_link_epoch(void)", "Changes with every link taken: compare it with the last value read." },
				{ "double zdeeplink_get_deep_link_time(void)", "When the last link arrived (seconds since 1970)." },
			},
		},
		{
			prefix = "zstore_", title = "In-app purchases",
			about = "Products, purchases and restores (StoreKit on the device). A transaction stays listed, across restarts and crashes, until the game finishes it: credit it, save, then finish. Requests fail with 9901 products request failed, 9902 purchase failed, 9903 cancelled by the player, 9904 restore failed, 9905 not initialised, 9906 invalid argument, 9907 unknown product.",
			functions = {
				{ "bool zstore_init_service(void)", "Starts observing the payment queue; false when purchases are not possible on this device (the reason is logged); may be called again." },
				{ "bool zstore_can_make_payments(void)", "False when the player may not pay (parental controls and the like)." },
				{ "int zstore_create_request_products(const char *ids)", "Asks the store for the products of a comma-separated list of identifiers. A request (901)." },
				{ "const char *zstore_get_products(void)", "JSON array of the products known so far (id, type, title, description, price, price_text, currency), then the unknown identifiers as {\"id\", \"unknown\": true}." },
				{ "int zstore_create_request_purchase(const char *id, int quantity)", "Buys a product returned by a products request (quantity 1 to 10, 1 for non-consumables and subscriptions). Done when the transaction is listed (purchased, or deferred waiting for a parent). A request (902)." },
				{ "int zstore_create_request_restore(void)", "Lists every owned non-consumable and active subscription again as a restored transaction. A request (903)." },
				{ "const char *zstore_get_transactions(void)", "JSON array of the unfinished transactions (id, product_id, quantity, state, date, expires, original_id, error, receipt), oldest first." },
				{ "void zstore_finish_transaction(const char *transactionId)", "Marks a transaction finished (durable on return); finishing twice or an unknown identifier is harmless." },
				{ "const char *zstore_get_entitlements(void)", "JSON array of owned non-consumables and active subscriptions (product_id, type, transaction_id, date, expires)." },
				{ "int zstore_get_request_status(int id)", "The status of a request." },
				{ "void zstore_delete_request(int id)", "Forgets a request." },
			},
		},
		{
			prefix = "voze_services_", title = "Platform hooks",
			about = "Called by the platform glue (on Linux by the boot script, at start and for `--deep-link`), not by games.",
			functions = {
				{ "void voze_services_set_launch_link(const char *url)", "Hands the link that launched the application to the deep-link family." },
				{ "void voze_services_start_application(void)", "Starts the application object once the save identity is set, so links reach the game from its start." },
			},
		},
	},
}
