/*
 * Turns a download's outcome into wording for people: a short reason chosen by failure class, and
 * a byte count with or without its total. Both functions only build strings from their arguments,
 * so they can be called at any point of a transfer.
 */
#include "engine/transfer/download_failure.h"

#include "engine/core/free_space.h"
#include "engine/core/logger.h"

namespace vireth {

// The fixed texts start in lower case and carry no closing full stop, so that they can continue a
// sentence. Success gives an empty string.
std::string player_reason(const DownloadOutcome& outcome) {
    switch (outcome.failure) {
        case DownloadFailure::NONE:
            return {};
        case DownloadFailure::STOPPED:
            return "stopped";
        case DownloadFailure::CONNECTION:
            return "the connection to the download server failed. Check the internet connection "
                   "and try again";
        case DownloadFailure::SERVER:
            // Status 0 means no status came, so no number is quoted; a 503 reads "the download
            // server answered 503 instead of the file".
            return outcome.http_status != 0
                       ? "the download server answered " + std::to_string(outcome.http_status) +
                             " instead of the file. Try again later; if it keeps happening, tell "
                             "support"
                       : "the download server sent no file. Try again later; if it keeps "
                         "happening, tell support";
        case DownloadFailure::ADDRESS:
            return "the download address in config.json is not one the installer fetches "
                   "(HTTPS only). Correct it, or remove it to use the default";
        case DownloadFailure::CERTIFICATE:
            return "the download server's certificate is not trusted. Check this computer's date "
                   "and time, and any proxy or antivirus that inspects HTTPS";
        case DownloadFailure::DISK:
            // The numbers tell the player how much to free, and where.
            if (is_space_shortage(outcome.error)) {
                // Only here does outcome.error reach the player; other disk errors get the general
                // advice below.
                return outcome.error;
            }
            return "the download could not be written to the disk. Free some space in the game "
                   "folder and try again";
        case DownloadFailure::CONTENT:
            return "the download arrived damaged or incomplete. Try again";
        case DownloadFailure::PROXY_LOGIN:
            return "the network's proxy server asks for a login. Ask the network's administrator "
                   "to let the download through, or give the proxy's address with its login in "
                   "https_proxy";
        case DownloadFailure::LOCAL_SOURCE:
            return "the archive could not be read from its folder. Check that the folder or "
                   "network share is there and readable; the log names the file";
        // Leaves the switch for the general text after it, which also catches a value outside the
        // enumerators and so keeps every path returning a string.
        case DownloadFailure::UNEXPECTED:
            break;
    }
    return "an unexpected error occurred";
}

std::string amount_text(std::int64_t received, std::int64_t announced) {
    // 0 stands for an unannounced length, so a file announced as empty also reads "0 bytes",
    // without a total.
    if (announced > 0) {
        return format_thousands(received) + " of " + format_thousands(announced) + " bytes";
    }
    return format_thousands(received) + " bytes";
}

}  // namespace vireth
