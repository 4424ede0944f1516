/*
 * Gives each test its own base directory, log folder and download addresses, so fixtures sharing
 * the one HTTPS server do not see each other's archives. The temporary root's folder name becomes
 * the URL prefix, and the same name is the folder under the server's directory where archives are
 * written. Construction only sets the addresses, so an archive has to be published before code
 * under test downloads it.
 */
#pragma once
// A base directory, a log and a configuration whose three download addresses point at the
// local HTTPS test server, with helpers that publish runtime and client archives there.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/config_loader.h"
#include "engine/core/logger.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth::test_support {

class InstallFixture {
public:
    InstallFixture() {
        std::filesystem::create_directories(base_dir());
        setup_logging(_logs.path());
        const HttpsTestServer& server = HttpsTestServer::get();
        _prefix = "/" + _root.path().filename().string();
        config = DEFAULT_CONFIG;
        config["vcredist_zip_url"] = server.url(_prefix + "/vcredist.zip");
        config["directx_zip_url"] = server.url(_prefix + "/directx.zip");
        config["client_download_url"] = server.url(_prefix + "/virethclient.zip");
    }
    ~InstallFixture() {
        stop_logging();
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(HttpsTestServer::get().serve_dir() / _prefix.substr(1),
                                    ignored);
    }

    std::filesystem::path base_dir() const { return _root / "base"; }

    // Publishes a runtime archive whose batch file ends with `exit_code`.
    void publish_runtime(const std::string& archive, const std::string& batch_name, int exit_code) {
        publish(archive, {{"entries",
                           {{{"name", batch_name},
                             {"text", "@echo off\r\nexit /b " + std::to_string(exit_code) + "\r\n"},
                             {"method", "deflated"}},
                            {{"name", "readme.txt"}, {"text", "runtime files"}}}}});
    }

    void publish_client_with_main_exe() {
        publish("virethclient.zip",
                {{"entries",
                  {{{"name", "main.exe"}, {"text", "MZ stand-in"}},
                   {{"name", "data/"}, {"folder", true}},
                   {{"name", "data/level1.pak"}, {"pattern", 4096}, {"method", "deflated"}}}}});
    }

    void publish(const std::string& archive, const nlohmann::json& recipe) {
        // The prefix starts with a slash for URLs; joined as it is, it would count as absolute and
        // replace serve_dir(), so "/abc" becomes "abc" first.
        const std::filesystem::path target =
            HttpsTestServer::get().serve_dir() / _prefix.substr(1) / archive;
        std::filesystem::create_directories(target.parent_path());
        make_zip(target, recipe);
    }

    // Only builds the path; the archive need not exist.
    std::filesystem::path published(const std::string& archive) const {
        return HttpsTestServer::get().serve_dir() / _prefix.substr(1) / archive;
    }

    // Everything logged after the header.
    std::vector<std::string> logged() const {
        // Continuation lines count as messages too. The log must hold at least five entries: with
        // seven, the last two are returned.
        auto messages = log_messages(_logs / LOG_FILE_NAME);
        return {messages.begin() + 5, messages.end()};
    }

    ConfigMap config;

private:
    TempDir _root;
    TempDir _logs;
    std::string _prefix;
};

}  // namespace vireth::test_support
