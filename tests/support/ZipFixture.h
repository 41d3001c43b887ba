/*
 * Builds zip files for tests, from a plain list of name and text pairs up to a whole small EPUB.
 * WriteZip puts such a list on disk through libzip. ZipBytes wraps it for callers that want the
 * bytes, passing through a temporary file. SmallEpub only makes a list, whose markup comes from
 * ContainerXml and Chapter, so a test can change, drop or add entries before handing it to
 * WriteZip or ZipBytes.
 */
#pragma once
// Zip files and small EPUBs built by the tests themselves, with libzip.

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a zip of the entries (deflated, the order kept) to path; false on failure.
inline bool WriteZip(const std::string& path, const ZipEntries& entries)
{
    // libzip reads the buffers when the archive is closed, not when they are added, so entries
    // must stay unchanged until this function returns.
    int error = 0;
    // With ZIP_TRUNCATE a file already at path counts as empty, so none of its old entries end up
    // in the new zip.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip must not free memory that
        // belongs to the strings in entries.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        // Names as they are: a test may want one that is not a safe path.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // An added source belongs to the archive, but one that could not be added is still
            // ours to free. A name that occurs twice ends here too, since ZIP_FL_OVERWRITE is not
            // given.
            zip_source_free(source);
            // Drops the archive without writing anything to path.
            zip_discard(archive);
            return false;
        }
    }
    // Compressing and writing happen here, so a full disk or a missing folder may show only now.
    // For an empty list libzip writes no file by default.
    return zip_close(archive) == 0;
}

// The whole file as it is, zero bytes included. A file that cannot be opened gives an empty
// string, the same as an empty file.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The bytes of a zip of the entries.
inline std::string ZipBytes(const ZipEntries& entries)
{
    // The random number keeps test programs that run at the same time from writing to one
    // another's file.
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("fx-zip-" + std::to_string(std::random_device{}()) + ".zip"))
                                 .string();
    const bool written = WriteZip(path, entries);
    // An empty result means that the zip could not be written or read back, as no zip has zero
    // bytes.
    std::string bytes = written ? ReadAll(path) : std::string();
    // Runs after a failure as well, when there may be no file to remove; the result is of no
    // interest.
    std::remove(path.c_str());
    return bytes;
}

// The path counts from the root of the zip and goes into the attribute unescaped, so it must hold
// no quote, ampersand or angle bracket.
inline std::string ContainerXml(const std::string& packagePath)
{
    return "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\""
           + packagePath + "\" media-type=\"application/oebps-package+xml\"/>"
                           "</rootfiles></container>";
}

// All three texts go in as markup, unescaped, so they have to be well formed themselves. The XHTML
// document type is what declares named entities, such as the no-break space in SmallEpub's first
// chapter.
inline std::string Chapter(const std::string& title, const std::string& head, const std::string& body)
{
    // Both the title and head land inside the head element, head after the title, so it can carry
    // style sheets and scripts.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
           "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
           + title + "</title>" + head + "</head><body>" + body + "</body></html>";
}

// A book of two chapters in OEBPS/text/, each with its own style sheet and a picture, a link
// from the first to a note in the second, a linear="no" notes page listed first in the spine,
// and a cover placed non-linear at the front that the guide (EPUB 2) or the navigation
// document's landmarks (EPUB 3) name.
inline ZipEntries SmallEpub(int version)
{
    // Any version other than 3 gives an EPUB 2 package. The spine also names c1 twice and an id
    // that the manifest does not have, so a reader of it meets a repeated and an unknown item.
    const std::string opf = std::string("<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"")
                            + (version == 3 ? "3.0" : "2.0") + "\" unique-identifier=\"id\">"
                                                               "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>A Small Book</dc:title>"
                                                               "<dc:identifier id=\"id\">x</dc:identifier></metadata><manifest>"
                                                               "<item id=\"cover\" href=\"text/cover.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                                               "<item id=\"notes\" href=\"text/notes.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                                               "<item id=\"c1\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                                               "<item id=\"c2\" href=\"text/two%20words.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                                               "<item id=\"css1\" href=\"styles/one.css\" media-type=\"text/css\"/>"
                                                               "<item id=\"css2\" href=\"styles/two.css\" media-type=\"text/css\"/>"
                                                               "<item id=\"pic\" href=\"images/pic.png\" media-type=\"image/png\"/>"
                            + (version == 3 ? "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>" : "")
                            + "</manifest><spine>"
                              "<itemref idref=\"cover\" linear=\"no\"/><itemref idref=\"notes\" linear=\"no\"/>"
                              "<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c1\"/><itemref idref=\"missing\"/></spine>"
                            + (version == 3 ? "" : "<guide><reference type=\"cover\" href=\"text/cover.xhtml\" title=\"Cover\"/></guide>")
                            + "</package>";
    // Links are relative to the file they stand in and percent-encoded, zip names are not:
    // text/two%20words.xhtml in the package is the entry OEBPS/text/two words.xhtml. Both chapters
    // use the id top and both sheets style p, so mixing them up shows. The alerts 1 to 4 sit in a
    // head script, an onclick, a javascript link and a body script. The picture is a bare PNG
    // signature without any image data.
    ZipEntries entries = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", ContainerXml("OEBPS/content.opf")},
        {"OEBPS/content.opf", opf},
        {"OEBPS/text/cover.xhtml", Chapter("Cover", "", "<p id=\"cover\">COVER</p>")},
        {"OEBPS/text/notes.xhtml", Chapter("Notes", "", "<p id=\"n1\">NOTES</p>")},
        {"OEBPS/text/one.xhtml",
         Chapter("One", "<link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/one.css\"/><script>alert(1)</script>",
                 "<h1 id=\"top\">ONE</h1><p onclick=\"alert(2)\">A&nbsp;see <a href=\"two%20words.xhtml#note3\">note</a>"
                 " and <a href=\"#top\">top</a> and <a href=\"javascript:alert(3)\">js</a>"
                 " and <a href=\"https://example.org/\">web</a></p>"
                 "<img src=\"../images/pic.png\" alt=\"pic\"/><script>alert(4)</script>")},
        {"OEBPS/text/two words.xhtml",
         Chapter("Two", "<link rel=\"stylesheet\" href=\"../styles/two.css\"/><style>p { color: red }</style>",
                 "<h1 id=\"top\">TWO</h1><p id=\"note3\">NOTE THREE</p><a href=\"one.xhtml\">back</a>")},
        {"OEBPS/styles/one.css", "body { margin: 1em } p { color: #123456 }"},
        {"OEBPS/styles/two.css", "p { text-indent: 2em }"},
        {"OEBPS/images/pic.png", std::string("\x89PNG\r\n\x1a\n", 8)},
    };
    // The package lists nav.xhtml for version 3 alone, so the entry is added under the same
    // condition.
    if (version == 3)
        entries.push_back({"OEBPS/nav.xhtml", Chapter("Contents", "", "<nav><ol><li><a href=\"text/one.xhtml\">One</a></li></ol></nav>"
                                                                      "<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"landmarks\"><ol>"
                                                                      "<li><a epub:type=\"cover\" href=\"text/cover.xhtml\">Cover</a></li></ol></nav>")});
    return entries;
}
