#pragma once
// The floor of every JPEG thumbnail: a bare libjpeg decode of the file to RGBA
// rows at the scale the thumbnail path picks for `side` (the strongest
// reduction leaving the shorter side at least side long), nothing kept.
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zt::bench {

inline bool bareJpegDecode(const std::filesystem::path& file, int side) {
    std::FILE* in = std::fopen(file.c_str(), "rbe");
    if (!in) return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    for (unsigned denominator : {8u, 4u, 2u, 1u}) {
        info.scale_num = 1;
        info.scale_denom = denominator;
        jpeg_calc_output_dimensions(&info);
        if (static_cast<int>(std::min(info.output_width, info.output_height)) >= side) break;
    }
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * 4);
    JSAMPROW out = row.data();
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, &out, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return true;
}

}  // namespace zt::bench
