#pragma once
// An installed client to repair or to update. The local HTTPS server publishes the client's
// archive under the test's own name, the client is installed from it into a fresh game folder
// with the player's own files beside it, and the helpers below damage it, ask the server what
// it sent, and end the process at a checkpoint of the move as a kill would.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/client/client_placement.h"
#include "engine/client/client_record.h"
#include "engine/client/client_setup.h"
#include "engine/core/logger.h"
#include "engine/core/outcome.h"
#include "engine/transfer/downloader.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth::test_support {

// One server for the whole test program, however many of its files include this.
inline const auto* const PUBLISHED_CLIENT_SERVER =
    ::testing::AddGlobalTestEnvironment(new HttpsTestServerEnvironment);

inline nlohmann::json text_entry(const std::string& name, const std::string& text,
                                 const char* method = "deflated") {
    return {{"name", name}, {"text", text}, {"method", method}};
}

inline nlohmann::json pattern_entry(const std::string& name, int size, const char* method) {
    return {{"name", name}, {"pattern", size}, {"method", method}};
}

// Every file below `folder` with its content, by path relative to it.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            files[std::filesystem::relative(item.path(), folder).generic_string()] =
                read_file(item.path());
        }
    }
    return files;
}

// The same without the client's record, which names the archive it came from and so changes
// with every new archive, even where the files stay.
inline std::map<std::string, std::string> snapshot_without_record(
    const std::filesystem::path& folder) {
    std::map<std::string, std::string> files = snapshot(folder);
    files.erase(CLIENT_RECORD_NAME);
    return files;
}

// Damage that keeps the size: only reading the file tells.
inline void change_one_byte(const std::filesystem::path& file, std::size_t at) {
    std::string content = read_file(file);
    content[at] = static_cast<char>(content[at] ^ 0x01);
    std::filesystem::remove(file);
    write_file(file, content);
}

// How the server answers the published route.
struct ServerAnswer {
    const char* label;
    const char* answers;  // the published route's query
    bool by_ranges;       // it answers range requests, so pieces of the archive can be fetched
};

inline std::ostream& operator<<(std::ostream& stream, const ServerAnswer& answer) {
    return stream << answer.label;
}

inline constexpr ServerAnswer RANGES{"Ranges", "", true};
inline constexpr ServerAnswer RANGES_BY_DATE{"RangesByDate", "&validator=date", true};
inline constexpr ServerAnswer NO_RANGES{"NoRanges", "&ranges=0", false};

// The exit code of a process ended at a checkpoint of the move.
inline constexpr int KILLED = 86;

// For inside EXPECT_EXIT: runs `work`, which ends the process with KILLED when the move reaches
// `checkpoint` (at once, as a kill would), or with 0 when it never gets there.
[[noreturn]] inline void end_at_checkpoint(std::size_t checkpoint,
                                           const std::function<void()>& work) {
    placement_checkpoint_seam().replace([checkpoint](std::size_t reached) {
        if (reached == checkpoint) {
            std::_Exit(KILLED);
        }
    });
    work();
    std::_Exit(0);
}

class PublishedClientTest : public ::testing::Test {
public:
    void SetUp() override {
        std::filesystem::create_directories(game());
        setup_logging(_logs.path());
        // The archive's name and the server's counts are the test's own.
        _name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : _name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        }
    }
    void TearDown() override { stop_logging(); }

    void publish(const nlohmann::json& recipe) const {
        make_zip(HttpsTestServer::get().serve_dir() / (_name + ".zip"), recipe);
    }
    std::string url(const std::string& answers = "") const {
        return HttpsTestServer::get().url("/_test/published?name=" + _name + ".zip&id=" + _name +
                                          answers);
    }
    std::uint64_t archive_size() const {
        return std::filesystem::file_size(HttpsTestServer::get().serve_dir() / (_name + ".zip"));
    }

    // One of the server's counts for the published file: "served" (bytes), "connections" or
    // "answers".
    std::uint64_t server_count(const std::string& count) const {
        const std::filesystem::path answer = _logs / (count + ".txt");
        std::filesystem::remove(answer);
        EXPECT_TRUE(
            download_file(HttpsTestServer::get().url("/_test/" + count + "?id=" + _name), answer));
        return std::stoull(read_file(answer));
    }
    std::uint64_t served_bytes() const { return server_count("served"); }

    // The client installed from url(answers), with the player's own files beside it.
    void install_beside_players_files(const std::string& answers = "") {
        ASSERT_EQ(client_setup::install_client(url(answers), game()), Outcome::ok());
        write_file(game() / "settings.cfg", "the player's settings");
        write_file(game() / "data" / "mods" / "mine.pak", "the player's mod");
        write_file(game() / "data" / "maps" / "mine.map", "the player's map");
    }

    std::filesystem::path game() const { return _base / "Vireth"; }

    TempDir _base;
    TempDir _logs;
    std::string _name;
};

}  // namespace vireth::test_support
