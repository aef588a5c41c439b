// What the TV shows: the video unit's planes composed as the video encoder sends them.
//
// Composed when read, bottom to top: the Display Mode background; the video plane (while Video
// Control 0x8 is set and Display Control's top byte is 0xFF), scaled and cropped by the window
// registers while Display Mode bits 2-3 are set, and letterboxed (3/4 of the height, centred) while
// bit 1 is set and the picture's sequence header says 16:9; the still plane; the graphics plane
// (formats 0 and 32, 8 bits per pixel, blended by each palette entry's alpha); the cursor plane
// (4 bits per pixel, high nibble left). A plane shows the region whose addresses it took at its
// last load, placed by the x, y, width and height of that region's control block. The size is 720
// by the encoder's standard, 576 or 480 lines; the picture is black while the encoder's outputs are
// off and 75% colour bars while it sends them.
//
// How the open points were read: colours in Y, Cb, Cr are converted to R, G, B as ITU-R BT.601
// studio range; a background chroma nibble n is the byte n * 16; the window's source x is
// (720 - source width) / 2 - Crop Offset x, likewise y; a window with a size of 0 shows no video.
// Not modelled: interlace, anti-flicker, the plane levels and the cursor attributes.
//
// The video plane's picture is converted to R, G, B once and kept with a copy of the bytes it was
// converted from; a later composition takes the kept rows while the picture's bytes are the same.
// Likewise the places drawn in each row of the graphics plane (those of none of its transparent
// entries) are listed once and kept with a copy of the row's indices; a row is listed again when
// its indices, the region's size or the transparent entries change.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/chip/denc/video_encoders.h"
#include "platform/chip/video/video_decoder.h"

namespace sim
{

/// Rows of R, G, B bytes.
struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t *pixel(unsigned x, unsigned y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

class Display
{
public:
    Display(const VideoDecoder &video, const VideoEncoders &encoders)
        : video_(video), encoders_(encoders)
    {
    }

    /// The picture on the TV at this moment.
    Image capture() const;
    /// The same into `image`, whose buffer serves again when it has the size already.
    void capture(Image &image) const;
    /// The picture that the graphics and cursor planes lie over: background, video and still.
    Image capture_under_osd() const;
    /// Whether the video plane's picture or the colour bars show at this pixel under the
    /// graphics plane, rather than the background or black.
    bool shows_picture(unsigned x, unsigned y) const;
    /// Whether the still plane shows at this pixel.
    bool shows_still(unsigned x, unsigned y) const;

private:
    /// The part of the picture the video plane shows, and where: source and destination
    /// rectangles, all 0 while it shows none.
    struct Window {
        int sx, sy, sw, sh, dx, dy, dw, dh;
    };
    Window video_window(const VideoDecoder::Picture &picture, unsigned width,
                        unsigned height) const;
    void capture(Image &image, bool with_osd) const;
    void paint_background(Image &image, unsigned from_row) const;
    /// The background, and over it the video plane.
    void compose_video(Image &image) const;
    void compose_still(Image &image) const;
    void compose_palette_plane(Image &image, VideoDecoder::Plane plane) const;
    /// The picture's pixels in R, G, B, rows of `picture.width`, converted when they changed.
    const uint8_t *converted(const VideoDecoder::Picture &picture) const;

    /// The last picture converted: its luma and chroma bytes as they were, and its R, G, B.
    struct Converted {
        unsigned width = 0;
        unsigned lines = 0;
        std::vector<uint8_t> source;
        std::vector<uint8_t> rgb;
    };

    /// The graphics plane's drawn places in whole blocks of 16 pixels of each shown row, with a
    /// copy of the indices they were listed from and of the transparent entries they were listed
    /// for.
    struct Listed {
        static constexpr unsigned ROW_ROOM = VideoDecoder::SCREEN_WIDTH + 8;
        unsigned width = 0; ///< pixels listed of each row, a multiple of 16
        unsigned rows = 0;
        unsigned clear_count = 0;
        std::array<uint8_t, 4> clear{};
        std::vector<uint8_t> indices;
        std::vector<uint16_t> counts;
        std::vector<uint16_t> drawn; ///< rows of ROW_ROOM places
    };

    const VideoDecoder &video_;
    const VideoEncoders &encoders_;
    mutable Converted converted_;
    mutable Listed listed_;
};

} // namespace sim
