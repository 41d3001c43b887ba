"""Books of the formats the sample library has none of, made by the end-to-end tests: a long
FictionBook and a comic book archive of striped pages, each in a volume of its own."""

import os
import struct
import zipfile
import zlib

# Volume: {title: file name}, as fx_e2e.VOLUMES.
MADE_VOLUMES = {
    "Fictions": {"The Long Story": "Jane Doe - The Long Story.fb2"},
    "Comics": {"The Striped Comic": "Jane Doe - The Striped Comic.cbz"},
}


def png(width, height, row_of):
    """A PNG of grey rows: row_of(y) gives a row's shade."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes([row_of(y)]) * width for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def long_story():
    sections = []
    for number in range(1, 21):
        paragraphs = "".join(f"<p>Paragraph {number}.{line}: the ferry crossed the dark water again, and the lamps on "
                             "the far shore came nearer one by one while the passengers slept.</p>" for line in range(12))
        sections.append(f"<section><title><p>Chapter {number}</p></title>{paragraphs}</section>")
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
            "<description><title-info><book-title>The Long Story</book-title></title-info></description>"
            f"<body>{''.join(sections)}</body></FictionBook>").encode()


def striped_comic(path):
    """Thirty light pages with dark stripes, stored in reverse: the reader orders them."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as comic:
        for page in range(30, 0, -1):
            comic.writestr(f"page{page}.png", png(400, 600, lambda y: 40 if y % 80 >= 60 else 235 - page))


def make_volume(books_folder, volume):
    """Writes the volume's made book into the Books folder."""
    folder = os.path.join(books_folder, volume)
    os.makedirs(folder, exist_ok=True)
    for name in MADE_VOLUMES[volume].values():
        path = os.path.join(folder, name)
        if name.endswith(".cbz"):
            striped_comic(path)
        else:
            with open(path, "wb") as book:
                book.write(long_story())
