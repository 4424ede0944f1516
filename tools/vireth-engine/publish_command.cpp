// vireth-engine publish --key KEY.pem --release N [--expires DAYS|DATE] ARCHIVE... --out DIR:
// the operator's side of signed releases. Reads the archives and writes DIR/release.json (the
// release number, its expiry, each archive's name, size and SHA-256, and every file of the client
// archive with its SHA-256) and DIR/release.json.sig, the Ed25519 signature of its exact bytes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "engine/client/release_archives.h"
#include "engine/core/utf8.h"
#include "engine/release/release_manifest.h"
#include "engine/release/release_signature.h"

namespace vireth::tool {

namespace fs = std::filesystem;

namespace {

constexpr int DEFAULT_VALID_DAYS = 90;

struct PublishArguments {
    std::string key;
    std::uint64_t release = 0;
    std::string expires;
    std::vector<std::string> archives;
    std::string out;
    std::string log_dir;
};

std::string read_whole(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + path_to_utf8(path));
    }
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void write_whole(const fs::path& path, const std::string& bytes) {
    const fs::path written = path.string() + ".new";
    {
        std::ofstream stream(written, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        if (!stream) {
            throw std::runtime_error("cannot write " + path_to_utf8(written));
        }
    }
    fs::rename(written, path);
}

// DAYS from today, or a date as it is.
std::string expiry_date(const std::string& expires) {
    if (expires.empty()) {
        return utc_date_today(DEFAULT_VALID_DAYS);
    }
    if (is_manifest_date(expires)) {
        return expires;
    }
    std::size_t used = 0;
    const int days = std::stoi(expires, &used);
    if (used != expires.size() || days < 1) {
        throw std::runtime_error(
            "--expires takes a number of days or a date written as YYYY-MM-DD");
    }
    return utc_date_today(days);
}

// The release already published in the folder: a number that only grows is what lets the
// installer refuse an old release replayed, so a new one must be above it.
std::optional<std::uint64_t> published_release(const fs::path& folder) {
    const fs::path path = folder / RELEASE_MANIFEST_NAME;
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::nullopt;
    }
    try {
        return parse_release_manifest(read_whole(path)).release;
    } catch (const ManifestRefused&) {
        return std::nullopt;
    }
}

int run_publish(const PublishArguments& arguments) {
    open_log(arguments.log_dir);
    try {
        const fs::path out = absolute_path(arguments.out);
        if (const std::optional<std::uint64_t> earlier = published_release(out);
            earlier && arguments.release <= *earlier) {
            std::cerr << "vireth-engine publish: release " << arguments.release
                      << " is not above release " << *earlier << " already published in "
                      << path_to_utf8(out) << '\n';
            return 1;
        }
        const std::string private_key = read_whole(absolute_path(arguments.key));
        std::vector<fs::path> paths;
        for (const std::string& argument : arguments.archives) {
            paths.push_back(absolute_path(argument));
        }
        const ReleaseManifest manifest =
            describe_release(paths, arguments.release, expiry_date(arguments.expires));
        const std::string text = release_manifest_text(manifest);
        // What the installer will read is checked here first: a manifest it refuses would stop
        // every player's install.
        parse_release_manifest(text);
        const std::string signature = sign_release(private_key, text);
        fs::create_directories(out);
        write_whole(out / RELEASE_MANIFEST_NAME, text);
        write_whole(out / (std::string(RELEASE_MANIFEST_NAME) + RELEASE_SIGNATURE_SUFFIX),
                    signature);
        std::cout << "release: " << manifest.release << '\n'
                  << "expires: " << manifest.expires << '\n';
        for (const ReleaseArchive& archive : manifest.archives) {
            std::cout << "archive: " << archive.name << ' ' << archive.size << ' ' << archive.sha256
                      << '\n';
        }
        std::cout << "manifest: " << path_to_utf8(out / RELEASE_MANIFEST_NAME) << '\n';
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "vireth-engine publish: " << failure.what() << '\n';
        return 1;
    }
}

}  // namespace

CommandRun define_publish_command(CLI::App& command) {
    command.footer(
        "Writes DIR/release.json, naming each ARCHIVE's size and SHA-256 (and every file of "
        "virethclient.zip with its SHA-256), and DIR/release.json.sig, its Ed25519 signature by "
        "KEY.pem. An installer built with the matching public key installs only what such a "
        "manifest names. The release number must be above the one already published in DIR.");
    auto arguments = std::make_shared<PublishArguments>();
    command.add_option("--key", arguments->key, "the operator's Ed25519 private key (PEM)")
        ->required()
        ->type_name("KEY.pem");
    command.add_option("--release", arguments->release, "the release number; only ever grows")
        ->required()
        ->type_name("N");
    command
        .add_option("--expires", arguments->expires,
                    "days the manifest stays valid, or the date it expires (YYYY-MM-DD); "
                    "default 90 days")
        ->type_name("DAYS|DATE");
    command.add_option("--out", arguments->out, "the folder the server publishes")
        ->required()
        ->type_name("DIR");
    command.add_option("ARCHIVE", arguments->archives, "the archives of the release")
        ->required()
        ->type_name("");
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_publish(*arguments); };
}

}  // namespace vireth::tool
