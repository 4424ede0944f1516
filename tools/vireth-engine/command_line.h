#pragma once
// What the vireth-engine subcommands share: the arguments and options most of them take, and
// the first steps each of them runs once the command line has been read.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_folder_lock.h"
#include "engine/core/installer_settings.h"

namespace vireth::tool {

// BASEDIR [--log-dir DIR], all that most subcommands take; filled in by the parse.
struct BaseDirArguments {
    std::string base_dir;
    std::string log_dir;
};

std::shared_ptr<const BaseDirArguments> add_base_dir_arguments(CLI::App& command);

// A required positional argument named `name` (BASEDIR, URL, ...), shown so in the usage.
CLI::Option* add_required_argument(CLI::App& command, const std::string& name, std::string& value,
                                   const std::string& description);

// --log-dir DIR, which every subcommand takes.
void add_log_dir_option(CLI::App& command, std::string& log_dir);

// --source DIR: where the archives are taken from instead of the server.
void add_source_option(CLI::App& command, std::string& folder);

// --sha256 HEX: the digest the downloaded archive must have.
void add_sha256_option(CLI::App& command, std::string& digest);

// --mirror URL, repeatable: further https addresses of the archive, tried in turn when a try
// fails at one.
void add_mirror_option(CLI::App& command, std::vector<std::string>& mirrors);

// --timeout S: a positive whole number of seconds; `seconds` keeps its value when the option is
// not given (count() of the returned option tells).
CLI::Option* add_timeout_option(CLI::App& command, int& seconds, const std::string& description);

// --limit-rate RATE: bytes a second for all the command's downloads together, as "512K", "2M"
// or a whole number (byte_rate.h); `rate` stays empty when the option is not given.
void add_limit_rate_option(CLI::App& command, std::string& rate);

// Limits the rate of every download of this run: to --limit-rate's `rate` when it was given,
// else to BASEDIR/config.json's download_rate_limit (none when `base_dir` is empty or its
// config.json cannot be used).
void limit_download_rate(const std::string& rate, const std::filesystem::path& base_dir = {});

// An argument as the user wrote it (UTF-8), made absolute against the working directory.
std::filesystem::path absolute_path(const std::string& argument);

// Opens the installer log in `log_dir` when one was given; otherwise the log stays silent.
void open_log(const std::string& log_dir);

// The settings of config.json in `base_dir` over the defaults; nothing when the file is
// unusable, after saying why on standard error as "vireth-engine COMMAND: reason".
std::optional<InstallerSettings> load_base_settings(const std::filesystem::path& base_dir,
                                                    const std::string& command);

// `download_attempts` of BASEDIR/config.json, as the window reads it; the default when the file
// cannot be used.
int configured_download_attempts(const std::filesystem::path& base_dir);

// The game folder's lock for a subcommand that writes there; nothing, after saying on standard
// error "vireth-engine COMMAND: Vireth Installer is already running in this folder", when
// another installer holds it.
std::unique_ptr<GameFolderLock> lock_game_folder(const std::filesystem::path& base_dir,
                                                 const std::string& command);

}  // namespace vireth::tool
