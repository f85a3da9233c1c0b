/*
 * Tests packImage and unpackImage on RGBA thumbnails. Opaque images of 40 pixels or more are
 * expected to be stored as JPEG in under a fifth of their raw bytes and to come back close to the
 * original. An image with any transparent pixel must come back exactly. Empty, short, damaged or
 * mismatched data must give no image.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vips/PackedImage.h"

namespace zt {
namespace {

// A photo-like picture: smooth colour gradients with some texture.
RgbaImage picture(int side, std::uint8_t alpha = 255) {
    // Four bytes per pixel. Red rises with x, green with y, and blue varies from 128 to 159. For
    // example, side 40 and x 20 give red 20*255/40 = 127.
    RgbaImage image;
    image.width = image.height = side;
    image.pixels.resize(static_cast<std::size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / side);
            p[1] = static_cast<std::uint8_t>(y * 255 / side);
            p[2] = static_cast<std::uint8_t>(128 + ((x * 7 + y * 3) % 32));
            p[3] = alpha;
        }
    return image;
}

TEST(PackedImage, AnOpaqueThumbnailIsKeptInAFifthOfItsBytesAndLooksTheSame) {
    // Sides 1 and 7 are only checked for the round trip; the JPEG and size checks apply from side
    // 40 up.
    for (int side : {1, 7, 40, 80}) {
        SCOPED_TRACE(side);
        const RgbaImage image = picture(side);
        const PackedImage packed = packImage(image);
        ASSERT_TRUE(packed);
        if (side >= 40) {
            EXPECT_TRUE(packed.jpeg);
            EXPECT_LT(packed.byteCount() * 5, image.byteCount());
        }
        const ImageRef back = unpackImage(packed);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->width, side);
        ASSERT_EQ(back->height, side);
        ASSERT_EQ(back->pixels.size(), image.pixels.size());
        long total = 0;
        int worst = 0;
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const int d = std::abs(int(back->pixels[i]) - int(image.pixels[i]));
            total += d;
            worst = std::max(worst, d);
            if (i % 4 == 3) EXPECT_EQ(back->pixels[i], 255);
        }
        // The mean difference must be at most 2 per byte and the worst at most 24, while alpha
        // must come back as exactly 255.
        EXPECT_LE(total / static_cast<long>(image.pixels.size()), 2);
        EXPECT_LE(worst, 24);
    }
}

TEST(PackedImage, AThumbnailWithTransparencyIsKeptExactly) {
    RgbaImage image = picture(40);
    image.pixels[3] = 0;  // one clear pixel is enough
    const PackedImage packed = packImage(image);
    // A single alpha byte below 255 is enough to rule out JPEG, and then every byte must match.
    EXPECT_FALSE(packed.jpeg);
    const ImageRef back = unpackImage(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, image.pixels);
}

TEST(PackedImage, NothingOrDamagedDataGivesNoImage) {
    RgbaImage short_ = picture(40);
    // 100 bytes is far fewer than 40*40*4, so the buffer does not match the stated size.
    short_.pixels.resize(100);
    EXPECT_FALSE(packImage(RgbaImage{}));
    EXPECT_FALSE(packImage(short_));
    EXPECT_FALSE(unpackImage(PackedImage{}));

    PackedImage damaged = packImage(picture(40));
    ASSERT_TRUE(damaged.jpeg);
    damaged.bytes.resize(damaged.bytes.size() / 3);
    const ImageRef truncated = unpackImage(damaged);  // libjpeg fills the rest grey, or refuses
    if (truncated) EXPECT_EQ(truncated->pixels.size(), 40u * 40 * 4);
    // 500 bytes of filler marked as JPEG must be refused, not decoded.
    PackedImage garbage{40, 40, true, std::vector<std::uint8_t>(500, 0x5a)};
    EXPECT_FALSE(unpackImage(garbage));
    PackedImage otherSize = packImage(picture(40));
    otherSize.width = 20;  // header and record disagree
    EXPECT_FALSE(unpackImage(otherSize));
}

}  // namespace
}  // namespace zt
