// imgsign: makes the key pair of the image signature, signs software images and shows a signature.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tools/imgsign/signing.h"

namespace
{

const char USAGE[] =
    "usage: imgsign keygen KEY\n"
    "         makes a 512-bit RSA key (exponent 65537) in KEY and prints its modulus, the\n"
    "         STB_IMAGE_KEY setting of a build that takes images signed with it\n"
    "       imgsign sign [-k KEY] [-m MODEL] [-r LOWEST HIGHEST] IMAGE SIGNED\n"
    "         writes IMAGE followed by its 64-byte signature block to SIGNED; MODEL is 6\n"
    "         characters, LOWEST and HIGHEST 8 (the receiver's version, e.g. 20020101)\n"
    "       imgsign show [-k KEY] SIGNED\n"
    "         prints the fields of the signature block and whether the digest holds\n"
    "KEY defaults to the key the build made for itself (" STB_IMAGE_DEFAULT_KEY ").\n";

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_all(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot write " + path);
}

template <size_t N>
std::array<uint8_t, N> exact(const std::string &text, const char *what)
{
    if (text.size() != N)
        throw std::runtime_error(std::string(what) + " must be " + std::to_string(N) +
                                 " characters: " + text);
    std::array<uint8_t, N> bytes;
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

struct Options {
    std::string key = STB_IMAGE_DEFAULT_KEY;
    imgsign::Fields fields;
    std::vector<std::string> files;
};

Options parse(const std::vector<std::string> &args)
{
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto value = [&] {
            if (i + 1 >= args.size())
                throw std::runtime_error(args[i] + " needs a value");
            return args[++i];
        };
        if (args[i] == "-k") {
            options.key = value();
        } else if (args[i] == "-m") {
            options.fields.model = exact<6>(value(), "the model");
        } else if (args[i] == "-r") {
            const auto lowest = exact<8>(value(), "a version");
            const auto highest = exact<8>(value(), "a version");
            if (lowest > highest)
                throw std::runtime_error("the lowest version is above the highest");
            options.fields.range = {lowest, highest};
        } else {
            options.files.push_back(args[i]);
        }
    }
    if (options.key.empty())
        throw std::runtime_error("this build takes another key: give it with -k");
    return options;
}

std::string printable(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t byte : bytes)
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    return text;
}

int show(const imgsign::Key &key, const std::string &image)
{
    if (image.size() < 64)
        throw std::runtime_error("an image has at least 64 bytes");
    imgsign::Block signature;
    std::copy(image.end() - 64, image.end(), signature.begin());
    const auto plain = key.recover(signature);
    if (!plain) {
        std::cout << "signature: not made with this key\n";
        return 1;
    }
    const imgsign::Block &m = *plain;
    std::cout << "block: " << imgsign::hex(m) << "\n";
    imgsign::Block again = m;
    imgsign::set_check_bytes(again);
    bool good = again == m && m[0] == 0x3F;
    size_t at = 1;
    if (good && m[at] == 0x01) {
        std::cout << "model: " << printable({m.data() + at + 1, 6}) << "\n";
        at += 7;
    }
    if (good && m[at] == 0x02) {
        std::cout << "versions: " << printable({m.data() + at + 1, 8}) << " to "
                  << printable({m.data() + at + 9, 8}) << "\n";
        at += 17;
    }
    good = good && std::all_of(m.begin() + at, m.begin() + 42, [](uint8_t b) { return b == 0xFF; });
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.data());
    const imgsign::Digest digest = imgsign::sha1({bytes, image.size() - 64});
    const bool digest_holds = std::equal(digest.begin(), digest.end(), m.begin() + 42);
    std::cout << "framing: " << (good ? "good" : "bad") << "\n"
              << "digest: " << (digest_holds ? "good" : "bad") << "\n";
    return good && digest_holds ? 0 : 1;
}

int run(const std::vector<std::string> &args)
{
    if (args.size() == 2 && args[0] == "keygen") {
        const imgsign::Key key = imgsign::Key::generate();
        key.save(args[1]);
        std::cout << imgsign::hex(key.modulus()) << "\n";
        return 0;
    }
    if (args.empty() || (args[0] != "sign" && args[0] != "show"))
        throw std::invalid_argument("");
    const Options options = parse({args.begin() + 1, args.end()});
    const imgsign::Key key = imgsign::Key::load(options.key);
    if (args[0] == "sign" && options.files.size() == 2) {
        write_all(options.files[1],
                  imgsign::sign_image(read_all(options.files[0]), key, options.fields));
        return 0;
    }
    if (args[0] == "show" && options.files.size() == 1 && !options.fields.model &&
        !options.fields.range)
        return show(key, read_all(options.files[0]));
    throw std::invalid_argument("");
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run({argv + 1, argv + argc});
    } catch (const std::invalid_argument &) {
        std::cerr << USAGE;
    } catch (const std::exception &error) {
        std::cerr << "imgsign: " << error.what() << "\n";
    }
    return 2;
}
