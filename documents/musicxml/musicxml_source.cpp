// Reading the MusicXML text of a plain or compressed (.mxl) file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <zip.h>
#include <pugixml.hpp>

#include "documents/scorefile/input_file.h"
#include "musicxml_import.h"

namespace musicxml {

namespace {

// The zip local file header signature; ReadMusicXmlFile treats any file whose first four bytes
// equal these four characters as an archive.
const char kZipSignature[] = "PK\x03\x04";
// The member read first from every archive; the score's own member is found only through the
// rootfile it names.
const char kContainerPath[] = "META-INF/container.xml";

// Owns the open archive; zip_discard closes it without writing anything back, which fits an
// archive opened read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One member of the archive as text; false with the reason.
bool ReadMember(zip_t* archive, const std::string& name, std::string& text, std::string& reason) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // zip_stat reports the uncompressed size before anything is decompressed, so an oversized
    // member is refused without being read.
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0) {
        reason = "\"" + name + "\" is not in the archive";
        return false;
    }
    // A size libzip cannot report is refused along with one over the limit, because the buffer
    // below is sized from it.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxMemberBytes) {
        reason = "\"" + name + "\" decompresses to more than 256 MB";
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive, name.c_str(), 0));
    if (!file) {
        reason = "\"" + name + "\" cannot be read: " + zip_strerror(archive);
        return false;
    }
    // The buffer takes the declared size and is filled by one read; an empty member skips the read
    // and gives empty text.
    text.assign(static_cast<size_t>(stat.size), '\0');
    zip_int64_t got = text.empty() ? 0 : zip_fread(file.get(), &text[0], stat.size);
    // The checksum is tested when the member's end is read: one read past
    // the declared size must find that end, and no more bytes.
    char past = 0;
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size || zip_fread(file.get(), &past, 1) != 0) {
        zip_error_t* zipError = zip_file_get_error(file.get());
        reason = "\"" + name + "\" cannot be read: the archive is damaged";
        // libzip's own message is added only when the member carries an error code; a short or
        // overlong read alone leaves the plain reason.
        if (zip_error_code_zip(zipError) != ZIP_ER_OK) reason += std::string(" (") + zip_error_strerror(zipError) + ")";
        return false;
    }
    return true;
}

// The root file that the container names: the first <rootfile> with a
// full-path.
bool RootFilePath(const std::string& container, std::string& path, std::string& reason) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(container.data(), container.size());
    if (!parsed) {
        reason = std::string(kContainerPath) + " is not well-formed XML: " + parsed.description();
        return false;
    }
    // Rootfiles with no full-path or an empty one are skipped; the first non-empty path wins even
    // when more follow.
    for (pugi::xml_node rootfile : document.child("container").child("rootfiles").children("rootfile")) {
        path = rootfile.attribute("full-path").as_string();
        if (!path.empty()) return true;
    }
    reason = std::string(kContainerPath) + " names no root file";
    return false;
}

bool ReadCompressed(const std::string& path, std::string& xml, std::string& error) {
    int code = 0;
    // On failure zip_open leaves only a numeric code, which becomes text through a temporary
    // zip_error_t that is then released.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = path + ": not a readable compressed MusicXML file: " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    std::string container, rootPath, reason;
    // Checked apart from ReadMember so that an archive lacking the container gets its own message
    // instead of a generic "not in the archive".
    if (zip_name_locate(archive.get(), kContainerPath, 0) < 0) {
        error = path + ": a compressed MusicXML file without " + kContainerPath;
        return false;
    }
    // The three steps run in order and stop at the first failure, which leaves its message in
    // `reason`; the root path is used as a member name exactly as the container writes it.
    if (!ReadMember(archive.get(), kContainerPath, container, reason) || !RootFilePath(container, rootPath, reason) ||
        !ReadMember(archive.get(), rootPath, xml, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool ReadMusicXmlFile(const std::string& path, std::string& xml, std::string& error) {
    std::ifstream file;
    if (!scorefile::OpenInputFile(path, file, error)) return false;
    // The size comes from seeking to the end; tellg answers -1 when that fails, reported as an
    // unreadable file.
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxScoreBytes) {
        error = path + (size < 0 ? ": cannot read the file" : ": larger than 512 MB");
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    file.seekg(0);
    // A zero-length file skips the read and is then refused as empty just below.
    if (size > 0 && !file.read(&text[0], size)) {
        error = path + ": cannot read the file";
        return false;
    }
    if (text.empty()) {
        error = path + ": the file is empty, not a MusicXML score";
        return false;
    }
    // ReadCompressed reopens the file by its path through libzip, so the bytes already read here
    // are dropped.
    if (text.compare(0, 4, kZipSignature) == 0) return ReadCompressed(path, xml, error);
    xml = std::move(text);
    return true;
}

}  // namespace musicxml
