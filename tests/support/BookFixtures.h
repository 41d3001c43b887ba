#pragma once
// FictionBooks and comic book archives built by the tests themselves: archives written with
// libarchive (zip, tar, 7z; no free tool here writes rar), FB2 text, and picture headers.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;

// The bytes of an archive of the files, in their order, as format ("zip", "tar" or "7z")
// writes them. A name ending in "@" is stored as a symbolic link to the file's text.
inline std::string ArchiveBytes(const std::string& format, const ArchiveFiles& files)
{
    archive* writer = archive_write_new();
    if (format == "zip")
        archive_write_set_format_zip(writer);
    else if (format == "7z")
        archive_write_set_format_7zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    // Room for every file stored as it is, with the archive's own records.
    std::size_t room = 1u << 20;
    for (const auto& file : files)
        room += file.first.size() + file.second.size() + 1024;
    std::string bytes(room, '\0');
    std::size_t used = 0;
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    for (const auto& [name, data] : files) {
        archive_entry* entry = archive_entry_new();
        const bool link = !name.empty() && name.back() == '@';
        archive_entry_set_pathname(entry, (link ? name.substr(0, name.size() - 1) : name).c_str());
        archive_entry_set_perm(entry, 0644);
        if (link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, data.c_str());
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        }
        archive_write_header(writer, entry);
        if (!link)
            archive_write_data(writer, data.data(), data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

inline void AppendBig32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

// A PNG's signature and header chunk: enough to be sized, nothing to draw.
inline std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1A\n", 8);
    AppendBig32(png, 13);
    png += "IHDR";
    AppendBig32(png, width);
    AppendBig32(png, height);
    png += std::string("\x08\x02\x00\x00\x00", 5);
    AppendBig32(png, 0); // the checksum, which sizing does not read
    return png;
}

inline std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            bits |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[bits >> 18 & 63];
        out += kDigits[bits >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[bits >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[bits & 63] : '=';
        if (i % 57 == 54)
            out += '\n'; // lines as FB2 writers break them
    }
    return out;
}

// A FictionBook with bodyXml as its main body's content, the notes body first (the document
// puts it last), and the pictures as its binaries by id.
inline std::string Fb2(const std::string& bodyXml, const ArchiveFiles& pictures = {}, const std::string& title = "A Small Story")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
                      "<description><title-info><genre>prose</genre><author><first-name>Jane</first-name>"
                      "<last-name>Doe</last-name></author><book-title>"
                      + title + "</book-title><lang>en</lang></title-info></description>"
                                "<body name=\"notes\"><section id=\"n1\"><title><p>1</p></title><p>THE NOTE</p></section></body>"
                                "<body>"
                      + bodyXml + "</body>";
    for (const auto& [id, bytes] : pictures)
        xml += "<binary id=\"" + id + "\" content-type=\"image/png\">" + Base64(bytes) + "</binary>";
    return xml + "</FictionBook>";
}

// A body of every kind of part: a titled book with an epigraph, a section with a picture, a
// poem and a note, and a nested section.
inline std::string Fb2Body()
{
    return "<title><p>THE BOOK</p></title>"
           "<epigraph><p>AN EPIGRAPH</p><text-author>SOMEONE</text-author></epigraph>"
           "<section id=\"s1\"><title><p>CHAPTER ONE</p><p>SUBTITLE LINE</p></title>"
           "<p>First <emphasis>words</emphasis> and a note<a l:href=\"#n1\" type=\"note\">[1]</a>.</p>"
           "<image l:href=\"#pic.png\"/>"
           "<poem><stanza><v>LINE ONE</v><v>LINE TWO</v></stanza></poem>"
           "<section><title><p>INNER</p></title><p>Inner text.</p></section>"
           "</section>";
}
