/*
 * Turns an RGBA image into a PackedImage and back with libjpeg. packImage encodes an opaque image
 * as a JPEG without chroma subsampling and keeps it only when it is smaller than the raw pixels;
 * otherwise it stores the pixels themselves. unpackImage reverses whichever form was chosen. Both
 * directions send libjpeg's fatal errors through a setjmp/longjmp pair, so a failure returns false
 * rather than ending the process.
 */
#include "platform/vips/PackedImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace zt {

namespace {

// High enough that a thumbnail drawn several times its size shows no blocks;
// colour is kept at full resolution, as the eye sees it at that scale.
constexpr int kQuality = 92;

// pub must stay the first member: jumpBack casts the jpeg_error_mgr pointer that libjpeg hands it
// back to this whole struct to reach jump.
struct JumpOnError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in encode or decode, which
// then returns false.
void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpOnError*>(info->err)->jump, 1); }
void quiet(j_common_ptr) {}

void useErrors(JumpOnError& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpBack;
    errors.pub.output_message = quiet;
}

// Reads only every fourth byte, the alpha. An image with no pixels counts as opaque.
bool opaque(const RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return false;
    return true;
}

PackedImage plain(const RgbaImage& image) {
    // A copy of the pixels with jpeg false; shrink_to_fit drops any spare capacity from the stored
    // copy.
    PackedImage packed{image.width, image.height, false, image.pixels};
    packed.bytes.shrink_to_fit();
    return packed;
}

// Separate from the callers so that nothing of theirs lives across setjmp.
bool encode(const RgbaImage& image, std::vector<JSAMPLE>& row, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info{};
    JumpOnError errors;
    info.err = &errors.pub;
    useErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    info.optimize_coding = TRUE;  // tables fitted to the picture: no generic ones in each
    // Sampling factor 1 on every component keeps chroma at full resolution instead of the
    // subsampled default.
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Only the RGB bytes of each pixel go into the row; packImage sends only opaque images
        // here, so no alpha is lost.
        const std::uint8_t* from = image.pixels.data() + static_cast<std::size_t>(info.next_scanline) * image.bytesPerLine();
        for (int x = 0; x < image.width; ++x) {
            row[static_cast<std::size_t>(x) * 3] = from[x * 4];
            row[static_cast<std::size_t>(x) * 3 + 1] = from[x * 4 + 1];
            row[static_cast<std::size_t>(x) * 3 + 2] = from[x * 4 + 2];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool decode(const PackedImage& packed, RgbaImage& image) {
    jpeg_decompress_struct info{};
    JumpOnError errors;
    info.err = &errors.pub;
    useErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, packed.bytes.data(), static_cast<unsigned long>(packed.bytes.size()));
    // The header must give the stored width and height, because each scanline is written into a
    // buffer sized from them.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || static_cast<int>(info.image_width) != packed.width ||
        static_cast<int>(info.image_height) != packed.height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // libjpeg-turbo's RGBA output writes four bytes a pixel with alpha at 255, which matches the
    // RgbaImage layout.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * image.bytesPerLine()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

PackedImage packImage(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < image.byteCount() ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return {};
    if (!opaque(image)) return plain(image);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 3);
    const bool encoded = encode(image, row, &out, &size);
    // jpeg_mem_dest allocates the output with malloc, so it is freed with free whether or not
    // encoding succeeded.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(out, &std::free);
    // Kept as it is when the JPEG would not be the smaller.
    if (!encoded || size == 0 || size >= image.pixels.size()) return plain(image);
    return PackedImage{image.width, image.height, true, std::vector<std::uint8_t>(out, out + size)};
}

ImageRef unpackImage(const PackedImage& packed) {
    if (!packed || packed.width <= 0 || packed.height <= 0) return nullptr;
    auto image = std::make_shared<RgbaImage>();
    image->width = packed.width;
    image->height = packed.height;
    if (!packed.jpeg) {
        // A plain image must hold exactly four bytes a pixel; any other size is taken as damaged.
        if (packed.bytes.size() != static_cast<std::size_t>(packed.width) * packed.height * 4) return nullptr;
        image->pixels = packed.bytes;
        return image;
    }
    // Sized before decoding, because decode writes each scanline straight into it.
    image->pixels.resize(static_cast<std::size_t>(packed.width) * packed.height * 4);
    if (!decode(packed, *image)) return nullptr;
    return image;
}

}  // namespace zt
