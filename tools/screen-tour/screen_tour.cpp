#include "tools/screen-tour/screen_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/client/client_public.h"
#include "engine/core/config_loader.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "ui/components/admin_dialog.h"
#include "ui/components/message_box.h"
#include "ui/components/password_dialog.h"
#include "ui/components/stop_question.h"
#include "ui/components/test_overrides_panel.h"
#include "ui/installer_window.h"

namespace vireth {

namespace {

// The four results in the order of the requirements.
CheckResults results_of(CheckResult architecture, CheckResult vcruntime, CheckResult directx,
                        CheckResult game_files) {
    CheckResults results;
    results[Requirement::ARCHITECTURE] = std::move(architecture);
    results[Requirement::VC_RUNTIME] = std::move(vcruntime);
    results[Requirement::DIRECTX] = std::move(directx);
    results[Requirement::GAME_FILES] = std::move(game_files);
    return results;
}

// Samples of what the checks report on a machine that lacks the named requirements.
CheckResults results_missing(bool vcruntime, bool directx, bool game_files) {
    const auto entry = [](bool missing, const char* missing_details, const char* ok_details) {
        return missing ? CheckResult{CheckStatus::MISSING, missing_details}
                       : CheckResult{CheckStatus::OK, ok_details};
    };
    return results_of({CheckStatus::OK, "AMD64"},
                      entry(vcruntime, "VC++ runtime not installed", ""),
                      entry(directx,
                            "Missing: d3dx9_29.dll, d3dx9_30.dll, d3dx9_31.dll, d3dx9_32.dll, "
                            "d3dx9_33.dll (and 14 more)",
                            ""),
                      entry(game_files, "", "Found: main.exe"));
}

CheckResults architecture_error_results() {
    return results_of({CheckStatus::ERROR, "Unsupported architecture: X86"},
                      {CheckStatus::MISSING, "VC++ runtime not installed"},
                      {CheckStatus::MISSING, "Missing: d3dx9_43.dll, xinput1_3.dll"},
                      {CheckStatus::MISSING, ""});
}

// Linux without what Wine needs, as the checks report it: the registry cannot be asked, and the
// prefix's system folder holds none of the DirectX files yet. `vc_details` says why.
CheckResults without_wine_results(const char* vc_details) {
    return results_of({CheckStatus::OK, "AMD64"}, {CheckStatus::ERROR, vc_details},
                      {CheckStatus::MISSING,
                       "Missing: d3dx9_29.dll, d3dx9_30.dll, d3dx9_31.dll, d3dx9_32.dll, "
                       "d3dx9_33.dll (and 14 more)"},
                      {CheckStatus::MISSING, "main.exe or Launcher.exe not found"});
}

constexpr const char* NO_PREFIX_DETAILS =
    "Windows registry not available: the Wine prefix /home/player/.wine does not exist yet; "
    "create it with: WINEPREFIX=/home/player/.wine wineboot -i";
// The longest text the checks give a card.
constexpr const char* NO_WINE_DETAILS =
    "Windows registry not available: Wine is not installed (no wine on the PATH); install Wine 8 "
    "or newer with its 64-bit part (Debian, Ubuntu: sudo apt install wine wine64)";

// Runs the event loop for a while: fades and re-polishes finish, queued signals arrive.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool wait_for(const std::function<bool()>& done, int timeout_ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Holds the first check of a window until released, so that its checking screen can be seen,
// and answers as a 64-bit machine, or a 32-bit one for the architecture error.
std::atomic<bool> g_check_released{true};
std::atomic<bool> g_32_bit{false};

ArchitectureFacts probed_architecture() {
    while (!g_check_released.load()) {
        QThread::msleep(5);
    }
    return g_32_bit ? ArchitectureFacts{"X86", 32} : ArchitectureFacts{"AMD64", 64};
}

}  // namespace

ScreenTour::ScreenTour(std::filesystem::path base_dir) : _base_dir(std::move(base_dir)) {
    setup_logging(_base_dir);
    // Connections are taken and left waiting: a download from here never receives a byte.
    _silent_server.listen(QHostAddress::LocalHost);
    QObject::connect(&_silent_server, &QTcpServer::newConnection, &_silent_server, [this] {
        while (QTcpSocket* socket = _silent_server.nextPendingConnection()) {
            socket->setParent(&_silent_server);
        }
    });
    set_architecture_probe(probed_architecture);
}

ScreenTour::~ScreenTour() {
    _close_all();
    set_architecture_probe({});
}

std::vector<std::string> ScreenTour::screen_names() {
    return {"1_checking",
            "install_one_missing",
            "install_two_missing",
            "2_install_phase",
            "install_phase_without_wine_prefix",
            "install_phase_without_wine",
            "architecture_error",
            "3_installing",
            "installing_extraction",
            "installing_installer",
            "installing_paused",
            "installing_waiting",
            "install_failed",
            "install_failed_no_room",
            "install_failed_untrusted",
            "continue_download",
            "repair_game",
            "update_game",
            "4_ready",
            "ready_update_unchecked",
            "admin_dialog",
            "admin_dialog_linux",
            "password_dialog",
            "overrides_panel",
            "box_launch_success",
            "box_launch_failure",
            "box_relaunch_failed",
            "box_fatal_error",
            "box_import_error",
            "box_stop_download",
            "box_stop_installation"};
}

QWidget* ScreenTour::show_screen(const std::string& name) {
    _close_all();
    if (name.rfind("box_", 0) == 0) {
        return _show_box_screen(name);
    }
    if (name.rfind("admin_dialog", 0) == 0 || name == "password_dialog" ||
        name == "overrides_panel") {
        return _show_dialog_screen(name);
    }
    return _show_window_screen(name);
}

void ScreenTour::_open_window(bool test_overrides) {
    const std::string server =
        "https://127.0.0.1:" + std::to_string(_silent_server.serverPort()) + "/";
    nlohmann::ordered_json config = {{"require_admin", false},
                                     {"vcredist_zip_url", server + "vcredist.zip"},
                                     {"directx_zip_url", server + "directx.zip"},
                                     {"client_download_url", server + "virethclient.zip"},
                                     {"enable_test_overrides", test_overrides}};
    std::ofstream(_base_dir / "config.json") << config.dump(2);
    _window = std::make_unique<InstallerWindow>(_base_dir, load_config(_base_dir));
    _window->show();
}

void ScreenTour::_close_all() {
    _dialog.reset();
    g_check_released = true;
    if (_window) {
        // A window that installs asks before it stops; the tour answers as a player who means
        // it. The box is shown by then: the answer comes from within its own event loop.
        QTimer::singleShot(0, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("stopQuestion") && widget->isVisible()) {
                    if (auto* stop = widget->findChild<QAbstractButton*>("stopButton")) {
                        stop->click();
                    }
                }
            }
        });
        _window->close();
        _window.reset();
    }
}

QWidget* ScreenTour::_show_window_screen(const std::string& name) {
    const bool checking = name == "1_checking";
    g_check_released = !checking;
    // The window's own check finds the error, as on a 32-bit machine.
    g_32_bit = name == "architecture_error";
    // A client the installer placed leaves its record, which offers "Verify Game Files"; an
    // empty one, which no check can use, keeps the window from asking the server about it.
    const std::filesystem::path record = client_record_path(_base_dir);
    const bool ready = name == "4_ready" || name == "ready_update_unchecked";
    if (ready || name == "repair_game" || name == "update_game") {
        std::ofstream{record};
    } else {
        std::error_code ignored;
        std::filesystem::remove(record, ignored);
    }
    _open_window();
    InstallerWindow* window = _window.get();
    InstallSession& session = window->session();
    if (checking) {
        settle(100);
        return window;
    }
    if (!wait_for([window] { return window->phase() != UIPhase::SYSTEM_CHECK; })) {
        throw std::runtime_error("The window's first check did not complete");
    }

    if (name == "architecture_error") {
        // The other rows as a 32-bit Windows without the runtimes would show them; the form
        // stays the one the window's own check gave it.
        session.report_check_results(architecture_error_results());
        settle(300);
        return window;
    }
    CheckResults results = results_missing(true, true, true);
    if (name == "install_one_missing") {
        results = results_missing(false, true, false);
    } else if (name == "install_two_missing") {
        results = results_missing(true, true, false);
    } else if (ready) {
        results = results_missing(false, false, false);
    } else if (name == "repair_game" || name == "update_game") {
        // An installed client: the antivirus took a data file, or the server offers a new
        // client.
        results = results_missing(false, false, false);
        results[Requirement::GAME_FILES] =
            name == "repair_game"
                ? CheckResult{CheckStatus::MISSING, "1 file missing or damaged: data/level1.pak"}
                : CheckResult{CheckStatus::MISSING, update_available_details(123'456'789)};
    } else if (name == "continue_download") {
        // The next start after a paused download of the client: the runtimes are in place.
        results = results_missing(false, false, true);
        session.report_archive(Requirement::GAME_FILES, 193'000'000, 327'000'000);
    } else if (name == "install_phase_without_wine_prefix") {
        results = without_wine_results(NO_PREFIX_DETAILS);
    } else if (name == "install_phase_without_wine") {
        results = without_wine_results(NO_WINE_DETAILS);
    }
    session.report_check_results(results);
    if (name == "ready_update_unchecked") {
        // The server at the client's address did not answer the start's question in time.
        session.report_update_unanswered(QStringLiteral("the server gave no answer within 30 s"));
    }
    if (name == "2_install_phase") {
        // The server has said how long the client's archive is.
        session.report_archive(Requirement::GAME_FILES, 0, 327'000'000);
    }

    const bool installing = name == "3_installing" || name.rfind("installing_", 0) == 0 ||
                            name == "install_failed" || name == "install_failed_no_room" ||
                            name == "install_failed_untrusted";
    if (installing) {
        {
            // A real install: the worker starts its first download and waits for the server.
            window->findChild<QPushButton*>("autoInstallButton")->click();
            settle(200);
        }
        if (name == "3_installing" || name == "installing_paused") {
            // A download of 64 MB, a second into it at 12 MB/s.
            session.report_status("Downloading VC++ Runtime...");
            session.report_stage(InstallStage::DOWNLOADING);
            settle(1000);
            session.report_progress(12'600'000, 64'000'000);
            if (name == "installing_paused") {
                settle(200);
                window->findChild<QPushButton*>("pauseButton")->click();
            }
        } else if (name == "installing_waiting") {
            // The network went away 20 MB into the download; the next try is 12 s away.
            session.report_status("Downloading VC++ Runtime...");
            session.report_stage(InstallStage::DOWNLOADING);
            session.report_progress(20'000'000, 64'000'000);
            session.report_status("Connection lost - retrying in 12 s");
        } else if (name == "installing_extraction") {
            session.report_status("Extracting VC++ installer...");
            session.report_stage(InstallStage::EXTRACTING);
            session.report_progress(1234, 5000);
        } else if (name == "installing_installer") {
            session.report_status("Running VC++ installer (this may take a few minutes)...");
            session.report_stage(InstallStage::RUNNING_INSTALLER);
        } else if (name == "install_failed") {
            // The DirectX step fails, the install ends, and the check that follows finds
            // DirectX and the client still missing.
            session.report_step_complete(Requirement::DIRECTX, false, {});
            session.report_install_complete(false);
            if (!wait_for([window] { return window->phase() != UIPhase::INSTALLING; })) {
                throw std::runtime_error("The check after the install did not complete");
            }
            session.report_check_results(results_missing(false, true, true));
        } else if (name == "install_failed_untrusted") {
            // A build with the operator's key: the server's release manifest is not signed by
            // it, and the client's step ends before anything is fetched or placed.
            session.report_step_failed(
                Requirement::GAME_FILES,
                QStringLiteral("the server's release is not signed by the game's operator, so "
                               "nothing was installed. Tell support"));
            session.report_step_complete(Requirement::GAME_FILES, false, {});
            session.report_install_complete(false);
            if (!wait_for([window] { return window->phase() != UIPhase::INSTALLING; })) {
                throw std::runtime_error("The check after the install did not complete");
            }
            session.report_check_results(results_missing(false, true, true));
        } else if (name == "install_failed_no_room") {
            // The client's download is refused before its first byte: the disk cannot hold
            // the archive and the client it unpacks to.
            session.report_step_failed(
                Requirement::GAME_FILES,
                QStringLiteral("Not enough disk space: 5.2 GB needed in C:\\Games\\Vireth, "
                               "1.1 GB free"));
            session.report_step_complete(Requirement::GAME_FILES, false, {});
            session.report_install_complete(false);
            if (!wait_for([window] { return window->phase() != UIPhase::INSTALLING; })) {
                throw std::runtime_error("The check after the install did not complete");
            }
            session.report_check_results(results_missing(false, true, true));
        }
    }
    settle(ready ? 450 : 300);
    return window;
}

QWidget* ScreenTour::_show_dialog_screen(const std::string& name) {
    if (name.rfind("admin_dialog", 0) == 0) {
        auto dialog = std::make_unique<AdminDialog>();
        if (name == "admin_dialog_linux") {
            // An ordinary user whose Wine prefix belongs to root: what to do instead.
            dialog->explain_instead_of_relaunch(QString::fromUtf8(
                "Wine plays Windows here, and the Wine prefix /home/player/.wine is the system "
                "the installer changes, but it belongs to another user. Use a prefix of your "
                "own: WINEPREFIX=$HOME/.wine-vireth wineboot -i, then start the installer with "
                "that WINEPREFIX. Or make this one yours: sudo chown -R player: "
                "/home/player/.wine"));
        }
        _dialog = std::move(dialog);
        _dialog->show();
        settle(100);
        return _dialog.get();
    }
    _open_window(name == "overrides_panel");
    wait_for([this] { return _window->phase() != UIPhase::SYSTEM_CHECK; });
    if (name == "password_dialog") {
        _dialog = std::make_unique<PasswordDialog>(_window.get(), QString());
        _dialog->show();
        settle(100);
        return _dialog.get();
    }
    _window->session().report_check_results(results_missing(false, false, false));
    settle(450);
    // The panel as the window places it: a child centred over the ready screen.
    auto* panel = new TestOverridesPanel(_window.get());
    panel->move((_window->width() - panel->width()) / 2, (_window->height() - panel->height()) / 2);
    panel->show();
    panel->raise();
    settle(100);
    return _window.get();
}

QWidget* ScreenTour::_show_box_screen(const std::string& name) {
    struct Box {
        const char* name;
        QMessageBox::Icon icon;
        const char* title;
        const char* text;
        bool over_window;
    };
    // The texts are the installer's own; the fatal and import errors carry sample causes.
    static const Box BOXES[] = {
        {"box_launch_success", QMessageBox::Information, "Success",
         "Game launched successfully!\nThe installer will now close.", true},
        {"box_launch_failure", QMessageBox::Critical, "Error",
         "Failed to launch game.\nPlease check Vireth_Installer.log for details.", true},
        {"box_relaunch_failed", QMessageBox::Critical, "Relaunch Failed",
         "Failed to relaunch as administrator.\n\nPlease manually run the installer by "
         "right-clicking\nand selecting 'Run as administrator'.",
         false},
        {"box_fatal_error", QMessageBox::Critical, "Fatal Error",
         "Fatal error: config.json is not valid UTF-8 (byte 0xff at offset 12)", false},
        {"box_import_error", QMessageBox::Critical, "Import Error",
         "Missing required module: Qt SVG image format plugin\n\nPlease make sure the "
         "installer's files are complete.",
         false},
    };
    // Asked over the window when it closes while something is downloaded or installed.
    if (name == "box_stop_download" || name == "box_stop_installation") {
        _open_window();
        wait_for([this] { return _window->phase() != UIPhase::SYSTEM_CHECK; });
        _dialog = create_stop_question(_window.get(), name == "box_stop_download"
                                                          ? StopQuestion::DOWNLOAD
                                                          : StopQuestion::INSTALL);
        _dialog->show();
        settle(100);
        return _dialog.get();
    }
    for (const Box& box : BOXES) {
        if (name != box.name) {
            continue;
        }
        QWidget* parent = nullptr;
        if (box.over_window) {
            _open_window();
            wait_for([this] { return _window->phase() != UIPhase::SYSTEM_CHECK; });
            parent = _window.get();
        }
        _dialog = create_message_box(parent, box.icon, box.title, box.text);
        _dialog->show();
        settle(100);
        return _dialog.get();
    }
    throw std::invalid_argument("No such screen: " + name);
}

}  // namespace vireth
