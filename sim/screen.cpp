// Screenshots as PNG files, through libpng.
#include "sim/screen.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/core/format.h"

namespace sim
{

namespace
{

// Writes pictures as PNG to a file or into memory, reads them back as packed 8-bit RGB, and cuts
// out or compares rectangles of them. Both writers go through encode and differ in the callbacks
// that take the bytes. An error inside libpng becomes an exception in on_png_error, which finds
// the picture's name through the error pointer set when the struct was made. The catch blocks in
// encode and read_png then free the libpng structs and pass the exception on.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that its error handler does not return. Throwing leaves the failing call for the
// catch block around it; for a.png the text is "a.png: " and libpng's message.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    throw std::runtime_error(*static_cast<std::string *>(png_get_error_ptr(png)) + ": " + message);
}

// Given no handler, libpng prints warnings to stderr; this one drops them.
void on_png_warning(png_structp, png_const_charp) {}

} // namespace

namespace
{

/// Writes the image through libpng to `out`, which takes the bytes.
void encode(const Image &image, std::string &name, void *out, png_rw_ptr write, png_flush_ptr flush)
{
    // libpng keeps only the address of name, so the string must outlive png.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &name, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info is also null when png could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error(name + ": out of memory");
    }
    try {
        png_set_write_fn(png, out, write, flush);
        // Level 1 is zlib's fastest; it costs file size, not picture quality.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (unsigned y = 0; y < image.height; ++y)
            png_write_row(png, image.pixel(0, y));
        png_write_end(png, nullptr);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
}

} // namespace

void write_png(const std::filesystem::path &file, const Image &image)
{
    std::string name = file.string();
    const auto failed = [&name](int error) {
        return std::runtime_error(name + ": cannot be written: " + std::strerror(error));
    };
    // Written beside and renamed when whole, so that whoever waits for the file (a script, a
    // viewer) never reads half a picture, and a failed write leaves no broken file behind.
    const std::string draft = name + ".part";
    File out(std::fopen(draft.c_str(), "wb"));
    if (!out)
        throw failed(errno);
    // Removes the draft when an exception leaves the function. It is set up after the open
    // succeeded, so a failed open removes nothing.
    struct Discard {
        const std::string *draft;
        ~Discard()
        {
            if (draft)
                std::remove(draft->c_str());
        }
    } discard{&draft};
    encode(
        image, name, out.get(),
        [](png_structp png, png_bytep data, size_t size) {
            if (std::fwrite(data, 1, size, static_cast<FILE *>(png_get_io_ptr(png))) != size) {
                // Saved at once, because building the message may change errno. png_error then
                // ends in on_png_error, which puts the file's name in front.
                const int error = errno;
                png_error(png, (std::string("cannot be written: ") + std::strerror(error)).c_str());
            }
        },
        [](png_structp png) { std::fflush(static_cast<FILE *>(png_get_io_ptr(png))); });
    // Pushes out what stdio still buffers, so that a late error such as a full disk shows before
    // the rename.
    if (std::fflush(out.get()) != 0)
        throw failed(errno);
    // release() gives up ownership, so FileCloser does not close the file a second time. The
    // rename runs only after a good close; until then an older file of that name stays as it was.
    if (std::fclose(out.release()) != 0 || std::rename(draft.c_str(), name.c_str()) != 0)
        throw failed(errno);
    discard.draft = nullptr;
}

std::string encode_png(const Image &image)
{
    std::string name = "the live picture", bytes;
    encode(
        image, name, &bytes,
        [](png_structp png, png_bytep data, size_t size) {
            static_cast<std::string *>(png_get_io_ptr(png))
                ->append(reinterpret_cast<const char *>(data), size);
        },
        [](png_structp) {});
    return bytes;
}

Image read_png(const std::filesystem::path &file)
{
    std::string name = file.string();
    File in(std::fopen(name.c_str(), "rb"));
    if (!in)
        throw std::runtime_error(name + ": cannot be read");
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &name, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error(name + ": out of memory");
    }
    Image image;
    try {
        png_init_io(png, in.get());
        png_read_info(png, info);
        // Whatever the file holds becomes 8-bit R, G, B.
        png_set_expand(png);
        png_set_strip_16(png);
        // Expanding turns a transparency chunk into an alpha channel, so this matters for palette
        // files too.
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        // Has to follow the conversions above: only then does png_get_rowbytes give the size of a
        // converted row.
        png_read_update_info(png, info);
        image.width = png_get_image_width(png, info);
        image.height = png_get_image_height(png, info);
        // The rows are read straight into rgb at a stride of width * 3, so a longer row would run
        // over into the next.
        if (png_get_rowbytes(png, info) != size_t(image.width) * 3)
            throw std::runtime_error(name + ": not a picture of R, G, B bytes");
        image.rgb.resize(size_t(image.width) * image.height * 3);
        for (unsigned y = 0; y < image.height; ++y)
            png_read_row(png, &image.rgb[size_t(y) * image.width * 3], nullptr);
        png_read_end(png, nullptr);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// On a 720x576 shot, x = 600 with width 0 gives a part 120 pixels wide. The rectangle is not
// checked here.
Image crop(const Image &shot, ScreenRect rect)
{
    Image part;
    part.width = rect.width ? rect.width : shot.width - rect.x;
    part.height = rect.height ? rect.height : shot.height - rect.y;
    part.rgb.reserve(size_t(part.width) * part.height * 3);
    for (unsigned y = 0; y < part.height; ++y) {
        const uint8_t *row = shot.pixel(rect.x, rect.y + y);
        part.rgb.insert(part.rgb.end(), row, row + size_t(part.width) * 3);
    }
    return part;
}

std::string compare_screen(const Image &shot, const Image &reference, ScreenRect rect,
                           unsigned tolerance)
{
    // A width of 0 is resolved only when x lies on the screen. Otherwise it stays 0 and the test
    // below reports the rectangle as outside.
    if (rect.width == 0 && rect.x < shot.width)
        rect.width = shot.width - rect.x;
    if (rect.height == 0 && rect.y < shot.height)
        rect.height = shot.height - rect.y;
    if (rect.x + rect.width > shot.width || rect.y + rect.height > shot.height || !rect.width ||
        !rect.height)
        return format("the rectangle lies outside the %ux%u screen", shot.width, shot.height);
    if (reference.width != rect.width || reference.height != rect.height)
        return format("the reference is %ux%u, the part of the screen %ux%u", reference.width,
                      reference.height, rect.width, rect.height);
    unsigned differing = 0;
    std::string first;
    for (unsigned y = 0; y < rect.height; ++y) {
        for (unsigned x = 0; x < rect.width; ++x) {
            const uint8_t *a = shot.pixel(rect.x + x, rect.y + y);
            const uint8_t *b = reference.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // The tolerance is inclusive: with 2, the bytes 100 and 102 match and 100 and 103
                // do not.
                if (unsigned(std::abs(a[c] - b[c])) > tolerance) {
                    if (differing++ == 0)
                        first = format(" first at (%u, %u): %u,%u,%u instead of %u,%u,%u",
                                       rect.x + x, rect.y + y, a[0], a[1], a[2], b[0], b[1], b[2]);
                    // A pixel counts once, however many of its three bytes differ.
                    break;
                }
            }
        }
    }
    return differing ? format("%u pixels differ;", differing) + first : std::string();
}

} // namespace sim
