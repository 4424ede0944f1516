#include "engine/transfer/mirror_rotation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace vireth {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

constexpr milliseconds FIRST_WAIT{100};

DownloadOutcome fault(DownloadFailure failure, long status, bool passing, bool unreachable) {
    DownloadOutcome outcome;
    outcome.failure = failure;
    outcome.http_status = status;
    outcome.passing = passing;
    outcome.unreachable = unreachable;
    outcome.error = "a fault";
    return outcome;
}

const DownloadOutcome BUSY = fault(DownloadFailure::SERVER, 503, true, false);
const DownloadOutcome REFUSED = fault(DownloadFailure::CONNECTION, 0, true, true);
const DownloadOutcome NOT_FOUND = fault(DownloadFailure::SERVER, 404, false, false);
const DownloadOutcome GONE = fault(DownloadFailure::SERVER, 410, false, false);
const DownloadOutcome UNTRUSTED = fault(DownloadFailure::CERTIFICATE, 0, false, false);
const DownloadOutcome DISK_FULL = fault(DownloadFailure::DISK, 0, false, false);
const DownloadOutcome WRONG_DIGEST = fault(DownloadFailure::CONTENT, 0, false, false);

// What the rotation says after one failed try. The waits before a try may be drawn at random
// below their longest, so a step names the longest.
struct Step {
    const DownloadOutcome* failed;
    char next_address;     // the address of the next try; '-' once given up
    milliseconds longest;  // the longest wait before it

    // `seen` is what the rotation said, its wait the one it drew.
    bool admits(const Step& seen) const {
        return seen.failed == failed && seen.next_address == next_address &&
               seen.longest >= milliseconds(0) && seen.longest <= longest;
    }
};

std::ostream& operator<<(std::ostream& stream, const Step& step) {
    return stream << "{" << step.failed->http_status << "/"
                  << static_cast<int>(step.failed->failure) << " -> " << step.next_address
                  << " within " << step.longest.count() << " ms}";
}

struct RotationCase {
    const char* label;
    std::vector<char> addresses;  // 'a' is the main one
    int attempts;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& stream, const RotationCase& c) {
    return stream << c.label;
}

std::string address_of(char name) {
    return std::string("https://") + name + ".example/x.zip";
}

class RotationCases : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationCases, SayWhichAddressTheNextTryUsesAndTheLongestItWaits) {
    const RotationCase& c = GetParam();
    TransferRequest request;
    request.url = address_of(c.addresses.front());
    for (std::size_t i = 1; i < c.addresses.size(); ++i) {
        request.mirrors.push_back(address_of(c.addresses[i]));
    }
    request.attempts = c.attempts;
    MirrorRotation rotation(request);
    TryCount count{rotation.tries(), 0, 0};
    std::vector<Step> seen;
    for (const Step& step : c.steps) {
        const NextTry next =
            rotation.after_failure(*step.failed, 0, false, std::nullopt, FIRST_WAIT, count);
        const char name = rotation.address()[8];
        seen.push_back({step.failed, next.give_up ? '-' : name, next.wait});
        if (next.give_up) {
            break;
        }
    }
    ASSERT_EQ(seen.size(), c.steps.size()) << ::testing::PrintToString(seen);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(c.steps[i].admits(seen[i])) << "step " << i << ": " << seen[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RotationCases,
    ::testing::Values(
        // One address: the waits of every download before there were mirrors.
        RotationCase{"OneAddressWaitsAsEver",
                     {'a'},
                     3,
                     {{&BUSY, 'a', milliseconds(100)},
                      {&BUSY, 'a', milliseconds(200)},
                      {&BUSY, '-', milliseconds(0)}}},
        // A busy server hands the next try to the mirror after the first wait; a round through
        // both that fail waits as long as the failures in a row have made it.
        RotationCase{"BusyServersTakeTurnsAndARoundWaitsAsEver",
                     {'a', 'b'},
                     5,
                     {{&BUSY, 'b', milliseconds(100)},
                      {&BUSY, 'a', milliseconds(200)},
                      {&BUSY, 'b', milliseconds(100)},
                      {&BUSY, 'a', milliseconds(800)},
                      {&BUSY, '-', milliseconds(0)}}},
        // A host out of reach is a dead mirror, not a network that is gone, while another
        // address is still to be asked.
        RotationCase{"AnAddressOutOfReachCostsOneShortWait",
                     {'a', 'b', 'c'},
                     5,
                     {{&REFUSED, 'b', milliseconds(100)}, {&BUSY, 'c', milliseconds(100)}}},
        // A mirror that lags behind has not got the file yet: the next one is asked at once,
        // and only when every address has said so is the download given up on.
        RotationCase{"NotFoundMovesOnAtOnceUntilEveryAddressSaidSo",
                     {'a', 'b', 'c'},
                     5,
                     {{&NOT_FOUND, 'b', milliseconds(0)},
                      {&GONE, 'c', milliseconds(0)},
                      {&NOT_FOUND, '-', milliseconds(0)}}},
        // An address that has refused the file is not asked again.
        RotationCase{"AnAddressWithoutTheFileIsLeftOut",
                     {'a', 'b'},
                     5,
                     {{&NOT_FOUND, 'b', milliseconds(0)},
                      {&BUSY, 'b', milliseconds(100)},
                      {&BUSY, 'b', milliseconds(200)}}},
        RotationCase{"AnUntrustedCertificateIsTheAddresssOwn",
                     {'a', 'b'},
                     5,
                     {{&UNTRUSTED, 'b', milliseconds(0)}, {&UNTRUSTED, '-', milliseconds(0)}}},
        // Faults of the file or of this computer: no other address mends them.
        RotationCase{
            "AFullDiskEndsTheDownload", {'a', 'b'}, 5, {{&DISK_FULL, '-', milliseconds(0)}}},
        RotationCase{
            "AWrongDigestEndsTheDownload", {'a', 'b'}, 5, {{&WRONG_DIGEST, '-', milliseconds(0)}}},
        // One try asked for: one at each address, at once, without waiting for a network.
        RotationCase{"OneTryIsOneAtEachAddress",
                     {'a', 'b', 'c'},
                     1,
                     {{&REFUSED, 'b', milliseconds(0)},
                      {&NOT_FOUND, 'c', milliseconds(0)},
                      {&BUSY, '-', milliseconds(0)}}}),
    [](const auto& test) { return std::string(test.param.label); });

// A busy server's Retry-After asks for patience with that server: the mirror is asked after the
// first wait, and the server itself, when it is the only address, as long as it asked.
TEST(MirrorRotation, TheWaitAServerAskedForIsThatServersOwn) {
    TransferRequest request;
    request.url = address_of('a');
    request.attempts = 5;
    for (const bool with_mirror : {true, false}) {
        request.mirrors.clear();
        if (with_mirror) {
            request.mirrors.push_back(address_of('b'));
        }
        MirrorRotation rotation(request);
        TryCount count{rotation.tries(), 0, 0};
        const NextTry next = rotation.after_failure(BUSY, 0, false, 30, FIRST_WAIT, count);
        EXPECT_EQ(next.wait, with_mirror ? FIRST_WAIT : milliseconds(30000)) << with_mirror;
        EXPECT_EQ(rotation.address(), address_of(with_mirror ? 'b' : 'a'));
        EXPECT_EQ(rotation.moved(), with_mirror);
    }
}

TEST(MirrorRotation, NamesTheAddressInTheLogOnlyWithMirrors) {
    TransferRequest request;
    request.url = address_of('a');
    EXPECT_EQ(MirrorRotation(request).from_text(request.url), "");
    request.mirrors = {address_of('b'), address_of('a'), ""};
    const MirrorRotation rotation(request);
    EXPECT_EQ(rotation.from_text(address_of('b')), " from https://b.example/x.zip");
    EXPECT_EQ(rotation.tries(), 2) << "the main address given again as a mirror is one address";
}

TEST(MirrorRotation, StartingAtTheAddressThatServedTurnsTheAddressesRound) {
    TransferRequest request;
    request.url = address_of('a');
    request.mirrors = {address_of('b'), address_of('c')};
    request.validator = "\"a-version\"";
    const TransferRequest turned = starting_at(request, address_of('b'), "\"b-version\"");
    EXPECT_EQ(turned.url, address_of('b'));
    EXPECT_THAT(turned.mirrors, ElementsAre(address_of('c'), address_of('a')));
    EXPECT_EQ(turned.validator, "\"b-version\"");

    const TransferRequest unknown = starting_at(request, address_of('z'), "\"z-version\"");
    EXPECT_EQ(unknown.url, request.url);
    EXPECT_EQ(unknown.mirrors, request.mirrors);
    EXPECT_EQ(unknown.validator, "") << "a version the first address did not name";
}

}  // namespace
}  // namespace vireth
