// The kit's own promises: stored zlib streams that zlib inflates, and the layouts that tests rely on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/qelkit.h"

namespace {

using qelkit::Get32;
using qelkit::Image;

Image Inflate(const std::uint8_t* stream, std::size_t size, std::size_t expected) {
    // The 16 spare bytes let a stream that yields slightly too much show up as a longer result,
    // and keep the buffer from being empty when nothing is expected.
    Image out(expected + 16);
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, stream, static_cast<uLong>(size));
    EXPECT_EQ(Z_OK, status);
    // uncompress has replaced length with the number of bytes written; after a failure the result
    // is empty.
    out.resize(status == Z_OK ? length : 0);
    return out;
}

TEST(Kit, StoredStreamsInflate) {
    // Empty, one block, a block exactly full, one byte into a second block, many blocks.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{300001}}) {
        SCOPED_TRACE(size);
        Image data(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The product repeats after 256 bytes. The added i >> 9 shifts the pattern every 512
            // bytes, so byte 0 is 0 and byte 512 is 1, and a lost or misplaced piece shows.
            data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
        }
        const Image stream = qelkit::ZlibStored(data.data(), data.size());
        ASSERT_GE(stream.size(), 2u);
        // A zlib header read as one big-endian number must divide by 31: 0x7801 is 30721, or 31 *
        // 991.
        EXPECT_EQ(0x78, stream[0]);
        EXPECT_EQ(0x01, stream[1]);
        EXPECT_EQ(data, Inflate(stream.data(), stream.size(), size));
        // The inner call returns zlib's starting value 1, which is also the checksum of no bytes.
        EXPECT_EQ(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(size)),
                  qelkit::Adler32(data.data(), data.size()));
    }
}

TEST(Kit, CompressedArchiveHoldsThePlainOne) {
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(4096);
    const Image plain = qelkit::BuildTex(spec).bytes;
    ASSERT_GT(plain.size(), 65535u) << "want several stored blocks";
    const Image archive = qelkit::BuildCompressedTex(plain);
    ASSERT_GT(archive.size(), 8u);
    EXPECT_EQ(0x51454C5Au, Get32(archive, 0));
    EXPECT_EQ(plain.size(), Get32(archive, 4));
    // The stream starts at byte 8, behind the two header words checked above.
    EXPECT_EQ(plain, Inflate(archive.data() + 8, archive.size() - 8, plain.size()));
}

TEST(Kit, RelocationTableAsRequested) {
    qelkit::MdlSpec spec;
    const qelkit::MdlImage bare = qelkit::BuildMdl(spec);
    EXPECT_EQ(bare.layout.realRelocations, bare.layout.relocationCount);
    EXPECT_EQ(0u, bare.layout.padArea);

    // Asking for more entries than there are real ones makes the builder pad the table.
    spec.relocationEntries = bare.layout.realRelocations + 50;
    const qelkit::MdlImage padded = qelkit::BuildMdl(spec);
    const qelkit::MdlLayout& l = padded.layout;
    EXPECT_EQ(spec.relocationEntries, l.relocationCount);
    EXPECT_EQ(l.relocationCount, Get32(padded.bytes, 20));
    EXPECT_EQ(l.relocationTable, Get32(padded.bytes, 12));
    // Entries take 4 bytes, so the last of 200 would lie at the table's offset + 796. Its value is
    // the highest a 4-byte field in front of the table can have.
    EXPECT_EQ(l.relocationTable - 4, Get32(padded.bytes, l.relocationTable + 4 * (l.relocationCount - 1)));

    // The builder lists the offset fields it wrote, e.g. the model list head and the root link.
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < l.relocationCount; ++i) {
        entries.push_back(Get32(padded.bytes, l.relocationTable + 4 * i));
    }
    EXPECT_EQ(32u, entries[0]);
    EXPECT_EQ(36u, entries[1]);
    // The root link is the first field of the model record, so its offset is the record's own.
    EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), l.modelRecord));
}

TEST(Kit, FillToSizeIsExact) {
    // Divided by 8 these leave 0, 1 and 7, so the remainder that no further entry can use is tried
    // at none, at its smallest and at its largest.
    for (const std::uint32_t target : {100000u, 100001u, 100007u}) {
        qelkit::MdlSpec spec;
        spec.fillToSize = target;
        const qelkit::MdlImage built = qelkit::BuildMdl(spec);
        EXPECT_EQ(target, built.bytes.size());
        EXPECT_EQ(target, Get32(built.bytes, 8));
        // The table ends where the trailing bytes begin, and fewer than one entry's 8 bytes are left.
        EXPECT_EQ(built.layout.relocationTable + 4 * built.layout.relocationCount, built.layout.trailing);
        EXPECT_LT(target - built.layout.trailing, 8u);
    }
}

}  // namespace
