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
// its indices, the region's size or the transparent entries change. The frame is composed row by
// row, and once the layer under the OSD (background, video picture, window) has stayed the same
// for two compositions its rows with the graphics plane over them are kept too: a row serves
// again while that layer, the graphics plane's control block and palette and the row's indices
// are the same. While the still plane shows, every row is composed each time; the cursor goes over
// the rows last and is never kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
    Display(const VideoDecoder &video, const VideoEncoders &encoders);
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    /// The picture on the TV at this moment.
    Image capture() const;
    /// The same into `image`, whose buffer serves again when it has the size already.
    void capture(Image &image) const;
    /// The picture that the graphics and cursor planes lie over: background, video and still.
    Image capture_under_osd() const;
    /// The same into `image`, as capture(Image &) does.
    void capture_under_osd(Image &image) const;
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
        bool operator==(const Window &) const = default;
    };
    /// The still plane's pixels as a composition takes them; null while it shows none.
    struct Still;
    /// The graphics plane as the last composition took it.
    struct Graphics;

    Window video_window(const VideoDecoder::Picture &picture, unsigned width,
                        unsigned height) const;
    void capture(Image &image, bool with_osd) const;
    /// Background, video, still plane and, `with_osd`, the graphics plane, row by row.
    void compose(Image &image, bool with_osd) const;
    Still still_plane(unsigned width) const;
    /// The graphics plane's pixels now, null while it shows none; `same` tells whether its control
    /// block and palette are those of the last composition.
    const uint8_t *take_graphics(unsigned width, unsigned height, bool &same) const;
    /// Whether row `j` of the graphics plane has the indices of the last composition; keeps them.
    bool graphics_row_same(unsigned j, const uint8_t *row) const;
    void blend_graphics_row(unsigned j, const uint8_t *row, uint8_t *out) const;
    void compose_cursor(Image &image) const;
    /// The picture's pixels in R, G, B, rows of `picture.width`, converted when they changed.
    const uint8_t *converted(const VideoDecoder::Picture &picture) const;

    /// The last picture converted: its luma and chroma bytes as they were, and its R, G, B.
    struct Converted {
        unsigned width = 0;
        unsigned lines = 0;
        uint64_t generation = 0; ///< counts the conversions
        std::vector<uint8_t> source;
        std::vector<uint8_t> rgb;
    };

    /// What lies under the OSD planes: where the video plane shows which converted picture, over
    /// which background.
    struct Under {
        Window window{};
        uint32_t background = 0; ///< R, G, B in the low three bytes
        uint64_t picture = 0;    ///< the conversion's generation, 0 without video
        unsigned height = 0;
        bool operator==(const Under &) const = default;
    };

    /// Rows of the frame as composed over `under`, before the cursor.
    struct Composed {
        Under under;
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> kept; ///< of each row, 1 where `rgb` holds it
    };

    const VideoDecoder &video_;
    const VideoEncoders &encoders_;
    mutable Converted converted_;
    mutable Composed composed_;
    const std::unique_ptr<Graphics> graphics_;
};

} // namespace sim
