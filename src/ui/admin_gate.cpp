/*
 * Decides at start-up whether the run may go on, from a config flag and the rights the process
 * holds. Without the rights the user answers a dialog, and the answer leads to a relaunch attempt
 * or to the exit. Both of those paths end in false, so true comes only from a flag that is off or
 * from rights already held.
 */
#include "ui/admin_gate.h"

#include <string>

#include "engine/core/config_keys.h"
#include "engine/core/privileges.h"
#include "ui/components/admin_dialog.h"
#include "ui/fatal_error.h"
#include "ui/process_setup.h"

namespace vireth {

namespace {

constexpr const char* RELAUNCH_FAILED_TEXT =
    "Failed to relaunch as administrator.\n\n"
    "Please manually run the installer by right-clicking\n"
    "and selecting 'Run as administrator'.";

// An empty remedy selects the general advice; any other text replaces that advice but keeps the
// first sentence.
std::string relaunch_failed_text(const std::string& remedy) {
    return remedy.empty() ? std::string(RELAUNCH_FAILED_TEXT)
                          : "Failed to relaunch as administrator.\n\n" + remedy;
}

}  // namespace

bool check_admin_privileges(const ConfigMap& config, Logger& logger) {
    if (!is_flag_on(config, config_keys::REQUIRE_ADMIN)) {
        logger.info("Admin check disabled in config");
        return true;
    }
    const AdminRights rights = ask_admin_rights();
    if (rights.is_admin) {
        logger.info("Running with administrator privileges");
        return true;
    }
    logger.warn("Not running with administrator privileges");

    // Qt widgets need an application object, and the dialog below may be the first widget of the
    // run.
    ensure_application();
    // Declared outside the block so that the answer outlives the dialog, which is destroyed before
    // any relaunch starts.
    bool relaunch = false;
    {
        AdminDialog dialog;
        if (!rights.remedy.empty()) {
            // An elevated relaunch cannot help here (Linux: the rights are those over the
            // user's own Wine prefix).
            dialog.explain_instead_of_relaunch(QString::fromStdString(rights.remedy));
        }
        dialog.exec();
        relaunch = dialog.should_relaunch();
    }
    if (!relaunch) {
        logger.info("User chose to exit");
        return false;
    }

    logger.info("User requested relaunch as administrator");
    if (relaunch_as_admin()) {
        logger.info("Relaunch initiated successfully, exiting current instance");
        return false;
    }
    logger.error("Failed to relaunch as administrator");
    show_startup_box("Relaunch Failed", relaunch_failed_text(rights.remedy));
    return false;
}

}  // namespace vireth
