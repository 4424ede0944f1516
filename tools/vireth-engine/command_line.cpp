/*
 * Declares the options that subcommands share and carries out their common first steps. Each
 * option is bound to a variable of the caller, which the parse fills, so that variable must
 * outlive the parse. Malformed addresses, times and rates are refused during the parse, before a
 * command runs. The later helpers work on the parsed values: they open the log, load the settings,
 * set the download rate and take the folder lock. Where a command cannot go on, they print the
 * reason on standard error and return an empty result, which the caller has to test.
 */
#include "command_line.h"

#include <exception>
#include <iostream>

#include "engine/core/byte_rate.h"
#include "engine/core/config_values.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/core/version.h"
#include "engine/transfer/transfer_public.h"

namespace vireth::tool {

CLI::Option* add_required_argument(CLI::App& command, const std::string& name, std::string& value,
                                   const std::string& description) {
    // The name alone says what the value is; CLI11's default "TEXT" would only repeat it.
    return command.add_option(name, value, description)->required()->type_name("");
}

// The struct lives on the heap because the options keep references to its two strings: the address
// must stay the same from here until the parse, however often the pointer is copied.
std::shared_ptr<const BaseDirArguments> add_base_dir_arguments(CLI::App& command) {
    auto arguments = std::make_shared<BaseDirArguments>();
    add_required_argument(command, "BASEDIR", arguments->base_dir,
                          "the game folder, which holds config.json and the client");
    add_log_dir_option(command, arguments->log_dir);
    return arguments;
}

void add_log_dir_option(CLI::App& command, std::string& log_dir) {
    command
        .add_option("--log-dir", log_dir,
                    "write Vireth_Installer.log into DIR (without it, nothing is logged)")
        ->type_name("DIR");
}

void add_source_option(CLI::App& command, std::string& folder) {
    command
        .add_option("--source", folder,
                    "take the archives from DIR (a folder or network share holding vcredist.zip, "
                    "directx.zip and virethclient.zip) instead of downloading them; one it lacks "
                    "is downloaded")
        ->type_name("DIR");
}

void add_sha256_option(CLI::App& command, std::string& digest) {
    command
        .add_option("--sha256", digest,
                    "the archive's SHA-256 digest in hexadecimal; a mismatch deletes the file "
                    "and fails")
        ->type_name("HEX");
}

namespace {

// CLI11 takes an empty return value as acceptance and any other text as the error message to show.
const CLI::Validator HTTPS_ADDRESS(
    [](std::string& address) -> std::string {
        return is_https_address(address) ? std::string()
                                         : "a mirror is an https address, not " + address;
    },
    "");

}  // namespace

void add_mirror_option(CLI::App& command, std::vector<std::string>& mirrors) {
    command
        .add_option("--mirror", mirrors,
                    "a further https address of the same archive, tried when a try at the one "
                    "before fails (a busy or unreachable server, a file it has not got); give it "
                    "once for each mirror, in the order they are to be tried")
        ->type_name("URL")
        // One address each time, so that it never takes a positional argument.
        ->allow_extra_args(false)
        ->check(HTTPS_ADDRESS);
}

namespace {

// Whole seconds above zero, said in the user's terms rather than CLI11's range of doubles.
const CLI::Validator POSITIVE_SECONDS(
    [](std::string& text) -> std::string {
        // std::stoi throws on text without a leading number and on one too large for an int, and
        // stops quietly at the first character it cannot use. Comparing `used` with the length
        // catches the latter: "30s" gives 30 with 2 of 3 characters used and is refused.
        try {
            std::size_t used = 0;
            if (std::stoi(text, &used) > 0 && used == text.size()) {
                return {};
            }
        } catch (const std::exception&) {
            // reported below like any other malformed value
        }
        return "needs a positive whole number of seconds, not " + text;
    },
    "");

const CLI::Validator BYTE_RATE(
    [](std::string& text) -> std::string {
        // Tests whether a value came back, not how large it is, so that 0, which stands for no
        // limit, is accepted.
        if (parse_byte_rate(text)) {
            return {};
        }
        return "needs bytes a second, as a whole number or with K or M (512K, 2M), not " + text;
    },
    "");

}  // namespace

void add_limit_rate_option(CLI::App& command, std::string& rate) {
    command
        .add_option("--limit-rate", rate,
                    "take at most RATE bytes a second for all downloads together, as 512K, 2M or "
                    "a whole number (K = 1024, M = 1024 * 1024; 0: no limit); without it, "
                    "download_rate_limit of config.json where the command reads one")
        ->type_name("RATE")
        ->check(BYTE_RATE);
}

void limit_download_rate(const std::string& rate, const std::filesystem::path& base_dir) {
    // The test is for an empty text, not for a zero rate: "--limit-rate 0" therefore lifts a limit
    // that config.json sets, while leaving the option out lets config.json decide.
    if (!rate.empty()) {
        set_download_rate_limit(parse_byte_rate(rate).value_or(0));
        return;
    }
    if (base_dir.empty()) {
        return;
    }
    try {
        set_download_rate_limit(read_settings(load_config(base_dir)).download_rate_limit);
    } catch (const ConfigError&) {
        // The command says what is wrong with config.json where it reads it; no limit here.
    }
}

// The check sees the text before CLI11 converts it to an int, so a malformed value gets the
// message above.
CLI::Option* add_timeout_option(CLI::App& command, int& seconds, const std::string& description) {
    return command.add_option("--timeout", seconds, description)
        ->type_name("S")
        ->check(POSITIVE_SECONDS);
}

std::filesystem::path absolute_path(const std::string& argument) {
    // Converted explicitly from UTF-8, because on Windows a path built from a plain char string is
    // read in the system's code page and would garble other letters.
    return std::filesystem::absolute(utf8_to_path(argument));
}

void open_log(const std::string& log_dir) {
    if (!log_dir.empty()) {
        setup_logging(utf8_to_path(log_dir));
        // As the installer's own log does, for whoever reads it later.
        get_logger()->info("Installer version: {} (vireth-engine)", INSTALLER_VERSION);
    }
}

std::optional<InstallerSettings> load_base_settings(const std::filesystem::path& base_dir,
                                                    const std::string& command) {
    // Reading the file and interpreting its values share one try block, so a ConfigError from
    // either is reported the same way.
    try {
        return read_settings(load_config(base_dir));
    } catch (const ConfigError& error) {
        std::cerr << "vireth-engine " << command << ": " << error.what() << '\n';
        return std::nullopt;
    }
}

int configured_download_attempts(const std::filesystem::path& base_dir) {
    try {
        return read_settings(load_config(base_dir)).download_attempts;
    } catch (const ConfigError&) {
        // The fallback goes through read_settings too, so the default comes from DEFAULT_CONFIG
        // and is not repeated here as a number.
        return read_settings(DEFAULT_CONFIG).download_attempts;
    }
}

std::unique_ptr<GameFolderLock> lock_game_folder(const std::filesystem::path& base_dir,
                                                 const std::string& command) {
    // The two failures are told apart for the message only; both give a null pointer. On success
    // the caller owns the lock and has to keep the pointer for as long as it works in the folder.
    auto lock = std::make_unique<GameFolderLock>(base_dir);
    if (lock->held_elsewhere()) {
        std::cerr << "vireth-engine " << command << ": " << ALREADY_RUNNING_MESSAGE << '\n';
        return nullptr;
    }
    if (lock->refused()) {
        std::cerr << "vireth-engine " << command << ": " << lock->refusal_message() << '\n';
        return nullptr;
    }
    return lock;
}

}  // namespace vireth::tool
