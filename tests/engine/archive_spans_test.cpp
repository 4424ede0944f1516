// Which bytes of an archive on the server a repair or an update asks for: each wanted entry's
// piece, and the pieces that lie within the merge gap of each other gathered into one request.

#include "engine/transfer/archive_spans.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/zip/extraction_failure.h"

namespace vireth {
namespace {

// Large enough that no piece is cut short by the most a header can add.
constexpr std::uint64_t LARGE = std::uint64_t{1} << 30;

struct EntryAt {
    std::uint64_t local_header_offset;
    std::uint64_t compressed_size;
};

// first, end (exclusive), members (indexes into the wanted list)
using Span = std::tuple<std::uint64_t, std::uint64_t, std::vector<std::size_t>>;

struct SpanCase {
    const char* label;
    std::vector<EntryAt> entries;
    std::uint64_t directory_offset;
    std::vector<std::size_t> wanted;
    std::vector<Span> spans;
};

std::ostream& operator<<(std::ostream& stream, const SpanCase& c) {
    return stream << c.label;
}

ZipDirectory directory_of(const std::vector<EntryAt>& entries, std::uint64_t directory_offset) {
    ZipDirectory directory;
    directory.offset = directory_offset;
    for (const EntryAt& at : entries) {
        ZipEntry entry;
        entry.name = "entry" + std::to_string(directory.entries.size());
        entry.local_header_offset = at.local_header_offset;
        entry.compressed_size = at.compressed_size;
        directory.entries.push_back(entry);
    }
    return directory;
}

class RemoteArchiveSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(RemoteArchiveSpans, GatherThePiecesWithinTheGapIntoOneRequest) {
    const SpanCase& c = GetParam();
    std::vector<Span> spans;
    for (const ArchiveSpan& span :
         spans_of(directory_of(c.entries, c.directory_offset), c.wanted)) {
        spans.emplace_back(span.first, span.end, span.members);
    }
    EXPECT_EQ(spans, c.spans);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, RemoteArchiveSpans,
    ::testing::Values(
        SpanCase{"OneEntry", {{0, LARGE}}, 5000, {0}, {Span{0, 5000, {0}}}},
        SpanCase{"Adjacent", {{0, LARGE}, {1000, LARGE}}, 2000, {0, 1}, {Span{0, 2000, {0, 1}}}},
        // The unwanted entry between the two comes along: cheaper than a second request.
        SpanCase{"WithinTheGap",
                 {{0, LARGE}, {1000, LARGE}, {1000 + MERGE_GAP, LARGE}},
                 1500 + MERGE_GAP,
                 {0, 2},
                 {Span{0, 1500 + MERGE_GAP, {0, 1}}}},
        SpanCase{"JustPastTheGap",
                 {{0, LARGE}, {1000, LARGE}, {1001 + MERGE_GAP, LARGE}},
                 1501 + MERGE_GAP,
                 {0, 2},
                 {Span{0, 1000, {0}}, Span{1001 + MERGE_GAP, 1501 + MERGE_GAP, {1}}}},
        // Two records that name one local header: the shorter piece lies inside the longer,
        // and the span keeps the longer one's end whichever comes first.
        SpanCase{"Overlapping",
                 {{0, LARGE}, {0, 100}, {400000, LARGE}},
                 500000,
                 {0, 1},
                 {Span{0, 400000, {0, 1}}}},
        SpanCase{"UnsortedInput",
                 {{0, LARGE}, {1000, LARGE}, {2000, LARGE}, {200000, LARGE}},
                 300000,
                 {3, 0, 1},
                 {Span{0, 2000, {1, 2}}, Span{200000, 300000, {0}}}},
        // An entry ends where its header and data can end at most; the writer's gap after it
        // is not fetched unless the next piece lies within the merge gap.
        SpanCase{"AGapTheWriterLeft",
                 {{0, 100}, {300000, LARGE}},
                 400000,
                 {0, 1},
                 {Span{0, 100 + MAX_ENTRY_OVERHEAD, {0}}, Span{300000, 400000, {1}}}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(RemoteArchiveSpansOfAHostileDirectory, RefuseAnEntryThatLiesOutsideTheArchive) {
    const ZipDirectory directory = directory_of({{0, LARGE}, {5000, LARGE}}, 5000);
    EXPECT_THROW(spans_of(directory, {1}), ExtractionFailure);
}

}  // namespace
}  // namespace vireth
