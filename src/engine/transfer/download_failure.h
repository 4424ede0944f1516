#pragma once
// Why a download failed, in the classes support and the player tell apart: the connection, the
// server, its certificate, the disk, or what arrived. One place turns what a transfer ended with
// into the log's message and the player's short reason.

#include <cstdint>
#include <string>

namespace vireth {

enum class DownloadFailure {
    NONE,
    STOPPED,       // the player (or a close) stopped it: no fault
    CONNECTION,    // refused, reset, cut short, silent, no name, proxy
    SERVER,        // an answer that is no file (a status), or a redirect loop
    ADDRESS,       // an address the installer will not fetch (not HTTPS, malformed)
    CERTIFICATE,   // the server's certificate is not trusted
    DISK,          // the file could not be written
    CONTENT,       // what arrived is not what was announced or asked for
    PROXY_LOGIN,   // the network's proxy asks for a login (407) that the installer has not got
    LOCAL_SOURCE,  // an archive to be taken from a folder or share could not be read there
    UNEXPECTED,    // anything else: a fault of the installer's own
};

// The end of one download, as the log and the window need it.
struct DownloadOutcome {
    DownloadFailure failure = DownloadFailure::NONE;
    std::string error;           // the log's "Error: ..." text; empty on success and a stop
    long http_status = 0;        // for SERVER: the status, when one came
    std::int64_t received = 0;   // bytes of the body that arrived
    std::int64_t announced = 0;  // the announced length; 0 when none was
    double seconds = 0;          // how long it took
    int tries = 1;               // how many times it was tried
    // The fault may pass: a connection lost, a body cut short, a busy server (408, 429, 500,
    // 502, 503, 504). Another try may mend it; a 404, a certificate or a wrong digest not.
    bool passing = false;
    // Among the faults that may pass: the server could not be reached at all (refused, no name,
    // no answer in time, reset before it answered) or fell silent in the body. Either is what a
    // network that has gone looks like, and is waited out rather than counted.
    bool unreachable = false;
    // The version of the file the body belongs to, as the server named it (a strong ETag, else
    // its Last-Modified date); empty when it named none. What a later request for a piece of
    // the same file asks for with If-Range.
    std::string validator;
    // The address the last try asked (the main one, or a mirror): the one `validator` belongs
    // to. Empty when no server was asked.
    std::string address;
    // The SHA-256 of the stored file, in lower-case hexadecimal, once it is whole; empty when it
    // could not be had.
    std::string sha256;

    bool success() const { return failure == DownloadFailure::NONE; }
};

// What the player reads after "... installation failed: ": the reason in a few words and the
// next step, for example "the download server answered 404. Try again later; if it keeps
// happening, tell support."
std::string player_reason(const DownloadOutcome& outcome);

// "12,345 of 67,890 bytes", or "12,345 bytes" when no length was announced.
std::string amount_text(std::int64_t received, std::int64_t announced);

}  // namespace vireth
